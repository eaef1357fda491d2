// smoothing.cpp - the boxes of a track smoothed by a straight line fitted over the frames around
// each one.
#include "tracking/tracking.h"

#include <algorithm>
#include <vector>

namespace {

// The values a line's fit replaces, centre and size; conf, id, frame and x, y, z stay.
enum FittedValue { CENTRE_X, CENTRE_Y, WIDTH, HEIGHT, FITTED_VALUES };

double valueOf(const MotBox& line, int value) {
    switch (value) {
    case CENTRE_X:
        return line.left + line.width / 2;
    case CENTRE_Y:
        return line.top + line.height / 2;
    case WIDTH:
        return line.width;
    default:
        return line.height;
    }
}

// The lines of one track and window: original[order[lo]] to original[order[hi - 1]].
struct Window {
    const MotBox* original;
    const int32_t* order;
    int32_t lo, hi;
};

const MotBox& lineAt(const Window& window, int32_t k) {
    return window.original[window.order[k]];
}

// The least-squares line of the window's values against their frames, at frame. The frames are
// centred on their mean, so that their squares stay small and precise whatever the frame numbers.
double fittedValue(const Window& window, int value, int32_t frame) {
    int32_t count = window.hi - window.lo;
    int64_t frameSum = 0;
    double valueSum = 0;
    for (int32_t k = window.lo; k < window.hi; k++) {
        frameSum += lineAt(window, k).frame;
        valueSum += valueOf(lineAt(window, k), value);
    }
    double meanFrame = (double)frameSum / count;
    double meanValue = valueSum / count;
    double spread = 0, covariance = 0;
    for (int32_t k = window.lo; k < window.hi; k++) {
        double t = (double)lineAt(window, k).frame - meanFrame;
        spread += t * t;
        covariance += t * (valueOf(lineAt(window, k), value) - meanValue);
    }
    // One line, or lines of a single frame: no slope to fit.
    if (spread == 0) return meanValue;
    return meanValue + covariance / spread * ((double)frame - meanFrame);
}

// Orders by track, then frame, then place in the array, so that every sum runs in one order.
struct ByTrackThenFrame {
    const MotBox* lines;
    bool operator()(int32_t a, int32_t b) const {
        if (lines[a].id != lines[b].id) return lines[a].id < lines[b].id;
        if (lines[a].frame != lines[b].frame) return lines[a].frame < lines[b].frame;
        return a < b;
    }
};

// The fitted values of one kind over windows of frame +- radius.
void fitInOrder(const MotBox* original, const int32_t* order, int32_t count, int32_t radius,
                int value, double* fitted) {
    Window window = {original, order, 0, 0};
    for (int32_t k = 0; k < count; k++) {
        const MotBox& line = lineAt(window, k);
        int64_t from = (int64_t)line.frame - radius;
        int64_t to = (int64_t)line.frame + radius;
        // Both ends only move forward: the lines of a track come in frame order.
        while (window.lo < k &&
               (lineAt(window, window.lo).id != line.id || lineAt(window, window.lo).frame < from))
            window.lo++;
        window.hi = std::max(window.hi, k + 1);
        while (window.hi < count && lineAt(window, window.hi).id == line.id &&
               lineAt(window, window.hi).frame <= to)
            window.hi++;
        fitted[k] = radius > 0 ? fittedValue(window, value, line.frame) : valueOf(line, value);
    }
}

void smoothInOrder(MotBox* lines, const MotBox* original, const int32_t* order, int32_t count,
                   int32_t centreRadius, int32_t sizeRadius, double* fitted) {
    for (int value = 0; value < FITTED_VALUES; value++) {
        int32_t radius = value == CENTRE_X || value == CENTRE_Y ? centreRadius : sizeRadius;
        fitInOrder(original, order, count, radius, value, fitted + (int64_t)value * count);
    }
    for (int32_t k = 0; k < count; k++) {
        MotBox* line = &lines[order[k]];
        line->width = fitted[(int64_t)WIDTH * count + k];
        line->height = fitted[(int64_t)HEIGHT * count + k];
        line->left = fitted[(int64_t)CENTRE_X * count + k] - line->width / 2;
        line->top = fitted[(int64_t)CENTRE_Y * count + k] - line->height / 2;
    }
}

} // namespace

int smoothTrackLines(MotBox* lines, int32_t count, int32_t centreRadius, int32_t sizeRadius) {
    if ((centreRadius <= 0 && sizeRadius <= 0) || count <= 0) return 1;
    const std::vector<MotBox> original(lines, lines + count);
    std::vector<int32_t> order((size_t)count);
    for (int32_t k = 0; k < count; k++)
        order[(size_t)k] = k;
    std::sort(order.begin(), order.end(), ByTrackThenFrame{original.data()});
    std::vector<double> fitted((size_t)count * FITTED_VALUES);
    smoothInOrder(lines, original.data(), order.data(), count, centreRadius, sizeRadius,
                  fitted.data());
    return 1;
}
