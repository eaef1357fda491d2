// palette.h - the identity palette: colour bands on black.
#ifndef DISPLAY_PALETTE_H
#define DISPLAY_PALETTE_H

#include "display/annotation_state.h"

#include <opencv2/core.hpp>

#include <cstdint>

constexpr int32_t PALETTE_WIDTH = 100;
constexpr int32_t PALETTE_BAND_HEIGHT = 50;

// Paints the image black and n bands of height image.rows / (n + 1) in the
// colours of identities 0 to n - 1, top to bottom.
void drawPalette(cv::Mat& image, int32_t n);

// Sets paletteSize to PALETTE_SIZE and makes and paints paletteImage
// (PALETTE_WIDTH wide, paletteSize * PALETTE_BAND_HEIGHT high, 8-bit, 3 channels).
void createPalette(AnnotationState* state);

#endif
