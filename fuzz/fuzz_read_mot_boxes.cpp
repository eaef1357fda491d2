// fuzz_read_mot_boxes.cpp - fuzz target of readMotBoxes and writeMotBoxesAtomic:
// the reader agrees line by line with a plain reading of the format, a refused
// file is named with its first bad line, and the boxes of a file that reads,
// written back, read again as the same boxes bit for bit in frame and id order.
#include "files/files.h"
#include "fuzz/support.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

constexpr int32_t GROUND_TRUTH_COLUMNS = 9;
constexpr int32_t FULL_COLUMNS = 10;

namespace {

// What the plain reading makes of a file: its boxes when every line is one,
// else the number of the first line that is not (counted from 1).
struct PlainReading {
    std::vector<MotBox> boxes;
    int32_t badLine = 0;
};

} // namespace

static int isSpaceOrTab(char c) {
    return c == ' ' || c == '\t';
}

// A field is one finite number with only spaces and tabs around it.
static int readField(std::string field, double* value) {
    size_t first = 0, last = field.size();
    while (first < last && isSpaceOrTab(field[first]))
        ++first;
    while (last > first && isSpaceOrTab(field[last - 1]))
        --last;
    if (first == last) return 0;
    field = field.substr(first, last - first);
    if (field.find('\0') != std::string::npos || isspace((unsigned char)field[0])) return 0;
    char* end = nullptr;
    *value = strtod(field.c_str(), &end);
    return end == field.c_str() + field.size() && std::isfinite(*value);
}

static int isWholeIn(double value, double lowest, double highest) {
    return std::trunc(value) == value && value >= lowest && value <= highest;
}

// A line, without its line feed and its one closing carriage return, of 9 or
// 10 fields (z 0 for 9); 0 when it is no box.
static int readLine(const std::string& line, MotBox* box) {
    double values[FULL_COLUMNS] = {};
    int32_t columns = 0;
    size_t start = 0;
    for (;;) {
        size_t comma = line.find(',', start);
        std::string field = line.substr(start, comma == std::string::npos ? comma : comma - start);
        if (columns == FULL_COLUMNS || !readField(field, &values[columns])) return 0;
        ++columns;
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (columns != GROUND_TRUTH_COLUMNS && columns != FULL_COLUMNS) return 0;
    if (!isWholeIn(values[0], 0, 2147483647.0)) return 0;
    if (!isWholeIn(values[1], -2147483648.0, 2147483647.0)) return 0;
    if (values[4] < 0 || values[5] < 0) return 0;
    *box = MotBox{(int32_t)values[0], (int32_t)values[1], values[2], values[3], values[4],
                  values[5],          values[6],          values[7], values[8], values[9]};
    return 1;
}

static int isBlankLine(const std::string& line) {
    return line.find_first_not_of(" \t\r") == std::string::npos;
}

static PlainReading readPlainly(const uint8_t* data, size_t size) {
    PlainReading reading;
    const std::string text((const char*)data, size);
    size_t start = 0;
    for (int32_t number = 1; start < text.size(); ++number) {
        size_t feed = text.find('\n', start);
        size_t end = feed == std::string::npos ? text.size() : feed;
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (isBlankLine(line)) continue;
        if (line.back() == '\r') line.pop_back();
        MotBox box;
        if (!readLine(line, &box)) {
            reading.badLine = number;
            return reading;
        }
        reading.boxes.push_back(box);
    }
    return reading;
}

static int sameBits(double a, double b) {
    return memcmp(&a, &b, sizeof a) == 0;
}

static int sameBox(const MotBox& a, const MotBox& b) {
    return a.frame == b.frame && a.id == b.id && sameBits(a.left, b.left) &&
           sameBits(a.top, b.top) && sameBits(a.width, b.width) && sameBits(a.height, b.height) &&
           sameBits(a.conf, b.conf) && sameBits(a.x, b.x) && sameBits(a.y, b.y) &&
           sameBits(a.z, b.z);
}

static void checkSameBoxes(const std::vector<MotBox>& boxes, const std::vector<MotBox>& expected) {
    FUZZ_CHECK(boxes.size() == expected.size());
    for (size_t i = 0; i < boxes.size(); i++)
        FUZZ_CHECK(sameBox(boxes[i], expected[i]));
}

// The message names the text and then the line: "NAME line N: ...".
static void checkNamesLine(const std::string& message, const char* name, int32_t line) {
    const std::string expected = std::string(name) + " line " + std::to_string(line) + ":";
    FUZZ_CHECK(message.compare(0, expected.size(), expected) == 0);
}

// The boxes written back read again in frame and id order, boxes of one
// frame and id in file order; writing those gives the same bytes again.
static void checkWriteBack(const std::vector<MotBox>& boxes) {
    std::vector<MotBox> sorted = boxes;
    std::stable_sort(sorted.begin(), sorted.end(), [](const MotBox& a, const MotBox& b) {
        return a.frame != b.frame ? a.frame < b.frame : a.id < b.id;
    });
    FUZZ_CHECK(writeMotBoxesAtomic(fuzzCopyPath(), boxes.data(), (int32_t)boxes.size()).ok());
    const std::string written = fuzzCopyBytes();
    std::vector<MotBox> again;
    FUZZ_CHECK(readMotBoxes(fuzzCopyPath(), &again).ok());
    checkSameBoxes(again, sorted);
    FUZZ_CHECK(writeMotBoxesAtomic(fuzzCopyPath(), again.data(), (int32_t)again.size()).ok());
    FUZZ_CHECK(fuzzCopyBytes() == written);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* const name = "input";
    const PlainReading expected = readPlainly(data, size);
    std::vector<MotBox> boxes;
    Status read = motBoxesOfText(ByteSpan{data, size}, name, &boxes);
    if (expected.badLine > 0) {
        FUZZ_CHECK(read.code() == StatusCode::malformed);
        FUZZ_CHECK(boxes.empty());
        checkNamesLine(read.message(), name, expected.badLine);
    } else {
        FUZZ_CHECK(read.ok());
        checkSameBoxes(boxes, expected.boxes);
        checkWriteBack(boxes);
    }
    return 0;
}
