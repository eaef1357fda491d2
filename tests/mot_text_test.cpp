// mot_text_test.cpp - tests of the MOTChallenge text reader and writer on small files.
#include "files/files.h"

#include "tests/support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<MotBox> readAll(const std::string& path, Status* status, std::string* message) {
    std::vector<MotBox> read = {MotBox{}};
    *status = readMotBoxes(path.c_str(), &read);
    *message = status->message();
    return read;
}

bool sameBox(const MotBox& a, const MotBox& b) {
    return a.frame == b.frame && a.id == b.id && a.left == b.left && a.top == b.top &&
           a.width == b.width && a.height == b.height && a.conf == b.conf && a.x == b.x &&
           a.y == b.y && a.z == b.z;
}

TEST(ReadMotBoxes, ReadsBothLayoutsSpacesBlankLinesAndCrLf) {
    TempDir directory;
    std::string path = directory.file("gt.txt");
    writeTextFile(path, "1, 9, 499.5, 158, 31.03, 75.17, 1, -4.1554, -7.3591, 0\r\n"
                        "\n"
                        "  \t\n"
                        "2,-1,0,0,0,0,0,1,0.25\n"
                        "3,2,1e2,-5,10,20,0.5,-1,-1,-1");
    Status status;
    std::string message;
    std::vector<MotBox> boxes = readAll(path, &status, &message);
    ASSERT_TRUE(status.ok()) << message;
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_TRUE(sameBox(boxes[0], {1, 9, 499.5, 158, 31.03, 75.17, 1, -4.1554, -7.3591, 0}));
    EXPECT_TRUE(sameBox(boxes[1], {2, -1, 0, 0, 0, 0, 0, 1, 0.25, 0}));
    EXPECT_TRUE(sameBox(boxes[2], {3, 2, 100, -5, 10, 20, 0.5, -1, -1, -1}));
}

TEST(ReadMotBoxes, EmptyFileHasNoBoxes) {
    TempDir directory;
    writeTextFile(directory.file("empty.txt"), "\n\n");
    Status status;
    std::string message;
    EXPECT_TRUE(readAll(directory.file("empty.txt"), &status, &message).empty());
    EXPECT_TRUE(status.ok());
}

TEST(ReadMotBoxes, MalformedLineNamesFileAndLine) {
    using namespace std::string_literals;
    const struct {
        std::string line;
        const char* expected; // part of the message
    } cases[] = {
        {"1,2,3,4,5,6", "6 columns"},
        {"1,2,3,4,5,6,7,8,9,10,11", "11 columns"},
        {"1,2,abc,4,5,6,1,-1,-1,-1", "\"abc\" is not a finite number"},
        {"1,2,3,4,5,6,1,-1,-1,", "\"\" is not a finite number"},
        {"1,2,3 4,4,5,6,1,-1,-1,-1", "\"3 4\" is not a finite number"},
        {"1 2 3 4 5 6 1 -1 -1 -1", "expected comma-separated fields"},
        {"1\t2\t3\t4\t5\t6\t1\t-1\t-1\t-1", "expected comma-separated fields"},
        {"1;2;3;4;5;6;1;-1;-1;-1", "expected comma-separated fields"},
        {"1,2,3,4,-5,6,1,-1,-1,-1", "negative width"},
        {"1,2,3,4,5,-0.5,1,-1,-1,-1", "negative width"},
        {"1,2,nan,4,5,6,1,-1,-1,-1", "\"nan\" is not a finite number"},
        {"1,2,3,4,5,6,inf,-1,-1,-1", "\"inf\" is not a finite number"},
        {"1,2,3,4,5,6,1e999,-1,-1,-1", "\"1e999\" is not a finite number"},
        {"1.5,2,3,4,5,6,1,-1,-1,-1", "whole numbers"},
        {"1,2.25,3,4,5,6,1,-1,-1,-1", "whole numbers"},
        {"-1,2,3,4,5,6,1,-1,-1,-1", "whole numbers"},
        {"1,3000000000,3,4,5,6,1,-1,-1,-1", "whole numbers"},
        // What a C string or strtod would hide: the rest of the line after a
        // NUL byte or a lone carriage return, white space other than spaces
        // and tabs before a value.
        {"1,2,3,4,5,6,1,-1,-1,-1\0,7"s, "a NUL byte"},
        {"\0"s, "a NUL byte"},
        {"1,2,3,4,5,6,1,-1,-1,-1\rjunk", "\"-1\rjunk\" is not a finite number"},
        {"1,2,3,4,5,6,1,-1,-1,-1\r\r", "\"-1\r\" is not a finite number"},
        {"1,2,\v3,4,5,6,1,-1,-1,-1", "\"\v3\" is not a finite number"},
        {"1,2,3,4,5,6,1,-1,-1,\f-1", "\"\f-1\" is not a finite number"},
    };
    for (const auto& c : cases) {
        TempDir directory;
        std::string path = directory.file("res.txt");
        writeTextFile(path, std::string("1,1,0,0,10,10,1,-1,-1,-1\n\n") + c.line + "\n");
        Status status;
        std::string message;
        std::vector<MotBox> boxes = readAll(path, &status, &message);
        EXPECT_EQ(status.code(), StatusCode::malformed) << c.line;
        EXPECT_TRUE(boxes.empty()) << c.line;
        EXPECT_NE(message.find(path + " line 3: "), std::string::npos) << message;
        EXPECT_NE(message.find(c.expected), std::string::npos) << c.line << ": " << message;
    }
}

