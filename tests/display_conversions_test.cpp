// display_conversions_test.cpp - images to value arrays and back, false colour, median smoothing.
#include "display/conversions.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdlib>
#include <vector>

namespace {

TEST(ChannelToDoubles, ReadsOneChannelRowByRow) {
    // The 7 in the other channels would show up as 7 / 255 if the wrong channel were read.
    cv::Mat image(2, 2, CV_8UC3, cv::Scalar::all(7));
    image.at<cv::Vec3b>(0, 0)[1] = 0;
    image.at<cv::Vec3b>(0, 1)[1] = 51;
    image.at<cv::Vec3b>(1, 0)[1] = 102;
    image.at<cv::Vec3b>(1, 1)[1] = 255;

    // Without a destination the function allocates the array and the caller owns it. It is
    // released with free(), not delete[].
    double* values = channelToDoubles(image, 1, nullptr);
    ASSERT_NE(values, nullptr);
    // Exact comparison works because 51 / 255 is exactly one fifth, and the division rounds to the
    // same double as the literal 0.2.
    EXPECT_EQ(std::vector<double>(values, values + 4), (std::vector<double>{0.0, 0.2, 0.4, 1.0}));
    free(values);

    // With a destination, that same pointer comes back and there is nothing to free.
    double given[4] = {};
    EXPECT_EQ(channelToDoubles(image, 1, given), given);
    EXPECT_EQ(given[3], 1.0);
}

// The pixel holds the raw stored values, one per channel, and expected is the chosen channel's
// value divided by 255.
struct DepthCase {
    const char* name;
    int type;
    cv::Scalar pixel;
    int channel;
    double expected;
};

TEST(ChannelToDoubles, ReadsEveryDepthUnscaled) {
    // The divisor is 255 at any depth rather than the depth's own maximum: 16-bit 510 gives 2.0
    // and 32-bit 2550 gives 10.0. Negative values keep their sign. The fractions 127.5 and 25.5
    // are exact in half and single precision, so no rounding creeps in before the division.
    const DepthCase cases[] = {
        {"8-bit", CV_8UC3, {0, 51, 0}, 1, 0.2},
        {"signed 8-bit", CV_8SC2, {0, -51}, 1, -0.2},
        {"16-bit beyond 255", CV_16UC1, {510}, 0, 2.0},
        {"signed 16-bit", CV_16SC4, {0, 0, 0, -255}, 3, -1.0},
        {"32-bit integer", CV_32SC1, {2550}, 0, 10.0},
        {"half float", CV_16FC1, {127.5}, 0, 0.5},
        {"float", CV_32FC1, {25.5}, 0, 0.1},
        {"double", CV_64FC4, {0, 0, 0, 255}, 3, 1.0},
        {"a channel the image lacks", CV_8UC1, {200}, 2, 0.0},
    };
    for (const DepthCase& c : cases) {
        cv::Mat image(1, 1, c.type, c.pixel);
        // A start value that no case expects, so the 0.0 for a lacking channel must really have
        // been written.
        double value = -99;
        channelToDoubles(image, c.channel, &value);
        EXPECT_EQ(value, c.expected) << c.name;
    }
}

// Channels 0 to 3 are valid even where the image lacks them and then read as 0. Outside that range
// the result is null and the caller's array stays as it was.
TEST(ChannelToDoubles, RefusesAChannelBeyondFour) {
    cv::Mat image(1, 1, CV_8UC4, cv::Scalar::all(1));
    double value = -99;
    EXPECT_EQ(channelToDoubles(image, 4, &value), nullptr);
    EXPECT_EQ(channelToDoubles(image, -1, &value), nullptr);
    EXPECT_EQ(value, -99);
}

TEST(ChannelsToDoubles, FillsOnlyTheArraysGiven) {
    cv::Mat image(2, 2, CV_8UC3);
    // Listed row by row. The third channel alone runs 51, 102, 153, 255, which gives 0.2, 0.4, 0.6
    // and 1.0.
    const cv::Vec3b pixels[] = {{0, 255, 51}, {255, 255, 102}, {255, 0, 153}, {0, 0, 255}};
    for (int i = 0; i < 4; ++i)
        image.at<cv::Vec3b>(i / 2, i % 2) = pixels[i];

    const double sentinel = -7;
    // One element more than the four pixels need, so that writing past the end would overwrite the
    // sentinel.
    std::vector<double> third(5, sentinel);
    channelsToDoubles(image, nullptr, nullptr, third.data());
    EXPECT_EQ(third, (std::vector<double>{0.2, 0.4, 0.6, 1.0, sentinel}));

    std::vector<double> first(4), second(4);
    channelsToDoubles(image, first.data(), second.data(), nullptr);
    EXPECT_EQ(first, (std::vector<double>{0.0, 1.0, 1.0, 0.0}));
    EXPECT_EQ(second, (std::vector<double>{1.0, 1.0, 0.0, 0.0}));
}

TEST(DoublesToGreyImage, RoundsAndSaturatesToTheDestinationDepth) {
    // Scaled by 255: 0.5 gives 127.5 and rounds up to 128, 1.2 gives 306 and is held at 255, -0.1
    // is held at 0, and 0.2 gives 51.
    const double values[] = {0.5, 1.2, -0.1, 0.0, 1.0, 0.2};
    const int width = 3, height = 2;

    cv::Mat grey = doublesToGreyImage(values, width, height, cv::Mat());
    ASSERT_EQ(grey.type(), CV_8UC1);
    ASSERT_EQ(grey.size(), cv::Size(width, height));
    const cv::Mat_<uchar> expected = (cv::Mat_<uchar>(height, width) << 128, 255, 0, 0, 255, 51);
    EXPECT_EQ(cv::norm(grey, expected, cv::NORM_INF), 0);

    // A destination with three channels gets the same grey in each of them. The equal data
    // pointers show that it was written in place and not replaced.
    cv::Mat colour(height, width, CV_8UC3, cv::Scalar::all(9));
    EXPECT_EQ(doublesToGreyImage(values, width, height, colour).data, colour.data);
    EXPECT_EQ(colour.at<cv::Vec3b>(0, 0), cv::Vec3b(128, 128, 128));
    EXPECT_EQ(colour.at<cv::Vec3b>(0, 1), cv::Vec3b(255, 255, 255));

    // The factor stays 255 for 16 bits, but the upper limit is now the depth's own: 2.0 becomes
    // 510 instead of stopping at 255, while -1.0 still stops at 0.
    cv::Mat wide(height, width, CV_16UC1, cv::Scalar::all(0));
    const double beyond[] = {2.0, 0.5, -1.0, 0, 0, 0};
    doublesToGreyImage(beyond, width, height, wide);
    EXPECT_EQ(wide.at<ushort>(0, 0), 510);
    EXPECT_EQ(wide.at<ushort>(0, 1), 128);
    EXPECT_EQ(wide.at<ushort>(0, 2), 0);
}

TEST(DoublesToGreyImage, WritesTheGivenAreaOfAnyDestination) {
    const double values[] = {0.2, 0.4, 0.6, 0.8, 1.0, 0.0};
    const uchar untouched = 9;

    // The 3 x 2 values land in the top left corner of a destination 4 wide and 3 high; the last
    // column and the last row keep their 9s.
    cv::Mat larger(3, 4, CV_8UC1, cv::Scalar::all(untouched));
    doublesToGreyImage(values, 3, 2, larger);
    const cv::Mat_<uchar> expectedLarger =
        (cv::Mat_<uchar>(3, 4) << 51, 102, 153, 9, 204, 255, 0, 9, 9, 9, 9, 9);
    EXPECT_EQ(cv::norm(larger, expectedLarger, cv::NORM_INF), 0);

    // Rows of the array stay 3 long when the destination is only 2 wide.
    cv::Mat smaller(1, 2, CV_8UC1, cv::Scalar::all(untouched));
    doublesToGreyImage(values, 3, 2, smaller);
    EXPECT_EQ(smaller.at<uchar>(0, 0), 51);
    EXPECT_EQ(smaller.at<uchar>(0, 1), 102);

    // A zero width or a negative height gives an empty image.
    EXPECT_TRUE(doublesToGreyImage(values, 0, 2, cv::Mat()).empty());
    EXPECT_TRUE(doublesToGreyImage(values, 3, -1, cv::Mat()).empty());
}

struct FalseColourCase {
    const char* name;
    cv::Vec3b bgr;            // the source pixel in blue, green, red order
    cv::Vec3b fromBgrVariant; // falseColourBgr's result
    cv::Vec3b fromRgbVariant; // falseColourRgb's result for the same colour in RGB order
};

TEST(FalseColour, MapsHueSaturationAndValueInBothVariants) {
    // Hue and saturation give a point around (128, 128): greys sit in the middle, red at 0 degrees
    // is (255, 128), and green at 120 degrees is (64, 238). The hue of 60 in its name is OpenCV's
    // 8-bit scale of half degrees. The third channel falls as the value rises. For greys the RGB
    // variant gives 255 minus the value, 255 - 155 = 100, where the BGR variant gives 160; they
    // agree at both ends.
    const FalseColourCase cases[] = {
        {"grey", {128, 128, 128}, {128, 128, 180}, {128, 128, 127}},
        {"black", {0, 0, 0}, {128, 128, 255}, {128, 128, 255}},
        {"white", {255, 255, 255}, {128, 128, 0}, {128, 128, 0}},
        {"pure red", {0, 0, 255}, {255, 128, 0}, {255, 128, 0}},
        {"grey of value 155", {155, 155, 155}, {128, 128, 160}, {128, 128, 100}},
        {"pure green, hue 60", {0, 255, 0}, {64, 238, 0}, {64, 238, 0}},
    };
    const int count = (int)(sizeof cases / sizeof cases[0]);
    // Both images hold the same colours, with the channels swapped in the second, so that each
    // variant gets the order it reads.
    cv::Mat bgr(1, count, CV_8UC3), rgb(1, count, CV_8UC3);
    for (int i = 0; i < count; ++i) {
        const cv::Vec3b& p = cases[i].bgr;
        bgr.at<cv::Vec3b>(0, i) = p;
        rgb.at<cv::Vec3b>(0, i) = cv::Vec3b(p[2], p[1], p[0]);
    }

    cv::Mat fromBgr = falseColourBgr(bgr, cv::Mat());
    cv::Mat fromRgb = falseColourRgb(rgb, cv::Mat());
    ASSERT_EQ(fromBgr.type(), CV_8UC3);
    ASSERT_EQ(fromRgb.size(), rgb.size());
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(fromBgr.at<cv::Vec3b>(0, i), cases[i].fromBgrVariant) << cases[i].name;
        EXPECT_EQ(fromRgb.at<cv::Vec3b>(0, i), cases[i].fromRgbVariant) << cases[i].name;
    }

