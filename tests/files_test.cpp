// files_test.cpp - tests of the double-array files, the record readers and the
// text dump, on small files the tests write.
#include "files/files.h"

#include "tests/support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

enum { DESTINATION_ROOM = 16 };

// A file of the given content, or no file at all for a missing one.
struct FileContent {
    bool present;
    std::string bytes;
};

// A file of the doubles, optionally followed by the bytes of a partial value.
FileContent values(const std::vector<double>& content, const char* partialValue = "") {
    std::string bytes(reinterpret_cast<const char*>(content.data()),
                      content.size() * sizeof(double));
    return {true, bytes + partialValue};
}

const FileContent MISSING = {false, ""};

std::string placeFile(const TempDir& directory, const FileContent& content) {
    std::string path = directory.file("data.bin");
    if (content.present) writeTextFile(path, content.bytes);
    return path;
}

// ---- Double-array files -----------------------------------------------------------

TEST(ReadDoubles, CountsWholeValues) {
    const struct {
        const char* name;
        FileContent content;
        std::vector<double> expected;
    } cases[] = {
        {"44 bytes", values({1, 2, 3, 4, 5}, "abcd"), {1, 2, 3, 4, 5}},
        {"empty", values({}), {}},
        {"one value", values({-0.125}), {-0.125}},
    };
    for (const auto& c : cases) {
        TempDir directory;
        std::string path = placeFile(directory, c.content);
        int32_t count = -7;
        double* read = readDoubles(path.c_str(), nullptr, &count);
        ASSERT_EQ(count, (int32_t)c.expected.size()) << c.name;
        EXPECT_EQ(std::vector<double>(read, read + count), c.expected) << c.name;
        free(read);

        double destination[DESTINATION_ROOM];
        count = -7;
        EXPECT_EQ(readDoubles(path.c_str(), destination, &count), destination) << c.name;
        ASSERT_EQ(count, (int32_t)c.expected.size()) << c.name;
        EXPECT_EQ(std::vector<double>(destination, destination + count), c.expected) << c.name;
        EXPECT_NE(readDoubles(path.c_str(), destination, nullptr), nullptr) << c.name;
    }
}

TEST(ReadDoubles, UnreadablePathGivesNullAndLeavesTheCount) {
    TempDir directory;
    // A directory opens for reading but is no file of values.
    for (const std::string& path : {directory.file("missing.bin"), directory.path()}) {
        int32_t count = 42;
        double destination[DESTINATION_ROOM];
        EXPECT_EQ(readDoubles(path.c_str(), nullptr, &count), nullptr) << path;
        EXPECT_EQ(readDoubles(path.c_str(), destination, &count), nullptr) << path;
        EXPECT_EQ(count, 42) << path;
    }
}

TEST(WriteDoubles, WritesEveryValueOrFails) {
    TempDir directory;
    const std::vector<double> written = {1.5, -2.0, 1e300};
    std::string path = directory.file("out.bin");
    writeTextFile(path, std::string(100, 'x'));
    EXPECT_EQ(writeDoubles(path.c_str(), written.data(), 3), 1);
    EXPECT_EQ(readDoubleFile(path), written) << "an existing file is emptied first";

    const struct {
        const char* why;
        std::string path;
    } failures[] = {
        {"a directory", directory.path()},
        {"a missing directory", directory.file("missing/out.bin")},
        {"a full device", "/dev/full"},
    };
    for (const auto& f : failures) {
        EXPECT_EQ(writeDoubles(f.path.c_str(), written.data(), 3), 0) << f.why;
        const unsigned char selection[] = {1, 0, 1};
        EXPECT_EQ(writeSelection(f.path.c_str(), selection, 3), 0) << f.why;
    }
}

