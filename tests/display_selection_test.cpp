// display_selection_test.cpp - the rubber-band selection: its handler's states, queries and
// drawing.
#include "display/selection.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/highgui.hpp>

#include <vector>

namespace {

const int PRESS = cv::EVENT_LBUTTONDOWN;
const int MOVE = cv::EVENT_MOUSEMOVE;
const int RELEASE = cv::EVENT_LBUTTONUP;
// The last column is 39 and the last row is 49; the expected rectangles of the clamped cases are
// derived from these limits.
const int IMAGE_WIDTH = 40;
const int IMAGE_HEIGHT = 50;

// One call of the handler. Coordinates are passed on raw and may be negative, beyond the image or
// wrapped.
struct MouseEvent {
    int event;
    int x;
    int y;
};

// The selection is process-wide: a release and a reset first end any drag an
// earlier test left open.
void play(cv::Mat& image, const std::vector<MouseEvent>& events) {
    // The order matters: ending an open drag that has an area sets the done flag, so the reset has
    // to come second. The image must not be empty, or the handler ignores this release and the old
    // drag stays open.
    onSelectionMouse(RELEASE, 0, 0, 0, &image);
    resetSelectionDone();
    for (const MouseEvent& e : events)
        onSelectionMouse(e.event, e.x, e.y, 0, &image);
}

// The rectangle is x, y, width, height, with the sizes being the differences between press and
// pointer. Done and dragging are independent: a new press starts a drag while the done flag of the
// previous selection is still 1.
struct HandlerCase {
    const char* name;
    std::vector<MouseEvent> events;
    cv::Rect rect;
    int done;
    int dragging;
};

// The corner is the smaller of the two coordinates on each axis: a press at (10, 20) dragged to
// (4, 30) gives x 4, y 20, width 6, height 10. Coordinates above 60000 count as 0 and others are
// clamped first, so a release at (500, 51) becomes (39, 49) and a press at (35, 10) yields 4 by
// 39. A release sets done only if it ends a drag with both width and height above zero.
TEST(SelectionHandler, FollowsTheDragAndDecidesDone) {
    const HandlerCase cases[] = {
        {"drag up and left",
         {{PRESS, 10, 20}, {MOVE, 4, 30}, {RELEASE, 4, 30}},
         {4, 20, 6, 10},
         1,
         0},
        {"release point taken in", {{PRESS, 10, 20}, {RELEASE, 14, 23}}, {10, 20, 4, 3}, 1, 0},
        {"press and release in place", {{PRESS, 7, 8}, {RELEASE, 7, 8}}, {7, 8, 0, 0}, 0, 0},
        {"along one row", {{PRESS, 5, 5}, {MOVE, 9, 5}, {RELEASE, 15, 5}}, {5, 5, 10, 0}, 0, 0},
        {"along one column", {{PRESS, 5, 5}, {RELEASE, 5, 25}}, {5, 5, 0, 20}, 0, 0},
        {"release without a press clears done, keeps rect",
         {{PRESS, 10, 20}, {RELEASE, 4, 30}, {RELEASE, 30, 2}},
         {4, 20, 6, 10},
         0,
         0},
        {"moves after the release change nothing",
         {{PRESS, 2, 2}, {RELEASE, 6, 6}, {MOVE, 30, 25}},
         {2, 2, 4, 4},
         1,
         0},
        {"a press forgets the last rectangle",
         {{PRESS, 10, 10}, {RELEASE, 20, 20}, {PRESS, 3, 4}},
         {3, 4, 0, 0},
         1,
         1},
        {"during a drag", {{PRESS, 10, 10}, {MOVE, 12, 15}}, {10, 10, 2, 5}, 0, 1},
        {"beyond the right and bottom edges",
         {{PRESS, 35, 10}, {RELEASE, 500, 51}},
         {35, 10, 4, 39},
         1,
         0},
        {"wrapped coordinates above 60000",
         {{PRESS, 20, 15}, {RELEASE, 65530, 60001}},
         {0, 0, 20, 15},
         1,
         0},
        {"60000 itself is clamped, not wrapped",
         {{PRESS, 20, 15}, {RELEASE, 60000, 0}},
         {20, 0, 19, 15},
         1,
         0},
        {"negative coordinates", {{PRESS, 20, 15}, {RELEASE, -3, -4}}, {0, 0, 20, 15}, 1, 0},
    };
    cv::Mat image(IMAGE_HEIGHT, IMAGE_WIDTH, CV_8UC3, cv::Scalar::all(0));
    for (const HandlerCase& c : cases) {
        play(image, c.events);
        cv::Rect rect;
        EXPECT_EQ(getSelection(&rect), c.done) << c.name;
        EXPECT_EQ(rect, c.rect) << c.name;
        // Both queries must report the same flag, whether or not the rectangle is fetched.
        EXPECT_EQ(isSelectionDone(), c.done) << c.name;
        EXPECT_EQ(isSelecting(), c.dragging) << c.name;
    }
}

TEST(SelectionHandler, IgnoresANullOrEmptyImage) {
    cv::Mat image(IMAGE_HEIGHT, IMAGE_WIDTH, CV_8UC3, cv::Scalar::all(0));
    // A finished selection is set up first so that a handled event would leave a trace: a press
    // would move the rectangle to (9, 9) and start a drag, and a release without a drag would
    // clear done.
    play(image, {{PRESS, 1, 2}, {RELEASE, 5, 7}});
    cv::Mat empty;
    onSelectionMouse(PRESS, 9, 9, 0, nullptr);
    onSelectionMouse(PRESS, 9, 9, 0, &empty);
    onSelectionMouse(RELEASE, 9, 9, 0, &empty);
    cv::Rect rect;
    EXPECT_EQ(getSelection(&rect), 1);
    EXPECT_EQ(rect, cv::Rect(1, 2, 4, 5));
    EXPECT_EQ(isSelecting(), 0);
}

TEST(SelectionQueries, RectangleOutlivesTheReleaseAndTheReset) {
    cv::Mat image(IMAGE_HEIGHT, IMAGE_WIDTH, CV_8UC1, cv::Scalar::all(0));
    // The release lies beyond the last move, so the 10 by 10 result shows that the release point
    // counts and not the last move.
    play(image, {{PRESS, 3, 4}, {MOVE, 8, 9}, {RELEASE, 13, 14}});
    cv::Rect rect;
    EXPECT_EQ(getSelection(&rect), 1);
    EXPECT_EQ(rect, cv::Rect(3, 4, 10, 10));
    // A null pointer is accepted by a caller that wants only the flag.
    EXPECT_EQ(getSelection(nullptr), 1);

    resetSelectionDone();
    // Clearing the local copy makes sure that the rectangle found below was written by the next
    // call and is not a leftover. getSelection fills it in even when it returns 0.
    rect = cv::Rect();
    EXPECT_EQ(getSelection(&rect), 0);
    EXPECT_EQ(rect, cv::Rect(3, 4, 10, 10));
    EXPECT_EQ(isSelectionDone(), 0);
}

// An 8x6 image whose pixels all differ, so that a misplaced pixel shows; every
// channel's value fits in a byte at that size.
cv::Mat patternImage() {
    // The constructor takes rows before columns. With fewer than 10 columns, row * 10 + col
    // differs for each pixel; its largest value here is 57.
    cv::Mat image(6, 8, CV_8UC3);
    for (int row = 0; row < image.rows; ++row)
        for (int col = 0; col < image.cols; ++col)
            image.at<cv::Vec3b>(row, col) =
                cv::Vec3b((uchar)(row * 10 + col), (uchar)(100 + col), (uchar)(200 - row));
    return image;
}

// This colour cannot be mistaken for image content: the pattern's third channel runs from 195 to
// 200 and its inverse from 55 to 60, while here it is 0.
const cv::Vec3b GREEN(0, 255, 0);

// The outline of the rectangle (2, 1, 3, 3): rows 1 and 4, columns 2 and 5.
bool onOutline(int row, int col) {
    // Row 4 and column 5 are y + height and x + width, one past the last selected row 3 and column
    // 4.
    bool onRows = row == 1 || row == 4;
    bool onCols = col == 2 || col == 5;
    return (onRows && col >= 2 && col <= 5) || (onCols && row >= 1 && row <= 4);
}

// The selected pixels proper. Row 1 and column 2 also belong to the outline, so callers must test
// onOutline first.
bool inRegion(int row, int col) {
    return row >= 1 && row <= 3 && col >= 2 && col <= 4;
}

// Applying this twice gives back the original pixel, which the second drawing in the test below
// relies on.
cv::Vec3b inverted(cv::Vec3b pixel) {
    return cv::Vec3b(255 - pixel[0], 255 - pixel[1], 255 - pixel[2]);
}

TEST(DrawSelection, InvertsTheRegionAndOutlinesItOnePastItsFarEdges) {
    const cv::Mat original = patternImage();
    cv::Mat image = original.clone();
    // The drag is deliberately left open, since drawing happens only while the button is held.
    play(image, {{PRESS, 2, 1}, {MOVE, 5, 4}});

    ASSERT_EQ(drawSelection(image), 1);
    for (int row = 0; row < image.rows; ++row) {
        for (int col = 0; col < image.cols; ++col) {
            cv::Vec3b was = original.at<cv::Vec3b>(row, col);
            // The outline takes precedence because it is painted over the inverted region. In the
            // opposite order row 1 and column 2 would show inverted green.
            cv::Vec3b expected = onOutline(row, col)  ? GREEN
                                 : inRegion(row, col) ? inverted(was)
                                                      : was;
            EXPECT_EQ(image.at<cv::Vec3b>(row, col), expected) << "row " << row << " col " << col;
        }
    }

    // Drawing again on the same image inverts the interior back: the first channel at row 2,
    // column 3 goes from 23 to 232 and then to 23 again. The outline stays green because it is
    // painted anew, so a caller who wants a clean picture must draw on a fresh copy.
    ASSERT_EQ(drawSelection(image), 1);
    for (int row = 0; row < image.rows; ++row) {
        for (int col = 0; col < image.cols; ++col) {
            cv::Vec3b was = original.at<cv::Vec3b>(row, col);
            cv::Vec3b expected = onOutline(row, col) ? GREEN : was;
            EXPECT_EQ(image.at<cv::Vec3b>(row, col), expected) << "row " << row << " col " << col;
        }
    }
}

TEST(DrawSelection, DrawsNothingOutsideADragWithArea) {
    const cv::Mat original = patternImage();
    cv::Mat image = original.clone();
    cv::Mat empty;

    play(image, {{PRESS, 2, 1}, {RELEASE, 5, 4}});
    // This confirms that a valid selection exists, so the 0 below comes from the drag having ended
    // and not from a missing rectangle.
    ASSERT_EQ(isSelectionDone(), 1);
    EXPECT_EQ(drawSelection(image), 0) << "after the release";

    play(image, {{PRESS, 2, 1}, {MOVE, 6, 1}});
    EXPECT_EQ(drawSelection(image), 0) << "no height";

    // The drag is open and has an area, which leaves the empty image as the sole reason to refuse.
    play(image, {{PRESS, 2, 1}, {MOVE, 5, 4}});
    EXPECT_EQ(drawSelection(empty), 0) << "empty image";
    // A maximum difference of 0 over the channels shows that neither the refused drawings nor the
    // handler calls touched a pixel.
    EXPECT_EQ(cv::norm(image, original, cv::NORM_INF), 0);
}

TEST(DrawSelection, ClipsToAnImageSmallerThanTheOneSelectedOn) {
    cv::Mat large = patternImage();
    // The rectangle is (2, 1, 5, 4), covering columns 2 to 6 and rows 1 to 4. On the image of 4
    // columns and 3 rows only columns 2 to 3 and rows 1 to 2 remain, and the outline's far edges
    // fall outside.
    play(large, {{PRESS, 2, 1}, {MOVE, 7, 5}});
    cv::Mat small(3, 4, CV_8UC3, cv::Scalar::all(0));

    EXPECT_EQ(drawSelection(small), 1);
    // Row 2, column 3 is inside the clipped region but off the outline, so black turns white.
    // Drawing still reports 1 when part of the selection is cut off.
    EXPECT_EQ(small.at<cv::Vec3b>(2, 3), cv::Vec3b(255, 255, 255));
    EXPECT_EQ(small.at<cv::Vec3b>(1, 2), GREEN);
    EXPECT_EQ(small.at<cv::Vec3b>(0, 0), cv::Vec3b(0, 0, 0));
}

} // namespace
