// display_picking_test.cpp - tests of the annotation mouse handlers: box
// picking in "frame" and identity assignment from the palette.
#include "display/annotation_state.h"
#include "display/identity_colours.h"
#include "display/palette.h"
#include "display/picking.h"

#include <gtest/gtest.h>

#include <opencv2/highgui.hpp>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Valid columns run 0 to 99 and rows 0 to 79, so a point clamped to the far edges lands on the
// inclusive corner (99, 79) of box 4.
enum { FRAME_WIDTH = 100, FRAME_HEIGHT = 80 };

// The boxes of the picking cases; the comment gives each one's centre.
const std::vector<Box> PICKING_BOXES = {
    {10, 10, 30, 30, 0.0, NO_IDENTITY},  // 0: (20, 20)
    {20, 20, 50, 50, 0.0, NO_IDENTITY},  // 1: (35, 35), overlaps 0
    {60, 10, 70, 20, -1.5, NO_IDENTITY}, // 2: never pickable
    {60, 30, 70, 40, NAN, NO_IDENTITY},  // 3: pickable though not drawn
    {80, 60, 99, 79, 0.0, NO_IDENTITY},  // 4: bottom-right corner
    {0, 0, 5, 5, 0.0, NO_IDENTITY},      // 5: top-left corner, (2, 2)
    {40, 60, 50, 70, 0.0, NO_IDENTITY},  // 6: same as 7
    {40, 60, 50, 70, 0.0, NO_IDENTITY},  // 7
    // 8: contains (0, 0) with its centre 2^30 columns away, a squared
    // distance that wraps to 0 in 32 bits.
    {INT32_MIN, 0, 0, 0, 0.0, NO_IDENTITY},
};

// The state holds a raw pointer into this fixture's own vector. A copied fixture would still point
// at the original's boxes, so construct it in place and do not resize the vector afterwards.
struct FrameFixture {
    AnnotationState state = {};
    std::vector<Box> boxes = PICKING_BOXES;

    FrameFixture(int32_t selected, uint8_t refreshFrame, bool frameLoaded = true) {
        // Without this the image stays an empty cv::Mat, which is how the cases express that no
        // frame is loaded. Pixel values are left unset because the tests look only at the state's
        // fields.
        if (frameLoaded) state.origImage = cv::Mat(FRAME_HEIGHT, FRAME_WIDTH, CV_8UC3);
        state.boxes = boxes.data();
        state.boxCount = (int32_t)boxes.size();
        state.selected = selected;
        state.refreshFrame = refreshFrame;
    }
};

