// drawing.h - drawing boxes and candidate matches into an image.
//
// Drawing routines draw into the image they are given and show nothing; every
// rectangle is cv::rectangle with inclusive corners, line type 8 and no
// fractional bits. Colours are cv::Scalar (blue, green, red, 0).
#ifndef DISPLAY_DRAWING_H
#define DISPLAY_DRAWING_H

#include "files/files.h"

#include <opencv2/core.hpp>

#include <cstdint>

// Every rectangle: 8-connected lines with no fractional bits.
constexpr int32_t RECTANGLE_LINE_TYPE = 8;
constexpr int32_t RECTANGLE_FRACTION_BITS = 0;

const cv::Scalar BOX_COLOUR(0, 255, 0);
const cv::Scalar SELECTED_COLOUR(255, 0, 255);

// Draws the box grown by margin on every side, with the given thickness
// (negative fills).
void drawBox(cv::Mat& image, const Box& box, const cv::Scalar& colour, int margin, int thickness);

// Draws in green every box whose score is greater than BOX_SCORE_CUTOFF.
void drawBoxes(cv::Mat& image, const Box* boxes, int32_t count, int thickness);

// Draws every box whose id is 0 or more in identityColour(id, n); scores are
// not looked at.
void drawIdentityBoxes(cv::Mat& image, const Box* boxes, int32_t count, int thickness, int32_t n);

// Prints "ids: %d %d\n" with the pair's indices and draws box first of boxes1
// into image1 and box second of boxes2 into image2, in green, thickness 1. A
// negative index draws nothing for its frame.
void drawNodePair(cv::Mat& image1, const Box* boxes1, cv::Mat& image2, const Box* boxes2,
                  const NodePair* pairs, int32_t index);

#endif
