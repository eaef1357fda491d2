// display_annotation_overlay_test.cpp - tests of the overlays for long
// sequences: identity outlines inside the green boxes and the corner label.
#include "display/annotation_overlay.h"
#include "display/drawing.h"
#include "display/identity_colours.h"
#include "display/identity_table.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <string>

namespace {

// The fourth component is 0 to match what pixel() returns, since comparing two scalars compares
// all four components.
const cv::Scalar BLACK(0, 0, 0, 0);
const cv::Scalar WHITE(255, 255, 255, 0);
const cv::Scalar GREY(128, 128, 128, 0);

// Takes x before y, while OpenCV's at() takes the row first. The image must be 8-bit with three
// channels.
cv::Scalar pixel(const cv::Mat& image, int x, int y) {
    cv::Vec3b value = image.at<cv::Vec3b>(y, x);
    return cv::Scalar(value[0], value[1], value[2], 0);
}

// ---- Identity outlines ----------------------------------------------------------------

TEST(DrawDistinctIdentityBoxes, MarksSitJustInsideTheGreenBoxes) {
    // Identities count from 0, so 27 and 3 are in range and the third box's identity, n itself, is
    // the first one beyond it.
    const int32_t n = 40;
    cv::Mat image(60, 80, CV_8UC3, GREY);
    Box boxes[] = {{5, 5, 30, 40, 0.0, 27},
                   {40, 5, 70, 40, 0.0, NO_IDENTITY},
                   {5, 45, 20, 55, 0.0, n},
                   {40, 45, 70, 55, -3.0, 3}};
    // The green boxes go down first with a thickness of 1. The identity outlines then lie one
    // pixel further in: for the first box green is at (5, 5) and the identity colour at (6, 6),
    // with (29, 39) the matching pixel at the opposite corner (30, 40).
    drawBoxes(image, boxes, 4, 1);
    drawDistinctIdentityBoxes(image, boxes, 4, n, IDENTITY_MARK_MARGIN, IDENTITY_MARK_THICKNESS);
    cv::Scalar colour = distinctIdentityColour(27, n);
    EXPECT_EQ(pixel(image, 5, 5), BOX_COLOUR);
    EXPECT_EQ(pixel(image, 30, 20), BOX_COLOUR);
    EXPECT_EQ(pixel(image, 6, 6), colour);
    EXPECT_EQ(pixel(image, 29, 39), colour);
    EXPECT_EQ(pixel(image, 17, 6), colour);
    EXPECT_EQ(pixel(image, 7, 7), GREY) << "the outline is one pixel thin";
    EXPECT_EQ(pixel(image, 41, 6), GREY) << "no identity, no mark";
    EXPECT_EQ(pixel(image, 6, 46), GREY) << "an identity beyond the session is not drawn";
    EXPECT_EQ(pixel(image, 41, 46), distinctIdentityColour(3, n)) << "scores are not looked at";
}

TEST(DrawDistinctIdentityBoxes, TenIdentitiesDrawWhatTheBandPaletteRunDraws) {
    // Some boxes overlap, the first two between (10, 10) and (20, 20) for instance, so the two
    // functions must also agree on which box is drawn over which.
    Box boxes[] = {{2, 2, 20, 20, 0.0, 0},
                   {10, 10, 40, 30, -2.0, 9},
                   {25, 3, 38, 12, 0.0, NO_IDENTITY},
                   {30, 15, 45, 28, 0.0, 4}};
    cv::Mat expected(32, 48, CV_8UC3, GREY), drawn(32, 48, CV_8UC3, GREY);
    drawIdentityBoxes(expected, boxes, 4, 2, PALETTE_SIZE);
    // Margin 0 and thickness 2 put the outline where drawIdentityBoxes puts its own.
    drawDistinctIdentityBoxes(drawn, boxes, 4, PALETTE_SIZE, 0, 2);
    // NORM_INF is the largest difference of any channel, so 0 means identical images.
    EXPECT_EQ(cv::norm(drawn, expected, cv::NORM_INF), 0);
}

// ---- Corner label ------------------------------------------------------------------------

TEST(DrawCornerLabel, WhiteTextOnBlackInTheCornerOnAnyPicture) {
    // On white, the text can only show if the label brings its own black ground; on black, the
    // white count below proves that text was drawn.
    for (const cv::Scalar& background : {WHITE, BLACK, BOX_COLOUR}) {
        cv::Mat image(100, 200, CV_8UC3, background);
        cv::Rect label = drawCornerLabel(image, "frame 245");
        ASSERT_EQ(label.tl(), cv::Point(0, 0)) << background;
        ASSERT_GT(label.width, 50) << background;
        ASSERT_GT(label.height, 10) << background;
        int white = 0, black = 0;
        for (int y = 0; y < image.rows; y++) {
            for (int x = 0; x < image.cols; x++) {
                cv::Scalar value = pixel(image, x, y);
                // A rectangle's right and bottom edges are exclusive: column label.width already
                // counts as outside and must still hold the background.
                if (!label.contains(cv::Point(x, y))) {
                    ASSERT_EQ(value, background) << "outside the label at " << x << "," << y;
                    continue;
                }
                // Nothing between the two colours is accepted, so the strokes must be drawn
                // without smoothed edges.
                ASSERT_TRUE(value == WHITE || value == BLACK) << "at " << x << "," << y;
                white += value == WHITE;
                black += value == BLACK;
            }
        }
        EXPECT_GT(white, 50) << background;
        EXPECT_GT(black, white) << background;
        // The label's edge is background, so no stroke touches the picture.
        for (int x = 0; x < label.width; x++)
            ASSERT_EQ(pixel(image, x, label.height - 1), BLACK) << "column " << x;
        for (int y = 0; y < label.height; y++)
            ASSERT_EQ(pixel(image, label.width - 1, y), BLACK) << "row " << y;
    }
}

// Both labels start in the same corner of one image, and only their widths matter. The image is
// wide because labels clipped at its edge would come out equally wide.
TEST(DrawCornerLabel, LongerTextsTakeWiderLabels) {
    cv::Mat image(100, 400, CV_8UC3, GREY);
    int narrow = drawCornerLabel(image, "frame 1").width;
    int wide = drawCornerLabel(image, "frame 100000").width;
    EXPECT_GT(wide, narrow);
}

TEST(DrawCornerLabel, SmallImagesClipAndNothingDrawsNothing) {
    cv::Mat small(6, 8, CV_8UC3, GREY);
    // The image is made with 6 rows and 8 columns, whereas a rectangle takes its width first,
    // hence 8 by 6 for a label that fills it.
    EXPECT_EQ(drawCornerLabel(small, "frame 245"), cv::Rect(0, 0, 8, 6));
    // The cast gives both list items the same type; a bare nullptr beside a string literal would
    // not compile here.
    for (const char* text : {(const char*)nullptr, ""}) {
        cv::Mat image(20, 20, CV_8UC3, GREY);
        EXPECT_TRUE(drawCornerLabel(image, text).empty());
        EXPECT_EQ(cv::norm(image, cv::Mat(20, 20, CV_8UC3, GREY), cv::NORM_INF), 0);
    }
    cv::Mat empty;
    EXPECT_TRUE(drawCornerLabel(empty, "frame 245").empty());
}

} // namespace
