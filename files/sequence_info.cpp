// sequence_info.cpp - the sequence description seqinfo.ini: its one reader and its one writer.
#include "files/files.h"
#include "utils/command_line.h"
#include "utils/conversion.h"
#include "utils/status.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace {

const char* const SEQUENCE_SECTION = "Sequence";
const char* const DIRECTORY_SECTION = "Directory";
// A description is a dozen short lines; anything far larger is some other file.
constexpr size_t MAX_DESCRIPTION_BYTES = 64 * 1024;
// The programs' own bound, so that a frame plus any gap or offset still fits.
constexpr int32_t LARGEST_FRAME = MAX_FRAME_NUMBER;
constexpr int32_t NUMBER_TEXT_SIZE = 32;
// Significant digits of a detector confidence taken back from a box's score.
constexpr int CONFIDENCE_DIGITS = 15;
constexpr unsigned char DELETE_CHARACTER = 0x7F;

enum KeyKind { TEXT_KEY, WHOLE_KEY, RATE_KEY, CONFIDENCE_KEY };

// One key of the description: its section, its name, what it holds and where it goes.
struct KeySpec {
    const char* section;
    const char* name;
    KeyKind kind;
    bool required;
    int64_t minimum, maximum; // for a whole number
    std::string SequenceInfo::*text;
    int32_t SequenceInfo::*whole;
};

const KeySpec KEYS[] = {
    {SEQUENCE_SECTION, "name", TEXT_KEY, true, 0, 0, &SequenceInfo::name, nullptr},
    {SEQUENCE_SECTION, "imDir", TEXT_KEY, true, 0, 0, &SequenceInfo::imageDirectory, nullptr},
    {SEQUENCE_SECTION, "frameRate", RATE_KEY, true, 0, 0, nullptr, nullptr},
    {SEQUENCE_SECTION, "seqLength", WHOLE_KEY, true, 1, INT32_MAX, nullptr, &SequenceInfo::length},
    {SEQUENCE_SECTION, "imWidth", WHOLE_KEY, true, 1, INT32_MAX, nullptr,
     &SequenceInfo::imageWidth},
    {SEQUENCE_SECTION, "imHeight", WHOLE_KEY, true, 1, INT32_MAX, nullptr,
     &SequenceInfo::imageHeight},
    {SEQUENCE_SECTION, "imExt", TEXT_KEY, true, 0, 0, &SequenceInfo::imageExtension, nullptr},
    {DIRECTORY_SECTION, "firstFrame", WHOLE_KEY, false, 0, LARGEST_FRAME, nullptr,
     &SequenceInfo::firstFrame},
    {DIRECTORY_SECTION, "lastFrame", WHOLE_KEY, false, 0, LARGEST_FRAME, nullptr,
     &SequenceInfo::lastFrame},
    {DIRECTORY_SECTION, "motOffset", WHOLE_KEY, false, -MAX_FRAME_NUMBER, MAX_FRAME_NUMBER, nullptr,
     &SequenceInfo::motOffset},
    {DIRECTORY_SECTION, "minConfidence", CONFIDENCE_KEY, false, 0, 0, nullptr, nullptr},
};
constexpr int32_t KEY_COUNT = sizeof KEYS / sizeof KEYS[0];
// The places of firstFrame and lastFrame in KEYS.
constexpr int32_t FIRST_FRAME_KEY = 7;
constexpr int32_t LAST_FRAME_KEY = 8;

// What the reader has seen so far.
struct Reading {
    const char* path;
    std::string section;      // the current section's name; empty before the first
    int32_t lines[KEY_COUNT]; // the line of each key, 0 while not seen
    SequenceInfo info;
};

Status malformedAt(const Reading& reading, int32_t line, const std::string& what) {
    return Status(StatusCode::malformed,
                  std::string(reading.path) + " line " + std::to_string(line) + ": " + what);
}

std::string trimmed(const std::string& text) {
    size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) return "";
    size_t end = text.find_last_not_of(" \t");
    return text.substr(begin, end - begin + 1);
}

// A character that would break the line or hide in it; a tab inside a text is allowed.
bool isControl(char c) {
    unsigned char code = (unsigned char)c;
    return (code < ' ' && c != '\t') || code == DELETE_CHARACTER;
}

bool holdsControl(const std::string& text) {
    for (char c : text)
        if (isControl(c)) return true;
    return false;
}

