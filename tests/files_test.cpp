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

// The readers are not told how much room a destination has, so the content of a case read into
// such an array must stay within this many records.
enum { DESTINATION_ROOM = 16 };

// A file of the given content, or no file at all for a missing one.
struct FileContent {
    // When false, placeFile() writes nothing and still returns the path, which then names no file.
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

// The name is the same for every call, so each case needs a directory of its own; otherwise a
// missing file could be found as the leftover of an earlier case.
std::string placeFile(const TempDir& directory, const FileContent& content) {
    std::string path = directory.file("data.bin");
    if (content.present) writeTextFile(path, content.bytes);
    return path;
}

// ---- Double-array files -----------------------------------------------------------

TEST(ReadDoubles, CountsWholeValues) {
    // The four bytes after the fifth double are less than a whole value and must be dropped
    // without an error.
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
        // No reader can yield a count of -7, so a call that forgets to store its count is noticed.
        int32_t count = -7;
        // With a null destination the reader allocates the array and the caller releases it with
        // free(). With a destination it fills that array and returns the same pointer.
        double* read = readDoubles(path.c_str(), nullptr, &count);
        // This has to stop the test on a mismatch, because the count bounds the reads from the
        // array just below.
        ASSERT_EQ(count, (int32_t)c.expected.size()) << c.name;
        EXPECT_EQ(std::vector<double>(read, read + count), c.expected) << c.name;
        free(read);

        double destination[DESTINATION_ROOM];
        count = -7;
        EXPECT_EQ(readDoubles(path.c_str(), destination, &count), destination) << c.name;
        ASSERT_EQ(count, (int32_t)c.expected.size()) << c.name;
        EXPECT_EQ(std::vector<double>(destination, destination + count), c.expected) << c.name;
        // The count may be null when the caller does not want it.
        EXPECT_NE(readDoubles(path.c_str(), destination, nullptr), nullptr) << c.name;
    }
}

// Failure gives null here even when a destination is passed, and the count keeps its old 42. The
// box, node pair and byte readers differ: for a missing file they return the destination and a
// count of zero.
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
    // Three doubles take 24 bytes. Were the 100 old bytes not cut off first, 76 of them would
    // remain behind the new values and be read back too.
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
    // On Linux /dev/full opens without trouble and refuses the data with "no space left". With
    // buffered output the error may appear as late as the flush or close, so a writer has to check
    // those as well.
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

    // A count of zero is a success that still empties the file: the 24 bytes written above must be
    // gone.
    ASSERT_EQ(writeSelection(path.c_str(), selection, 0), 1);
    EXPECT_EQ(readTextFile(path).size(), 0u);
}

// ---- Record readers -----------------------------------------------------------------

struct ExpectedBox {
    // There is no id here, since the files hold none; the test expects NO_IDENTITY in every box
    // read.
    int32_t x1, y1, x2, y2;
    double score;
};

TEST(ReadBoxes, ReadsColumnsAndTruncatesCorners) {
    // With n values there are n / 5 rows, and column k of row i is value k * rows + i. Twelve
    // values make two rows, so the second box takes values 1, 3, 5, 7 and 9, and the last two
    // belong to no row. Corners are cut toward zero, -2.7 to -2, while the score keeps its
    // fraction.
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
        // Filling the array with a pattern makes a field the reader leaves unset show up as a
        // wrong value, above all the id, which no file supplies.
        memset(destination, 0x5A, sizeof destination);
        int32_t count = -7;
        Box* allocated = readBoxes(path.c_str(), nullptr, &count);
        ASSERT_EQ(count, (int32_t)c.expected.size()) << c.name;
        count = -7;
        // This holds for a missing file as well: the destination comes back with a count of zero,
        // so the pointer does not tell a missing file from an empty one.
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
    // Row numbers in the file are 1-based and stored as two columns. The values 1, 3, 0, 2 are the
    // pairs (1, 0) and (3, 2), which become {0, -1} and {2, 1}; a 0 thus turns into -1 and is
    // kept. Fractions go before the subtraction: 2.9 becomes 2, then 1.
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
        // Without records there is nothing to compare, and the test makes no claim about the
        // pointer the reader allocates then.
        if (count > 0) {
            EXPECT_EQ(memcmp(allocated, destination, sizeof(NodePair) * count), 0) << c.name;
        }
        free(allocated);
    }
}

