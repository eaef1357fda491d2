// mot_boxes.cpp - conversions between box-file boxes and MOTChallenge boxes.
#include "files/files.h"
#include "utils/conversion.h"

#include <algorithm>
#include <cmath>

// The values an exported box carries beside its rectangle: a kept box, no
// world position.
constexpr double EXPORTED_CONF = 1.0;
constexpr double NO_POSITION = -1.0;

MotBox motBoxOfBox(const Box& box, int32_t frame, int32_t id) {
    // In doubles: x2 - x1 of two 32-bit corners may not fit in 32 bits.
    return MotBox{frame,
                  id,
                  (double)box.x1,
                  (double)box.y1,
                  (double)box.x2 - box.x1,
                  (double)box.y2 - box.y1,
                  EXPORTED_CONF,
                  NO_POSITION,
                  NO_POSITION,
                  NO_POSITION};
}

static int32_t clipped(int32_t value, int32_t size) {
    return std::min(std::max(value, 0), size - 1);
}

int boxOfMotBox(const MotBox& mot, int32_t width, int32_t height, Box* box) {
    int32_t x1 = clipped(truncateToInt(std::floor(mot.left)), width);
    int32_t y1 = clipped(truncateToInt(std::floor(mot.top)), height);
    int32_t x2 = clipped(truncateToInt(std::floor(mot.left + mot.width + 0.5)), width);
    int32_t y2 = clipped(truncateToInt(std::floor(mot.top + mot.height + 0.5)), height);
    if (x2 <= x1 || y2 <= y1) return 0;
    *box = Box{x1, y1, x2, y2, 0.0, NO_IDENTITY};
    return 1;
}
