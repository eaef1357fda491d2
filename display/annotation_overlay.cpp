// annotation_overlay.cpp - overlays for long sequences: identity outlines and a corner label.
#include "display/annotation_overlay.h"

#include "display/drawing.h"
#include "display/identity_table.h"

#include <opencv2/imgproc.hpp>

// Paints identity outlines and a corner label straight onto the caller's image, measuring the
// label's text with the same font, scale and thickness it is drawn with so that the black
// rectangle fits.
static const int LABEL_FONT = cv::FONT_HERSHEY_SIMPLEX;
static const double LABEL_SCALE = 0.6;
static const int LABEL_THICKNESS = 1;
enum { LABEL_PADDING = 4 };
static const cv::Scalar LABEL_BACKGROUND(0, 0, 0, 0);
static const cv::Scalar LABEL_TEXT(255, 255, 255, 0);

void drawDistinctIdentityBoxes(cv::Mat& image, const Box* boxes, int32_t count, int32_t n,
                               int margin, int thickness) {
    for (int32_t i = 0; i < count; i++) {
        int32_t id = boxes[i].id;
        if (id >= 0 && id < n)
            drawBox(image, boxes[i], distinctIdentityColour(id, n), margin, thickness);
    }
}

cv::Rect drawCornerLabel(cv::Mat& image, const char* text) {
    if (image.empty() || !text || !text[0]) return cv::Rect();
    int baseline = 0;
    cv::Size size = cv::getTextSize(text, LABEL_FONT, LABEL_SCALE, LABEL_THICKNESS, &baseline);
    // getTextSize's height stops at the text's baseline, so baseline is added to cover letters
    // that hang below it.
    cv::Rect label(0, 0, size.width + 2 * LABEL_PADDING,
                   size.height + baseline + 2 * LABEL_PADDING);
    // Clipped before painting, because image(label) throws when the rectangle reaches past the
    // image.
    label &= cv::Rect(0, 0, image.cols, image.rows);
    image(label).setTo(LABEL_BACKGROUND);
    // putText takes the left end of the baseline, hence the added text height.
    cv::putText(image, text, cv::Point(LABEL_PADDING, LABEL_PADDING + size.height), LABEL_FONT,
                LABEL_SCALE, LABEL_TEXT, LABEL_THICKNESS, cv::LINE_8);
    return label;
}
