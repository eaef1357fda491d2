// display_drawing_test.cpp - tests of box drawing, the identity colour table
// and the palette, on small images with exact pixels.
#include "display/annotation_state.h"
#include "display/drawing.h"
#include "display/identity_colours.h"
#include "display/palette.h"
#include "utils/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// The fourth component is 0 because cv::Scalar's == compares all four, and pixel() sets the fourth
// to 0.
const cv::Scalar BLACK(0, 0, 0, 0);
const cv::Scalar MARKER(1, 2, 3);

cv::Mat blankImage(int width = 40, int height = 30) {
    return cv::Mat(height, width, CV_8UC3, cv::Scalar::all(0));
}

// Widens the three bytes to a Scalar so that they compare directly with the colour constants. at()
// takes the row first, hence (y, x).
cv::Scalar pixel(const cv::Mat& image, int x, int y) {
    cv::Vec3b value = image.at<cv::Vec3b>(y, x);
    return cv::Scalar(value[0], value[1], value[2], 0);
}

// Counts every pixel that differs from black, so it is exact only on an image that started black
// and was painted in some other colour.
int paintedPixels(const cv::Mat& image) {
    int painted = 0;
    for (int y = 0; y < image.rows; y++)
        for (int x = 0; x < image.cols; x++)
            painted += pixel(image, x, y) != BLACK;
    return painted;
}

Box box(int x1, int y1, int x2, int y2, double score = 0, int id = NO_IDENTITY) {
    return Box{x1, y1, x2, y2, score, id};
}

// ---- Boxes ------------------------------------------------------------------------

TEST(DrawBox, OutlinesTheBoxGrownByTheMargin) {
    // With margin 0 the outline is 11 x 8 pixels and paints 2 * 19 - 4 = 34; with margin 1 it is
    // 13 x 10 and paints 42.
    const Box drawn = box(10, 8, 20, 15);
    for (int margin : {0, 1}) {
        cv::Mat image = blankImage();
        drawBox(image, drawn, MARKER, margin, 1);
        int left = drawn.x1 - margin, top = drawn.y1 - margin;
        int right = drawn.x2 + margin, bottom = drawn.y2 + margin;
        for (cv::Point corner : {cv::Point(left, top), cv::Point(right, top),
                                 cv::Point(left, bottom), cv::Point(right, bottom)}) {
            EXPECT_EQ(pixel(image, corner.x, corner.y), MARKER) << "margin " << margin;
        }
        // One pixel outside the corner and one pixel diagonally inside it are both black, which
        // pins the line to a thickness of exactly 1.
        EXPECT_EQ(pixel(image, left - 1, top), BLACK) << "margin " << margin;
        EXPECT_EQ(pixel(image, left + 1, top + 1), BLACK) << "margin " << margin;
        int width = right - left + 1, height = bottom - top + 1;
        // The four corners belong to two sides each, so 4 is taken off the sum of the sides. An
        // exact total also rules out stray pixels elsewhere.
        EXPECT_EQ(paintedPixels(image), 2 * (width + height) - 4) << "margin " << margin;
    }
}

TEST(DrawBox, BoxAtTheIntRangeIsClippedNotOverflowed) {
    cv::Mat image = blankImage();
    // Growing INT32_MIN or INT32_MAX by the margin would overflow a 32-bit int. Three sides lie
    // far outside the image, so only the bottom one is visible, at row 5 + 1 = 6.
    drawBox(image, box(INT32_MIN, INT32_MIN, INT32_MAX, 5), MARKER, 1, 1);
    EXPECT_EQ(pixel(image, 0, 6), MARKER);
    EXPECT_EQ(pixel(image, 0, 5), BLACK);
}

TEST(DrawBoxes, DrawsOnlyScoresAboveTheCutOff) {
    // The cut-off is exclusive: -1.4 is drawn and -1.5 itself is not. NaN compares false with
    // everything, so it must count as not above the cut-off.
    const struct {
        double score;
        bool drawn;
    } cases[] = {{-1.4, true}, {-1.5, false}, {-2, false}, {NAN, false}, {INFINITY, true}};
    for (const auto& c : cases) {
        cv::Mat image = blankImage();
        Box boxes[] = {box(2, 2, 9, 9, c.score)};
        drawBoxes(image, boxes, 1, 1);
        EXPECT_EQ(pixel(image, 2, 2), c.drawn ? BOX_COLOUR : BLACK) << "score " << c.score;
        // The box from 2 to 9 is 8 x 8, so its outline has 2 * 16 - 4 = 28 pixels.
        EXPECT_EQ(paintedPixels(image), c.drawn ? 28 : 0) << "score " << c.score;
    }
}

