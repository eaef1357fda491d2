// display_palette_grid_test.cpp - tests of the grid palette: its layout on a
// 1080-pixel screen, its drawing, click mapping and mouse handler.
#include "display/annotation_state.h"
#include "display/identity_table.h"
#include "display/palette.h"
#include "display/palette_grid.h"

#include <gtest/gtest.h>

#include <opencv2/highgui.hpp>

#include <string>
#include <vector>

namespace {

// A 1920 x 1080 screen, the palette window at column 800 as "annotate" puts
// it, and room for a title bar and a panel.
enum { SCREEN_WIDTH = 1920, SCREEN_HEIGHT = 1080, WINDOW_LEFT = 800, DECORATION_HEIGHT = 100 };
// Below this a two-digit number is no longer comfortably readable.
enum { MIN_CELL_SIDE = 32 };

const cv::Scalar BLACK(0, 0, 0, 0);
const cv::Scalar WHITE(255, 255, 255, 0);
// The click test visits every cell of each count, so it samples counts: both ends of the accepted
// range and some between them.
const std::vector<int32_t> COUNTS = {1, 2, 7, 10, 11, 40, 99, MAX_IDENTITIES};

cv::Scalar pixel(const cv::Mat& image, int x, int y) {
    cv::Vec3b value = image.at<cv::Vec3b>(y, x);
    return cv::Scalar(value[0], value[1], value[2], 0);
}

// Integer halves: a 48-pixel cell at 4 has its centre at 4 + 24 = 28.
cv::Point centre(const cv::Rect& cell) {
    return cv::Point(cell.x + cell.width / 2, cell.y + cell.height / 2);
}

// Uses EXPECT because the ASSERT macros only compile in functions returning void. After a failure
// the caller still gets a layout, zeroed unless the call wrote to it.
PaletteGridLayout layoutOf(int32_t n) {
    PaletteGridLayout layout = {};
    EXPECT_EQ(paletteGridLayout(n, &layout), 1) << "n = " << n;
    return layout;
}

// The returned cv::Mat shares its reference-counted pixels with the local state, so the image
// outlives it.
cv::Mat paletteOf(int32_t n) {
    AnnotationState state = {};
    EXPECT_EQ(createPaletteGrid(&state, n), 1) << "n = " << n;
    EXPECT_EQ(state.paletteSize, n);
    return state.paletteImage;
}

// ---- Layout --------------------------------------------------------------------------

TEST(PaletteGridLayout, EveryCountFitsTheScreenWithReadableDisjointCells) {
    for (int32_t n = 1; n <= MAX_IDENTITIES; n++) {
        PaletteGridLayout layout = layoutOf(n);
        // Layout sizes cover the image alone, so the title bar and panel are added before
        // comparing with the screen.
        ASSERT_LE(layout.height + DECORATION_HEIGHT, SCREEN_HEIGHT) << "n = " << n;
        ASSERT_LE(WINDOW_LEFT + layout.width, SCREEN_WIDTH) << "n = " << n;
        cv::Rect image(0, 0, layout.width, layout.height);
        // The none cell goes in first, so index i in the messages below is identity i - 1.
        std::vector<cv::Rect> cells = {paletteGridCell(layout, NO_IDENTITY)};
        for (int32_t k = 0; k < n; k++)
            cells.push_back(paletteGridCell(layout, k));
        for (size_t i = 0; i < cells.size(); i++) {
            ASSERT_GE(cells[i].width, MIN_CELL_SIDE) << "n = " << n << " cell " << i;
            ASSERT_GE(cells[i].height, MIN_CELL_SIDE) << "n = " << n << " cell " << i;
            // A rectangle equals its intersection with the image only if it lies wholly inside it.
            ASSERT_EQ(cells[i] & image, cells[i]) << "n = " << n << " cell " << i;
            // Starting at i + 1 compares each pair once. An overlap would make one click mean two
            // identities.
            for (size_t j = i + 1; j < cells.size(); j++)
                ASSERT_TRUE((cells[i] & cells[j]).empty()) << "n = " << n << " cells " << i << j;
        }
    }
}

TEST(PaletteGridLayout, HundredIdentitiesTakeTenRowsOfTen) {
    PaletteGridLayout layout = layoutOf(MAX_IDENTITIES);
    EXPECT_EQ(layout.columns, 10);
    EXPECT_EQ(layout.rows, 10);
    // A 48-pixel cell and its gap of 4 make a pitch of 52: the width is 4 + 10 * 52 = 524, and the
    // height has one more row for the none cell, 4 + 11 * 52 = 576.
    EXPECT_EQ(layout.width, 524);
    EXPECT_EQ(layout.height, 576);
    EXPECT_EQ(paletteGridCell(layout, 0), cv::Rect(4, 4, 48, 48));
    // Identities fill row by row from 0, so 27 is in column 7 of row 2, at (368, 108).
    EXPECT_EQ(paletteGridCell(layout, 27), cv::Rect(4 + 7 * 52, 4 + 2 * 52, 48, 48));
    // The none cell sits in a row of its own below the ten, at y = 4 + 10 * 52 = 524. It is as
    // wide as two cells and the gap between them, 48 + 4 + 48 = 100.
    EXPECT_EQ(paletteGridCell(layout, NO_IDENTITY), cv::Rect(4, 524, 100, 48));
}

// Rooms a palette window may get beside 768 x 576 frames: on a 1280 x 1024
// screen, on a narrow strip, and on a low one.
TEST(PaletteGridLayout, EveryCountFitsItsRoomInCellsThatStayReadable) {
    // Each size is width first, then height.
    const cv::Size rooms[] = {{503, 1011}, {250, 1000}, {1000, 150}, {160, 700}};
    for (cv::Size room : rooms) {
        for (int32_t n = 1; n <= MAX_IDENTITIES; n++) {
            PaletteGridLayout layout = {};
            ASSERT_EQ(paletteGridLayout(n, &layout, room), 1);
            std::string what = "n = " + std::to_string(n) + " in " + std::to_string(room.width) +
                               " x " + std::to_string(room.height);
            ASSERT_LE(layout.width, room.width) << what;
            ASSERT_LE(layout.height, room.height) << what;
            ASSERT_GE(layout.cellSize, PALETTE_MIN_CELL_SIZE) << what;
            // Fitting the room is not enough: the grid must also have a place for each identity.
            ASSERT_GE(layout.columns * layout.rows, n) << what;
            // The mouse handler finds the layout again from the image alone.
            PaletteGridLayout again = {};
            // Using the layout's own size as the room must give the same layout back. A rule that
            // leaves spare space, or that would choose otherwise in the tighter room, breaks this.
            paletteGridLayout(n, &again, cv::Size(layout.width, layout.height));
            // Row length and cell size together decide which identity a position means. If either
            // differed, clicks would be read by another grid than the one drawn.
            ASSERT_EQ(again.columns, layout.columns) << what;
            ASSERT_EQ(again.cellSize, layout.cellSize) << what;
        }
    }
}

// Worked by hand: a 48-pixel cell has a pitch of 52, and the none cell takes a row.
TEST(PaletteGridLayout, LowRoomsWrapIntoLongerRowsAndNarrowOnesShrinkNothingTheyNeedNot) {
    // For 100 in 300 x 2000, (300 - 4) / 52 gives 5 cells a row and hence 20 rows, and 21 rows
    // with the none cell are 21 * 52 + 4 = 1096 high. The case of 12 shows that rows stop at ten
    // cells when the height suffices, although 19 would fit into 1000.
    const struct {
        int32_t n;
        cv::Size room;
        int32_t columns, rows, cellSize, width, height;
    } cases[] = {
        // (503 - 4) / 52 = 9 cells a row; 5 rows and the none row are 316 high.
        {40, {503, 1011}, 9, 5, 48, 472, 316},
        {12, {1000, 200}, 10, 2, 48, 524, 160},
        {100, {300, 2000}, 5, 20, 48, 264, 1096},
        // 120 high holds 2 rows and the none row only with a pitch of 38 (34-pixel cells) or
        // less; 15 cells a row then make 2 rows, 574 wide.
        {30, {1000, 120}, 15, 2, 34, 574, 118},
    };
    for (const auto& c : cases) {
        // Adds the count to each failure message in this scope, so the checks below need no text
        // of their own.
        SCOPED_TRACE("n = " + std::to_string(c.n));
        PaletteGridLayout layout = {};
        ASSERT_EQ(paletteGridLayout(c.n, &layout, c.room), 1);
        EXPECT_EQ(layout.columns, c.columns);
        EXPECT_EQ(layout.rows, c.rows);
        EXPECT_EQ(layout.cellSize, c.cellSize);
        EXPECT_EQ(layout.width, c.width);
        EXPECT_EQ(layout.height, c.height);
    }
}

TEST(PaletteGridRoom, TheFirstRoomThatFitsElseTheLargest) {
    // For 40 identities the smallest room is too tight. The narrow and the wide one both come
    // after it, so the first case tells the first fit from the largest fit.
    const cv::Size small(100, 100), narrow(200, 1000), wide(1000, 300);
    const struct {
        const char* what;
        std::vector<cv::Size> rooms;
        cv::Size expected;
    } cases[] = {
        {"the first that fits", {small, narrow, wide}, narrow},
        {"none fits: the largest", {small, cv::Size(60, 60)}, small},
        {"no room", {}, PALETTE_ANY_ROOM},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // For the empty list the count is 0, and data() may then be null, so the function must not
        // read through the pointer.
        EXPECT_EQ(paletteGridRoom(40, c.rooms.data(), (int32_t)c.rooms.size()), c.expected);
    }
}

TEST(PaletteGridLayout, CountsOutsideOneToHundredAreRefused) {
    for (int32_t n : {0, -1, MAX_IDENTITIES + 1, INT32_MAX, INT32_MIN}) {
        // Filled with sevens so that a refused call is seen to leave the caller's layout
        // untouched.
        PaletteGridLayout layout = {7, 7, 7, 7, 7, 7};
        EXPECT_EQ(paletteGridLayout(n, &layout), 0) << "n = " << n;
        EXPECT_EQ(layout.identityCount, 7) << "n = " << n;
        AnnotationState state = {};
        // A nonzero size set beforehand shows that a refusal keeps the earlier palette state and
        // does not reset it.
        state.paletteSize = 3;
        EXPECT_EQ(createPaletteGrid(&state, n), 0) << "n = " << n;
        EXPECT_EQ(state.paletteSize, 3) << "n = " << n;
        EXPECT_TRUE(state.paletteImage.empty()) << "n = " << n;
    }
    // Null output pointers are refused through the return value, even though the count is valid.
    EXPECT_EQ(paletteGridLayout(5, nullptr), 0);
    EXPECT_EQ(createPaletteGrid(nullptr, 5), 0);
}

// ---- Drawing and click mapping ------------------------------------------------------

TEST(PaletteGridHit, CellCentresGiveTheirIdentityAndGapsNothing) {
    for (int32_t n : COUNTS) {
        PaletteGridLayout layout = layoutOf(n);
        // Starting at NO_IDENTITY covers the none cell in the same loop. This relies on its value
        // being the integer just below 0.
        for (int32_t k = NO_IDENTITY; k < n; k++) {
            cv::Rect cell = paletteGridCell(layout, k);
            cv::Point c = centre(cell);
            // A cv::Rect ends before x + width, so its last pixel is one less. Hitting that pixel
            // and missing the next one fixes the border exactly.
            int right = cell.x + cell.width - 1, bottom = cell.y + cell.height - 1;
            EXPECT_EQ(paletteGridHit(layout, c.x, c.y), k) << "n = " << n << " cell " << k;
            EXPECT_EQ(paletteGridHit(layout, cell.x, cell.y), k) << "n = " << n << " cell " << k;
            EXPECT_EQ(paletteGridHit(layout, right, bottom), k) << "n = " << n << " cell " << k;
            // The gap to the left, above, right of and below the cell.
            for (cv::Point gap : {cv::Point(cell.x - 1, c.y), cv::Point(c.x, cell.y - 1),
                                  cv::Point(right + 1, c.y), cv::Point(c.x, bottom + 1)})
                EXPECT_EQ(paletteGridHit(layout, gap.x, gap.y), PALETTE_MISS)
                    << "n = " << n << " cell " << k << " at " << gap;
        }
        // Besides points beyond the image, this tries the extremes of int, which must not overflow
        // in the mapping, and a point 3 pixels from the bottom right corner, inside the 4-pixel
        // outer margin.
        for (cv::Point outside :
             {cv::Point(-1, -1), cv::Point(layout.width, 10), cv::Point(10, layout.height),
              cv::Point(INT32_MIN, INT32_MAX), cv::Point(layout.width - 3, layout.height - 3)})
            EXPECT_EQ(paletteGridHit(layout, outside.x, outside.y), PALETTE_MISS)
                << "n = " << n << " at " << outside;
    }
}

// Where a click lands and what is drawn there agree pixel by pixel: black
// between the cells, the cell's colour or its number's on a cell.
TEST(CreatePaletteGrid, DrawsEachCellWhereItsClicksLand) {
    // 7 takes its colours from the band palette and the other two from the shared table, so both
    // sources are drawn.
    for (int32_t n : {7, 40, (int)MAX_IDENTITIES}) {
        PaletteGridLayout layout = layoutOf(n);
        cv::Mat image = paletteOf(n);
        // The loops take their bounds from the image and their meaning from the layout, so the two
        // must agree in size first.
        ASSERT_EQ(image.cols, layout.width);
        ASSERT_EQ(image.rows, layout.height);
        ASSERT_EQ(image.type(), CV_8UC3);
        std::vector<int> textPixels(n, 0);
        for (int y = 0; y < image.rows; y++) {
            for (int x = 0; x < image.cols; x++) {
                int32_t hit = paletteGridHit(layout, x, y);
                // The none cell has a border and a label instead of an identity colour and is
                // tested on its own. It and PALETTE_MISS must be left out before hit is used as an
                // index into textPixels.
                if (hit == NO_IDENTITY) continue;
                cv::Scalar drawn = pixel(image, x, y);
                if (hit == PALETTE_MISS) {
                    ASSERT_EQ(drawn, BLACK) << "n = " << n << " at " << x << "," << y;
                    continue;
                }
                cv::Scalar colour = distinctIdentityColour(hit, n);
                cv::Scalar text = contrastingTextColour(colour);
                // Only the two exact colours are accepted, so numbers drawn with smoothed edges,
                // which blend the two, would fail here.
                ASSERT_TRUE(drawn == colour || drawn == text)
                    << "n = " << n << " cell " << hit << " at " << x << "," << y;
                textPixels[hit] += drawn == text;
            }
        }
        for (int32_t k = 0; k < n; k++) {
            // A number's strokes, and none of them on the cell's edge.
            EXPECT_GT(textPixels[k], 40) << "n = " << n << " cell " << k;
            cv::Rect cell = paletteGridCell(layout, k);
            cv::Scalar colour = distinctIdentityColour(k, n);
            // One loop walks all four edges, using the width for the vertical ones too, so it
            // relies on identity cells being square.
            for (int i = 0; i < cell.width; i++) {
                ASSERT_EQ(pixel(image, cell.x + i, cell.y), colour) << "cell " << k;
                ASSERT_EQ(pixel(image, cell.x + i, cell.y + cell.height - 1), colour)
                    << "cell " << k;
                ASSERT_EQ(pixel(image, cell.x, cell.y + i), colour) << "cell " << k;
                ASSERT_EQ(pixel(image, cell.x + cell.width - 1, cell.y + i), colour)
                    << "cell " << k;
            }
        }
    }
}

TEST(CreatePaletteGrid, NoneCellHasALightBorderAndItsLabel) {
    PaletteGridLayout layout = layoutOf(40);
    cv::Mat image = paletteOf(40);
    cv::Rect cell = paletteGridCell(layout, NO_IDENTITY);
    cv::Point c = centre(cell);
    // Light against the black around it on every side.
    for (cv::Point edge : {cv::Point(cell.x, c.y), cv::Point(cell.x + cell.width - 1, c.y),
                           cv::Point(c.x, cell.y), cv::Point(c.x, cell.y + cell.height - 1)}) {
        cv::Scalar border = pixel(image, edge.x, edge.y);
        // The darkest channel is compared, so the border must be light in all three and not just a
        // bright single colour.
        EXPECT_GE(std::min({border[0], border[1], border[2]}), 150) << "at " << edge;
    }
    int labelPixels = 0;
    // Leaves out 3 pixels on each side, so a white border cannot be counted as part of the label.
    for (int y = cell.y + 3; y < cell.y + cell.height - 3; y++)
        for (int x = cell.x + 3; x < cell.x + cell.width - 3; x++)
            labelPixels += pixel(image, x, y) == WHITE;
    EXPECT_GT(labelPixels, 40);
}

// ---- Mouse handler and identity assignment -------------------------------------------

enum { FRAME_WIDTH = 100, FRAME_HEIGHT = 80, GRID_BOXES = 3, EARLIER_IDENTITY = 3, GRID_N = 40 };

// Three boxes of a frame, one more record behind them that is not part of
// the frame, and the grid palette of 40 identities.
struct GridFixture {
    // The state points into the vector below, so that vector must keep its size while the fixture
    // is in use, and a copied fixture would still point at the boxes of the first.
    AnnotationState state = {};
    std::vector<Box> boxes;
    PaletteGridLayout layout = layoutOf(GRID_N);

