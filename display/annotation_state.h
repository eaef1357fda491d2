// annotation_state.h - the one record of an annotation run, which the palette
// builders and the annotation mouse handlers work on.
#ifndef DISPLAY_ANNOTATION_STATE_H
#define DISPLAY_ANNOTATION_STATE_H

#include "files/files.h"

#include <opencv2/core.hpp>

#include <cstdint>

// The one record of an annotation run, shared by runAnnotation, createPalette
// and the two mouse handlers (its address is their user datum). At start every
// field is zero or empty except selected, which is -1.
struct AnnotationState {
    cv::Mat origImage;    // current frame as read; never drawn on; empty between frames
    cv::Mat frameImage;   // copy shown in "frame": boxes in green, selection in magenta
    cv::Mat selectImage;  // copy shown in "select": identity boxes, selection in magenta
    cv::Mat paletteImage; // the palette shown in "col"; made once by createPalette(Grid)
    Box* boxes;       // current frame's boxes (malloc), owned by the driver; null between frames
    int32_t boxCount; // entries in boxes
    int32_t selected; // index into boxes of the selected box, -1 for none (written by onFrameMouse)
    int32_t paletteSize;   // number of identities: PALETTE_SIZE, or createPaletteGrid's n
    uint8_t refreshFrame;  // set by onFrameMouse when selected changed; cleared by the driver
    uint8_t refreshSelect; // set by onPaletteMouse when it wrote an identity; cleared by the driver
};

#endif
