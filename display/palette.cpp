// palette.cpp - the identity palette: colour bands on black.
#include "display/palette.h"

#include "display/annotation_state.h"
#include "display/drawing.h"
#include "display/identity_colours.h"

#include <opencv2/imgproc.hpp>

void drawPalette(cv::Mat& image, int32_t n) {
    image.setTo(cv::Scalar::all(0));
    if (n <= 0) return;
    // Both corners are inclusive, so each band's last row is painted over by
    // the next band, and the right corner one past the last column makes
    // every band span the whole width.
    int32_t band = (int32_t)(image.rows / ((int64_t)n + 1));
    for (int32_t i = 0; i < n; i++) {
        cv::rectangle(image, cv::Point(0, band * i), cv::Point(image.cols, band * (i + 1)),
                      identityColour(i, n), cv::FILLED, RECTANGLE_LINE_TYPE,
                      RECTANGLE_FRACTION_BITS);
    }
}

void createPalette(AnnotationState* state) {
    state->paletteSize = PALETTE_SIZE;
    state->paletteImage = cv::Mat(state->paletteSize * PALETTE_BAND_HEIGHT, PALETTE_WIDTH, CV_8UC3);
    drawPalette(state->paletteImage, state->paletteSize);
}
