// compare_plot.cpp - the comparison's chart: the gap of each solver on each frame pair as a line
// chart in a PNG file.
#include "drivers/compare.h"

#include "comparison/comparison.h"
#include "display/chart.h"
#include "display/video_output.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <vector>

constexpr int32_t CHART_WIDTH = 960;
constexpr int32_t CHART_HEIGHT = 540;
// Past a gap of this many percent the worst pairs would flatten every other
// line on a linear axis, so the gap axis turns logarithmic.
constexpr double LINEAR_GAP_LIMIT = 100.0;

namespace {

// x: the first frame of each pair; y: each solver's gap, a gap in the line where it is undefined.
struct GapChart {
    std::vector<int32_t> frames;
    std::vector<std::vector<double>> gaps; // per solver, per pair
    std::vector<ChartSeries> series;
};

} // namespace

static void fillGapChart(const Comparison* comparison, GapChart* chart) {
    for (const ComparisonPair& pair : comparison->pairs)
        chart->frames.push_back(pair.frame);
    chart->gaps.resize((size_t)comparison->solverCount);
    for (int32_t s = 0; s < comparison->solverCount; s++) {
        std::vector<double>& gaps = chart->gaps[(size_t)s];
        for (const ComparisonPair& pair : comparison->pairs)
            gaps.push_back(pair.outcome.ok() ? pair.figures[(size_t)s].gapPercent : std::nan(""));
    }
    for (int32_t s = 0; s < comparison->solverCount; s++)
        chart->series.push_back(
            ChartSeries{comparison->solvers[s].name, chart->gaps[(size_t)s].data()});
}

static bool exceedsLinearLimit(const GapChart& chart) {
    for (const std::vector<double>& gaps : chart.gaps)
        for (double gap : gaps)
            if (gap > LINEAR_GAP_LIMIT) return true;
    return false;
}

Status writeComparisonPlot(const char* path, const Comparison* comparison) {
    try {
        GapChart gaps;
        fillGapChart(comparison, &gaps);
        bool logarithmic = exceedsLinearLimit(gaps);
        LineChart chart = {"Gap to the exact optimum per frame pair",
                           "frame pair (first frame)",
                           logarithmic ? "gap (%, logarithmic)" : "gap (%)",
                           gaps.frames.data(),
                           (int32_t)gaps.frames.size(),
                           gaps.series.data(),
                           (int32_t)gaps.series.size(),
                           logarithmic ? 1 : 0};
        cv::Mat image(CHART_HEIGHT, CHART_WIDTH, CV_8UC3);
        if (!drawLineChart(image, &chart, nullptr))
            return failure(StatusCode::writeFailed, "cannot draw the chart %s", path);
        if (writePngAtomic(path, image)) return Status::success();
    } catch (const std::exception& error) {
        return failure(StatusCode::writeFailed, "cannot draw the chart %s: %s", path, error.what());
    }
    return failure(StatusCode::writeFailed, "cannot write the chart %s", path);
}
