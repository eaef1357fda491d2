// mot_writer.cpp - the tracks as MOTChallenge text, one line per tracked box.
#include "tracking/tracking.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <utility>
#include <vector>

enum { SHORTEST_EXACT_DIGITS = 15, LONGEST_EXACT_DIGITS = 17, NUMBER_TEXT_SIZE = 64 };

// The fewest significant digits (15 to 17) that strtod reads back as value;
// 17 always suffice for a double.
static void appendExactDouble(std::string* text, double value) {
    char number[NUMBER_TEXT_SIZE];
    for (int digits = SHORTEST_EXACT_DIGITS; digits <= LONGEST_EXACT_DIGITS; digits++) {
        snprintf(number, sizeof number, "%.*g", digits, value);
        if (strtod(number, nullptr) == value) break;
    }
    text->append(number);
}

static void appendLine(std::string* text, int32_t frame, int32_t track, const Box& box) {
    char fields[NUMBER_TEXT_SIZE * 2];
    // Widths in 64 bits: x2 - x1 of two 32-bit corners may not fit in 32.
    snprintf(fields, sizeof fields, "%d,%d,%d,%d,%lld,%lld,", frame, track, box.x1, box.y1,
             (long long)box.x2 - box.x1, (long long)box.y2 - box.y1);
    text->append(fields);
    appendExactDouble(text, box.score);
    text->append(",-1,-1,-1\n");
}

static void appendFrame(std::string* text, const TrackFrame& frame, const int32_t* tracks) {
    std::vector<std::pair<int32_t, int32_t>> tracked; // (track, row)
    for (int32_t row = 0; row < frame.count; row++)
        if (tracks[row] != NO_TRACK) tracked.emplace_back(tracks[row], row);
    std::sort(tracked.begin(), tracked.end());
    for (const auto& entry : tracked)
        appendLine(text, frame.frame, entry.first, frame.boxes[entry.second]);
}

int writeTrackMot(const char* path, const TrackFrame* frames, int32_t frameCount,
                  const int32_t* const* tracks) {
    std::string text;
    try {
        for (int32_t k = 0; k < frameCount; k++)
            appendFrame(&text, frames[k], tracks[k]);
    } catch (const std::exception&) {
        return 0;
    }
    return replaceFileBytes(path, text.data(), text.size());
}
