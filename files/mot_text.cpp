// mot_text.cpp - reading and writing MOTChallenge text files of boxes.
#include "files/files.h"
#include "utils/arrays.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// Writes the message, when the caller wants one.
static void describe(char* message, const char* format, ...) __attribute__((format(printf, 2, 3)));
static void describe(char* message, const char* format, ...) {
    if (!message) return;
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(message, MOT_TEXT_MESSAGE_SIZE, format, arguments);
    va_end(arguments);
}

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

// Fills box from one non-blank line; 0 after describing what is wrong.
static int parseLine(const char* line, const char* path, int32_t number, MotBox* box,
                     char* message) {
    // Values split by spaces, tabs or semicolons would otherwise read as one
    // value that is no number.
    if (!strchr(line, ',')) {
        describe(message, "%s line %d: expected comma-separated fields", path, number);
        return 0;
    }
    double values[FULL_COLUMNS] = {};
    const char* badValue = nullptr;
    int32_t columns = splitValues(line, values, &badValue);
    if (columns < 0) {
        describe(message, "%s line %d: \"%.*s\" is not a finite number", path, number,
                 valueLength(badValue), badValue);
        return 0;
    }
    if (columns != GROUND_TRUTH_COLUMNS && columns != FULL_COLUMNS) {
        describe(message, "%s line %d: %d columns; a box has %d or %d", path, number, columns,
                 GROUND_TRUTH_COLUMNS, FULL_COLUMNS);
        return 0;
    }
    if (!isWholeNumber(values[0], 0) || !isWholeNumber(values[1], (double)INT32_MIN)) {
        describe(message,
                 "%s line %d: the frame (%.17g) and id (%.17g) must be whole numbers, "
                 "the frame 0 or more",
                 path, number, values[0], values[1]);
        return 0;
    }
    if (values[4] < 0 || values[5] < 0) {
        describe(message, "%s line %d: negative width (%.17g) or height (%.17g)", path, number,
                 values[4], values[5]);
        return 0;
    }
    *box = MotBox{(int32_t)values[0], (int32_t)values[1], values[2], values[3], values[4],
                  values[5],          values[6],          values[7], values[8], values[9]};
    return 1;
}

static FILE* openTextFile(const char* path) {
    FILE* file = fopen(path, "r");
    struct stat status;
    if (file && fstat(fileno(file), &status) == 0 && S_ISDIR(status.st_mode)) {
        fclose(file);
        errno = EISDIR;
        return nullptr;
    }
    return file;
}

// Appends one box, growing the block; 0 when memory runs out (the block is
// then released).
static int appendBox(MotBox** boxes, int32_t* count, int32_t* capacity, const MotBox& box) {
    if (*count == *capacity) {
        *capacity = doubleArray((void**)boxes, *capacity, (int)sizeof(MotBox));
        if (*capacity == 0) return 0;
    }
    (*boxes)[(*count)++] = box;
    return 1;
}

static MotTextStatus readOpenFile(FILE* file, const char* path, MotBox** boxes, int32_t* count,
                                  char* message) {
    char* line = nullptr;
    size_t lineSize = 0;
    int32_t capacity = 0;
    int32_t number = 0;
    MotTextStatus status = MOT_TEXT_READ;
    ssize_t length;
    while ((length = getline(&line, &lineSize, file)) >= 0) {
        ++number;
        // The line is read as a C string, which would end at the NUL and drop
        // the rest of the line unseen.
        if (memchr(line, '\0', (size_t)length)) {
            describe(message, "%s line %d: holds a NUL byte, which no text file has", path, number);
            status = MOT_TEXT_MALFORMED;
            break;
        }
        if (isBlank(line)) continue;
        MotBox box;
        if (!parseLine(line, path, number, &box, message)) {
            status = MOT_TEXT_MALFORMED;
            break;
        }
        if (!appendBox(boxes, count, &capacity, box)) {
            describe(message, "%s: not enough memory for %d boxes", path, *count + 1);
            status = MOT_TEXT_NO_MEMORY;
            break;
        }
    }
    if (status == MOT_TEXT_READ && ferror(file)) {
        describe(message, "%s: cannot be read after line %d: %s", path, number, strerror(errno));
        status = MOT_TEXT_UNREADABLE;
    }
    free(line);
    return status;
}

MotTextStatus readMotBoxes(const char* path, MotBox** boxes, int32_t* count, char* message) {
    *boxes = nullptr;
    *count = 0;
    FILE* file = openTextFile(path);
    if (!file) {
        describe(message, "%s: cannot be opened: %s", path, strerror(errno));
        return MOT_TEXT_UNREADABLE;
    }
    MotTextStatus status = readOpenFile(file, path, boxes, count, message);
    fclose(file);
    if (status != MOT_TEXT_READ) {
        free(*boxes);
        *boxes = nullptr;
        *count = 0;
    }
    return status;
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

// The boxes as the file's text, sorted by frame and then id; 0 when memory runs out.
static int formatMotBoxes(const MotBox* boxes, int32_t count, std::string* text) {
    try {
        std::vector<MotBox> sorted(boxes, boxes + (count > 0 ? count : 0));
        std::stable_sort(sorted.begin(), sorted.end(), [](const MotBox& a, const MotBox& b) {
            return a.frame != b.frame ? a.frame < b.frame : a.id < b.id;
        });
        for (const MotBox& box : sorted)
            appendBoxLine(text, box);
        return 1;
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
        return 0;
    }
}

int writeMotBoxesAtomic(const char* path, const MotBox* boxes, int32_t count) {
    std::string text;
    return formatMotBoxes(boxes, count, &text) && writeBytesAtomic(path, text.data(), text.size());
}

int stageMotBoxes(const char* path, const MotBox* boxes, int32_t count, StagedFile* staged) {
    std::string text;
    staged->temporary = nullptr;
    return formatMotBoxes(boxes, count, &text) &&
           stageFileBytes(path, text.data(), text.size(), staged);
}
