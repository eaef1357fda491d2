// export_mot_test.cpp - tests of export-mot: the three kinds of file, ids,
// frame offsets, missing frames counted, and its errors.
#include "files/files.h"

#include "tests/support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

#ifdef EXPORT_MOT_PATH

// Frames 3 to 5 of a directory: boxes in every frame, identity files in 3 and
// 5, a truth file in 4, track files in all three.
class ExportDirectory : public testing::Test {
  protected:
    // A -1 in an identity, truth or track file gives its box no line in the output. Each kind
    // lacks a different number of files over frames 3 to 5, which is what the counts of missing
    // frames rest on.
    void SetUp() override {
        // Two boxes a frame, column by column: (10n, 20)-(10n + 15, 50) and
        // (50, 60)-(70, 80).
        for (int n = 3; n <= 5; n++) {
            writeDoubleFile(dir.file("BboxPed" + std::to_string(n) + ".bin"),
                            {10.0 * n, 50, 20, 60, 10.0 * n + 15, 70, 50, 80, 1, 1});
            writeDoubleFile(dir.file("TrackPed" + std::to_string(n) + ".bin"), {-1, 9});
        }
        writeDoubleFile(dir.file("IdsPed3.bin"), {4, 0});
        writeDoubleFile(dir.file("IdsPed5.bin"), {-1, 2});
        writeDoubleFile(dir.file("TruthPed4.bin"), {1, -1});
    }
    ProgramResult run(const std::vector<std::string>& options) const {
        std::vector<std::string> argv = {EXPORT_MOT_PATH, dir.path(), dir.file("out.txt")};
        argv.insert(argv.end(), options.begin(), options.end());
        return runProgram(argv);
    }
    // googletest builds a new fixture for each test, so no test starts with the out.txt of
    // another.
    TempDir dir;
};

// Identity and truth values are 0-based and gain one on output, while track values stay as they
// are: the 4 and 0 of IdsPed3.bin become 5 and 1, the 9 of TrackPed4.bin stays 9. The lines of a
// frame are ordered by id, so its second box, id 1, comes first. Corners become left, top, width
// and height: (50, 60)-(70, 80) gives 50,60,20,20. The offset moves the frame number written, not
// the file read: frame 3 with -2 is written as 1.
TEST_F(ExportDirectory, EachKindWritesItsIdsSortedWithTheOffset) {
    struct Case {
        std::vector<std::string> options;
        const char* text;
        int missing;
    } cases[] = {
        {{"--first", "3", "--last", "5"},
         "3,1,50,60,20,20,1,-1,-1,-1\n3,5,30,20,15,30,1,-1,-1,-1\n"
         "5,3,50,60,20,20,1,-1,-1,-1\n",
         1},
        {{"--ids", "--first=3", "--last=5", "--mot-offset=-2"},
         "1,1,50,60,20,20,1,-1,-1,-1\n1,5,30,20,15,30,1,-1,-1,-1\n"
         "3,3,50,60,20,20,1,-1,-1,-1\n",
         1},
        {{"--truth", "--first", "3", "--last", "5", "--mot-offset", "1"},
         "5,2,40,20,15,30,1,-1,-1,-1\n",
         2},
        {{"--tracks", "--first", "4", "--last", "4"}, "4,9,50,60,20,20,1,-1,-1,-1\n", 0},
    };
    // The cases share one out.txt, so the exact comparison also shows that a run replaces the
    // output of the run before.
    for (const Case& c : cases) {
        ProgramResult result = run(c.options);
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(readTextFile(dir.file("out.txt")), c.text) << c.options[0];
        EXPECT_NE(result.out.find(std::to_string(c.missing) + " frames without their file"),
                  std::string::npos)
            << result.out;
    }
}

// Status 1 means the files cannot be used, 2 that the command line is refused. The first case
// reaches bad frame 6 after three good frames and still may leave no output. The offset -4 would
// turn frame 3 into -1.
TEST_F(ExportDirectory, BadInputFailsClearlyAndWritesNothing) {
    writeDoubleFile(dir.file("IdsPed6.bin"), {1});      // one value for two boxes
    writeDoubleFile(dir.file("IdsPed7.bin"), {1, 2.5}); // not a whole number
    writeDoubleFile(dir.file("BboxPed6.bin"), {1, 1, 2, 2, 3, 3, 4, 4, 1, 1});
    writeDoubleFile(dir.file("BboxPed7.bin"), {1, 1, 2, 2, 3, 3, 4, 4, 1, 1});
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        int status;
        std::string message;
    } cases[] = {
        {"wrong count",
         {dir.path(), dir.file("out.txt"), "--first", "3", "--last", "6"},
         1,
         "IdsPed6.bin does not hold one whole value per box"},
        {"bad value",
         {dir.path(), dir.file("out.txt"), "--first", "7", "--last", "7"},
         1,
         "IdsPed7.bin holds a value"},
        {"no file in the range",
         {dir.path(), dir.file("out.txt"), "--tracks", "--first", "6", "--last", "9"},
         1,
         "frames 6 to 9 of " + dir.path() + " have no file such as " + dir.file("TrackPed6.bin")},
        {"no directory", {dir.file("none/"), dir.file("out.txt")}, 1, "no directory holds"},
        {"first after last",
         {dir.path(), dir.file("out.txt"), "--first", "5", "--last", "3"},
         2,
         "comes after the last frame"},
        {"negative frame",
         {dir.path(), dir.file("out.txt"), "--first", "3", "--mot-offset", "-4"},
         2,
         "negative"},
        {"offset not a number",
         {dir.path(), dir.file("out.txt"), "--mot-offset=x"},
         2,
         "--mot-offset takes"},
        {"value missing",
         {dir.path(), dir.file("out.txt"), "--last"},
         2,
         "--last needs a whole number"},
        {"unknown option", {dir.path(), dir.file("out.txt"), "--all"}, 2, "unknown option"},
        {"output missing", {dir.path()}, 2, "OUT is missing"},
    };
    for (const Case& c : cases) {
        // The arguments are put together here, not by run(), because some cases need another
        // directory or no output path.
        std::vector<std::string> argv = {EXPORT_MOT_PATH};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        ProgramResult result = runProgram(argv);
        EXPECT_EQ(result.status, c.status) << c.what;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << c.what << ": " << result.err;
        // A failed EXPECT does not stop the loop, so an out.txt left by one case makes the later
        // ones fail here too; look at the first case named.
        EXPECT_FALSE(fileExists(dir.file("out.txt"))) << c.what;
    }
}

#endif

} // namespace
