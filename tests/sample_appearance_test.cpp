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
        {0, 255, 255, 2},    // red, fully saturated: (255 - 20) * 3 / 236 = 2.99
        {178, 255, 255, 2},  // red from the top of the hue range
        {11, 255, 255, 2},   // still nearest to hue bin 0 (11 * 8 / 180 = 0.49)
        {12, 255, 255, 5},   // nearest to hue bin 1 (0.53)
        {120, 255, 255, 17}, // blue: hue bin 5 (5.33)
        {90, 20, 255, 12},   // least saturation with a hue: saturation bin 0
        {90, 98, 200, 12},   // (98 - 20) * 3 / 236 = 0.99
        {90, 99, 200, 13},   // (99 - 20) * 3 / 236 = 1.004
        {90, 19, 255, 31},   // unsaturated: the grey bin of white
        {90, 255, 9, 24},    // too dark for a hue: the grey bin of black
        {90, 255, 10, 14},   // just bright enough
        {0, 0, 128, 28},     // mid grey: 128 * 8 / 256 = 4
        {0, 0, 127, 27},
    };
    for (const auto& c : cases)
        EXPECT_EQ(appearanceBin(c.hue, c.saturation, c.value), c.bin)
            << c.hue << " " << c.saturation << " " << c.value;
}

const int WIDTH = 60, HEIGHT = 48;

// A frame on GREY with a person in the box (10, 0)-(29, 39), whose upper part
// is rows 4-19 (0.1 and 0.5 of 40 rows) and lower part rows 20-39, and blue
// legs in the box (48, 8)-(67, 47), which the image's right edge cuts at
// column 59: its lower part is rows 28-47.
cv::Mat personFrame() {
    cv::Mat image(HEIGHT, WIDTH, CV_8UC3, GREY);
    paint(image, 10, 0, 29, 3, GREEN);       // the head: in no part
    paint(image, 10, 4, 29, 19, RED);        // the torso: 320 pixels
    paint(image, 15, 20, 29, 29, BLUE);      // 150 pixels of the legs
    paint(image, 15, 30, 29, 39, BLACK);     // 150 more
    paint(image, 10, 20, 14, 39, NEAR_GREY); // 100 pixels too close to the background
    paint(image, 10, 40, 29, 47, WHITE);     // below the box
    paint(image, 48, 28, 59, 47, BLUE);      // the cut box's legs
    return image;
}

TEST(DescribeAppearance, HistogramsOfTheForegroundOfTorsoAndLegs) {
    std::vector<SampleFrame> frames(3);
    frames[0].image = personFrame();
    // Someone stands elsewhere in another frame: the median is GREY.
    frames[1].image = cv::Mat(HEIGHT, WIDTH, CV_8UC3, GREY);
    frames[2].image = cv::Mat(HEIGHT, WIDTH, CV_8UC3, GREY);
    paint(frames[2].image, 30, 2, 45, 41, RED);
    cv::Mat background;
    ASSERT_TRUE(modelBackground(frames.data(), 3, &background).ok());
    EXPECT_EQ(cv::norm(background, cv::Mat(HEIGHT, WIDTH, CV_8UC3, GREY), cv::NORM_INF), 0.0);

    const Box boxes[3] = {{10, 0, 29, 39, 1.0, NO_IDENTITY},
                          {30, 2, 45, 41, 1.0, NO_IDENTITY},
                          {48, 8, 67, 47, 1.0, NO_IDENTITY}};
    std::vector<double> descriptors;
    ASSERT_TRUE(describeAppearance(frames[0].image, background, boxes, 3, &descriptors).ok());
    std::vector<double> expected((size_t)(3 * APPEARANCE_COLUMNS), 0.0);
    expected[2] = 1.0;                    // torso: all red
    expected[APPEARANCE_BINS + 17] = 0.5; // legs: half blue
    expected[APPEARANCE_BINS + 24] = 0.5; // and half black
    // The second box shows only background: all zeros. The third shows blue
    // legs and no torso.
    expected[2 * APPEARANCE_COLUMNS + APPEARANCE_BINS + 17] = 1.0;
    EXPECT_EQ(descriptors, expected);
}

TEST(DescribeAppearance, RefusesABackgroundOfAnotherSize) {
    cv::Mat image = personFrame();
    cv::Mat background(HEIGHT / 2, WIDTH / 2, CV_8UC3, GREY);
    const Box box = {10, 0, 29, 39, 1.0, NO_IDENTITY};
    std::vector<double> descriptors = {7.0};
    EXPECT_EQ(describeAppearance(image, background, &box, 1, &descriptors).code(),
              StatusCode::invalidArgument);
    EXPECT_EQ(descriptors, std::vector<double>{7.0});
}

} // namespace
