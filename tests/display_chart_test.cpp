// display_chart_test.cpp - tests of the line chart: size, series colours, gaps, legend, refusals.
#include "display/chart.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// The colours have a fourth component of 0, as the scalars built in pixelsOf() do; otherwise no
// pixel would compare equal.
const cv::Scalar WHITE(255, 255, 255, 0);
const cv::Scalar BLACK(0, 0, 0, 0);

// Counts exact matches only, so a smoothed edge pixel does not count. The area must lie inside the
// image, which must be 8-bit with three channels.
int pixelsOf(const cv::Mat& image, const cv::Rect& area, const cv::Scalar& colour) {
    int found = 0;
    for (int y = area.y; y < area.y + area.height; y++) {
        for (int x = area.x; x < area.x + area.width; x++) {
            cv::Vec3b value = image.at<cv::Vec3b>(y, x);
            found += cv::Scalar(value[0], value[1], value[2], 0) == colour;
        }
    }
    return found;
}

// Three solvers' gaps over frames 200 to 220 (an axis of round ends, so point
// i lies i / 20 of the way across); the second has a gap of four points in the
// middle, the third a single point between gaps.
struct ChartFixture {
    // The chart and its series hold plain pointers into these vectors. Growing one of them after
    // construction could leave the pointers dangling, and a copy of the fixture would still point
    // into the original.
    std::vector<int32_t> frames;
    std::vector<std::vector<double>> values;
    std::vector<ChartSeries> series;
    LineChart chart;

    ChartFixture() {
        const int32_t points = 21;
        // Everything starts as not-a-number, so a point that is not set below is a missing one.
        values.assign(3, std::vector<double>(points, NAN));
        for (int32_t i = 0; i < points; i++) {
            frames.push_back(200 + i);
            // Series 0 climbs from 0 to 10 without a break. Series 1 falls from 10 to 5 and misses
            // points 8 to 11.
            values[0][i] = 0.5 * i;
            if (i < 8 || i >= 12) values[1][i] = 10.0 - 0.25 * i;
        }
        values[2][15] = 3.0;
        // The array ends with the constructor, but the series keep pointers to the literals
        // themselves, which last as long as the program.
        const char* names[] = {"consensus", "best-response", "sigmoid"};
        for (int32_t s = 0; s < 3; s++)
            series.push_back(ChartSeries{names[s], values[s].data()});
        // The last field picks the vertical axis: 0 here for a linear one, 1 in the logarithmic
        // test below.
        chart = LineChart{"Gap to the optimum per pair",
                          "first frame of the pair",
                          "gap (%)",
                          frames.data(),
                          points,
                          series.data(),
                          3,
                          0};
    }
};

TEST(DrawLineChart, FillsTheAskedSizeWithEverySeriesAndALegend) {
    ChartFixture fixture;
    cv::Mat image(300, 480, CV_8UC3, BLACK);
    ChartLayout layout;
    ASSERT_EQ(drawLineChart(image, &fixture.chart, &layout), 1);
    EXPECT_EQ(image.size(), cv::Size(480, 300));
    const cv::Rect whole(0, 0, image.cols, image.rows);
    // The image starts out black, so the white has to come from the chart: more than 72000 of its
    // 144000 pixels.
    EXPECT_GT(pixelsOf(image, whole, WHITE), image.total() / 2) << "a white ground";
    EXPECT_GT(pixelsOf(image, whole, BLACK), 500) << "axes and text";
    ASSERT_FALSE(layout.plot.empty());
    ASSERT_FALSE(layout.legend.empty());
    // The intersection with the whole image equals the legend only if no part of the legend sticks
    // out.
    EXPECT_EQ(layout.legend & whole, layout.legend);
    EXPECT_GE(layout.legend.x, layout.plot.x + layout.plot.width) << "beside the plot";
    EXPECT_GT(pixelsOf(image, layout.legend, BLACK), 100) << "the series' names";
    for (int32_t s = 0; s < 3; s++) {
        cv::Scalar colour = chartSeriesColour(s);
        // Series 2 has a single point and so no line to draw. More than 8 pixels of its colour
        // means that a lone point gets a visible mark.
        EXPECT_GT(pixelsOf(image, layout.plot, colour), 8) << "series " << s << " plotted";
        EXPECT_GT(pixelsOf(image, layout.legend, colour), 10) << "series " << s << " in the legend";
        for (int32_t t = 0; t < s; t++)
            EXPECT_NE(colour, chartSeriesColour(t));
    }
    cv::Mat again(300, 480, CV_8UC3, BLACK);
    ASSERT_EQ(drawLineChart(again, &fixture.chart, nullptr), 1);
    EXPECT_EQ(cv::norm(image, again, cv::NORM_INF), 0) << "the same pixels every time";
}