TEST(WriteSelection, WritesOneAndZeroAsDoubles) {
    TempDir directory;
    std::string path = directory.file("x.bin");
    const unsigned char selection[] = {1, 0, 1};
    ASSERT_EQ(writeSelection(path.c_str(), selection, 3), 1);
    EXPECT_EQ(readTextFile(path).size(), 24u);
    EXPECT_EQ(readDoubleFile(path), std::vector<double>({1.0, 0.0, 1.0}));

    ASSERT_EQ(writeSelection(path.c_str(), selection, 0), 1);
    EXPECT_EQ(readTextFile(path).size(), 0u);
}

// ---- Record readers -----------------------------------------------------------------

struct ExpectedBox {
    int32_t x1, y1, x2, y2;
    double score;
};

TEST(ReadBoxes, ReadsColumnsAndTruncatesCorners) {
    const struct {
        const char* name;
        FileContent content;
        std::vector<ExpectedBox> expected;
    } cases[] = {
        {"10 values, two rows",
         values({10, 11, 20, 21, 30, 31, 40, 41, 0.5, 0.25}),
         {{10, 20, 30, 40, 0.5}, {11, 21, 31, 41, 0.25}}},
        {"12 values, the last two ignored",
         values({10, 11, 20, 21, 30, 31, 40, 41, 0.5, 0.25, 99, 99}),
         {{10, 20, 30, 40, 0.5}, {11, 21, 31, 41, 0.25}}},
        {"fractions dropped toward zero",
         values({12.9, -0.5, 3.0, -2.7, -1.75}),
         {{12, 0, 3, -2, -1.75}}},
        {"fewer than a row", values({1, 2, 3, 4}), {}},
        {"empty", values({}), {}},
        {"missing", MISSING, {}},
    };
    for (const auto& c : cases) {
        TempDir directory;
        std::string path = placeFile(directory, c.content);
        Box destination[DESTINATION_ROOM];
        memset(destination, 0x5A, sizeof destination);
        int32_t count = -7;
        Box* allocated = readBoxes(path.c_str(), nullptr, &count);
        ASSERT_EQ(count, (int32_t)c.expected.size()) << c.name;
        count = -7;
        EXPECT_EQ(readBoxes(path.c_str(), destination, &count), destination) << c.name;
        ASSERT_EQ(count, (int32_t)c.expected.size()) << c.name;
        for (const Box* boxes : {(const Box*)allocated, (const Box*)destination}) {
            for (int32_t i = 0; i < count; i++) {
                const ExpectedBox& e = c.expected[(size_t)i];
                EXPECT_EQ(boxes[i].x1, e.x1) << c.name << " box " << i;
                EXPECT_EQ(boxes[i].y1, e.y1) << c.name << " box " << i;
                EXPECT_EQ(boxes[i].x2, e.x2) << c.name << " box " << i;
                EXPECT_EQ(boxes[i].y2, e.y2) << c.name << " box " << i;
                EXPECT_EQ(boxes[i].score, e.score) << c.name << " box " << i;
                EXPECT_EQ(boxes[i].id, NO_IDENTITY) << c.name << " box " << i;
            }
        }
        free(allocated);
    }
}

TEST(ReadNodePairs, TurnsRowNumbersIntoIndices) {
    const struct {
        const char* name;
        FileContent content;
        std::vector<NodePair> expected;
    } cases[] = {
        {"two pairs", values({1.0, 3.0, 0.0, 2.0}), {{0, -1}, {2, 1}}},
        {"odd count, the last value ignored", values({1.0, 3.0, 0.0, 2.0, 9.0}), {{0, -1}, {2, 1}}},
        {"fractions dropped", values({2.9, 1.5}), {{1, 0}}},
        {"missing", MISSING, {}},
    };
    for (const auto& c : cases) {
        TempDir directory;
        std::string path = placeFile(directory, c.content);
        NodePair destination[DESTINATION_ROOM];
        int32_t count = -7;
        EXPECT_EQ(readNodePairs(path.c_str(), destination, &count), destination) << c.name;
        ASSERT_EQ(count, (int32_t)c.expected.size()) << c.name;
        for (int32_t i = 0; i < count; i++) {
            EXPECT_EQ(destination[i].first, c.expected[(size_t)i].first) << c.name << " " << i;
            EXPECT_EQ(destination[i].second, c.expected[(size_t)i].second) << c.name << " " << i;
        }
        NodePair* allocated = readNodePairs(path.c_str(), nullptr, &count);
        ASSERT_EQ(count, (int32_t)c.expected.size()) << c.name;
        if (count > 0) {
            EXPECT_EQ(memcmp(allocated, destination, sizeof(NodePair) * count), 0) << c.name;
        }
        free(allocated);
    }
}

