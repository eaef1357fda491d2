// palette_grid.cpp - the grid palette: numbered identity cells and a "none" cell.
#include "display/palette_grid.h"

#include "display/annotation_state.h"
#include "display/drawing.h"
#include "display/identity_table.h"
#include "utils/format.h"

#include <opencv2/highgui.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>

// Lays out, paints and hit-tests a palette of numbered cells with a wider none cell below them,
// and turns a press on a cell into the identity of the selected box. paletteGridLayout searches
// cell sizes and row lengths for a given room; painting and hit-testing both take their rectangles
// from paletteGridCell, so a picture and its clicks agree. The state holds no layout: the mouse
// handler derives it again from paletteSize and the size of paletteImage, so those two must change
// together, as they do in createPaletteGrid.
enum { NONE_BORDER_THICKNESS = 2 };

static const int NUMBER_FONT = cv::FONT_HERSHEY_SIMPLEX;
// At PALETTE_CELL_SIZE; the text shrinks with the cells.
static const double NUMBER_SCALE = 0.7;
static const double NUMBER_SCALE_CELL = PALETTE_CELL_SIZE;
static const int NUMBER_THICKNESS = 2;
static const int SMALL_NUMBER_THICKNESS = 1; // below SMALL_CELL_SIZE two strokes run together
static const int32_t SMALL_CELL_SIZE = 36;
static const char* const NONE_LABEL = "none";
static const cv::Scalar NONE_FILL(64, 64, 64, 0);
static const cv::Scalar NONE_BORDER(200, 200, 200, 0);
static const cv::Scalar NONE_TEXT(255, 255, 255, 0);

static int32_t clampCount(int32_t value, int32_t low, int32_t high) {
    if (value < low) return low;
    if (value > high) return high;
    return value;
}

static PaletteGridLayout gridOf(int32_t n, int32_t columns, int32_t cellSize) {
    int32_t pitch = cellSize + PALETTE_CELL_GAP;
    // Rounds up, so a part-filled last row counts: n = 11 in 10 columns gives 20 / 10 = 2 rows.
    // With 48-pixel cells the pitch is 52 and the height 4 + 3 * 52 = 160.
    int32_t rows = (n + columns - 1) / columns;
    // The none cell takes one more row.
    return PaletteGridLayout{n,
                             columns,
                             rows,
                             PALETTE_CELL_GAP + columns * pitch,
                             PALETTE_CELL_GAP + (rows + 1) * pitch,
                             cellSize};
}

static bool fits(const PaletteGridLayout& layout, cv::Size room) {
    return layout.width <= room.width && layout.height <= room.height;
}

// The row length for cells of this size in the room, or 0 when none fits.
static int32_t columnsIn(int32_t n, int32_t cellSize, cv::Size room) {
    int32_t preferred = clampCount(n, PALETTE_NONE_COLUMNS, PALETTE_GRID_COLUMNS);
    // Solves gap + columns * pitch <= room.width for columns: a width of 300 with 48-pixel cells
    // gives 296 / 52 = 5. The subtraction is in 64 bits so that no room width can overflow it.
    int32_t widest =
        (int32_t)(((int64_t)room.width - PALETTE_CELL_GAP) / (cellSize + PALETTE_CELL_GAP));
    // Rows longer than n cells make the palette no lower.
    widest = clampCount(widest, 0, n > PALETTE_NONE_COLUMNS ? n : PALETTE_NONE_COLUMNS);
    if (widest < PALETTE_NONE_COLUMNS) return 0;
    // The preferred row is too wide here. Shorter rows would only make the palette higher, so
    // testing the widest row settles this cell size.
    if (widest < preferred) return fits(gridOf(n, widest, cellSize), room) ? widest : 0;
    // Longer rows never add height, so the first fit is the shortest row that will do. For n = 100
    // and 48-pixel cells in a 1000 x 400 room, at most 7 rows fit including the none cell's, which
    // 17 columns are the first to reach.
    for (int32_t columns = preferred; columns <= widest; columns++)
        if (fits(gridOf(n, columns, cellSize), room)) return columns;
    return 0;
}