TEST(DrawLineChart, NotANumberLeavesAGap) {
    ChartFixture fixture;
    // Leaves out the third series; the array behind the pointer still holds all three.
    fixture.chart.seriesCount = 2;
    cv::Mat image(300, 480, CV_8UC3, BLACK);
    ChartLayout layout;
    ASSERT_EQ(drawLineChart(image, &fixture.chart, &layout), 1);
    // Points 7 and 12 are the gap's ends; the columns well between them hold
    // none of series 1's colour.
    double step = (layout.plot.width - 1) / 20.0;
    // The 21 points make 20 steps. In a plot 301 pixels wide a step is 15 pixels, so the strip
    // starts ceil(112.5) = 113 pixels in and ends before floor(172.5) = 172. Staying half a step
    // away from points 7 and 12 keeps their marks out of the count.
    int left = layout.plot.x + (int)std::ceil(7.5 * step);
    int right = layout.plot.x + (int)std::floor(11.5 * step);
    cv::Rect gap(left, layout.plot.y, right - left, layout.plot.height);
    EXPECT_EQ(pixelsOf(image, gap, chartSeriesColour(1)), 0);
    // Guards against a hollow pass: the strip must be a part of the plot where a line does get
    // drawn.
    EXPECT_GT(pixelsOf(image, gap, chartSeriesColour(0)), 0) << "series 0 has no gap there";
}

TEST(DrawLineChart, EmptyOrAllMissingDataStillGivesAxesAndLegend) {
    ChartFixture fixture;
    // Assigning the same number of values reuses the vector's storage, so the series' pointers
    // stay valid.
    for (auto& values : fixture.values)
        values.assign(values.size(), NAN);
    cv::Mat image(300, 480, CV_8UC3, BLACK);
    EXPECT_EQ(drawLineChart(image, &fixture.chart, nullptr), 1);
    // Null texts, frames and series are accepted as long as both counts are 0. The refusals below
    // show that null frames or series with a positive count are not.
    LineChart nothing = {nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0, 0};
    cv::Mat smallest(CHART_MIN_HEIGHT, CHART_MIN_WIDTH, CV_8UC3, BLACK);
    EXPECT_EQ(drawLineChart(smallest, &nothing, nullptr), 1);
    EXPECT_GT(cv::countNonZero(smallest.reshape(1)), 0);
}

TEST(DrawLineChart, RefusesWhatItCannotDrawAndLeavesTheImage) {
    ChartFixture fixture;
    // Copying the chart copies its pointers, so each variant shares the fixture's data and differs
    // from it in one field.
    LineChart noFrames = fixture.chart;
    noFrames.frames = nullptr;
    LineChart noSeries = fixture.chart;
    noSeries.series = nullptr;
    LineChart negative = fixture.chart;
    negative.pointCount = -1;
    const struct {
        const char* why;
        cv::Mat image;
        const LineChart* chart;
    } cases[] = {
        {"too narrow", cv::Mat(300, CHART_MIN_WIDTH - 1, CV_8UC3, BLACK), &fixture.chart},
        {"too low", cv::Mat(CHART_MIN_HEIGHT - 1, 480, CV_8UC3, BLACK), &fixture.chart},
        {"grey image", cv::Mat(300, 480, CV_8UC1, cv::Scalar(0)), &fixture.chart},
        {"empty image", cv::Mat(), &fixture.chart},
        {"null chart", cv::Mat(300, 480, CV_8UC3, BLACK), nullptr},
        {"null frames", cv::Mat(300, 480, CV_8UC3, BLACK), &noFrames},
        {"null series", cv::Mat(300, 480, CV_8UC3, BLACK), &noSeries},
        {"negative count", cv::Mat(300, 480, CV_8UC3, BLACK), &negative},
    };
    for (const auto& c : cases) {
        // Copying a cv::Mat only shares its pixels, so the clone gives the call an image of its
        // own and leaves the table's untouched.
        cv::Mat image = c.image.clone();
        EXPECT_EQ(drawLineChart(image, c.chart, nullptr), 0) << c.why;
        // An empty image has no pixels to check; its return value is all there is to test.
        if (image.empty()) continue;
        EXPECT_EQ(cv::countNonZero(image.reshape(1)), 0) << c.why;
    }
}

