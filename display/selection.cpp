// selection.cpp - the process-wide rubber-band rectangle selection and its mouse handler.
#include "display/selection.h"

#include "display/drawing.h"
#include "display/window_system.h"

#include <opencv2/core.hpp>
#include <opencv2/highgui.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdlib>

static const cv::Scalar SELECTION_OUTLINE_COLOUR(0, 255, 0);
static const cv::Scalar INVERSION_MASK = cv::Scalar::all(255);
enum { SELECTION_OUTLINE_THICKNESS = 1 };

// Zero-initialised as a static: no drag, nothing done, an empty rectangle.
static SelectionState selection;

// A coordinate of the pointer brought onto the image: a wrapped negative one
// becomes 0, then it is clamped to 0 .. size - 1.
static int coordinateOnImage(int coordinate, int size) {
    if (coordinate > WRAPPED_POINTER_LIMIT) coordinate = 0;
    return std::clamp(coordinate, 0, size - 1);
}

void onSelectionMouse(int event, int x, int y, int, void* userdata) {
    const cv::Mat* image = static_cast<const cv::Mat*>(userdata);
    if (!image || image->empty()) return;
    // No row is mirrored for a bottom-left origin: a cv::Mat always counts its
    // rows from the top.
    x = coordinateOnImage(x, image->cols);
    y = coordinateOnImage(y, image->rows);

    // Every event of a drag, the release included, first takes the pointer
    // into the rectangle, so done is decided on the release point.
    if (selection.dragging) {
        selection.rect =
            cv::Rect(std::min(x, selection.anchor.x), std::min(y, selection.anchor.y),
                     std::abs(x - selection.anchor.x), std::abs(y - selection.anchor.y));
    }
    if (event == cv::EVENT_LBUTTONDOWN) {
        selection.anchor = cv::Point(x, y);
        selection.rect = cv::Rect(x, y, 0, 0);
        selection.dragging = 1;
        return;
    }
    if (event == cv::EVENT_LBUTTONUP) {
        selection.done =
            selection.dragging && selection.rect.width > 0 && selection.rect.height > 0;
        selection.dragging = 0;
    }
}

int getSelection(cv::Rect* destination) {
    if (destination) *destination = selection.rect;
    return selection.done ? 1 : 0;
}

void resetSelectionDone(void) {
    selection.done = 0;
}

int isSelectionDone(void) {
    return selection.done ? 1 : 0;
}

int isSelecting(void) {
    return selection.dragging ? 1 : 0;
}

int drawSelection(cv::Mat& image) {
    const cv::Rect& rect = selection.rect;
    if (image.empty() || !selection.dragging || rect.width <= 0 || rect.height <= 0) return 0;
    // The rectangle was clamped to the image the handler was given; an image
    // drawn here may be smaller, and only the part of the region on it inverts.
    cv::Mat region = image(rect & cv::Rect(0, 0, image.cols, image.rows));
    if (!region.empty()) cv::bitwise_xor(region, INVERSION_MASK, region);
    cv::rectangle(image, rect.tl(), cv::Point(rect.x + rect.width, rect.y + rect.height),
                  SELECTION_OUTLINE_COLOUR, SELECTION_OUTLINE_THICKNESS, RECTANGLE_LINE_TYPE,
                  RECTANGLE_FRACTION_BITS);
    return 1;
}
