// display_match_drawing_test.cpp - tests of the selected matches drawn in each frame and side by
// side.
#include "display/drawing.h"
#include "display/identity_table.h"
#include "display/match_drawing.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

namespace {

// A background that is neither black nor an outline colour shows an unpainted pixel for what it
// is. DARK fills the second frame so that a joined image reveals which frame a pixel came from.
const cv::Scalar GREY(128, 128, 128, 0);
const cv::Scalar DARK(40, 40, 40, 0);

cv::Scalar pixel(const cv::Mat& image, int x, int y) {
    cv::Vec3b value = image.at<cv::Vec3b>(y, x);
    return cv::Scalar(value[0], value[1], value[2], 0);
}

// Frame 1: boxes 0 to 3; frame 2: boxes 0 to 2. Box 3 of frame 1 lies below
// the cut-off; frame 2's box 1 is high, so that the two lines do not cross.
const Box BOXES1[] = {{10, 30, 30, 70, 1.0, NO_IDENTITY},
                      {50, 30, 70, 70, 1.0, NO_IDENTITY},
                      {90, 30, 110, 70, 1.0, NO_IDENTITY},
                      {130, 30, 150, 70, -2.0, NO_IDENTITY}};
// Boxes 0 and 2 are those of frame 1 moved by 5 pixels both ways, so a box drawn into the wrong
// frame misses the probed columns.
const Box BOXES2[] = {{15, 35, 35, 75, 1.0, NO_IDENTITY},
                      {55, 0, 75, 30, 1.0, NO_IDENTITY},
                      {95, 35, 115, 75, 1.0, NO_IDENTITY}};
// Candidate 0 selected (1, 0); 1 not selected (2, 2); 2 names a box frame 2
// lacks; 3 a negative index; 4 selected (0, 1): matches 0 and 1.
const NodePair PAIRS[] = {{1, 0}, {2, 2}, {0, 7}, {-1, 2}, {0, 1}};
// Runs parallel to PAIRS. Four candidates are selected, but index 7 is past the three boxes of
// frame 2 and -1 is negative, so two matches remain.
const unsigned char SELECTION[] = {1, 0, 1, 1, 1};
const int32_t N = 5;

TEST(DrawMatches, BothBoxesOfAMatchShareItsColourAndUnusedBoxesStayGreen) {
    cv::Mat image1(100, 160, CV_8UC3, GREY), image2(100, 160, CV_8UC3, GREY);
    // The result counts the matches drawn, not the candidates selected. Colours follow that count
    // as well: candidate 4 is match 1 and takes trackColour(1).
    ASSERT_EQ(drawMatches(image1, BOXES1, 4, image2, BOXES2, 3, PAIRS, SELECTION, N, 1), 2);
    // Each probe lies on the left edge of a box, between its corners: x = 50 is box 1 of frame 1,
    // and x = 15 is box 0 of frame 2.
    EXPECT_EQ(pixel(image1, 50, 60), trackColour(0));
    EXPECT_EQ(pixel(image2, 15, 60), trackColour(0));
    EXPECT_EQ(pixel(image1, 10, 60), trackColour(1));
    EXPECT_EQ(pixel(image2, 55, 15), trackColour(1));
    // Without this, the checks above would also pass if all matches shared a single colour.
    EXPECT_NE(trackColour(0), trackColour(1));
    EXPECT_EQ(pixel(image1, 90, 60), BOX_COLOUR) << "unselected";
    EXPECT_EQ(pixel(image2, 95, 60), BOX_COLOUR) << "only in a skipped candidate";
    EXPECT_EQ(pixel(image1, 130, 60), GREY) << "below the cut-off, as drawBoxes";
    EXPECT_EQ(pixel(image1, 51, 60), GREY) << "thickness 1";
}

TEST(DrawMatches, NoSelectionDrawsWhatDrawBoxesDraws) {
    cv::Mat expected1(100, 160, CV_8UC3, GREY), expected2(100, 160, CV_8UC3, GREY);
    drawBoxes(expected1, BOXES1, 4, 1);
    drawBoxes(expected2, BOXES2, 3, 1);
    const unsigned char none[N] = {};
    // A null selection and one of all zeros must behave alike. The cast gives the null the same
    // pointer type as the array.
    for (const unsigned char* selection : {(const unsigned char*)nullptr, none}) {
        cv::Mat image1(100, 160, CV_8UC3, GREY), image2(100, 160, CV_8UC3, GREY);
        EXPECT_EQ(drawMatches(image1, BOXES1, 4, image2, BOXES2, 3, PAIRS, selection, N, 1), 0);
        EXPECT_EQ(cv::norm(image1, expected1, cv::NORM_INF), 0);
        EXPECT_EQ(cv::norm(image2, expected2, cv::NORM_INF), 0);
    }
}

TEST(DrawMatchesSideBySide, FramesSitSideBySideWithLinesJoiningTheMatchedCentres) {
    // The frames differ in both directions, so the joined size shows the rule: widths add up to
    // 160 + 140 = 300, and the height is the larger of 100 and 120.
    cv::Mat image1(100, 160, CV_8UC3, GREY), image2(120, 140, CV_8UC3, DARK);
    cv::Mat both = drawMatchesSideBySide(image1, BOXES1, 4, image2, BOXES2, 3, PAIRS, SELECTION, N);
    ASSERT_EQ(both.size(), cv::Size(300, 120));
    EXPECT_EQ(pixel(both, 5, 5), GREY);
    EXPECT_EQ(pixel(both, 165, 5), DARK);
    EXPECT_EQ(pixel(both, 5, 110), cv::Scalar(0, 0, 0, 0)) << "below the shorter frame";
    // Match 0 joins (60, 50) on the left with (25 + 160, 55) on the right.
    EXPECT_EQ(pixel(both, 60, 50), trackColour(0)) << "the left centre";
    EXPECT_EQ(pixel(both, 185, 55), trackColour(0)) << "the right centre";
    // The line falls 5 rows over 125 columns, so at x = 120 it is at 50 + 5 * 60 / 125 = 52.4,
    // which is row 52.
    EXPECT_EQ(pixel(both, 120, 52), trackColour(0)) << "halfway, past the left frame's boxes";
    EXPECT_EQ(pixel(both, 160 + 15, 60), trackColour(0)) << "the right box's outline";
    EXPECT_EQ(pixel(both, 159, 5), GREY) << "the left frame ends at its own width";
}

TEST(DrawMatchesSideBySide, RefusesFramesThatAreNotColourImages) {
    // An empty image and a single-channel one stand for the two kinds of refusal, one tried in
    // each position. The refusal is an empty result.
    cv::Mat colour(20, 20, CV_8UC3, GREY), grey(20, 20, CV_8UC1, cv::Scalar(0)), empty;
    EXPECT_TRUE(
        drawMatchesSideBySide(empty, BOXES1, 4, colour, BOXES2, 3, PAIRS, SELECTION, N).empty());
    EXPECT_TRUE(
        drawMatchesSideBySide(colour, BOXES1, 4, grey, BOXES2, 3, PAIRS, SELECTION, N).empty());
}

} // namespace