    cv::Mat destination(bgr.size(), CV_8UC3, cv::Scalar::all(0));
    EXPECT_EQ(falseColourBgr(bgr, destination).data, destination.data);
    EXPECT_EQ(cv::norm(destination, fromBgr, cv::NORM_INF), 0);
}

// The three sources are wrong in one way each: one channel, a float depth, no pixels. The answer
// is an empty image.
TEST(FalseColour, RefusesASourceThatIsNotEightBitColour) {
    EXPECT_TRUE(falseColourBgr(cv::Mat(2, 2, CV_8UC1, cv::Scalar::all(1)), cv::Mat()).empty());
    EXPECT_TRUE(falseColourRgb(cv::Mat(2, 2, CV_32FC3, cv::Scalar::all(1)), cv::Mat()).empty());
    EXPECT_TRUE(falseColourBgr(cv::Mat(), cv::Mat()).empty());
}

// The fixed seed gives the same noise on each call with the same type, so a test can call this
// again for an equal image. The upper bound is exclusive: integer types get 0 to 255.
cv::Mat noiseImage(int type) {
    cv::Mat image(15, 20, type);
    cv::RNG generator(1234);
    generator.fill(image, cv::RNG::UNIFORM, 0, 256);
    return image;
}

// The expected image comes from OpenCV's own median filter, with k = 1 for a 3 x 3 aperture and k
// = 2 for 5 x 5. The loop stops there because that filter takes 16-bit and float images only up to
// 5 x 5.
TEST(MedianSmooth, FiltersWithTheApertureTwoKPlusOne) {
    const int types[] = {CV_8UC1, CV_8UC3, CV_16UC1, CV_32FC3};
    for (int type : types) {
        const cv::Mat source = noiseImage(type);
        for (int k = 1; k <= 2; ++k) {
            cv::Mat expected;
            cv::medianBlur(source, expected, 2 * k + 1);
            cv::Mat result = medianSmooth(source, cv::Mat(), k);
            ASSERT_EQ(result.type(), type) << "type " << type << " k " << k;
            ASSERT_EQ(result.size(), source.size());
            EXPECT_EQ(cv::norm(result, expected, cv::NORM_INF), 0) << "type " << type << " k " << k;
        }
    }
}