Status takeValue(Reading* reading, const KeySpec& key, int32_t line, const std::string& value) {
    if (key.kind == TEXT_KEY) {
        if (value.empty()) return malformedAt(*reading, line, std::string(key.name) + " is empty");
        if (holdsControl(value))
            return malformedAt(*reading, line,
                               std::string(key.name) + " holds a control character");
        reading->info.*key.text = value;
        return Status::success();
    }
    if (key.kind == RATE_KEY) {
        double rate = 0;
        if (!parseNumber(value.c_str(), 0, HUGE_VAL, &rate) || !(rate > 0) || !std::isfinite(rate))
            return malformedAt(*reading, line,
                               "frameRate takes a number above 0, not \"" + value + "\"");
        reading->info.frameRate = rate;
        return Status::success();
    }
    if (key.kind == CONFIDENCE_KEY) {
        double confidence = 0;
        if (!parseNumber(value.c_str(), -HUGE_VAL, HUGE_VAL, &confidence) ||
            !std::isfinite(confidence))
            return malformedAt(*reading, line,
                               "minConfidence takes a finite number, not \"" + value + "\"");
        reading->info.minConfidence = confidence;
        reading->info.hasMinConfidence = true;
        return Status::success();
    }
    int64_t number = 0;
    if (!parseInteger(value.c_str(), key.minimum, key.maximum, &number))
        return malformedAt(*reading, line,
                           std::string(key.name) + " takes a whole number from " +
                               std::to_string(key.minimum) + " to " + std::to_string(key.maximum) +
                               ", not \"" + value + "\"");
    reading->info.*key.whole = (int32_t)number;
    return Status::success();
}

// A "key=value" line of the current section; keys of other sections and unknown keys are left.
Status takeKeyLine(Reading* reading, int32_t line, const std::string& text) {
    size_t equals = text.find('=');
    if (equals == std::string::npos)
        return malformedAt(*reading, line, "expected [section] or key=value, not \"" + text + "\"");
    if (reading->section.empty())
        return malformedAt(*reading, line, "key=value before the first [section]");
    std::string name = trimmed(text.substr(0, equals));
    for (int32_t k = 0; k < KEY_COUNT; k++) {
        const KeySpec& key = KEYS[k];
        if (reading->section != key.section || name != key.name) continue;
        if (reading->lines[k] > 0)
            return malformedAt(*reading, line,
                               name + " given twice (first on line " +
                                   std::to_string(reading->lines[k]) + ")");
        reading->lines[k] = line;
        return takeValue(reading, key, line, trimmed(text.substr(equals + 1)));
    }
    return Status::success();
}

Status takeLine(Reading* reading, int32_t line, std::string text) {
    if (!text.empty() && text.back() == '\r') text.pop_back();
    text = trimmed(text);
    if (text.empty() || text[0] == ';' || text[0] == '#') return Status::success();
    if (text[0] != '[') return takeKeyLine(reading, line, text);
    if (text.back() != ']' || text.size() < 3)
        return malformedAt(*reading, line, "expected a section name in [ ], not \"" + text + "\"");
    reading->section = trimmed(text.substr(1, text.size() - 2));
    return Status::success();
}

// Every required key is there, the project's keys default to the benchmark's
// own numbering, and the frames agree with the length.
Status completeInfo(Reading* reading) {
    for (int32_t k = 0; k < KEY_COUNT; k++)
        if (KEYS[k].required && reading->lines[k] == 0)
            return Status(StatusCode::malformed, std::string(reading->path) + ": no " +
                                                     KEYS[k].name + " in its [" + KEYS[k].section +
                                                     "] section");
    SequenceInfo* info = &reading->info;
    if (reading->lines[FIRST_FRAME_KEY] == 0) info->firstFrame = 0;
    int64_t last = (int64_t)info->firstFrame + info->length - 1;
    if (reading->lines[LAST_FRAME_KEY] == 0) {
        if (last > LARGEST_FRAME)
            return Status(StatusCode::malformed,
                          std::string(reading->path) + ": seqLength " +
                              std::to_string(info->length) + " from firstFrame " +
                              std::to_string(info->firstFrame) + " passes frame " +
                              std::to_string(LARGEST_FRAME));
        info->lastFrame = (int32_t)last;
    }
    if (info->lastFrame != last)
        return malformedAt(*reading, reading->lines[LAST_FRAME_KEY],
                           "frames " + std::to_string(info->firstFrame) + " to " +
                               std::to_string(info->lastFrame) + " disagree with seqLength " +
                               std::to_string(info->length));
    int64_t firstBenchmark = (int64_t)info->firstFrame + info->motOffset;
    int64_t lastBenchmark = (int64_t)info->lastFrame + info->motOffset;
    if (firstBenchmark < 0 || lastBenchmark > INT32_MAX)
        return Status(StatusCode::malformed, std::string(reading->path) + ": motOffset " +
                                                 std::to_string(info->motOffset) +
                                                 " makes frames " + std::to_string(firstBenchmark) +
                                                 " to " + std::to_string(lastBenchmark) +
                                                 ", outside 0 to " + std::to_string(INT32_MAX));
    return Status::success();
}