TEST(ReadSquareMatrix, SideIsTheRootOfTheCount) {
    // Each value equals its position, so a shifted or missing element is seen at once.
    std::vector<double> ten(10);
    for (size_t i = 0; i < ten.size(); i++)
        ten[i] = (double)i;
    const struct {
        const char* name;
        FileContent content;
        int32_t side;
        // How many values the returned array must hold, which can be more than side * side: ten
        // values give side 3, the root rounded down, and the tenth is still there.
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

    // Unlike readDoubles(), which leaves the count alone when it fails, this reader sets the side
    // to zero for a missing file.
    TempDir directory;
    double destination[DESTINATION_ROOM];
    int32_t side = -7;
    EXPECT_EQ(readSquareMatrix(directory.file("missing").c_str(), destination, &side), nullptr)
        << "a missing file gives null even with a destination";
    EXPECT_EQ(side, 0);
}

TEST(ReadByteValues, KeepsTheLowEightBitsOfTheTruncatedValue) {
    // The fraction is dropped first and the rest is taken modulo 256: -1 gives 255, 256 gives 0,
    // 255.9 gives 255 and 257 gives 1. No value is refused; readSelection() is the strict
    // counterpart.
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

// Each status reader on the same bad inputs: every one tells them apart,
// names the file, and hands out no records on failure.
TEST(LoadRecords, EveryReaderSaysWhyItFailed) {
    TempDir directory;
    const std::string missing = directory.file("missing.bin");
    const std::string empty = directory.file("empty.bin");
    const std::string folder = directory.file("folder.bin");
    writeTextFile(empty, "");
    // The directory has a name like a data file, so the reader must find out from the file system
    // that it cannot be read, not from the name.
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const struct {
        const char* name;
        std::string path;
        StatusCode expected;
    } cases[] = {
        {"missing", missing, StatusCode::missing},
        {"a directory", folder, StatusCode::unreadable},
        {"empty", empty, StatusCode::ok},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each vector starts with one element, so finding it empty proves that the loader clears
        // it, both on failure and for an empty file, which counts as success.
        std::vector<Box> boxes(1);
        Status read = loadBoxes(c.path.c_str(), &boxes);
        EXPECT_EQ(read.code(), c.expected);
        EXPECT_TRUE(boxes.empty());
        EXPECT_TRUE(read.ok() || read.message().find(c.path) != std::string::npos)
            << read.message();
        std::vector<NodePair> pairs(1);
        EXPECT_EQ(loadNodePairs(c.path.c_str(), &pairs).code(), c.expected);
        EXPECT_TRUE(pairs.empty());
        std::vector<double> values(1);
        EXPECT_EQ(loadDoubles(c.path.c_str(), &values).code(), c.expected);
        EXPECT_TRUE(values.empty());
        // The text must not be empty for any of the three codes, including ok.
        EXPECT_NE(std::string(readFailureText(c.expected)), "");
    }
}

// The parsers of the loaders read the bytes in place, whatever their alignment.
TEST(LoadRecords, BytesParseAsTheFileWouldFromAnyAlignment) {
    const std::vector<double> table = {12.9, 1, -0.5, 2, 3, 3, 4, 4, 0.25, -9}; // two boxes
    // The leading "x" moves the doubles one byte away from the start of the string, so they are
    // not aligned for a double. A parser that read them through a double pointer would have
    // undefined behaviour; the bytes have to be copied out.
    std::string bytes = "x" + std::string(reinterpret_cast<const char*>(table.data()),
                                          table.size() * sizeof(double));
    // The span points into the string and does not own the bytes, so the string must stay alive
    // and unchanged while the parsers run.
    ByteSpan span = {reinterpret_cast<const unsigned char*>(bytes.data()) + 1, bytes.size() - 1};
    std::vector<Box> boxes = boxesOfBytes(span);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].x1, 12);
    EXPECT_EQ(boxes[0].y1, 0);
    EXPECT_EQ(boxes[1].score, -9);
    // The same ten values are now read as two columns of five. The first pair is value 0 and value
    // 5, 12.9 and 3, which become 11 and 2 after truncation and the step to 0-based.
    std::vector<NodePair> pairs = nodePairsOfBytes(span);
    ASSERT_EQ(pairs.size(), 5u);
    EXPECT_EQ(pairs[0].first, 11);
    EXPECT_EQ(pairs[0].second, 2);
    EXPECT_EQ(doublesOfBytes(span), table);
}