TEST(ReadSquareMatrix, SideIsTheRootOfTheCount) {
    std::vector<double> ten(10);
    for (size_t i = 0; i < ten.size(); i++)
        ten[i] = (double)i;
    const struct {
        const char* name;
        FileContent content;
        int32_t side;
        int32_t kept;
    } cases[] = {
        {"10 values", values(ten), 3, 10},
        {"9 values", values(std::vector<double>(ten.begin(), ten.begin() + 9)), 3, 9},
        {"1 value", values({0.0}), 1, 1},
        {"0 values", values({}), 0, 0},
    };
    for (const auto& c : cases) {
        TempDir directory;
        std::string path = placeFile(directory, c.content);
        int32_t side = -7;
        double* matrix = readSquareMatrix(path.c_str(), nullptr, &side);
        EXPECT_EQ(side, c.side) << c.name;
        for (int32_t i = 0; i < c.kept; i++)
            EXPECT_EQ(matrix[i], (double)i) << c.name;
        free(matrix);
    }

    TempDir directory;
    double destination[DESTINATION_ROOM];
    int32_t side = -7;
    EXPECT_EQ(readSquareMatrix(directory.file("missing").c_str(), destination, &side), nullptr)
        << "a missing file gives null even with a destination";
    EXPECT_EQ(side, 0);
}

TEST(ReadByteValues, KeepsTheLowEightBitsOfTheTruncatedValue) {
    const struct {
        const char* name;
        FileContent content;
        std::vector<unsigned char> expected;
    } cases[] = {
        {"a selection", values({1.0, 0.0, 1.9}), {1, 0, 1}},
        {"wrapping", values({-1.0, 256.0, 255.9, 257.0}), {255, 0, 255, 1}},
        {"missing", MISSING, {}},
    };
    for (const auto& c : cases) {
        TempDir directory;
        std::string path = placeFile(directory, c.content);
        unsigned char destination[DESTINATION_ROOM];
        int32_t count = -7;
        EXPECT_EQ(readByteValues(path.c_str(), destination, &count), destination) << c.name;
        ASSERT_EQ(count, (int32_t)c.expected.size()) << c.name;
        EXPECT_EQ(std::vector<unsigned char>(destination, destination + count), c.expected)
            << c.name;
        unsigned char* allocated = readByteValues(path.c_str(), nullptr, &count);
        ASSERT_EQ(count, (int32_t)c.expected.size()) << c.name;
        EXPECT_EQ(std::vector<unsigned char>(allocated, allocated + count), c.expected) << c.name;
        free(allocated);
    }
}

// ---- Why a reader failed ------------------------------------------------------------------

// Each status reader on the same bad inputs: every one tells them apart, and
// hands out null on failure and a block (even for no records) on success.
TEST(LoadRecords, EveryReaderSaysWhyItFailed) {
    TempDir directory;
    const std::string missing = directory.file("missing.bin");
    const std::string empty = directory.file("empty.bin");
    const std::string folder = directory.file("folder.bin");
    writeTextFile(empty, "");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const struct {
        const char* name;
        std::string path;
        FileStatus expected;
    } cases[] = {
        {"missing", missing, FILE_MISSING},
        {"a directory", folder, FILE_UNREADABLE},
        {"empty", empty, FILE_READ},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t count = -7;
        Box* boxes = nullptr;
        EXPECT_EQ(loadBoxes(c.path.c_str(), &boxes, &count), c.expected);
        EXPECT_EQ(boxes != nullptr, c.expected == FILE_READ);
        EXPECT_EQ(count, 0);
        free(boxes);
        NodePair* pairs = nullptr;
        EXPECT_EQ(loadNodePairs(c.path.c_str(), &pairs, &count), c.expected);
        EXPECT_EQ(pairs != nullptr, c.expected == FILE_READ);
        free(pairs);
        double* values = nullptr;
        EXPECT_EQ(loadDoubles(c.path.c_str(), &values, &count), c.expected);
        EXPECT_EQ(values != nullptr, c.expected == FILE_READ);
        free(values);
        EXPECT_NE(std::string(fileStatusText(c.expected)), "");
    }
}