TEST(ReadMotBoxes, UnreadableNamesTheFile) {
    TempDir directory;
    for (const std::string& path : {directory.file("missing.txt"), directory.path()}) {
        Status status;
        std::string message;
        EXPECT_TRUE(readAll(path, &status, &message).empty());
        EXPECT_FALSE(status.ok()) << path;
        EXPECT_EQ(message.rfind(path + ": ", 0), 0u) << message;
    }
}

TEST(WriteMotBoxesAtomic, SortsAndReadsBackExactly) {
    const std::vector<MotBox> boxes = {
        {2, 5, 0.1, 1.0 / 3, 31.03, 75.17, 0.998, -1, -1, -1},
        {1, 7, 1e-300, -2.5e17, 0, 3, 1, 0.30000000000000004, 2, 3},
        {1, -1, 499, 158, 10, 20, 0.5, -4.1554, -7.3591, 0},
    };
    TempDir directory;
    std::string path = directory.file("out.txt");
    ASSERT_TRUE(writeMotBoxesAtomic(path.c_str(), boxes.data(), (int32_t)boxes.size()).ok());
    // The fewest digits that read back, so short values stay short.
    EXPECT_EQ(readTextFile(path).substr(0, 35), "1,-1,499,158,10,20,0.5,-4.1554,-7.3");
    Status status;
    std::string message;
    std::vector<MotBox> read = readAll(path, &status, &message);
    ASSERT_TRUE(status.ok()) << message;
    ASSERT_EQ(read.size(), 3u);
    EXPECT_TRUE(sameBox(read[0], boxes[2]));
    EXPECT_TRUE(sameBox(read[1], boxes[1]));
    EXPECT_TRUE(sameBox(read[2], boxes[0]));
}

TEST(WriteMotBoxesAtomic, WritesEachValueInTheFewestDigitsThatReadBack) {
    // Shortest round-trip texts as Python's repr gives them, in the %g form; a whole number is
    // written with all its digits up to 17, and not-a-number, which nothing reads back, as nan.
    const struct {
        double value;
        const char* text;
    } cases[] = {{123.456, "123.456"},
                 {0.1 + 0.2, "0.30000000000000004"},
                 {1.0 / 3, "0.3333333333333333"},
                 {std::ldexp(1.0, -30), "9.313225746154785e-10"},
                 {std::ldexp(1.0, -1074), "5e-324"},
                 {1e20, "1e+20"},
                 {1e10, "10000000000"},
                 {std::nan(""), "nan"}};
    TempDir directory;
    std::string path = directory.file("out.txt");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const MotBox box = {1, 1, c.value, 0, 1, 1, 1, -1, -1, -1};
        ASSERT_TRUE(writeMotBoxesAtomic(path.c_str(), &box, 1).ok());
        EXPECT_EQ(readTextFile(path), std::string("1,1,") + c.text + ",0,1,1,1,-1,-1,-1\n");
    }
}