TEST(WriteRecords, BoxesAndNodePairsReadBackAsWritten) {
    TempDir directory;
    // The id 7 is there to show that it gets lost: two boxes must give exactly ten values.
    const Box boxes[] = {{1, 2, 3, 4, 0.5, 7}, {-5, 6, 70, 80, -2.25, NO_IDENTITY}};
    std::string boxFile = directory.file("boxes.bin");
    ASSERT_EQ(writeBoxes(boxFile.c_str(), boxes, 2), 1);
    EXPECT_EQ(readDoubleFile(boxFile), (std::vector<double>{1, -5, 2, 6, 3, 70, 4, 80, 0.5, -2.25}))
        << "column by column, without the ids";
    // Writing adds the one that reading takes off: {0, 2} and {4, 1} become rows (1, 3) and (5,
    // 2), stored by column as 1, 5, 3, 2.
    const NodePair pairs[] = {{0, 2}, {4, 1}};
    std::string nodeFile = directory.file("nodes.bin");
    ASSERT_EQ(writeNodePairs(nodeFile.c_str(), pairs, 2), 1);
    EXPECT_EQ(readDoubleFile(nodeFile), (std::vector<double>{1, 5, 3, 2})) << "1-based";
    std::vector<NodePair> read;
    ASSERT_TRUE(loadNodePairs(nodeFile.c_str(), &read).ok());
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(memcmp(read.data(), pairs, sizeof pairs), 0);
    EXPECT_EQ(writeBoxes(directory.file("no/such/dir.bin").c_str(), boxes, 2), 0);
}

// The acceptance check handed to readExactDoubles(), with its limit passed through the untyped
// pointer. A comparison with NaN is false, so NaN is refused; the reversed test "not greater than"
// would let it in.
int isSmall(double value, const void* limit) {
    return value <= *(const double*)limit;
}

