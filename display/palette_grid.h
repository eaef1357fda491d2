// palette_grid.h - the grid palette for up to MAX_IDENTITIES identities: numbered
// identity cells and a "none" cell, and its mouse handler.
#ifndef DISPLAY_PALETTE_GRID_H
#define DISPLAY_PALETTE_GRID_H

#include "display/annotation_state.h"

#include <opencv2/core.hpp>

#include <cstdint>

// Numbered square cells in rows on black, each filled with its identity's
// distinctIdentityColour and carrying its number in contrastingTextColour;
// below them a wider "none" cell, dark grey with a light grey border, that
// removes the identity. Cell k sits in row k / columns and column k % columns.
// Given room, rows hold up to PALETTE_GRID_COLUMNS cells of PALETTE_CELL_SIZE;
// in a room too low for that the rows grow longer, and in one too small for
// any row length the cells shrink, down to PALETTE_MIN_CELL_SIZE. For n = 100
// in a large room the image is 524 x 576 pixels.

enum {
    PALETTE_GRID_COLUMNS = 10,
    PALETTE_CELL_SIZE = 48,     // side of an identity cell, pixels, when the room allows
    PALETTE_MIN_CELL_SIZE = 20, // the smallest side that still shows two digits
    PALETTE_CELL_GAP = 4,       // between cells, and around them all
    PALETTE_NONE_COLUMNS = 2,   // the none cell is as wide as this many cells and their gap
    PALETTE_MISS = -2           // paletteGridHit's answer for a point on no cell
};

// Room enough for any palette.
const cv::Size PALETTE_ANY_ROOM(INT32_MAX, INT32_MAX);

// The grid of a palette, derived from its identity count and its room.
struct PaletteGridLayout {
    int32_t identityCount; // n, 1 to MAX_IDENTITIES
    int32_t columns;       // cells per row, PALETTE_NONE_COLUMNS or more
    int32_t rows;          // rows of identity cells, the none cell's row not counted
    int32_t width;         // of the palette image, pixels
    int32_t height;
    int32_t cellSize; // side of a cell, PALETTE_MIN_CELL_SIZE to PALETTE_CELL_SIZE
};

// Fills layout for n identities in the room and returns 1: the largest cells
// for which some row length fits, the preferred length min(n,
// PALETTE_GRID_COLUMNS) (at least PALETTE_NONE_COLUMNS) when it fits, else the
// shortest longer one that fits the height, else the longest that fits the
// width. When nothing fits, the smallest cells in rows of the preferred length.
// A layout fills a room of its own size again. Returns 0, leaving layout
// unchanged, for an n outside 1 to MAX_IDENTITIES or a null layout.
int paletteGridLayout(int32_t n, PaletteGridLayout* layout, cv::Size room = PALETTE_ANY_ROOM);

// The first of the count rooms that the palette of n identities fits; the
// largest room when it fits none; PALETTE_ANY_ROOM when count is 0 or n is
// outside 1 to MAX_IDENTITIES.
cv::Size paletteGridRoom(int32_t n, const cv::Size* rooms, int32_t count);

// The pixels of identity k's cell, or of the none cell for k = NO_IDENTITY; an
// empty rectangle for any other k.
cv::Rect paletteGridCell(const PaletteGridLayout& layout, int32_t k);

// The identity of the cell under (x, y), NO_IDENTITY on the none cell, or
// PALETTE_MISS on a gap, the margin or outside the palette.
int32_t paletteGridHit(const PaletteGridLayout& layout, int x, int y);

// Sets paletteSize to n and makes and paints paletteImage as the grid palette
// laid out in the room (8-bit, 3 channels); returns 1. Returns 0, changing
// nothing, for an n outside 1 to MAX_IDENTITIES or a null state.
int createPaletteGrid(AnnotationState* state, int32_t n, cv::Size room = PALETTE_ANY_ROOM);

// Gives box selected the identity (NO_IDENTITY removes it), prints "%d %d\n"
// with it (paletteSize for NO_IDENTITY, as onPaletteMouse prints) and
// paletteSize, sets refreshSelect and returns 1. Returns 0, changing nothing,
// without a frame, without a selection inside boxes, or for an identity
// outside NO_IDENTITY to paletteSize - 1.
int giveSelectedIdentity(AnnotationState* state, int32_t identity);

// Mouse handler of "col" showing createPaletteGrid's image: a left press on a
// cell gives its identity through giveSelectedIdentity. Ignored off the
// cells, and when paletteImage is not a grid of paletteSize identities laid
// out in its own size.
void onPaletteGridMouse(int event, int x, int y, int flags, void* userdata);

#endif
