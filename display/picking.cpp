// picking.cpp - the annotation mouse handlers: picking a box and giving it an identity.
#include "display/picking.h"

#include "display/annotation_state.h"
#include "display/window_system.h"

#include <opencv2/highgui.hpp>

#include <cstdio>

static const double NO_DISTANCE_YET = 1e20;

static int clampToRange(int value, int low, int high) {
    if (value < low) return low;
    if (value > high) return high;
    return value;
}

// Squared distance from the point to the box's centre, in 64 bits so that no
// box can overflow it; equal to the 32-bit result wherever that one fits.
static int64_t squaredCentreDistance(const Box& box, int x, int y) {
    int64_t dx = x - ((int64_t)box.x1 + box.x2) / 2;
    int64_t dy = y - ((int64_t)box.y1 + box.y2) / 2;
    return dx * dx + dy * dy;
}

static int containsPoint(const Box& box, int x, int y) {
    return box.x1 <= x && x <= box.x2 && box.y1 <= y && y <= box.y2;
}

// Index of the pickable box containing the point whose centre is nearest,
// the lower index on ties; -1 when there is none.
static int32_t nearestBoxAt(const Box* boxes, int32_t count, int x, int y) {
    int32_t nearest = -1;
    double bestDistance = NO_DISTANCE_YET;
    for (int32_t i = 0; i < count; i++) {
        // Written as a negative test so that a score that is not a number is pickable.
        if (boxes[i].score <= BOX_SCORE_CUTOFF) continue;
        if (!containsPoint(boxes[i], x, y)) continue;
        double distance = (double)squaredCentreDistance(boxes[i], x, y);
        if (distance < bestDistance) {
            bestDistance = distance;
            nearest = i;
        }
    }
    return nearest;
}

void onFrameMouse(int event, int x, int y, int, void* userdata) {
    AnnotationState* state = (AnnotationState*)userdata;
    if (!state || state->origImage.empty()) return;
    // A cv::Mat always counts its rows from the top, so neither handler has a
    // bottom-left origin whose rows would need mirroring.
    if (x > WRAPPED_POINTER_LIMIT) x = 0;
    if (y > WRAPPED_POINTER_LIMIT) y = 0;
    x = clampToRange(x, 0, state->origImage.cols - 1);
    y = clampToRange(y, 0, state->origImage.rows - 1);
    if (event != cv::EVENT_LBUTTONDOWN) return;
    int32_t previous = state->selected;
    state->selected = nearestBoxAt(state->boxes, state->boxCount, x, y);
    // Assigned, not only raised: a press that keeps the selection cancels a
    // redraw the driver has not made yet.
    state->refreshFrame = state->selected != previous;
}

// ((paletteSize + 1) * row) / height, held to the int range for rows far
// outside the palette.
static int32_t identityOfRow(int32_t paletteSize, int y, int height) {
    int64_t identity = ((int64_t)paletteSize + 1) * y / height;
    if (identity > INT32_MAX) return INT32_MAX;
    if (identity < INT32_MIN) return INT32_MIN;
    return (int32_t)identity;
}

void onPaletteMouse(int event, int, int y, int, void* userdata) {
    AnnotationState* state = (AnnotationState*)userdata;
    if (!state || state->origImage.empty() || state->paletteImage.empty()) return;
    if (event != cv::EVENT_LBUTTONDOWN) return;
    // A selection carried over from an earlier frame may name no box of this one.
    if (state->selected < 0 || state->selected >= state->boxCount) return;
    int32_t identity = identityOfRow(state->paletteSize, y, state->paletteImage.rows);
    Box* box = &state->boxes[state->selected];
    box->id = identity;
    printf("%d %d\n", identity, state->paletteSize);
    // The line is the user's only record of the identity given: show it at
    // once, also when standard output is a pipe or a file.
    fflush(stdout);
    if (identity >= state->paletteSize) box->id = NO_IDENTITY;
    state->refreshSelect = 1;
}
