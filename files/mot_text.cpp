// mot_text.cpp - reading and writing MOTChallenge text files of boxes.
#include "files/files.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

enum : int32_t {
    GROUND_TRUTH_COLUMNS = 9,
    FULL_COLUMNS = 10,
    // The longest text of one value: sign, 17 digits, point, exponent.
    VALUE_TEXT_SIZE = 32
};
// Digits of %.*g that always read back to the same double.
constexpr int32_t ROUND_TRIP_DIGITS = 17;
constexpr int32_t FEWEST_TRIED_DIGITS = 1;

static int isBlank(const char* text) {
    for (; *text; ++text)
        if (*text != ' ' && *text != '\t' && *text != '\r' && *text != '\n') return 0;
    return 1;
}

static const char* skipSpaces(const char* text) {
    while (*text == ' ' || *text == '\t')
        ++text;
    return text;
}

// A carriage return ends the line only right before its line feed or the
// file's end; anywhere else it would hide what follows it.
static int isLineEnd(const char* text) {
    return *text == '\0' || *text == '\n' ||
           (*text == '\r' && (text[1] == '\n' || text[1] == '\0'));
}

static int endsValue(const char* text) {
    return *text == ',' || isLineEnd(text);
}

// Reads the values of one line into values; returns the number of columns,
// or -1 after pointing badValue at the first value that is not a finite number.
static int32_t splitValues(const char* line, double* values, const char** badValue) {
    int32_t columns = 0;
    const char* next = line;
    for (;;) {
        const char* start = skipSpaces(next);
        char* end = (char*)start;
        double value = 0.0;
        // strtod would skip other white space (a vertical tab, a form feed, a
        // carriage return) before the number; only spaces and tabs may be there.
        if (!isspace((unsigned char)*start)) value = strtod(start, &end);
        const char* after = skipSpaces(end);
        if (end == start || !endsValue(after) || !std::isfinite(value)) {
            *badValue = start;
            return -1;
        }
        if (columns < FULL_COLUMNS) values[columns] = value;
        ++columns;
        if (*after != ',') return columns;
        next = after + 1;
    }
}

static int isWholeNumber(double value, double lowest) {
    return value == std::floor(value) && value >= lowest && value <= (double)INT32_MAX;
}

// The length of the value's text up to the next comma or line end.
static int valueLength(const char* value) {
    int length = 0;
    while (!endsValue(value + length))
        ++length;
    return length;
}

// Fills box from one non-blank line; fails saying what is wrong with it.
static Status parseLine(const char* line, const char* name, int32_t number, MotBox* box) {
    // Values split by spaces, tabs or semicolons would otherwise read as one
    // value that is no number.
    if (!strchr(line, ','))
        return failure(StatusCode::malformed, "%s line %d: expected comma-separated fields", name,
                       number);
    double values[FULL_COLUMNS] = {};
    const char* badValue = nullptr;
    int32_t columns = splitValues(line, values, &badValue);
    if (columns < 0)
        return failure(StatusCode::malformed, "%s line %d: \"%.*s\" is not a finite number", name,
                       number, valueLength(badValue), badValue);
    if (columns != GROUND_TRUTH_COLUMNS && columns != FULL_COLUMNS)
        return failure(StatusCode::malformed, "%s line %d: %d columns; a box has %d or %d", name,
                       number, columns, GROUND_TRUTH_COLUMNS, FULL_COLUMNS);
    if (!isWholeNumber(values[0], 0) || !isWholeNumber(values[1], (double)INT32_MIN))
        return failure(StatusCode::malformed,
                       "%s line %d: the frame (%.17g) and id (%.17g) must be whole numbers, "
                       "the frame 0 or more",
                       name, number, values[0], values[1]);
    if (values[4] < 0 || values[5] < 0)
        return failure(StatusCode::malformed,
                       "%s line %d: negative width (%.17g) or height (%.17g)", name, number,
                       values[4], values[5]);
    *box = MotBox{(int32_t)values[0], (int32_t)values[1], values[2], values[3], values[4],
                  values[5],          values[6],          values[7], values[8], values[9]};
    return Status::success();
}

// The next line of the text from offset on, its line feed included, as a C
// string; offset moves past it.
static std::string nextLine(ByteSpan text, size_t* offset) {
    const unsigned char* start = text.data + *offset;
    size_t rest = text.size - *offset;
    const void* feed = memchr(start, '\n', rest);
    size_t length = feed ? (size_t)((const unsigned char*)feed - start) + 1 : rest;
    *offset += length;
    return std::string((const char*)start, length);
}

