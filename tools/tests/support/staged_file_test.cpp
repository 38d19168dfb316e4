/*
 * Checks on a real scratch folder that text written through a temporary file reaches its target
 * whole or not at all. The tests read the target back, and the first two also list the folder, so
 * a leftover temporary fails them too.
 */
#include "support/staged_file.h"

#include <gtest/gtest.h>

#include "support/tool_error.h"
#include "testing/test_files.h"

namespace lumivex::tool::test {
namespace {

TEST(StagedFile, TheTargetAppearsOnlyOnCommit) {
    TempDir dir;
    const fs::path target = dir / "out.txt";
    {
        StagedFile file(target);
        std::fputs("whole", file.stream());
        EXPECT_FALSE(fs::exists(target));
        EXPECT_EQ(file.temporary().parent_path(), dir.path());  // same directory: rename cannot cross devices
        file.commit();
    }
    EXPECT_EQ(readText(target), "whole");
    EXPECT_EQ(listDirectory(dir.path()), std::vector<std::string>{"out.txt"});
}

TEST(StagedFile, AnUncommittedFileLeavesNothingAndKeepsTheOldTarget) {
    TempDir dir;
    const fs::path target = dir / "out.txt";
    writeText(target, "old");
    {
        StagedFile file(target);
        std::fputs("half", file.stream());
        // Closing is not committing: the destructor at the end of this scope must still remove the
        // temporary and leave the target alone.
        file.close();
    }
    EXPECT_EQ(readText(target), "old");
    EXPECT_EQ(listDirectory(dir.path()), std::vector<std::string>{"out.txt"});
}

TEST(StagedFile, ReplacesAnOldTargetAndReportsUnwritablePlaces) {
    TempDir dir;
    writeText(dir / "out.txt", "old");
    writeTextFile(dir / "out.txt", "new");
    EXPECT_EQ(readText(dir / "out.txt"), "new");
    try {
        writeTextFile(dir / "no-such-dir" / "out.txt", "x");
        ADD_FAILURE() << "no error";
    } catch (const ToolError& e) {
        // The message has to name the target path, so that a user can tell which file failed.
        EXPECT_NE(std::string(e.what()).find("no-such-dir/out.txt"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace lumivex::tool::test