TEST(ReadExactDoubles, WantsTheWholeCountOfAcceptedValues) {
    const double limit = 2.0;
    const struct {
        const char* name;
        FileContent content;
        int32_t n;
        StatusCode expected;
        // A wrong size and a refused value are both malformed; holdsValueCount() on the reported
        // size is what tells them apart.
        bool wrongCount;
        // The real size of the file, also when it is wrong: two doubles and three stray bytes give
        // 19. A missing file leaves the -7 set before the call, which fits no count either.
        int64_t fileBytes;
    } cases[] = {
        {"exact", values({1, 2}), 2, StatusCode::ok, false, 16},
        {"no values wanted, none there", values({}), 0, StatusCode::ok, false, 0},
        {"a value too few", values({1}), 2, StatusCode::malformed, true, 8},
        {"a value too many", values({1, 2, 0}), 2, StatusCode::malformed, true, 24},
        {"cut inside its last value", values({1, 2}, "abc"), 2, StatusCode::malformed, true, 19},
        {"a refused value", values({1, 3}), 2, StatusCode::malformed, false, 16},
        {"not a number is refused", values({1, std::nan("")}), 2, StatusCode::malformed, false, 16},
        {"missing", MISSING, 2, StatusCode::missing, true, -7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir directory;
        std::string path = placeFile(directory, c.content);
        std::vector<double> read;
        int64_t fileBytes = -7;
        Status status = readExactDoubles(path.c_str(), c.n, isSmall, &limit, &read, &fileBytes);
        EXPECT_EQ(status.code(), c.expected);
        EXPECT_EQ(fileBytes, c.fileBytes);
        EXPECT_EQ(!holdsValueCount(fileBytes, c.n), c.wrongCount);
        // No values are handed out on failure, not even those that came before the refused one.
        EXPECT_EQ(read.size(), status.ok() ? (size_t)c.n : 0u);
        EXPECT_TRUE(status.ok() || status.message().find(path) != std::string::npos);
    }
}

TEST(ReadSelection, TakesOnlyZerosAndOnes) {
    // Nothing is rounded or cut here: 0.5 is refused, whereas readByteValues() would turn it into
    // 0. The count must also be exactly the three asked for.
    const struct {
        const char* name;
        FileContent content;
        bool taken;
    } cases[] = {
        {"a selection", values({1, 0, 1}), true},
        {"a half", values({1, 0.5, 1}), false},
        {"a two", values({1, 2, 1}), false},
        {"a value short", values({1, 0}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir directory;
        std::string path = placeFile(directory, c.content);
        std::vector<unsigned char> selection;
        Status read = readSelection(path.c_str(), 3, &selection);
        EXPECT_EQ(read.ok(), c.taken);
        EXPECT_EQ(selection,
                  c.taken ? (std::vector<unsigned char>{1, 0, 1}) : std::vector<unsigned char>{});
    }
}

TEST(WriteDoublesAtomic, LeavesANameThatIsNoRegularFileAlone) {
    TempDir directory;
    // A pipe has no reader in this test, so a plain blocking open for writing would hang. The
    // write must refuse the name with EINVAL before it gets that far.
    std::string pipe = directory.file("pipe");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const double values[] = {1.0};
    EXPECT_EQ(writeDoublesAtomic(pipe.c_str(), values, 1).message(),
              pipe + ": " + strerror(EINVAL));
    struct stat status;
    // lstat() looks at the name itself without following a link, so it shows whether the pipe is
    // still what stands there.
    ASSERT_EQ(lstat(pipe.c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode)) << "the pipe was replaced";
}

TEST(CompleteDirectoryPrefix, CompletesADirectoryWithoutSeparatorAndRefusesAMissingOne) {
    TempDir directory;
    std::string inside = directory.file("data");
    ASSERT_EQ(mkdir(inside.c_str(), 0700), 0);
    // The given text is a directory followed by an optional start of file names. An existing
    // directory without its final slash gets one and is reported as completed; "run1_" names
    // nothing that exists, so it stays a name prefix. Text without a slash has no directory part
    // that could be missing.
    const struct {
        std::string given;
        bool found;
        std::string prefix; // when found
        bool completed;
    } cases[] = {
        {inside + "/", true, inside + "/", false},
        {inside, true, inside + "/", true},
        {inside + "/run1_", true, inside + "/run1_", false},
        {"", true, "", false},
        {"plainprefix", true, "plainprefix", false},
        {directory.file("missing/"), false, "", false},
        {directory.file("missing/run1_"), false, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("\"" + c.given + "\"");
        // On failure the prefix must keep this text, so a caller's value is not half changed.
        std::string prefix = "untouched";
        // Starting from the opposite of the expected flag forces a successful call to set it, also
        // when the answer is false.
        bool completed = !c.completed;
        Status status = completeDirectoryPrefix(c.given.c_str(), &prefix, &completed);
        EXPECT_EQ(status.ok(), c.found);
        EXPECT_EQ(prefix, c.found ? c.prefix : "untouched");
        if (!c.found) {
            EXPECT_EQ(status.code(), StatusCode::missing);
            EXPECT_NE(status.message().find(c.given), std::string::npos);
            continue;
        }
        EXPECT_EQ(completed, c.completed);
    }
}

// ---- Text dump --------------------------------------------------------------------------

struct Sample {
    int32_t id;
    float weight;
};

// Turns the address of one element into the double to print. The dump knows just addresses and a
// stride, so the cast is right only if each step lands on a Sample.
double readSampleWeight(const void* element) {
    return (double)static_cast<const Sample*>(element)->weight;
}

TEST(DumpValuesText, WritesTheSizeLineAndOneLinePerValue) {
    static const double numbers[] = {1, 2.5, -0.125};
    static const Sample samples[] = {{1, 0.5f}, {2, 1.5f}, {3, 2.5f}, {4, 3.5f}};
    // The stride counts bytes. With twice the size of a Sample the dump visits samples 0 and 2 and
    // prints 0.5 and 2.5. A null reader takes the elements as doubles, and a negative count is
    // printed as given with no values after it.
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
        // The old text is longer than some of the dumps, so any part of it not removed would show
        // in the comparison.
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
    // Opening succeeds here, unlike in the two calls above, so the failure can come only from
    // writing or closing.
    EXPECT_EQ(dumpValuesText("/dev/full", numbers, 3, 8, nullptr), 0)
        << "a write that fails is not reported as success";
}

} // namespace