    // All records start with the same earlier identity, so a write to the wrong one shows up. The
    // extra record behind the frame's boxes gives an index one too large something real to damage.
    explicit GridFixture(int32_t selected, bool frameLoaded = true)
        : boxes(GRID_BOXES + 1, Box{0, 0, 9, 9, 0.0, EARLIER_IDENTITY}) {
        createPaletteGrid(&state, GRID_N);
        // Without a frame the image stays empty, and that is how the state says none is loaded.
        // The pixels are left unset because these tests look only at the boxes, flags and printed
        // text.
        if (frameLoaded) state.origImage = cv::Mat(FRAME_HEIGHT, FRAME_WIDTH, CV_8UC3);
        state.boxes = boxes.data();
        // One less than the vector holds, which puts the last record outside the frame.
        state.boxCount = GRID_BOXES;
        state.selected = selected;
    }

    // The printed text of one press.
    std::string press(int event, cv::Point point) {
        testing::internal::CaptureStdout();
        // The state travels as the untyped user pointer, as it does when the window library calls
        // a mouse handler.
        onPaletteGridMouse(event, point.x, point.y, 0, &state);
        return testing::internal::GetCapturedStdout();
    }
};

TEST(OnPaletteGridMouse, OneClickGivesTheCellsIdentity) {
    const struct {
        int32_t cell;
        // The text is the identity followed by the session size. For the none cell the first
        // number is the size itself, 40, while the box stores NO_IDENTITY.
        const char* printed;
        int32_t stored;
    } cases[] = {{0, "0 40\n", 0},
                 {27, "27 40\n", 27},
                 {39, "39 40\n", 39},
                 {NO_IDENTITY, "40 40\n", NO_IDENTITY}};
    for (const auto& c : cases) {
        // A new fixture for each case, with box 1 selected so that there is a neighbour on both
        // sides to check.
        GridFixture fixture(1);
        cv::Point point = centre(paletteGridCell(fixture.layout, c.cell));
        EXPECT_EQ(fixture.press(cv::EVENT_LBUTTONDOWN, point), c.printed) << "cell " << c.cell;
        EXPECT_EQ(fixture.boxes[1].id, c.stored) << "cell " << c.cell;
        EXPECT_EQ(fixture.boxes[0].id, EARLIER_IDENTITY) << "cell " << c.cell;
        EXPECT_EQ(fixture.boxes[2].id, EARLIER_IDENTITY) << "cell " << c.cell;
        // Only the selection asks for a redraw; giving an identity must not request that the frame
        // be refreshed.
        EXPECT_EQ(fixture.state.refreshSelect, 1) << "cell " << c.cell;
        EXPECT_EQ(fixture.state.refreshFrame, 0) << "cell " << c.cell;
    }
}

TEST(OnPaletteGridMouse, PressesThatNameNoBoxOrNoCellChangeNothing) {
    // The centre of identity 0. A press that wrongly got through would store 0 in place of the
    // earlier 3 and so be noticed.
    const cv::Point onCell(28, 28);
    // Each case breaks one condition of a valid press and keeps the others. In the gap case, the
    // first cell covers columns 4 to 51 and the next begins at 56, so 53 lies between them.
    const struct {
        const char* name;
        int32_t selected;
        int event;
        cv::Point point;
        bool frameLoaded;
        bool bandPalette;
    } cases[] = {
        {"no selection", -1, cv::EVENT_LBUTTONDOWN, onCell, true, false},
        {"selection one past the frame's boxes", GRID_BOXES, cv::EVENT_LBUTTONDOWN, onCell, true,
         false},
        {"no frame loaded", 1, cv::EVENT_LBUTTONDOWN, onCell, false, false},
        {"gap between cells", 1, cv::EVENT_LBUTTONDOWN, cv::Point(53, 28), true, false},
        {"outside the palette", 1, cv::EVENT_LBUTTONDOWN, cv::Point(-5, 28), true, false},
        {"pointer moved", 1, cv::EVENT_MOUSEMOVE, onCell, true, false},
        {"right button pressed", 1, cv::EVENT_RBUTTONDOWN, onCell, true, false},
        {"band palette shown", 1, cv::EVENT_LBUTTONDOWN, onCell, true, true},
    };
    for (const auto& c : cases) {
        GridFixture fixture(c.selected, c.frameLoaded);
        // Replaces the grid image with the bands while the handler stays the same. The press must
        // then do nothing, because its position no longer names a grid cell.
        if (c.bandPalette) createPalette(&fixture.state);
        EXPECT_EQ(fixture.press(c.event, c.point), "") << c.name;
        // Runs over the whole vector, including the record past the frame's boxes, which the case
        // with selection GRID_BOXES would otherwise change.
        for (const Box& box : fixture.boxes)
            EXPECT_EQ(box.id, EARLIER_IDENTITY) << c.name;
        EXPECT_EQ(fixture.state.refreshSelect, 0) << c.name;
    }
    // A null user pointer must be tolerated; this passes simply by returning.
    onPaletteGridMouse(cv::EVENT_LBUTTONDOWN, onCell.x, onCell.y, 0, nullptr);
}

TEST(GiveSelectedIdentity, RefusesIdentitiesOutsideTheSession) {
    // 40 is one past the last identity and -2 is a negative value other than NO_IDENTITY, which
    // the none cell may store. A refusal returns 0, prints nothing and leaves both the box and the
    // refresh flag alone.
    for (int32_t identity : {(int32_t)GRID_N, -2, INT32_MAX, INT32_MIN}) {
        GridFixture fixture(1);
        testing::internal::CaptureStdout();
        EXPECT_EQ(giveSelectedIdentity(&fixture.state, identity), 0) << identity;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << identity;
        EXPECT_EQ(fixture.boxes[1].id, EARLIER_IDENTITY) << identity;
        EXPECT_EQ(fixture.state.refreshSelect, 0) << identity;
    }
    EXPECT_EQ(giveSelectedIdentity(nullptr, 0), 0);
}

} // namespace