TEST(MedianSmooth, FillsAndReturnsTheDestinationGiven) {
    const cv::Mat source = noiseImage(CV_8UC3);
    cv::Mat expected;
    // The aperture 5 is 2 * 2 + 1, to match the half-size of 2 passed below.
    cv::medianBlur(source, expected, 5);
    cv::Mat destination(source.size(), source.type(), cv::Scalar::all(0));

    cv::Mat result = medianSmooth(source, destination, 2);
    EXPECT_EQ(result.data, destination.data);
    EXPECT_EQ(cv::norm(destination, expected, cv::NORM_INF), 0);
}

TEST(MedianSmooth, GivesAnEmptyImageWhereTheFilterCannotWork) {
    // The half-size 3 means a 7 x 7 aperture, which OpenCV offers for 8-bit images only; 64-bit
    // floats it takes at no size. The caller gets an empty image in these cases and no exception.
    struct {
        const char* name;
        cv::Mat source;
        int k;
    } cases[] = {
        {"16-bit with a 7x7 aperture", noiseImage(CV_16UC1), 3},
        {"64-bit float", noiseImage(CV_64FC1), 1},
        {"negative half-size", noiseImage(CV_8UC1), -1},
        {"empty source", cv::Mat(), 1},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(medianSmooth(c.source, cv::Mat(), c.k).empty()) << c.name;
    // The same half-size works on 8 bits, so the first case above is refused for its depth and not
    // for its aperture.
    EXPECT_FALSE(medianSmooth(noiseImage(CV_8UC1), cv::Mat(), 3).empty()) << "8-bit takes 7x7";
}

} // namespace
