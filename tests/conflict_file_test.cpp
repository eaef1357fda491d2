// conflict_file_test.cpp - tests of the conflict file's reader and writer on
// small files laid out by hand.
#include "files/files.h"

#include "tests/support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// Rows and columns count from 0 in memory and from 1 on file, so rows {0, 0, 2} are stored as 1,
// 1, 3 and columns {0, 3, 1} as 1, 4, 2. The entries are given in row, then column order, which
// the reader insists on.
TEST(ConflictFile, IsTheShareCostThenTheEntriesColumnByColumn) {
    TempDir directory;
    std::string path = directory.file("ConflictsPed3_5.bin");
    ConflictList list;
    list.shareCost = 10;
    list.rows = {0, 0, 2};
    list.columns = {0, 3, 1};
    list.values = {-0.5, 2, 0};
    ASSERT_TRUE(writeConflictFile(path, list).ok());
    EXPECT_EQ(readDoubleFile(path), (std::vector<double>{10, 1, 1, 3, 1, 4, 2, -0.5, 2, 0}));
    ConflictList read;
    // The 4 is the size of the pair's square matrix. Column index 3 is stored as 4, so a smaller
    // size would make the reader refuse the second entry.
    ASSERT_TRUE(readConflictFile(path, 4, read).ok());
    EXPECT_EQ(read.shareCost, 10);
    EXPECT_EQ(read.rows, list.rows);
    EXPECT_EQ(read.columns, list.columns);
    EXPECT_EQ(read.values, list.values);
}

TEST(ConflictFile, TheRuleAloneIsOneValue) {
    TempDir directory;
    std::string path = directory.file("ConflictsPed1_2.bin");
    ConflictList list;
    list.shareCost = 10;
    ASSERT_TRUE(writeConflictFile(path, list).ok());
    EXPECT_EQ(readDoubleFile(path), std::vector<double>{10});
    ConflictList read;
    // Size 0 is accepted here because there is no entry to check against it.
    ASSERT_TRUE(readConflictFile(path, 0, read).ok());
    EXPECT_EQ(read.shareCost, 10);
    EXPECT_TRUE(read.rows.empty());
}

TEST(ConflictFile, RefusesFilesWrongInOneWay) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The message is the text after the path. The last two cases hold two entries each: in the
    // first the row falls from 2 to 1, in the second row 1, column 2 comes twice, so a repeat
    // counts as out of order.
    const struct {
        std::vector<double> values;
        std::string message;
    } cases[] = {
        {{}, "holds 0 values, not a share cost and 3 per entry"},
        {{10, 1, 1}, "holds 3 values, not a share cost and 3 per entry"},
        {{nan}, "has a share cost of no finite value"},
        {{10, 4, 1, 1}, "has entry 1 outside the 3 x 3 matrix of its pair"},
        {{10, 1, 0, 1}, "has entry 1 outside the 3 x 3 matrix of its pair"},
        {{10, 1.5, 1, 1}, "has entry 1 outside the 3 x 3 matrix of its pair"},
        {{10, 1, 1, INFINITY}, "has entry 1 of no finite value"},
        {{10, 2, 1, 1, 1, 1, 1}, "has entry 2 out of row and column order"},
        {{10, 1, 1, 2, 2, 1, 1}, "has entry 2 out of row and column order"},
    };
    TempDir directory;
    std::string path = directory.file("ConflictsPed1_2.bin");
    for (const auto& c : cases) {
        writeDoubleFile(path, c.values);
        ConflictList list;
        // A value that no case holds, to show below that a refused file leaves the caller's share
        // cost alone.
        list.shareCost = 7;
        Status status = readConflictFile(path, 3, list);
        EXPECT_EQ(status.code(), StatusCode::malformed) << c.message;
        EXPECT_EQ(status.message(), "the conflict file " + path + " " + c.message);
        EXPECT_EQ(list.shareCost, 7);
    }
    ConflictList none;
    // An absent file has its own status code, apart from malformed contents.
    EXPECT_EQ(readConflictFile(directory.file("none.bin"), 3, none).code(), StatusCode::missing);
}

} // namespace