// The shortest text that reads back as the same number.
std::string numberText(double rate) {
    char text[NUMBER_TEXT_SIZE];
    std::to_chars_result written = std::to_chars(text, text + sizeof text, rate);
    return std::string(text, written.ptr);
}

// What the reader gives back unchanged.
bool readsBack(const std::string& value) {
    return !value.empty() && !holdsControl(value) && trimmed(value) == value;
}

} // namespace

static Status readInfo(const char* path, SequenceInfo* info) {
    std::string text;
    Status read = readFileBytes(path, MAX_DESCRIPTION_BYTES, &text);
    if (read.code() == StatusCode::malformed)
        return Status(StatusCode::malformed,
                      std::string(path) + ": too large to be a sequence description");
    if (!read.ok()) return read;
    Reading reading = {path, "", {}, SequenceInfo{}};
    reading.info.motOffset = MOT_FIRST_FRAME;
    int32_t line = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        Status taken = takeLine(&reading, ++line, text.substr(start, end - start));
        if (!taken.ok()) return taken;
        start = end + 1;
    }
    Status complete = completeInfo(&reading);
    if (complete.ok()) *info = reading.info;
    return complete;
}

static Status writeInfo(const char* path, const SequenceInfo& info) {
    const std::string* texts[] = {&info.name, &info.imageDirectory, &info.imageExtension};
    for (const std::string* value : texts)
        if (!readsBack(*value))
            return Status(StatusCode::invalidArgument,
                          std::string(path) + ": the value \"" + *value +
                              "\" is empty, holds a control character or has spaces at its ends");
    if (!(info.frameRate > 0) || !std::isfinite(info.frameRate) || info.length < 1 ||
        info.imageWidth < 1 || info.imageHeight < 1 ||
        (int64_t)info.lastFrame - info.firstFrame + 1 != info.length ||
        (info.hasMinConfidence && !std::isfinite(info.minConfidence)))
        return Status(StatusCode::invalidArgument,
                      std::string(path) +
                          ": the frame rate, image size, frames or confidence are out of range");
    std::string text =
        std::string("[") + SEQUENCE_SECTION + "]\n" + "name=" + info.name + "\n" +
        "imDir=" + info.imageDirectory + "\n" + "frameRate=" + numberText(info.frameRate) + "\n" +
        "seqLength=" + std::to_string(info.length) + "\n" +
        "imWidth=" + std::to_string(info.imageWidth) + "\n" +
        "imHeight=" + std::to_string(info.imageHeight) + "\n" + "imExt=" + info.imageExtension +
        "\n\n[" + DIRECTORY_SECTION + "]\n" + "firstFrame=" + std::to_string(info.firstFrame) +
        "\n" + "lastFrame=" + std::to_string(info.lastFrame) + "\n" +
        "motOffset=" + std::to_string(info.motOffset) + "\n";
    if (info.hasMinConfidence) text += "minConfidence=" + numberText(info.minConfidence) + "\n";
    return writeBytesAtomic(path, text.data(), text.size());
}

// The strings may run out of memory; no exception leaves the module.
Status readSequenceInfo(const char* path, SequenceInfo* info) {
    try {
        return readInfo(path, info);
    } catch (const std::bad_alloc&) {
        return Status(StatusCode::outOfMemory,
                      std::string(path) + ": not enough memory to read it");
    }
}

Status writeSequenceInfo(const char* path, const SequenceInfo& info) {
    try {
        return writeInfo(path, info);
    } catch (const std::bad_alloc&) {
        return Status(StatusCode::outOfMemory,
                      std::string(path) + ": not enough memory to write it");
    }
}

bool detectorConfidence(const SequenceInfo& info, double score, double* confidence) {
    if (!info.hasMinConfidence) return false;
    double back = score - BOX_SCORE_CUTOFF + info.minConfidence;
    // The way there and back leaves a few units in the last place; a
    // confidence of at most CONFIDENCE_DIGITS digits, as detection files
    // give them, comes back as it was written.
    char text[NUMBER_TEXT_SIZE];
    snprintf(text, sizeof text, "%.*g", CONFIDENCE_DIGITS, back);
    *confidence = strtod(text, nullptr);
    return true;
}
