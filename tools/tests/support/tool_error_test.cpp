#include "support/tool_error.h"

#include <gtest/gtest.h>

namespace lumivex::tool::test {
namespace {

// Untrusted text in messages: printable as it is where it can be, escaped
// where a terminal would act on it or a reader could not tell it apart, and
// cut after the limit with the whole length said.
TEST(ToolError, UntrustedTextIsEscapedAndCut) {
    const struct {
        std::string text;
        size_t limit;
        std::string printable;
    } cases[] = {
        {"plain name.png", 100, "plain name.png"},
        {std::string("a\0b", 3), 100, "a\\x00b"},
        {"\x1b[31mred\x7f", 100, "\\x1b[31mred\\x7f"},
        {"line\nbreak\r\ttab", 100, "line\\nbreak\\r\\ttab"},
        {"back\\slash", 100, "back\\\\slash"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\x9e", 100, "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\x9e"},  // UTF-8 kept
        {"latin1 \xe9t\xe9", 100, "latin1 \\xe9t\\xe9"},
        {"\xc0\xaf overlong, \xed\xa0\x80 surrogate, \xf4\x90\x80\x80 too high", 100,
         "\\xc0\\xaf overlong, \\xed\\xa0\\x80 surrogate, \\xf4\\x90\\x80\\x80 too high"},
        {"\xe2\x82", 100, "\\xe2\\x82"},  // a sequence cut short
        {"abcdefghij", 4, "abcd... (10 bytes)"},
        {"abcd", 4, "abcd"},
        {"ab\xe2\x82\xac", 3, "ab... (5 bytes)"},  // a character is never split
        {"a\nb", 2, "a\\n... (3 bytes)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.printable);
        EXPECT_EQ(printable(c.text, c.limit), c.printable);
        EXPECT_EQ(quotedValue(c.text, c.limit), "'" + c.printable + "'");
    }
    EXPECT_EQ(quotedValue(std::string(1000, 'v')), "'" + std::string(kQuotedValueLimit, 'v') + "... (1000 bytes)'");
}

// The last defence on a whole message: line ends become spaces, other
// control bytes escapes, backslashes stay as the message has them.
TEST(ToolError, MessageLinesAreOneLineForATerminal) {
    EXPECT_EQ(messageLine("a\nb\r\x1b[2J\\x41\t."), "a b \\x1b[2J\\x41\t.");
    EXPECT_EQ(messageLine(std::string(5000, 'm')), std::string(kMessageLimit, 'm') + "... (5000 bytes)");
}

TEST(ToolError, LocateMakesFileAndFieldPrintable) {
    EXPECT_EQ(locate("f\x1b.jsonl", 3, "a\nb", "missing"), "f\\x1b.jsonl:3: field 'a\\nb': missing");
    EXPECT_EQ(locate("f.cube", 0, "", "no table"), "f.cube: no table");
}

}  // namespace
}  // namespace lumivex::tool::test