TEST(WriteMotBoxesAtomic, FailedStepLeavesTheOldFile) {
    TempDir directory;
    std::string path = directory.file("out.txt");
    writeTextFile(path, "old");
    const MotBox box = {1, 1, 0, 0, 1, 1, 1, -1, -1, -1};
    failAtomicWriteStep(ATOMIC_RENAME);
    EXPECT_FALSE(writeMotBoxesAtomic(path.c_str(), &box, 1).ok());
    failAtomicWriteStep(ATOMIC_STEP_COUNT);
    EXPECT_EQ(readTextFile(path), "old");
    EXPECT_TRUE(writeMotBoxesAtomic(path.c_str(), &box, 1).ok());
    EXPECT_EQ(readTextFile(path), "1,1,0,0,1,1,1,-1,-1,-1\n");
}

// Gives the boxes of parts (a list of counts) in turn; a count of -1 fails.
struct PartSource {
    const std::vector<MotBox>* boxes;
    std::vector<int> counts;
    size_t part = 0, next = 0;
};

int givePart(std::vector<MotBox>* boxes, void* context) {
    PartSource* source = (PartSource*)context;
    if (source->part == source->counts.size()) return 0;
    int count = source->counts[source->part++];
    if (count < 0) return -1;
    for (int k = 0; k < count; k++)
        boxes->push_back((*source->boxes)[source->next++]);
    return 1;
}

// Parts, each sorted within itself, give the whole text's bytes; an equal file stays in place,
// and a failed part stages nothing and leaves the file as it was.
TEST(StageMotBoxParts, GivesTheBytesOfTheWholeTextPartByPart) {
    const std::vector<MotBox> boxes = {
        {1, 7, 1e-300, -2.5e17, 0, 3, 1, 0.30000000000000004, 2, 3},
        {1, -1, 499, 158, 10, 20, 0.5, -4.1554, -7.3591, 0},
        {2, 5, 0.1, 1.0 / 3, 31.03, 75.17, 0.998, -1, -1, -1},
        {4, 2, 1, 2, 3, 4, 0.25, -1, -1, -1},
        {4, 1, 5, 6, 7, 8, 1, -1, -1, -1},
    };
    TempDir directory;
    std::string whole = directory.file("whole.txt"), parted = directory.file("parts.txt");
    ASSERT_TRUE(writeMotBoxesAtomic(whole.c_str(), boxes.data(), (int32_t)boxes.size()).ok());
    const std::vector<std::vector<int>> splits = {{5}, {3, 0, 2}, {2, 1, 2}, {}};
    for (const std::vector<int>& split : splits) {
        SCOPED_TRACE(std::to_string(split.size()) + " parts");
        PartSource source = {&boxes, split};
        StagedFile staged;
        ASSERT_TRUE(stageMotBoxParts(parted.c_str(), givePart, &source, &staged).ok());
        ASSERT_TRUE(commitStagedFile(&staged, parted.c_str()).ok());
        EXPECT_EQ(readTextFile(parted), split.empty() ? "" : readTextFile(whole));
    }
    PartSource again = {&boxes, {3, 2}};
    StagedFile unchanged;
    ASSERT_TRUE(stageMotBoxParts(whole.c_str(), givePart, &again, &unchanged).ok());
    EXPECT_TRUE(unchanged.temporary().empty());
    PartSource failing = {&boxes, {2, -1}};
    StagedFile failed;
    EXPECT_FALSE(stageMotBoxParts(parted.c_str(), givePart, &failing, &failed).ok());
    EXPECT_TRUE(failed.temporary().empty());
    EXPECT_EQ(readTextFile(parted), "");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory.path()),
                            std::filesystem::directory_iterator()),
              2);
}

} // namespace