TEST(DrawIdentityBoxes, DrawsEveryBoxWithAnIdentityWhateverItsScore) {
    cv::Mat image = blankImage();
    // Scores are set against the expected result: -3 and NaN are drawn because their ids are 0 and
    // 4, while 5 is not drawn because it has no identity. The id -5 shows that other negative ids
    // are left out too. The boxes do not overlap, so each corner tells about one box only.
    Box boxes[] = {box(2, 2, 9, 9, -3.0, 0), box(20, 2, 30, 9, 5.0, NO_IDENTITY),
                   box(12, 12, 18, 20, 0.0, -5), box(22, 14, 36, 26, NAN, 4)};
    drawIdentityBoxes(image, boxes, 4, 2, PALETTE_SIZE);
    EXPECT_EQ(pixel(image, 2, 2), identityColour(0, PALETTE_SIZE));
    EXPECT_EQ(pixel(image, 22, 14), identityColour(4, PALETTE_SIZE));
    EXPECT_EQ(pixel(image, 20, 2), BLACK);
    EXPECT_EQ(pixel(image, 12, 12), BLACK);
}

TEST(DrawNodePair, PrintsTheIndicesAndDrawsOneBoxInEachFrame) {
    const Box boxes1[] = {box(0, 0, 3, 3), box(4, 4, 8, 8), box(10, 2, 14, 6), box(20, 10, 28, 18)};
    const Box boxes2[] = {box(0, 0, 2, 2),   box(3, 3, 5, 5),   box(6, 6, 9, 9),
                          box(1, 20, 4, 24), box(5, 1, 7, 3),   box(8, 8, 12, 12),
                          box(15, 0, 18, 4), box(30, 5, 36, 12)};
    // The second pair has no box in the first frame; its indices are still printed and the box of
    // the second frame is still drawn. Every box has its own coordinates, so picking a wrong index
    // changes the image.
    const NodePair pairs[] = {{0, 0}, {3, 7}, {-1, 2}};
    const struct {
        int32_t index;
        const char* printed;
        const Box* drawn1; // null: nothing drawn in the first frame
        const Box* drawn2;
    } cases[] = {
        {1, "ids: 3 7\n", &boxes1[3], &boxes2[7]},
        {2, "ids: -1 2\n", nullptr, &boxes2[2]},
    };
    for (const auto& c : cases) {
        cv::Mat image1 = blankImage(), image2 = blankImage();
        // The capture has to surround the call and be collected once per case, since
        // GetCapturedStdout also ends it.
        testing::internal::CaptureStdout();
        drawNodePair(image1, boxes1, image2, boxes2, pairs, c.index);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
        cv::Mat expected1 = blankImage(), expected2 = blankImage();
        if (c.drawn1) drawBox(expected1, *c.drawn1, BOX_COLOUR, 0, 1);
        drawBox(expected2, *c.drawn2, BOX_COLOUR, 0, 1);
        // The largest difference over all pixels and channels is 0 only if the images are
        // identical, so this also catches extra drawing.
        EXPECT_EQ(cv::norm(image1, expected1, cv::NORM_INF), 0) << "pair " << c.index;
        EXPECT_EQ(cv::norm(image2, expected2, cv::NORM_INF), 0) << "pair " << c.index;
    }
}

// ---- Identity colours ------------------------------------------------------------