int paletteGridLayout(int32_t n, PaletteGridLayout* layout, cv::Size room) {
    if (!layout || n < 1 || n > MAX_IDENTITIES) return 0;
    // Cell size takes priority over row length: every row length is tried at one size before the
    // cells lose a pixel.
    for (int32_t cellSize = PALETTE_CELL_SIZE; cellSize >= PALETTE_MIN_CELL_SIZE; cellSize--) {
        int32_t columns = columnsIn(n, cellSize, room);
        if (columns == 0) continue;
        *layout = gridOf(n, columns, cellSize);
        return 1;
    }
    *layout =
        gridOf(n, clampCount(n, PALETTE_NONE_COLUMNS, PALETTE_GRID_COLUMNS), PALETTE_MIN_CELL_SIZE);
    // Also 1 when the layout is larger than the room, so a caller that needs a fit must compare
    // the sizes itself.
    return 1;
}

cv::Size paletteGridRoom(int32_t n, const cv::Size* rooms, int32_t count) {
    PaletteGridLayout layout;
    if (!rooms || count < 1 || n < 1 || n > MAX_IDENTITIES) return PALETTE_ANY_ROOM;
    int32_t largest = 0;
    for (int32_t i = 0; i < count; i++) {
        paletteGridLayout(n, &layout, rooms[i]);
        if (fits(layout, rooms[i])) return rooms[i];
        // Areas are compared in 64 bits, since two int sides can overflow 32. The strict test
        // keeps the earliest of equally large rooms.
        if ((int64_t)rooms[i].width * rooms[i].height >
            (int64_t)rooms[largest].width * rooms[largest].height)
            largest = i;
    }
    return rooms[largest];
}

cv::Rect paletteGridCell(const PaletteGridLayout& layout, int32_t k) {
    int32_t pitch = layout.cellSize + PALETTE_CELL_GAP;
    if (k == NO_IDENTITY) {
        int width = PALETTE_NONE_COLUMNS * pitch - PALETTE_CELL_GAP;
        return cv::Rect(PALETTE_CELL_GAP, PALETTE_CELL_GAP + layout.rows * pitch, width,
                        layout.cellSize);
    }
    if (k < 0 || k >= layout.identityCount) return cv::Rect();
    // % and / bind before the multiplication by pitch, left to right. With 10 columns and 48-pixel
    // cells, k = 23 is column 3 of row 2, at x = 4 + 3 * 52 = 160 and y = 4 + 2 * 52 = 108.
    return cv::Rect(PALETTE_CELL_GAP + k % layout.columns * pitch,
                    PALETTE_CELL_GAP + k / layout.columns * pitch, layout.cellSize,
                    layout.cellSize);
}

// A rectangle excludes its right and bottom edges: with 48-pixel cells, cell 0 spans x = 4 to 51,
// and x = 52 to 55 is a gap.
int32_t paletteGridHit(const PaletteGridLayout& layout, int x, int y) {
    cv::Point point(x, y);
    if (paletteGridCell(layout, NO_IDENTITY).contains(point)) return NO_IDENTITY;
    for (int32_t k = 0; k < layout.identityCount; k++) {
        if (paletteGridCell(layout, k).contains(point)) return k;
    }
    return PALETTE_MISS;
}

// The rectangle as the inclusive-corner Box that drawBox takes.
static Box boxOfRect(const cv::Rect& rect) {
    return Box{rect.x, rect.y, rect.x + rect.width - 1, rect.y + rect.height - 1, 0.0, NO_IDENTITY};
}

