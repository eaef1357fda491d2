// palette_grid.h - the grid palette for up to MAX_IDENTITIES identities: numbered
// identity cells and a "none" cell, and its mouse handler.
#ifndef ANNOTATION_WINDOW_PALETTE_GRID_H
#define ANNOTATION_WINDOW_PALETTE_GRID_H

#include "annotation_window/annotation_state.h"

#include <opencv2/core.hpp>

#include <cstdint>

// Numbered square cells in rows of up to PALETTE_GRID_COLUMNS on black, each
// filled with its identity's distinctIdentityColour and carrying its number in
// contrastingTextColour; below them a wider "none" cell, dark grey with a light
// grey border, that removes the identity. Cell k sits in row k / columns and
// column k % columns. For n = 100 the image is 524 x 576 pixels.

enum {
    PALETTE_GRID_COLUMNS = 10,
    PALETTE_CELL_SIZE = 48,   // side of an identity cell, pixels
    PALETTE_CELL_GAP = 4,     // between cells, and around them all
    PALETTE_NONE_COLUMNS = 2, // the none cell is as wide as this many cells and their gap
    PALETTE_MISS = -2         // paletteGridHit's answer for a point on no cell
};

// The grid of a palette, derived from its identity count alone.
struct PaletteGridLayout {
    int32_t identityCount; // n, 1 to MAX_IDENTITIES
    int32_t columns;       // cells per row: n held to PALETTE_NONE_COLUMNS .. PALETTE_GRID_COLUMNS
    int32_t rows;          // rows of identity cells, the none cell's row not counted
    int32_t width;         // of the palette image, pixels
    int32_t height;
};

// Fills layout for n identities and returns 1; returns 0, leaving layout
// unchanged, for an n outside 1 to MAX_IDENTITIES or a null layout.
int paletteGridLayout(int32_t n, PaletteGridLayout* layout);

// The pixels of identity k's cell, or of the none cell for k = NO_IDENTITY; an
// empty rectangle for any other k.
cv::Rect paletteGridCell(const PaletteGridLayout& layout, int32_t k);

// The identity of the cell under (x, y), NO_IDENTITY on the none cell, or
// PALETTE_MISS on a gap, the margin or outside the palette.
int32_t paletteGridHit(const PaletteGridLayout& layout, int x, int y);

// Sets paletteSize to n and makes and paints paletteImage as the grid palette
// (8-bit, 3 channels); returns 1. Returns 0, changing nothing, for an n outside
// 1 to MAX_IDENTITIES or a null state.
int createPaletteGrid(AnnotationState* state, int32_t n);

// Gives box selected the identity (NO_IDENTITY removes it), prints "%d %d\n"
// with it (paletteSize for NO_IDENTITY, as onPaletteMouse prints) and
// paletteSize, sets refreshSelect and returns 1. Returns 0, changing nothing,
// without a frame, without a selection inside boxes, or for an identity
// outside NO_IDENTITY to paletteSize - 1.
int giveSelectedIdentity(AnnotationState* state, int32_t identity);

// Mouse handler of "col" showing createPaletteGrid's image: a left press on a
// cell gives its identity through giveSelectedIdentity. Ignored off the
// cells, and when paletteImage does not have the grid's size for paletteSize.
void onPaletteGridMouse(int event, int x, int y, int flags, void* userdata);

#endif
