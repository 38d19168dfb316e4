#include "support/progress.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace lumivex::tool::test {
namespace {

std::string contentOf(std::FILE* f) {
    std::fflush(f);
    std::rewind(f);
    std::string text;
    for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
    return text;
}

TEST(Progress, DrawsTheBar) {
    EXPECT_EQ(Progress::bar("x", 0, 10), "x [                              ] 0%");
    EXPECT_EQ(Progress::bar("x", 5, 10), "x [###############               ] 50%");
    EXPECT_EQ(Progress::bar("x", 12, 10), "x [##############################] 100%");
    EXPECT_EQ(Progress::bar("x", 3, 0), "x [                              ] 0%");
}

// Quiet for the first second, then redrawn at most every tenth of a second,
// and the line cleared at the end.
TEST(Progress, ShowsOnlyForJobsOverASecond) {
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    double now = 100.0;
    {
        Progress progress("job", 100, out, [&] { return now; });
        for (int k = 0; k < 10; ++k) {
            now += 0.09;
            progress.advance();
        }
        EXPECT_EQ(contentOf(out), "") << "shown before a second had passed";
        now += 0.5;
        progress.advance();  // 1.4 s, 11 done
        now += 0.05;
        progress.advance();  // too soon to redraw
        now += 0.1;
        progress.set(50);
        std::fseek(out, 0, SEEK_END);
    }
    const std::string text = contentOf(out);
    const std::string first = "\r" + Progress::bar("job", 11, 100), second = "\r" + Progress::bar("job", 50, 100);
    EXPECT_EQ(text.substr(0, first.size() + second.size()), first + second);
    EXPECT_EQ(text.back(), '\r');  // the line is cleared
    std::fclose(out);

    // Without a stream (not a terminal) nothing is drawn however long it runs.
    Progress quiet("job", 10, nullptr, [&] { return now += 5; });
    quiet.advance(5);
}

// finish() clears the line at once, before the job's report, and nothing is
// drawn after it, not even by the destructor.
TEST(Progress, FinishClearsTheLineBeforeTheReport) {
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    double now = 0.0;
    {
        Progress progress("job", 4, out, [&] { return now; });
        now = 1.5;
        progress.advance();
        progress.finish();
        std::fputs("report\n", out);
        now = 3.0;
        progress.advance();
    }
    const std::string drawn = Progress::bar("job", 1, 4);
    EXPECT_EQ(contentOf(out), "\r" + drawn + "\r" + std::string(drawn.size(), ' ') + "\rreport\n");
    std::fclose(out);
}

}  // namespace
}  // namespace lumivex::tool::test
