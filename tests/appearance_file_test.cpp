// appearance_file_test.cpp - tests of the appearance file's reader and writer
// on small files laid out by hand.
#include "files/files.h"

#include "tests/support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// Row-major descriptors of boxCount boxes: box b, column c holds
// (b + 1) / 8 at c == b and c == APPEARANCE_BINS + b, 0 elsewhere.
std::vector<double> sampleDescriptors(int32_t boxCount) {
    // Row b starts at b * APPEARANCE_COLUMNS, and boxCount may not exceed APPEARANCE_BINS if each
    // mark is to stay in its own half. Eighths are exact in binary, so the tests can compare with
    // ==.
    std::vector<double> rows((size_t)(boxCount * APPEARANCE_COLUMNS), 0.0);
    for (int32_t b = 0; b < boxCount; b++) {
        rows[(size_t)(b * APPEARANCE_COLUMNS + b)] = (b + 1) / 8.0;
        rows[(size_t)(b * APPEARANCE_COLUMNS + APPEARANCE_BINS + b)] = (b + 1) / 8.0;
    }
    return rows;
}

// Checks the raw file against a layout worked out here before reading it back; a round trip alone
// would also pass if reader and writer shared the same wrong order.
TEST(AppearanceFile, IsStoredColumnByColumn) {
    TempDir directory;
    std::string path = directory.file("AppearancePed3.bin");
    ASSERT_TRUE(writeAppearance(path, sampleDescriptors(3)).ok());
    std::vector<double> file = readDoubleFile(path);
    ASSERT_EQ(file.size(), (size_t)(3 * APPEARANCE_COLUMNS));
    // Column c of row r is value c * 3 + r.
    std::vector<double> expected(file.size(), 0.0);
    for (int32_t r = 0; r < 3; r++) {
        // For r = 1 this is value 1 * 3 + 1 = 4, holding 2 / 8 = 0.25.
        expected[(size_t)(r * 3 + r)] = (r + 1) / 8.0;
        expected[(size_t)((APPEARANCE_BINS + r) * 3 + r)] = (r + 1) / 8.0;
    }
    EXPECT_EQ(file, expected);

    std::vector<double> read;
    ASSERT_TRUE(readAppearance(path, 3, read).ok());
    EXPECT_EQ(read, sampleDescriptors(3));
}

TEST(AppearanceFile, ZeroBoxesIsAnEmptyFile) {
    TempDir directory;
    std::string path = directory.file("AppearancePed0.bin");
    ASSERT_TRUE(writeAppearance(path, {}).ok());
    EXPECT_TRUE(readDoubleFile(path).empty());
    // Starts with a value so that the test shows the reader emptying the vector, not just leaving
    // it alone.
    std::vector<double> read = {1.0};
    ASSERT_TRUE(readAppearance(path, 0, read).ok());
    EXPECT_TRUE(read.empty());
}

TEST(AppearanceFile, RefusesBadFiles) {
    // What is put at the path before reading: a file of the row's values, nothing, or a directory.
    enum Kind { VALUES, NO_FILE, DIRECTORY };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> twoBoxes = sampleDescriptors(2);
    // Holds one whole row, so the file is well formed in itself and wrong only for a count of 2.
    std::vector<double> oneRowShort(twoBoxes.begin(), twoBoxes.end() - APPEARANCE_COLUMNS);
    std::vector<double> oneValueMore = twoBoxes;
    oneValueMore.push_back(0.0);
    std::vector<double> withNan = twoBoxes;
    // Each of the three spoilt copies differs from good data in a single value, so the size is
    // right and only the check of the values can refuse it.
    withNan[5] = nan;
    std::vector<double> negative = twoBoxes;
    negative[1] = -0.25;
    std::vector<double> aboveOne = twoBoxes;
    aboveOne[0] = 1.5;
    const struct {
        const char* name;
        Kind kind;
        std::vector<double> values;
        // The count comes from the caller: 3 against a file of two rows makes the file malformed,
        // while -1 is the caller's own error even though the file is good.
        int32_t boxCount;
        StatusCode code;
    } cases[] = {
        {"a row too few", VALUES, oneRowShort, 2, StatusCode::malformed},
        {"a value too many", VALUES, oneValueMore, 2, StatusCode::malformed},
        {"rows for other boxes", VALUES, twoBoxes, 3, StatusCode::malformed},
        {"not a number", VALUES, withNan, 2, StatusCode::malformed},
        {"negative share", VALUES, negative, 2, StatusCode::malformed},
        {"share above 1", VALUES, aboveOne, 2, StatusCode::malformed},
        {"negative box count", VALUES, twoBoxes, -1, StatusCode::invalidArgument},
        {"missing", NO_FILE, {}, 2, StatusCode::missing},
        {"a directory", DIRECTORY, {}, 2, StatusCode::unreadable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir directory;
        std::string path = directory.file("AppearancePed7.bin");
        if (c.kind == VALUES) writeDoubleFile(path, c.values);
        if (c.kind == DIRECTORY) {
            ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
        }
        // A marker value: a refused read must leave the caller's vector as it was, not cleared or
        // half filled.
        std::vector<double> read = {42.0};
        Status status = readAppearance(path, c.boxCount, read);
        EXPECT_EQ(status.code(), c.code);
        EXPECT_NE(status.message().find(path), std::string::npos) << status.message();
        EXPECT_EQ(read, std::vector<double>{42.0});
    }
}

TEST(AppearanceFile, WriterRefusesPartRowsAndUnwritableNames) {
    TempDir directory;
    // One value more than a full row, so the number of values is no multiple of
    // APPEARANCE_COLUMNS.
    std::vector<double> partRow((size_t)APPEARANCE_COLUMNS + 1, 0.0);
    std::string path = directory.file("AppearancePed1.bin");
    EXPECT_EQ(writeAppearance(path, partRow).code(), StatusCode::invalidArgument);
    // The refusal comes before anything is created under that name.
    EXPECT_FALSE(fileExists(path));
    // The folder "none" does not exist, so the descriptors are valid and only the writing can
    // fail.
    std::string inMissingFolder = directory.file("none/AppearancePed1.bin");
    Status status = writeAppearance(inMissingFolder, sampleDescriptors(1));
    EXPECT_EQ(status.code(), StatusCode::writeFailed);
    EXPECT_NE(status.message().find(inMissingFolder), std::string::npos);
}

} // namespace