// Among the pickable boxes containing the point, edges included, the smallest squared distance to
// the centre wins. (26, 26) lies in boxes 0 and 1 at 36 + 36 = 72 and 81 + 81 = 162, so box 0 is
// chosen; (29, 29) reverses the two sums and gives box 1. At (0, 0) box 5 is at distance 8 and
// must beat box 8, whose true distance is 2^60.
TEST(OnFrameMouse, PressesSelectTheNearestPickableBox) {
    const struct {
        const char* name;
        // -1 stands for no selection, both before and after the event.
        int32_t selectedBefore;
        uint8_t refreshBefore;
        int event;
        int x, y;
        int32_t selectedAfter;
        // In the rows with a left press this is 1 exactly when the selection differs from the one
        // before, so a press that hits nothing with nothing selected leaves it 0. Other events
        // must leave both fields as they were.
        uint8_t refreshAfter;
    } cases[] = {
        {"left edge", -1, 0, cv::EVENT_LBUTTONDOWN, 10, 15, 0, 1},
        {"right edge", -1, 0, cv::EVENT_LBUTTONDOWN, 30, 15, 0, 1},
        {"top edge", -1, 0, cv::EVENT_LBUTTONDOWN, 15, 10, 0, 1},
        {"bottom edge", -1, 0, cv::EVENT_LBUTTONDOWN, 15, 30, 0, 1},
        {"one column left of the box", -1, 0, cv::EVENT_LBUTTONDOWN, 9, 15, -1, 0},
        {"nearer the first centre", -1, 0, cv::EVENT_LBUTTONDOWN, 26, 26, 0, 1},
        {"nearer the second centre", -1, 0, cv::EVENT_LBUTTONDOWN, 29, 29, 1, 1},
        {"equal distance keeps the lower index", -1, 0, cv::EVENT_LBUTTONDOWN, 45, 65, 6, 1},
        {"score -1.5 is not pickable", -1, 0, cv::EVENT_LBUTTONDOWN, 65, 15, -1, 0},
        {"score not a number is pickable", -1, 0, cv::EVENT_LBUTTONDOWN, 65, 35, 3, 1},
        {"outside every box clears a selection", 1, 0, cv::EVENT_LBUTTONDOWN, 75, 5, -1, 1},
        {"the selected box again clears the flag", 0, 1, cv::EVENT_LBUTTONDOWN, 15, 15, 0, 0},
        {"x above 60000 is column 0", -1, 0, cv::EVENT_LBUTTONDOWN, 60001, 3, 5, 1},
        {"y above 60000 is row 0", -1, 0, cv::EVENT_LBUTTONDOWN, 3, 60001, 5, 1},
        {"x of 60000 clamps to the last column", -1, 0, cv::EVENT_LBUTTONDOWN, 60000, 70, 4, 1},
        {"y beyond the image clamps to the last row", -1, 0, cv::EVENT_LBUTTONDOWN, 90, 500, 4, 1},
        {"negative coordinates clamp to 0", -1, 0, cv::EVENT_LBUTTONDOWN, -40, -3, 5, 1},
        {"distance beyond 32 bits", -1, 0, cv::EVENT_LBUTTONDOWN, 0, 0, 5, 1},
        {"pointer moved", 3, 1, cv::EVENT_MOUSEMOVE, 15, 15, 3, 1},
        {"left button released", 3, 1, cv::EVENT_LBUTTONUP, 15, 15, 3, 1},
        {"right button pressed", 3, 0, cv::EVENT_RBUTTONDOWN, 15, 15, 3, 0},
    };
    for (const auto& c : cases) {
        // A new fixture for each row keeps a selection or flag from one case out of the next.
        FrameFixture fixture(c.selectedBefore, c.refreshBefore);
        onFrameMouse(c.event, c.x, c.y, 0, &fixture.state);
        EXPECT_EQ(fixture.state.selected, c.selectedAfter) << c.name;
        EXPECT_EQ(fixture.state.refreshFrame, c.refreshAfter) << c.name;
        // Picking a box must not raise the flag that an identity assignment from the palette sets.
        EXPECT_EQ(fixture.state.refreshSelect, 0) << c.name;
    }
}

TEST(OnFrameMouse, SecondPressOnTheSameBoxCancelsTheRedraw) {
    FrameFixture fixture(-1, 0);
    onFrameMouse(cv::EVENT_LBUTTONDOWN, 15, 15, 0, &fixture.state);
    EXPECT_EQ(fixture.state.refreshFrame, 1);
    // This is a different pixel of the same box 0, so the handler has to compare boxes and not
    // points. The flag is overwritten with 0 although the redraw asked for by the first press has
    // not been consumed.
    onFrameMouse(cv::EVENT_LBUTTONDOWN, 16, 14, 0, &fixture.state);
    EXPECT_EQ(fixture.state.selected, 0);
    EXPECT_EQ(fixture.state.refreshFrame, 0);
}

TEST(OnFrameMouse, PressWithoutAFrameChangesNothing) {
    // Box 2 and a raised flag are chosen as the start because a handled press at (15, 15) would
    // select box 0 instead; an ignored press leaves both values standing.
    FrameFixture fixture(2, 1, false);
    onFrameMouse(cv::EVENT_LBUTTONDOWN, 15, 15, 0, &fixture.state);
    EXPECT_EQ(fixture.state.selected, 2);
    EXPECT_EQ(fixture.state.refreshFrame, 1);
}

// ---- Palette -------------------------------------------------------------------------

enum { PALETTE_BOXES = 3, EARLIER_IDENTITY = 3 };

// Three boxes of a frame, one more record behind them that is not part of
// the frame, and the palette of a run.
struct PaletteFixture {
    AnnotationState state = {};
    std::vector<Box> boxes;

    // The vector holds four records while boxCount says three. The spare one is real memory, so a
    // write one past the frame's boxes shows up as a changed id instead of corrupting something
    // else.
    explicit PaletteFixture(int32_t selected, bool frameLoaded = true)
        : boxes(PALETTE_BOXES + 1, Box{0, 0, 9, 9, 0.0, EARLIER_IDENTITY}) {
        createPalette(&state);
        if (frameLoaded) state.origImage = cv::Mat(FRAME_HEIGHT, FRAME_WIDTH, CV_8UC3);
        state.boxes = boxes.data();
        state.boxCount = PALETTE_BOXES;
        state.selected = selected;
    }