static void drawCentredText(cv::Mat& image, const cv::Rect& cell, const char* text,
                            const cv::Scalar& colour) {
    double scale = NUMBER_SCALE * cell.height / NUMBER_SCALE_CELL;
    int thickness = cell.height < SMALL_CELL_SIZE ? SMALL_NUMBER_THICKNESS : NUMBER_THICKNESS;
    int baseline = 0;
    cv::Size size = cv::getTextSize(text, NUMBER_FONT, scale, thickness, &baseline);
    // putText takes the bottom-left corner of the text, hence half the text height is added
    // vertically but half its width subtracted horizontally.
    cv::Point origin(cell.x + (cell.width - size.width) / 2,
                     cell.y + (cell.height + size.height) / 2);
    cv::putText(image, text, origin, NUMBER_FONT, scale, colour, thickness, cv::LINE_8);
}

static void drawIdentityCell(cv::Mat& image, const PaletteGridLayout& layout, int32_t k) {
    cv::Rect cell = paletteGridCell(layout, k);
    cv::Scalar colour = distinctIdentityColour(k, layout.identityCount);
    drawBox(image, boxOfRect(cell), colour, 0, cv::FILLED);
    drawCentredText(image, cell, formatString("%d", k), contrastingTextColour(colour));
}

static void drawNoneCell(cv::Mat& image, const PaletteGridLayout& layout) {
    Box cell = boxOfRect(paletteGridCell(layout, NO_IDENTITY));
    // The fill must come first, or it would cover the border.
    drawBox(image, cell, NONE_FILL, 0, cv::FILLED);
    // Drawn inside the cell, so that the border lies on no gap and no other cell.
    drawBox(image, cell, NONE_BORDER, -NONE_BORDER_THICKNESS / 2, NONE_BORDER_THICKNESS);
    drawCentredText(image, paletteGridCell(layout, NO_IDENTITY), NONE_LABEL, NONE_TEXT);
}

int createPaletteGrid(AnnotationState* state, int32_t n, cv::Size room) {
    PaletteGridLayout layout;
    // Runs before any write to the state, so a refused n leaves the old palette whole.
    if (!state || !paletteGridLayout(n, &layout, room)) return 0;
    cv::Mat image(layout.height, layout.width, CV_8UC3, cv::Scalar::all(0));
    for (int32_t k = 0; k < n; k++)
        drawIdentityCell(image, layout, k);
    drawNoneCell(image, layout);
    state->paletteSize = n;
    state->paletteImage = image;
    return 1;
}

int giveSelectedIdentity(AnnotationState* state, int32_t identity) {
    if (!state || state->origImage.empty()) return 0;
    // A selection carried over from an earlier frame may name no box of this one.
    if (state->selected < 0 || state->selected >= state->boxCount) return 0;
    if (identity < NO_IDENTITY || identity >= state->paletteSize) return 0;
    state->boxes[state->selected].id = identity;
    // Removal prints the palette size in place of an identity: with 10 identities, cell 3 prints
    // "3 10" and the none cell "10 10".
    printf("%d %d\n", identity == NO_IDENTITY ? state->paletteSize : identity, state->paletteSize);
    // The line is the user's only record of the identity given: show it at
    // once, also when standard output is a pipe or a file.
    fflush(stdout);
    state->refreshSelect = 1;
    return 1;
}

void onPaletteGridMouse(int event, int x, int y, int, void* userdata) {
    AnnotationState* state = (AnnotationState*)userdata;
    if (!state || event != cv::EVENT_LBUTTONDOWN) return;
    PaletteGridLayout layout;
    cv::Size image = state->paletteImage.size();
    if (!paletteGridLayout(state->paletteSize, &layout, image)) return;
    // Rejects an image whose size is not that of the derived grid, where cells would not match the
    // pixels. An empty image is rejected here too, since a layout has positive sides.
    if (image != cv::Size(layout.width, layout.height)) return;
    int32_t identity = paletteGridHit(layout, x, y);
    if (identity != PALETTE_MISS) giveSelectedIdentity(state, identity);
}
