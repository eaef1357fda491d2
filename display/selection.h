// selection.h - the process-wide rubber-band rectangle selection and its mouse
// handler.
#ifndef DISPLAY_SELECTION_H
#define DISPLAY_SELECTION_H

#include <opencv2/core.hpp>

#include <cstdint>

// The process-wide rubber-band selection; every field zero at start.
struct SelectionState {
    cv::Rect rect;    // current rectangle; width and height never negative
    uint8_t dragging; // set by a left press, cleared by the left release
    uint8_t done;     // set by a release ending a drag with positive width and height
    cv::Point anchor; // the point of the last left press
};

// Mouse handler for a window showing the image passed as user datum (a
// cv::Mat*): follows a left-button drag between the press point and the
// pointer, clamped to the image.
void onSelectionMouse(int event, int x, int y, int flags, void* userdata);

// Copies the rectangle into destination (which may be null); returns done as
// 0 or 1.
int getSelection(cv::Rect* destination);

// Clears done.
void resetSelectionDone(void);

// done as 0 or 1.
int isSelectionDone(void);

// dragging as 0 or 1.
int isSelecting(void);

// During a drag with a non-empty rectangle: inverts the rectangle's pixels
// (the part of it on the image) and outlines it in green (one past its right
// and bottom edges); returns 1. Does nothing and returns 0 otherwise or for an
// empty image.
int drawSelection(cv::Mat& image);

#endif