Status motBoxesOfText(ByteSpan text, const char* name, std::vector<MotBox>* boxes) {
    boxes->clear();
    std::vector<MotBox> read;
    int32_t number = 0;
    size_t offset = 0;
    while (offset < text.size) {
        std::string line = nextLine(text, &offset);
        ++number;
        // The line is parsed as a C string, which would end at the NUL and
        // drop the rest of the line unseen.
        if (line.find('\0') != std::string::npos)
            return failure(StatusCode::malformed,
                           "%s line %d: holds a NUL byte, which no text file has", name, number);
        if (isBlank(line.c_str())) continue;
        MotBox box;
        Status parsed = parseLine(line.c_str(), name, number, &box);
        if (!parsed.ok()) return parsed;
        read.push_back(box);
    }
    *boxes = std::move(read);
    return Status::success();
}

Status readMotBoxes(const char* path, std::vector<MotBox>* boxes) {
    boxes->clear();
    std::vector<unsigned char> bytes;
    Status read = readFileBytes(path, &bytes);
    if (!read.ok()) return read;
    return motBoxesOfText(spanOf(bytes), path, boxes);
}

// The digits of the value's integer part, so that %g writes 10 and not 1e+01; capped while a
// double, so that an infinity converts to no undefined number, and 1 for not-a-number.
static int32_t integerDigits(double value) {
    double magnitude = std::fabs(value);
    if (!(magnitude >= 1)) return FEWEST_TRIED_DIGITS;
    return (int32_t)std::min((double)ROUND_TRIP_DIGITS, std::floor(std::log10(magnitude)) + 1);
}

// The significant digits of the shortest text that reads back to the value (0 for an infinity
// or not-a-number): no text of fewer digits reads back, so no precision below it need be tried.
static int32_t shortestDigits(double value) {
    char text[VALUE_TEXT_SIZE];
    std::to_chars_result written =
        std::to_chars(text, text + sizeof text, value, std::chars_format::scientific);
    int32_t digits = 0;
    for (const char* c = text; c < written.ptr && *c != 'e'; ++c)
        if (isdigit((unsigned char)*c)) digits++;
    return digits;
}

// Writes the value with precision digits into digits, as %.*g would; 1 when it reads back to
// the value. to_chars and from_chars give printf's and strtod's texts and values in the C locale,
// several times faster.
static int readsBack(char* digits, int32_t precision, double value) {
    std::to_chars_result written = std::to_chars(digits, digits + VALUE_TEXT_SIZE - 1, value,
                                                 std::chars_format::general, (int)precision);
    *written.ptr = '\0';
    double readBack = 0;
    std::from_chars(digits, written.ptr, readBack);
    return readBack == value;
}

// Appends the value in the fewest digits, from its integer digits up, that read back to it.
// The tries start at the shortest text's digits, as each exact decimal costs a long division:
// most values then read back at the first.
static void appendValue(std::string* text, double value) {
    char digits[VALUE_TEXT_SIZE];
    int32_t precision = std::max(integerDigits(value), shortestDigits(value));
    while (!readsBack(digits, precision, value) && precision < ROUND_TRIP_DIGITS)
        precision++;
    text->append(digits);
}

static void appendBoxLine(std::string* text, const MotBox& box) {
    text->append(std::to_string(box.frame)).append(",").append(std::to_string(box.id));
    const double values[] = {box.left, box.top, box.width, box.height,
                             box.conf, box.x,   box.y,     box.z};
    for (double value : values) {
        text->append(",");
        appendValue(text, value);
    }
    text->append("\n");
}

// The boxes as the file's text, sorted by frame and then id.
static std::string motText(const MotBox* boxes, int32_t count) {
    std::vector<MotBox> sorted(boxes, boxes + (count > 0 ? count : 0));
    std::stable_sort(sorted.begin(), sorted.end(), [](const MotBox& a, const MotBox& b) {
        return a.frame != b.frame ? a.frame < b.frame : a.id < b.id;
    });
    std::string text;
    for (const MotBox& box : sorted)
        appendBoxLine(&text, box);
    return text;
}

Status writeMotBoxesAtomic(const char* path, const MotBox* boxes, int32_t count) {
    std::string text = motText(boxes, count);
    return writeBytesAtomic(path, text.data(), text.size());
}

namespace {

struct MotParts {
    MotBoxPart next;
    void* context;
    std::vector<MotBox> boxes;
};

// The next part's text; a part of too many boxes fails as memory that ran out.
int motPartText(std::string* part, void* context) {
    MotParts* parts = (MotParts*)context;
    parts->boxes.clear();
    int made = parts->next(&parts->boxes, parts->context);
    if (made <= 0) return made;
    if (parts->boxes.size() > (size_t)INT32_MAX) {
        errno = ENOMEM;
        return -1;
    }
    try {
        *part = motText(parts->boxes.data(), (int32_t)parts->boxes.size());
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
        return -1;
    }
    return 1;
}

} // namespace

Status stageMotBoxParts(const char* path, MotBoxPart next, void* context, StagedFile* staged) {
    MotParts parts = {next, context, {}};
    return stageFileParts(path, motPartText, &parts, staged);
}

Status stageMotBoxes(const char* path, const MotBox* boxes, int32_t count, StagedFile* staged) {
    std::string text = motText(boxes, count);
    return stageFileBytes(path, text.data(), text.size(), staged);
}