TEST(WriteRecords, BoxesAndNodePairsReadBackAsWritten) {
    TempDir directory;
    const Box boxes[] = {{1, 2, 3, 4, 0.5, 7}, {-5, 6, 70, 80, -2.25, NO_IDENTITY}};
    std::string boxFile = directory.file("boxes.bin");
    ASSERT_EQ(writeBoxes(boxFile.c_str(), boxes, 2), 1);
    EXPECT_EQ(readDoubleFile(boxFile), (std::vector<double>{1, -5, 2, 6, 3, 70, 4, 80, 0.5, -2.25}))
        << "column by column, without the ids";
    const NodePair pairs[] = {{0, 2}, {4, 1}};
    std::string nodeFile = directory.file("nodes.bin");
    ASSERT_EQ(writeNodePairs(nodeFile.c_str(), pairs, 2), 1);
    EXPECT_EQ(readDoubleFile(nodeFile), (std::vector<double>{1, 5, 3, 2})) << "1-based";
    NodePair* read = nullptr;
    int32_t count = 0;
    ASSERT_EQ(loadNodePairs(nodeFile.c_str(), &read, &count), FILE_READ);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(memcmp(read, pairs, sizeof pairs), 0);
    free(read);
    EXPECT_EQ(writeBoxes(directory.file("no/such/dir.bin").c_str(), boxes, 2), 0);
}

int isSmall(double value, const void* limit) {
    return value <= *(const double*)limit;
}

