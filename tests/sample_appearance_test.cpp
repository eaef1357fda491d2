// sample_appearance_test.cpp - tests of the appearance descriptors on a frame
// painted by hand: known colours on a known background.
#include "tools/sample.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <vector>

namespace {

const cv::Scalar GREY(128, 128, 128); // the background, blue-green-red
const cv::Scalar NEAR_GREY(148, 148, 148);
const cv::Scalar RED(0, 0, 255);
const cv::Scalar BLUE(255, 0, 0);
const cv::Scalar GREEN(0, 255, 0);
const cv::Scalar BLACK(0, 0, 0);
const cv::Scalar WHITE(255, 255, 255);

void paint(cv::Mat& image, int x1, int y1, int x2, int y2, const cv::Scalar& colour) {
    image(cv::Rect(cv::Point(x1, y1), cv::Point(x2 + 1, y2 + 1))).setTo(colour);
}

TEST(AppearanceBin, ColoursGreysAndTheEdgesOfTheirRanges) {
    const struct {
        int hue, saturation, value;
        int bin;
    } cases[] = {
        {0, 255, 255, 2},    // red, fully saturated
        {178, 255, 255, 2},  // red from the top of the hue range
        {11, 255, 255, 2},   // still nearest to hue bin 0 (11 * 8 / 180 = 0.49)
        {12, 255, 255, 5},   // nearest to hue bin 1 (0.53)
        {120, 255, 255, 17}, // blue: hue bin 5 (5.33)
        {90, 64, 255, 12},   // least saturation with a hue: saturation bin 0
        {90, 127, 200, 12},  // (127 - 64) * 3 / 192 = 0.98
        {90, 128, 200, 13},  // (128 - 64) * 3 / 192 = 1
        {90, 63, 255, 27},   // unsaturated: the grey bin of white
        {90, 255, 49, 24},   // too dark for a hue: the grey bin of black
        {90, 255, 50, 14},   // just bright enough
        {0, 0, 128, 26},     // mid grey: 128 * 4 / 256 = 2
        {0, 0, 127, 25},
    };
    for (const auto& c : cases)
        EXPECT_EQ(appearanceBin(c.hue, c.saturation, c.value), c.bin)
            << c.hue << " " << c.saturation << " " << c.value;
}

// A 60 x 48 frame on GREY with one person in the box (10, 0)-(29, 39): its
// upper part is rows 6-19 (0.15 and 0.5 of 40 rows), its lower part rows
// 20-35 (up to 0.9), both columns 12-27 (0.1 of 20 columns off each side).
cv::Mat personFrame() {
    cv::Mat image(48, 60, CV_8UC3, GREY);
    paint(image, 10, 0, 29, 5, GREEN);       // the head: in no part
    paint(image, 10, 36, 29, 39, WHITE);     // the feet: in no part
    paint(image, 10, 6, 11, 35, WHITE);      // the left margin
    paint(image, 28, 6, 29, 35, WHITE);      // the right margin
    paint(image, 12, 6, 27, 19, RED);        // the torso: 224 pixels
    paint(image, 16, 20, 27, 27, BLUE);      // 96 pixels of the legs
    paint(image, 16, 28, 27, 35, BLACK);     // 96 more
    paint(image, 12, 20, 15, 35, NEAR_GREY); // 64 pixels too close to the background
    return image;
}

TEST(DescribeAppearance, HistogramsOfTheForegroundOfTorsoAndLegs) {
    std::vector<SampleFrame> frames(3);
    frames[0].image = personFrame();
    // The person stands elsewhere in the other frames: the median is GREY.
    frames[1].image = cv::Mat(48, 60, CV_8UC3, GREY);
    frames[2].image = cv::Mat(48, 60, CV_8UC3, GREY);
    paint(frames[2].image, 35, 2, 54, 41, BLUE);
    cv::Mat background;
    ASSERT_TRUE(modelBackground(frames.data(), 3, &background, nullptr));
    EXPECT_EQ(cv::norm(background, cv::Mat(48, 60, CV_8UC3, GREY), cv::NORM_INF), 0.0);

    const Box boxes[2] = {{10, 0, 29, 39, 1.0, NO_IDENTITY}, {35, 2, 54, 41, 1.0, NO_IDENTITY}};
    std::vector<double> descriptors;
    ASSERT_TRUE(describeAppearance(frames[0].image, background, boxes, 2, &descriptors));
    ASSERT_EQ(descriptors.size(), (size_t)(2 * APPEARANCE_COLUMNS));
    std::vector<double> expected((size_t)(2 * APPEARANCE_COLUMNS), 0.0);
    expected[2] = 1.0;                    // torso: all red
    expected[APPEARANCE_BINS + 17] = 0.5; // legs: half blue
    expected[APPEARANCE_BINS + 24] = 0.5; // and half black
    // The second box shows only background: all zeros.
    EXPECT_EQ(descriptors, expected);
}

TEST(DescribeAppearance, RefusesABackgroundOfAnotherSize) {
    cv::Mat image = personFrame();
    cv::Mat background(24, 30, CV_8UC3, GREY);
    const Box box = {10, 0, 29, 39, 1.0, NO_IDENTITY};
    std::vector<double> descriptors = {7.0};
    EXPECT_FALSE(describeAppearance(image, background, &box, 1, &descriptors));
    EXPECT_EQ(descriptors, std::vector<double>{7.0});
}

} // namespace
