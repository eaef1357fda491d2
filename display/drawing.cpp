// drawing.cpp - drawing detection boxes, identity boxes and candidate matches.
#include "display/drawing.h"

#include "display/identity_colours.h"

#include <opencv2/imgproc.hpp>

#include <cstdio>

enum { PAIR_THICKNESS = 1 };

// A corner moved by margin, held to the int range so that a box at its edge
// cannot overflow; the library clips the rectangle to the image anyway.
static int32_t shiftedCoordinate(int32_t coordinate, int margin) {
    int64_t shifted = (int64_t)coordinate + margin;
    if (shifted > INT32_MAX) return INT32_MAX;
    if (shifted < INT32_MIN) return INT32_MIN;
    return (int32_t)shifted;
}

void drawBox(cv::Mat& image, const Box& box, const cv::Scalar& colour, int margin, int thickness) {
    cv::Point topLeft(shiftedCoordinate(box.x1, -margin), shiftedCoordinate(box.y1, -margin));
    cv::Point bottomRight(shiftedCoordinate(box.x2, margin), shiftedCoordinate(box.y2, margin));
    cv::rectangle(image, topLeft, bottomRight, colour, thickness, RECTANGLE_LINE_TYPE,
                  RECTANGLE_FRACTION_BITS);
}

void drawBoxes(cv::Mat& image, const Box* boxes, int32_t count, int thickness) {
    for (int32_t i = 0; i < count; i++) {
        // Written as a positive test so that a score that is not a number is not drawn.
        if (boxes[i].score > BOX_SCORE_CUTOFF) drawBox(image, boxes[i], BOX_COLOUR, 0, thickness);
    }
}

void drawIdentityBoxes(cv::Mat& image, const Box* boxes, int32_t count, int thickness, int32_t n) {
    for (int32_t i = 0; i < count; i++) {
        if (boxes[i].id >= 0)
            drawBox(image, boxes[i], identityColour(boxes[i].id, n), 0, thickness);
    }
}

void drawNodePair(cv::Mat& image1, const Box* boxes1, cv::Mat& image2, const Box* boxes2,
                  const NodePair* pairs, int32_t index) {
    const NodePair& pair = pairs[index];
    printf("ids: %d %d\n", pair.first, pair.second);
    // A node file's row 0 reads as index -1, which names no box.
    if (pair.first >= 0) drawBox(image1, boxes1[pair.first], BOX_COLOUR, 0, PAIR_THICKNESS);
    if (pair.second >= 0) drawBox(image2, boxes2[pair.second], BOX_COLOUR, 0, PAIR_THICKNESS);
}