// The rows of a column that hold the colour.
std::vector<int> rowsOf(const cv::Mat& image, int column, const cv::Rect& plot,
                        const cv::Scalar& colour) {
    // Asks about one pixel at a time from the top down, so the rows come out in ascending order:
    // front() is the line's upper edge and back() its lower one.
    std::vector<int> rows;
    for (int y = plot.y; y < plot.y + plot.height; y++)
        if (pixelsOf(image, cv::Rect(column, y, 1, 1), colour) == 1) rows.push_back(y);
    return rows;
}

TEST(DrawLineChart, FrameAxisRunsFromTheFirstFrameToTheLast) {
    // Frames 208 to 364 would round out to 200 and 400, leaving a fifth of the
    // plot empty; the line must reach both sides.
    std::vector<int32_t> frames;
    for (int32_t frame = 208; frame <= 364; frame++)
        frames.push_back(frame);
    std::vector<double> values(frames.size(), 1.0);
    ChartSeries series = {"flat", values.data()};
    LineChart chart = {nullptr, nullptr, nullptr, frames.data(), (int32_t)frames.size(),
                       &series, 1,       0};
    cv::Mat image(300, 480, CV_8UC3, BLACK);
    ChartLayout layout;
    ASSERT_EQ(drawLineChart(image, &chart, &layout), 1);
    // Looks one pixel inside each side of the plot, so the line need not colour the outermost
    // column itself.
    for (int column : {layout.plot.x + 1, layout.plot.x + layout.plot.width - 2})
        EXPECT_FALSE(rowsOf(image, column, layout.plot, chartSeriesColour(0)).empty())
            << "column " << column;
}

TEST(DrawLineChart, LogarithmicAxisPlacesEachValueByItsLogarithm) {
    // Values 10 and 1000: the axis runs from 0 to 1000 on log10(1 + value), so
    // 10 lies log10(11) / log10(1001) = 1.0413927 / 3.0004341 = 0.3470807 of
    // the way up and 1000 at the top.
    std::vector<int32_t> frames = {0, 1, 2, 3, 4};
    // Both series are constant, so their height can be read in any column that the line crosses;
    // the middle one is used below.
    std::vector<double> low(frames.size(), 10.0), high(frames.size(), 1000.0);
    ChartSeries series[] = {{"ten", low.data()}, {"thousand", high.data()}};
    LineChart chart = {nullptr, nullptr, nullptr, frames.data(), 5, series, 2, 1};
    cv::Mat image(300, 480, CV_8UC3, BLACK);
    ChartLayout layout;
    ASSERT_EQ(drawLineChart(image, &chart, &layout), 1);
    int column = layout.plot.x + layout.plot.width / 2;
    int bottom = layout.plot.y + layout.plot.height - 1;
    int expected = bottom - (int)std::lround(0.3470807 * (layout.plot.height - 1));
    std::vector<int> rows = rowsOf(image, column, layout.plot, chartSeriesColour(0));
    ASSERT_FALSE(rows.empty());
    // With both edges of the line within one row of the expected one, it can be at most three
    // pixels thick.
    EXPECT_LE(std::abs(rows.front() - expected), 1) << rows.front() << " against " << expected;
    EXPECT_LE(std::abs(rows.back() - expected), 1) << rows.back() << " against " << expected;
    rows = rowsOf(image, column, layout.plot, chartSeriesColour(1));
    ASSERT_FALSE(rows.empty());
    EXPECT_LE(rows.front() - layout.plot.y, 1) << "1000 at the top";
}

} // namespace