    // The printed text of one press.
    std::string press(int event, int x, int y) {
        // GoogleTest allows one stdout capture at a time, so the capture opened here must be
        // closed by GetCapturedStdout before the next press starts another.
        testing::internal::CaptureStdout();
        onPaletteMouse(event, x, y, 0, &state);
        return testing::internal::GetCapturedStdout();
    }
};

// The table follows identity = row * 11 / 500 in whole numbers: row 45 gives 495 / 500 = 0, row 46
// gives 506 / 500 = 1, and row 900 gives 9900 / 500 = 19. The pairs sit on both sides of the band
// borders, where a different rounding would show first.
TEST(OnPaletteMouse, RowsGiveTheIdentitiesOfTheirBands) {
    const struct {
        int row;
        int32_t identity;
    } cases[] = {{0, 0},   {45, 0},  {46, 1},  {90, 1},  {91, 2},  {136, 2},  {137, 3},  {181, 3},
                 {182, 4}, {227, 4}, {228, 5}, {272, 5}, {273, 6}, {318, 6},  {319, 7},  {363, 7},
                 {364, 8}, {405, 8}, {409, 8}, {410, 9}, {454, 9}, {455, 10}, {499, 10}, {900, 19}};
    for (const auto& c : cases) {
        PaletteFixture fixture(1);
        std::string printed = fixture.press(cv::EVENT_LBUTTONDOWN, 5000, c.row);
        // The printed identity is the raw band number, even when it is too large to be stored.
        EXPECT_EQ(printed, std::to_string(c.identity) + " 10\n") << "row " << c.row;
        // A band at or past PALETTE_SIZE removes the box's identity instead of storing an invalid
        // one, so the press at row 900 prints 19 but stores NO_IDENTITY.
        int32_t stored = c.identity < PALETTE_SIZE ? c.identity : NO_IDENTITY;
        EXPECT_EQ(fixture.boxes[1].id, stored) << "row " << c.row;
        EXPECT_EQ(fixture.boxes[0].id, EARLIER_IDENTITY) << "row " << c.row;
        EXPECT_EQ(fixture.boxes[2].id, EARLIER_IDENTITY) << "row " << c.row;
        EXPECT_EQ(fixture.state.refreshSelect, 1) << "row " << c.row;
        // An assignment asks for a refresh through refreshSelect alone; the frame flag belongs to
        // the picking handler.
        EXPECT_EQ(fixture.state.refreshFrame, 0) << "row " << c.row;
    }
}

TEST(OnPaletteMouse, PressesThatNameNoBoxChangeNothing) {
    const struct {
        const char* name;
        // A selection equal to PALETTE_BOXES is the first index that must be rejected, because
        // valid ones are 0 to 2. The value 1000000 would reach far outside the vector if it were
        // used as an index.
        int32_t selected;
        int event;
        bool frameLoaded;
    } cases[] = {
        {"no selection", -1, cv::EVENT_LBUTTONDOWN, true},
        {"selection one past the frame's boxes", PALETTE_BOXES, cv::EVENT_LBUTTONDOWN, true},
        {"selection far beyond the frame's boxes", 1000000, cv::EVENT_LBUTTONDOWN, true},
        {"no frame loaded", 1, cv::EVENT_LBUTTONDOWN, false},
        {"pointer moved", 1, cv::EVENT_MOUSEMOVE, true},
        {"left button released", 1, cv::EVENT_LBUTTONUP, true},
        {"right button pressed", 1, cv::EVENT_RBUTTONDOWN, true},
    };
    for (const auto& c : cases) {
        PaletteFixture fixture(c.selected, c.frameLoaded);
        // Row 100 lies in band 2, which differs from EARLIER_IDENTITY, so an assignment that
        // slipped through would change an id.
        EXPECT_EQ(fixture.press(c.event, 10, 100), "") << c.name;
        // This walks the whole vector, including the spare record behind the frame's boxes.
        for (const Box& box : fixture.boxes)
            EXPECT_EQ(box.id, EARLIER_IDENTITY) << c.name;
        EXPECT_EQ(fixture.state.refreshSelect, 0) << c.name;
    }
}

} // namespace
