// display_identity_table_test.cpp - tests of the distinct identity and track
// colours, with distances from the image library's own CIELAB conversion.
#include "display/drawing.h"
#include "display/identity_colours.h"
#include "display/identity_table.h"
#include "utils/random.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <vector>

namespace {

// Four components with a zero at the end, because == on cv::Scalar compares the fourth as well.
const cv::Scalar BLACK(0, 0, 0, 0);
const cv::Scalar WHITE(255, 255, 255, 0);

// CIELAB of each colour through cv::cvtColor on floats (sRGB, D65), a
// conversion written independently of the table's.
std::vector<cv::Vec3f> labOf(const std::vector<cv::Scalar>& colours) {
    // Float input makes cvtColor expect channels from 0 to 1 and return unscaled L, a and b. An
    // 8-bit image would round them and blur small distances.
    cv::Mat bgr(1, (int)colours.size(), CV_32FC3);
    for (size_t i = 0; i < colours.size(); i++) {
        const cv::Scalar& c = colours[i];
        bgr.at<cv::Vec3f>(0, (int)i) =
            cv::Vec3f((float)(c[0] / 255), (float)(c[1] / 255), (float)(c[2] / 255));
    }
    cv::Mat lab;
    // The colours are stored blue first, so the conversion code must be the BGR one.
    cv::cvtColor(bgr, lab, cv::COLOR_BGR2Lab);
    std::vector<cv::Vec3f> result;
    for (int i = 0; i < lab.cols; i++)
        result.push_back(lab.at<cv::Vec3f>(0, i));
    return result;
}

// CIE76 is the plain Euclidean distance in CIELAB. Widening to double first keeps the subtraction
// from adding float rounding.
double deltaE(const cv::Vec3f& p, const cv::Vec3f& q) {
    return cv::norm(cv::Vec3d(p) - cv::Vec3d(q));
}

// The smallest CIE76 distance between two of the colours.
double smallestDistance(const std::vector<cv::Scalar>& colours) {
    std::vector<cv::Vec3f> lab = labOf(colours);
    // Stays infinite for fewer than two colours, so a minimum-distance check on such a list
    // passes.
    double smallest = INFINITY;
    for (size_t i = 0; i < lab.size(); i++)
        for (size_t j = i + 1; j < lab.size(); j++)
            smallest = std::min(smallest, deltaE(lab[i], lab[j]));
    return smallest;
}

// n is the size of the session and count is how many identities are read from it. Keep count at
// most n: identities from n on come back black, and two of them would be at distance 0.
std::vector<cv::Scalar> tableColours(int32_t n, int32_t count) {
    std::vector<cv::Scalar> colours;
    for (int32_t k = 0; k < count; k++)
        colours.push_back(distinctIdentityColour(k, n));
    return colours;
}

// WCAG relative luminance and contrast ratio, from their definitions.
double relativeLuminance(const cv::Scalar& colour) {
    // Undoes the sRGB curve for one channel, with 0 giving 0 and 255 giving 1.
    auto linear = [](double value) {
        double c = value / 255;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    // Red is at index 2 and blue at index 0, so the weights run against the order of the channels.
    return 0.2126 * linear(colour[2]) + 0.7152 * linear(colour[1]) + 0.0722 * linear(colour[0]);
}

double contrastRatio(const cv::Scalar& p, const cv::Scalar& q) {
    double lp = relativeLuminance(p), lq = relativeLuminance(q);
    // The lighter colour goes on top, which makes the ratio at least 1 whatever the order of the
    // arguments. Black and white give 1.05 / 0.05 = 21.
    return (std::max(lp, lq) + 0.05) / (std::min(lp, lq) + 0.05);
}

// Checks the measuring helpers themselves, since the distance test below is only as good as labOf
// and deltaE.
TEST(LabConversion, AgreesWithPublishedValues) {
    // sRGB white, red and blue in CIELAB (D65).
    std::vector<cv::Vec3f> lab = labOf({WHITE, cv::Scalar(0, 0, 255, 0), cv::Scalar(255, 0, 0, 0)});
    EXPECT_LT(deltaE(lab[0], cv::Vec3f(100.0f, 0.0f, 0.0f)), 0.1);
    EXPECT_LT(deltaE(lab[1], cv::Vec3f(53.24f, 80.09f, 67.20f)), 0.1);
    EXPECT_LT(deltaE(lab[2], cv::Vec3f(32.30f, 79.19f, -107.86f)), 0.1);
}

TEST(DistinctIdentityColour, TenOrFewerKeepTheBandPaletteColours) {
    seedRandom(1112);
    std::vector<int32_t> draws;
    for (int i = 0; i <= PALETTE_SIZE; i++)
        draws.push_back(drawRandom());
    // A braced list in a range-for needs one element type, hence the cast. Each identity keeps its
    // colour whatever n is, up to ten.
    for (int32_t n : {1, 4, (int)PALETTE_SIZE}) {
        for (int32_t k = 0; k < n; k++)
            EXPECT_EQ(distinctIdentityColour(k, n), colourOfDraw(draws[k + 1]))
                << "identity " << k << " of " << n;
    }
    EXPECT_EQ(identityColour(PALETTE_SIZE - 1, PALETTE_SIZE), colourOfDraw(draws[PALETTE_SIZE]));
}

TEST(DistinctIdentityColour, HundredColoursKeepTheStatedDistance) {
    std::vector<cv::Scalar> colours = tableColours(MAX_IDENTITIES, MAX_IDENTITIES);
    // Identity colours must also stand apart from the other colours that appear in the images, so
    // those join the comparison.
    std::vector<cv::Scalar> withOutlines = colours;
    for (const cv::Scalar& other : {BOX_COLOUR, SELECTED_COLOUR, BLACK})
        withOutlines.push_back(other);
    EXPECT_GE(smallestDistance(withOutlines), DISTINCT_COLOUR_MIN_DELTA_E);
    // The first entries are held to a threshold of their own, so the order of the table matters:
    // swapping a late entry into this part can fail here while the check above still passes.
    std::vector<cv::Scalar> tracks(colours.begin(), colours.begin() + TRACK_COLOUR_COUNT);
    EXPECT_GE(smallestDistance(tracks), TRACK_COLOUR_MIN_DELTA_E);
}

TEST(DistinctIdentityColour, EveryCountAboveTenSharesOneTable) {
    // Takes both ends of the range, 11 and one below the maximum. An identity therefore keeps its
    // colour when a session grows within it.
    for (int32_t n : {PALETTE_SIZE + 1, 40, MAX_IDENTITIES - 1}) {
        for (int32_t k = 0; k < n; k++)
            ASSERT_EQ(distinctIdentityColour(k, n), distinctIdentityColour(k, MAX_IDENTITIES))
                << "identity " << k << " of " << n;
    }
}

TEST(DistinctIdentityColour, OutsideTheSessionIsBlack) {
    // Some cases have a valid identity but a bad count, others the reverse. In {3, 2} identity 3
    // has a colour in larger sessions, yet it must be black here.
    const struct {
        int32_t k;
        int32_t n;
    } cases[] = {{-1, 40},
                 {40, 40},
                 {3, 2},
                 {0, 0},
                 {0, -5},
                 {0, MAX_IDENTITIES + 1},
                 {INT32_MAX, MAX_IDENTITIES},
                 {INT32_MIN, 20}};
    for (const auto& c : cases)
        EXPECT_EQ(distinctIdentityColour(c.k, c.n), BLACK) << "identity " << c.k << " of " << c.n;
}

TEST(TrackColour, CyclesTheFirstEntriesOfTheTable) {
    for (int32_t t : {0, 1, TRACK_COLOUR_COUNT - 1}) {
        EXPECT_EQ(trackColour(t), distinctIdentityColour(t, MAX_IDENTITIES)) << "track " << t;
        EXPECT_EQ(trackColour(t + TRACK_COLOUR_COUNT), trackColour(t)) << "track " << t;
    }
    // The largest index must wrap like the small ones. Negative indices do not wrap: in C++ their
    // remainder is negative too, so -1 has to be caught and gives black.
    EXPECT_EQ(trackColour(INT32_MAX), trackColour(INT32_MAX % TRACK_COLOUR_COUNT));
    EXPECT_EQ(trackColour(-1), BLACK);
}

TEST(ContrastingTextColour, ReachesTheReadableRatioOnEveryBackground) {
    std::vector<cv::Scalar> backgrounds = tableColours(MAX_IDENTITIES, MAX_IDENTITIES);
    for (int32_t k = 0; k < PALETTE_SIZE; k++)
        backgrounds.push_back(distinctIdentityColour(k, PALETTE_SIZE));
    for (int grey = 0; grey <= 255; grey++)
        backgrounds.push_back(cv::Scalar::all(grey));
    for (const cv::Scalar& background : backgrounds) {
        cv::Scalar text = contrastingTextColour(background);
        // Must hold before the next line, which finds the rejected colour by elimination.
        ASSERT_TRUE(text == BLACK || text == WHITE) << background;
        double other = contrastRatio(background, text == BLACK ? WHITE : BLACK);
        // The chosen text must reach 4.5 and be no worse than the alternative. Both can hold at
        // once: black and white tie where luminance + 0.05 = sqrt(1.05 * 0.05), about 0.229, and
        // there each still gives about 4.58.
        EXPECT_GE(contrastRatio(background, text), std::max(4.5, other)) << background;
    }
}

} // namespace
