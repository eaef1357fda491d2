// compare_plot.cpp - the comparison's chart: the gap of each solver on each frame pair as a line
// chart in a PNG file.
#include "drivers/drivers.h"

#include "comparison/comparison.h"
#include "display/display.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <vector>

namespace {

// One line of a chart: y[k] at x[k] of the chart; a not-a-number y leaves a gap.
struct ChartSeries {
    const char* name;
    std::vector<double> y;
};

struct LineChart {
    const char* title;
    const char* xLabel;
    const char* yLabel;
    std::vector<double> x;
    std::vector<ChartSeries> series;
};

constexpr int32_t CHART_WIDTH = 960;
constexpr int32_t CHART_HEIGHT = 540;
constexpr int32_t LEFT_MARGIN = 80;
constexpr int32_t RIGHT_MARGIN = 230; // the legend stands there
constexpr int32_t TOP_MARGIN = 50;
constexpr int32_t BOTTOM_MARGIN = 60;
constexpr int32_t TICK_COUNT = 5;
constexpr int32_t TICK_LENGTH = 5;
constexpr int32_t LEGEND_LINE_HEIGHT = 24;
constexpr int32_t LEGEND_SWATCH_WIDTH = 24;
constexpr double FONT_SCALE = 0.5;
constexpr double TITLE_FONT_SCALE = 0.7;
constexpr int32_t LINE_THICKNESS = 2;
const cv::Scalar BACKGROUND(255, 255, 255);
const cv::Scalar INK(0, 0, 0);
const cv::Scalar GRID(220, 220, 220);
const int FONT = cv::FONT_HERSHEY_SIMPLEX;

struct Axes {
    double xLow, xHigh, yLow, yHigh;
    cv::Rect area;
};

cv::Point toPixel(const Axes& axes, double x, double y) {
    double u = (x - axes.xLow) / (axes.xHigh - axes.xLow);
    double v = (y - axes.yLow) / (axes.yHigh - axes.yLow);
    return cv::Point(axes.area.x + (int)std::lround(u * axes.area.width),
                     axes.area.y + axes.area.height - (int)std::lround(v * axes.area.height));
}

// The y axis from 0 to the largest value (at least 1), so a row of zeros lies on the axis.
Axes axesOf(const LineChart& chart) {
    double yHigh = 1;
    for (const ChartSeries& series : chart.series)
        for (double y : series.y)
            if (std::isfinite(y)) yHigh = std::max(yHigh, y);
    double xLow = chart.x.front(), xHigh = std::max(chart.x.back(), xLow + 1);
    cv::Rect area(LEFT_MARGIN, TOP_MARGIN, CHART_WIDTH - LEFT_MARGIN - RIGHT_MARGIN,
                  CHART_HEIGHT - TOP_MARGIN - BOTTOM_MARGIN);
    return Axes{xLow, xHigh, 0, yHigh, area};
}

void drawText(cv::Mat& image, const char* text, cv::Point at, double scale) {
    cv::putText(image, text, at, FONT, scale, INK, 1, cv::LINE_AA);
}

void drawAxes(cv::Mat& image, const LineChart& chart, const Axes& axes) {
    char label[TEXT_BUFFER_SIZE];
    for (int32_t t = 0; t <= TICK_COUNT; t++) {
        double y = axes.yLow + (axes.yHigh - axes.yLow) * t / TICK_COUNT;
        cv::Point left = toPixel(axes, axes.xLow, y), right = toPixel(axes, axes.xHigh, y);
        cv::line(image, left, right, GRID, 1);
        cv::line(image, left, left - cv::Point(TICK_LENGTH, 0), INK, 1);
        snprintf(label, sizeof label, "%.4g", y);
        drawText(image, label, left + cv::Point(-LEFT_MARGIN + TICK_LENGTH * 2, TICK_LENGTH),
                 FONT_SCALE);
        double x = axes.xLow + (axes.xHigh - axes.xLow) * t / TICK_COUNT;
        cv::Point bottom = toPixel(axes, x, axes.yLow);
        cv::line(image, bottom, bottom + cv::Point(0, TICK_LENGTH), INK, 1);
        snprintf(label, sizeof label, "%.0f", x);
        drawText(image, label, bottom + cv::Point(-3 * TICK_LENGTH, 4 * TICK_LENGTH), FONT_SCALE);
    }
    cv::rectangle(image, axes.area, INK, 1);
    drawText(image, chart.title, cv::Point(LEFT_MARGIN, TOP_MARGIN / 2), TITLE_FONT_SCALE);
    drawText(image, chart.xLabel,
             cv::Point(axes.area.x + axes.area.width / 3, CHART_HEIGHT - BOTTOM_MARGIN / 4),
             FONT_SCALE);
    drawText(image, chart.yLabel, cv::Point(TICK_LENGTH, TOP_MARGIN - TICK_LENGTH * 2),
             FONT_SCALE);
}

// Joins neighbouring defined points; a point without a defined neighbour is a dot.
void drawSeries(cv::Mat& image, const LineChart& chart, const Axes& axes,
                const ChartSeries& series, const cv::Scalar& colour) {
    size_t count = chart.x.size();
    for (size_t k = 0; k < count; k++) {
        if (!std::isfinite(series.y[k])) continue;
        cv::Point at = toPixel(axes, chart.x[k], series.y[k]);
        bool joined = k + 1 < count && std::isfinite(series.y[k + 1]);
        if (joined) cv::line(image, at, toPixel(axes, chart.x[k + 1], series.y[k + 1]), colour,
                             LINE_THICKNESS, cv::LINE_AA);
        bool afterDefined = k > 0 && std::isfinite(series.y[k - 1]);
        if (!joined && !afterDefined) cv::circle(image, at, LINE_THICKNESS, colour, cv::FILLED);
    }
}

void drawLegend(cv::Mat& image, const LineChart& chart) {
    int32_t x = CHART_WIDTH - RIGHT_MARGIN + TICK_LENGTH * 2;
    for (size_t s = 0; s < chart.series.size(); s++) {
        int32_t y = TOP_MARGIN + LEGEND_LINE_HEIGHT * (int32_t)(s + 1);
        cv::line(image, cv::Point(x, y - TICK_LENGTH),
                 cv::Point(x + LEGEND_SWATCH_WIDTH, y - TICK_LENGTH), trackColour((int32_t)s + 1),
                 LINE_THICKNESS * 2);
        drawText(image, chart.series[s].name, cv::Point(x + LEGEND_SWATCH_WIDTH + TICK_LENGTH, y),
                 FONT_SCALE);
    }
}

cv::Mat drawLineChart(const LineChart& chart) {
    cv::Mat image(CHART_HEIGHT, CHART_WIDTH, CV_8UC3, BACKGROUND);
    Axes axes = axesOf(chart);
    drawAxes(image, chart, axes);
    for (size_t s = 0; s < chart.series.size(); s++)
        drawSeries(image, chart, axes, chart.series[s], trackColour((int32_t)s + 1));
    drawLegend(image, chart);
    return image;
}

// x: the first frame of each pair; y: each solver's gap, a gap where it is undefined.
LineChart gapChart(const Comparison* comparison) {
    LineChart chart = {"Gap to the exact optimum per frame pair", "frame pair (first frame)",
                       "gap (%)", {}, {}};
    for (int32_t k = 0; k < comparison->pairCount; k++)
        chart.x.push_back(comparison->pairs[k].frame);
    for (int32_t s = 0; s < comparison->solverCount; s++) {
        ChartSeries series = {comparison->solvers[s].name, {}};
        for (int32_t k = 0; k < comparison->pairCount; k++) {
            const ComparisonPair& pair = comparison->pairs[k];
            series.y.push_back(pair.status == COMPARISON_PAIR_SOLVED ? pair.figures[s].gapPercent
                                                                     : std::nan(""));
        }
        chart.series.push_back(series);
    }
    return chart;
}

} // namespace

int writeComparisonPlot(const char* path, const Comparison* comparison, char* reason) {
    std::vector<unsigned char> bytes;
    try {
        if (!cv::imencode(".png", drawLineChart(gapChart(comparison)), bytes)) bytes.clear();
    } catch (const std::exception& error) {
        snprintf(reason, CANDIDATE_REASON_SIZE, "cannot draw the chart %s: %s", path,
                 error.what());
        return 0;
    }
    if (!bytes.empty() && writeBytesAtomic(path, bytes.data(), bytes.size())) return 1;
    snprintf(reason, CANDIDATE_REASON_SIZE, "cannot write the chart %s", path);
    return 0;
}