TEST(ReadExactDoubles, WantsTheWholeCountOfAcceptedValues) {
    const double limit = 2.0;
    const struct {
        const char* name;
        FileContent content;
        int32_t n;
        FileStatus expected;
        int32_t fileCount;
    } cases[] = {
        {"exact", values({1, 2}), 2, FILE_READ, 2},
        {"no values wanted, none there", values({}), 0, FILE_READ, 0},
        {"a value too few", values({1}), 2, FILE_WRONG_COUNT, 1},
        {"a value too many", values({1, 2, 0}), 2, FILE_WRONG_COUNT, 3},
        {"cut inside its last value", values({1, 2}, "abc"), 2, FILE_WRONG_COUNT, 2},
        {"a refused value", values({1, 3}), 2, FILE_BAD_VALUE, 2},
        {"not a number is refused", values({1, std::nan("")}), 2, FILE_BAD_VALUE, 2},
        {"missing", MISSING, 2, FILE_MISSING, -7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir directory;
        std::string path = placeFile(directory, c.content);
        double* read = nullptr;
        int32_t fileCount = -7;
        EXPECT_EQ(readExactDoubles(path.c_str(), c.n, isSmall, &limit, &read, &fileCount),
                  c.expected);
        EXPECT_EQ(fileCount, c.fileCount);
        EXPECT_EQ(read != nullptr, c.expected == FILE_READ);
        free(read);
    }
}

TEST(ReadSelection, TakesOnlyZerosAndOnes) {
    const struct {
        const char* name;
        FileContent content;
        FileStatus expected;
    } cases[] = {
        {"a selection", values({1, 0, 1}), FILE_READ},
        {"a half", values({1, 0.5, 1}), FILE_BAD_VALUE},
        {"a two", values({1, 2, 1}), FILE_BAD_VALUE},
        {"a value short", values({1, 0}), FILE_WRONG_COUNT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir directory;
        std::string path = placeFile(directory, c.content);
        unsigned char* selection = nullptr;
        EXPECT_EQ(readSelection(path.c_str(), 3, &selection), c.expected);
        if (c.expected == FILE_READ) {
            EXPECT_EQ(std::vector<unsigned char>(selection, selection + 3),
                      (std::vector<unsigned char>{1, 0, 1}));
        }
        free(selection);
    }
}

TEST(WriteDoublesAtomic, LeavesANameThatIsNoRegularFileAlone) {
    TempDir directory;
    std::string pipe = directory.file("pipe");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const double values[] = {1.0};
    errno = 0;
    EXPECT_EQ(writeDoublesAtomic(pipe.c_str(), values, 1), 0);
    EXPECT_EQ(errno, EINVAL);
    struct stat status;
    ASSERT_EQ(lstat(pipe.c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode)) << "the pipe was replaced";
}

TEST(CheckDirectoryPrefix, TellsADirectoryWithoutSeparatorAndAMissingOne) {
    TempDir directory;
    std::string inside = directory.file("data");
    ASSERT_EQ(mkdir(inside.c_str(), 0700), 0);
    const struct {
        std::string prefix;
        PrefixStatus expected;
    } cases[] = {
        {inside + "/", PREFIX_USABLE},
        {inside, PREFIX_NAMES_DIRECTORY},
        {inside + "/run1_", PREFIX_USABLE},
        {"", PREFIX_USABLE},
        {"plainprefix", PREFIX_USABLE},
        {directory.file("missing/"), PREFIX_NO_DIRECTORY},
        {directory.file("missing/run1_"), PREFIX_NO_DIRECTORY},
    };
    for (const auto& c : cases)
        EXPECT_EQ(checkDirectoryPrefix(c.prefix.c_str()), c.expected) << "\"" << c.prefix << "\"";
}

// ---- Text dump --------------------------------------------------------------------------

struct Sample {
    int32_t id;
    float weight;
};

double readSampleWeight(const void* element) {
    return (double)static_cast<const Sample*>(element)->weight;
}

TEST(DumpValuesText, WritesTheSizeLineAndOneLinePerValue) {
    static const double numbers[] = {1, 2.5, -0.125};
    static const Sample samples[] = {{1, 0.5f}, {2, 1.5f}, {3, 2.5f}, {4, 3.5f}};
    const struct {
        const char* name;
        const void* first;
        int count;
        int stride;
        ValueReader reader;
        std::string expected;
    } cases[] = {
        {"no values", numbers, 0, 8, nullptr, "size: 0\n"},
        {"doubles with the default reader", numbers, 3, 8, nullptr,
         "size: 3\n1.000000\n2.500000\n-0.125000\n"},
        {"every second field of a record", samples, 2, 2 * (int)sizeof(Sample), readSampleWeight,
         "size: 2\n0.500000\n2.500000\n"},
        {"a negative count", numbers, -2, 8, nullptr, "size: -2\n"},
    };
    for (const auto& c : cases) {
        TempDir directory;
        std::string path = directory.file("dump.txt");
        writeTextFile(path, "old content that must go\n");
        ASSERT_EQ(dumpValuesText(path.c_str(), c.first, c.count, c.stride, c.reader), 1) << c.name;
        EXPECT_EQ(readTextFile(path), c.expected) << c.name;
    }
}

TEST(DumpValuesText, FailsWhenTheFileCannotBeWritten) {
    static const double numbers[] = {1, 2.5, -0.125};
    TempDir directory;
    EXPECT_EQ(dumpValuesText(directory.path().c_str(), numbers, 3, 8, nullptr), 0);
    EXPECT_EQ(dumpValuesText(directory.file("missing/dump.txt").c_str(), numbers, 3, 8, nullptr),
              0);
    EXPECT_EQ(dumpValuesText("/dev/full", numbers, 3, 8, nullptr), 0)
        << "a write that fails is not reported as success";
}

} // namespace