TEST(ColourOfDraw, SplitsTheValueIntoThreeBase255Digits) {
    // The first channel is the lowest digit: draw 0 gives 237 + 147 * 255 + 2 * 65025 = 167772 and
    // draw 1 gives 168279. The value that is split is therefore not the raw draw, which would make
    // draw 0 black.
    const struct {
        int32_t draw;
        cv::Scalar colour;
    } cases[] = {
        {0, cv::Scalar(237, 147, 2, 0)},
        {1, cv::Scalar(234, 149, 2, 0)},
        {RANDOM_MAX, cv::Scalar(1, 3, 3, 0)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(colourOfDraw(c.draw), c.colour) << "draw " << c.draw;
}

// The table is process-wide: this is the only test that asks for more than
// PALETTE_SIZE identities, so the others see the same 11 entries whatever the order.
TEST(IdentityColour, TableGrowsFromReseededDrawsOnly) {
    // Replays the sequence the table is built from. The loop below runs to PALETTE_SIZE inclusive
    // because the table holds one entry more than the number of identities.
    seedRandom(1112);
    std::vector<int32_t> draws;
    for (int i = 0; i <= PALETTE_SIZE; i++)
        draws.push_back(drawRandom());

    // Identity k reads entry k + 1, so the first draw belongs to no identity at this size.
    for (int32_t k = 0; k < PALETTE_SIZE; k++)
        EXPECT_EQ(identityColour(k, PALETTE_SIZE), colourOfDraw(draws[k + 1])) << "identity " << k;
    EXPECT_EQ(identityColour(-1, PALETTE_SIZE), BLACK);
    EXPECT_EQ(identityColour(PALETTE_SIZE, PALETTE_SIZE), BLACK) << "11 entries, not more";
    EXPECT_EQ(identityColour(INT32_MAX, PALETTE_SIZE), BLACK);

    // The table keeps its 11 entries when fewer are asked for, so identity 10 stays black and
    // identity 3 still has draws[4].
    EXPECT_EQ(identityColour(PALETTE_SIZE, 5), BLACK) << "a smaller n adds nothing";
    EXPECT_EQ(identityColour(3, 5), colourOfDraw(draws[4])) << "a smaller n changes nothing";

    // Entries 11 to 20 repeat the draws of entries 0 to 9.
    for (int32_t k = PALETTE_SIZE; k < 2 * PALETTE_SIZE; k++)
        EXPECT_EQ(identityColour(k, 2 * PALETTE_SIZE), colourOfDraw(draws[k - PALETTE_SIZE]))
            << "identity " << k;
    // Growth appends and must not recolour identities already in use: the first ten still match
    // draws 1 to 10.
    for (int32_t k = 0; k < PALETTE_SIZE; k++)
        EXPECT_EQ(identityColour(k, 2 * PALETTE_SIZE), colourOfDraw(draws[k + 1]))
            << "identity " << k << " after growth";
    EXPECT_EQ(identityColour(2 * PALETTE_SIZE, 2 * PALETTE_SIZE), BLACK);
}

// ---- Palette -----------------------------------------------------------------------

TEST(CreatePalette, PaintsTenBandsOf45RowsAndLeavesTheRestBlack) {
    AnnotationState state = {};
    state.selected = -1;
    createPalette(&state);
    // These checks stop the test on failure, because the loop below reads pixels at fixed
    // positions up to row 499 and column 99.
    ASSERT_EQ(state.paletteSize, PALETTE_SIZE);
    ASSERT_EQ(state.paletteImage.cols, 100);
    ASSERT_EQ(state.paletteImage.rows, 500);
    ASSERT_EQ(state.paletteImage.type(), CV_8UC3);
    for (int row = 0; row < 500; row++) {
        // Band i covers rows 45i to 45i + 44; band 9 goes on to row 450.
        cv::Scalar expected =
            row <= 450 ? identityColour(std::min(row / 45, 9), PALETTE_SIZE) : BLACK;
        // Both edges and the middle show that a band spans the full width. On row 450 the division
        // gives 10, which the expected value caps at band 9.
        for (int column : {0, 50, 99}) {
            ASSERT_EQ(pixel(state.paletteImage, column, row), expected)
                << "row " << row << " column " << column;
        }
    }
}

TEST(DrawPalette, NoIdentitiesLeavesTheImageBlack) {
    for (int32_t n : {0, -1}) {
        // Starting from 200 instead of black proves that the image is cleared, not merely left
        // alone.
        cv::Mat image(500, 100, CV_8UC3, cv::Scalar::all(200));
        drawPalette(image, n);
        EXPECT_EQ(paintedPixels(image), 0) << "n = " << n;
    }
}

} // namespace
