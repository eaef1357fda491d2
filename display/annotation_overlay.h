// annotation_overlay.h - overlays for long sequences: identity outlines and a corner
// label.
#ifndef DISPLAY_ANNOTATION_OVERLAY_H
#define DISPLAY_ANNOTATION_OVERLAY_H

#include "files/files.h"

#include <opencv2/core.hpp>

#include <cstdint>

// Margin and thickness that draw an identity's outline just inside drawBoxes'
// green one, for marking in "frame" the boxes that have an identity.
enum { IDENTITY_MARK_MARGIN = -1, IDENTITY_MARK_THICKNESS = 1 };

// Draws every box whose id is 0 to n - 1 in distinctIdentityColour(id, n),
// grown by margin (negative shrinks) with the given thickness; scores are not
// looked at. With n = PALETTE_SIZE and margin 0 it draws what drawIdentityBoxes
// draws for the boxes whose ids are below n.
void drawDistinctIdentityBoxes(cv::Mat& image, const Box* boxes, int32_t count, int32_t n,
                               int margin, int thickness);

// Writes text in white on a black rectangle in the image's top-left corner,
// readable on any picture; returns the rectangle painted (clipped to the
// image). An empty image or a null or empty text draws nothing and returns an
// empty rectangle.
cv::Rect drawCornerLabel(cv::Mat& image, const char* text);

#endif
