// chart.cpp - line charts of values over frames, with axes, labels, a title and a legend.
#include "display/chart.h"

#include "utils/conversion.h"
#include "utils/format.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

// Draws a line chart in one pass of drawLineChart: both axis scales come from the data, the texts
// are measured, the plot area gets what the margins leave, and then grid, series, labels and
// legend are painted in that order. An AxisScale holds an axis's span and ticks, and a PlotMap
// joins two of them to the plot rectangle. Ticks and series both go through pointOf, so they agree
// on where a value lies. The scales must come before the layout, because the widest tick text sets
// the left margin.
static const int CHART_FONT = cv::FONT_HERSHEY_SIMPLEX;
static const double TICK_SCALE = 0.4;
static const double LABEL_SCALE = 0.45;
static const double TITLE_SCALE = 0.55;
enum {
    TEXT_THICKNESS = 1,
    SERIES_THICKNESS = 2,
    DOT_RADIUS = 2,
    TICK_LENGTH = 4,
    GAP = 6,               // between the parts of the chart, pixels
    SWATCH_LENGTH = 20,    // of a legend entry's line sample
    TARGET_TICK_COUNT = 5, // about this many steps along an axis
    MIN_PLOT_SIDE = 40,
    LINE_TYPE = 8
};

static const cv::Scalar WHITE(255, 255, 255, 0);
static const cv::Scalar BLACK(0, 0, 0, 0);
static const cv::Scalar GRID_COLOUR(225, 225, 225, 0);
static const cv::Scalar LEGEND_BORDER(160, 160, 160, 0);

// A frame's distinct table keeps away from black and so holds colours close to
// white; a chart on white needs dark ones. These are a common ten-colour
// plotting table, blue, green, red.
static const cv::Scalar SERIES_COLOURS[CHART_COLOUR_COUNT] = {
    cv::Scalar(180, 119, 31, 0),  cv::Scalar(14, 127, 255, 0),  cv::Scalar(44, 160, 44, 0),
    cv::Scalar(40, 39, 214, 0),   cv::Scalar(189, 103, 148, 0), cv::Scalar(75, 86, 140, 0),
    cv::Scalar(194, 119, 227, 0), cv::Scalar(127, 127, 127, 0), cv::Scalar(34, 189, 188, 0),
    cv::Scalar(207, 190, 23, 0)};

cv::Scalar chartSeriesColour(int32_t i) {
    if (i < 0) return BLACK;
    // Entries repeat after the tenth: series 12 has the colour of series 2.
    return SERIES_COLOURS[i % CHART_COLOUR_COUNT];
}

// ---- Axes ------------------------------------------------------------------------------

namespace {

// The span of an axis in plotted units (log10(1 + value) on a logarithmic
// axis) and its ticks: at firstTick + k * step on a linear axis, at 0 and the
// powers of ten 10^0 to 10^(count - 2) on a logarithmic one.
struct AxisScale {
    // Must stay below high, since pixelOf divides by their difference.
    double low;
    double high;
    double step;
    // Can lie above low, as on the frame axis, where the span need not start at a round number.
    double firstTick;
    int logarithmic;
};

} // namespace

// 1, 2 or 5 times a power of ten, near span / TARGET_TICK_COUNT.
static double roundStep(double span) {
    // The span must be above 0 for the logarithm; the callers pass it through widenSingleValue
    // first.
    double raw = span / (double)TARGET_TICK_COUNT;
    double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    double scaled = raw / magnitude;
    // The step is rounded up, which keeps the ticks few: a span of 12 gives raw 2.4 and step 5, a
    // span of 37 gives raw 7.4 and step 10.
    if (scaled <= 1.0) return magnitude;
    if (scaled <= 2.0) return 2.0 * magnitude;
    if (scaled <= 5.0) return 5.0 * magnitude;
    return 10.0 * magnitude;
}

// A single value gets a span of one around it.
static void widenSingleValue(double* low, double* high) {
    // Without this a lone value of 3 would give an empty span; it becomes 2.5 to 3.5.
    if (*high > *low) return;
    *low -= 0.5;
    *high += 0.5;
}

// Ends widened to the round step.
static AxisScale roundedScale(double low, double high) {
    widenSingleValue(&low, &high);
    double step = roundStep(high - low);
    // Rounding outward puts a tick on both ends: values 3 to 47 get step 10 and an axis from 0 to
    // 50.
    double first = std::floor(low / step) * step;
    return AxisScale{first, std::ceil(high / step) * step, step, first, 0};
}

// Ends where the values end, ticks at the round steps between; no step below one frame.
static AxisScale exactScale(double low, double high) {
    widenSingleValue(&low, &high);
    double step = std::max(roundStep(high - low), 1.0);
    // The first tick is the first multiple of step inside the span: frames 3 to 47 get step 10 and
    // ticks from 10 to 40.
    return AxisScale{low, high, step, std::ceil(low / step) * step, 0};
}

static AxisScale logarithmicScale(double high) {
    // A highest value of 250 gives top 1000 and an axis ending at log10(1001). Values of 1 or
    // less, zero and negative ones included, give top 1, so the span is never empty.
    double top = high > 1.0 ? std::pow(10.0, std::ceil(std::log10(high))) : 1.0;
    return AxisScale{0.0, std::log10(1.0 + top), 1.0, 0.0, 1};
}

static double plotted(const AxisScale& scale, double value) {
    // Clamping at 0 keeps the logarithm's argument at 1 or more.
    return scale.logarithmic ? std::log10(1.0 + std::max(value, 0.0)) : value;
}

static int32_t tickCount(const AxisScale& scale) {
    // Undoes logarithmicScale to find the top power of ten: for 1000 the exponent is 3, and adding
    // 2 counts the ticks at 0 and at 1, so five in all. The 0.5 rounds off the floating-point
    // error.
    if (scale.logarithmic)
        return truncateToInt(std::log10(std::pow(10.0, scale.high) - 1.0) + 0.5) + 2;
    // The 1e-9 saves the last tick when the division falls just short of a whole number; 0 to 50
    // in steps of 10 has 6 ticks.
    return truncateToInt((scale.high - scale.firstTick) / scale.step + 1e-9) + 1;
}

// The value (not the plotted one) of tick k.
static double tickValue(const AxisScale& scale, int32_t k) {
    if (scale.logarithmic) return k == 0 ? 0.0 : std::pow(10.0, k - 1);
    double value = scale.firstTick + k * scale.step;
    // Not "-0".
    return std::fabs(value) < scale.step * 1e-9 ? 0.0 : value;
}

static const char* tickText(const AxisScale& scale, int32_t k) {
    int decimals = 0;
    // Enough decimals to tell neighbouring ticks apart: step 0.05 has a negated logarithm of about
    // 1.3, hence two. Subtracting 1e-9 keeps a rounding error from adding a digit at a step such
    // as 0.1.
    if (!scale.logarithmic && scale.step < 1.0)
        decimals = truncateToInt(std::ceil(-std::log10(scale.step) - 1e-9));
    return formatString("%.*f", decimals, tickValue(scale, k));
}

static void finiteRange(const LineChart* chart, double* low, double* high) {
    *low = INFINITY;
    *high = -INFINITY;
    for (int32_t s = 0; s < chart->seriesCount; s++) {
        const double* values = chart->series[s].values;
        for (int32_t i = 0; values && i < chart->pointCount; i++) {
            // An infinity let through would make the span and its step infinite.
            if (!std::isfinite(values[i])) continue;
            *low = std::min(*low, values[i]);
            *high = std::max(*high, values[i]);
        }
    }
    // The starting values are still crossed only when no finite value was found.
    if (*low > *high) {
        *low = 0.0;
        *high = 1.0;
    }
}

static AxisScale frameScale(const LineChart* chart) {
    double low = INFINITY, high = -INFINITY;
    for (int32_t i = 0; i < chart->pointCount; i++) {
        low = std::min(low, (double)chart->frames[i]);
        high = std::max(high, (double)chart->frames[i]);
    }
    // With no points the range is 0 to 0, which exactScale widens to -0.5 to 0.5.
    if (low > high) low = high = 0.0;
    return exactScale(low, high);
}

static AxisScale valueScale(const LineChart* chart) {
    double low, high;
    finiteRange(chart, &low, &high);
    // The logarithmic axis starts at 0 whatever the lowest value, so only high matters there.
    return chart->logarithmic ? logarithmicScale(high) : roundedScale(low, high);
}

// ---- Text ------------------------------------------------------------------------------

static cv::Size textSize(const char* text, double scale) {
    int baseline = 0;
    cv::Size size = cv::getTextSize(text, CHART_FONT, scale, TEXT_THICKNESS, &baseline);
    // The baseline is added so that the box also holds letters reaching below the line.
    return cv::Size(size.width, size.height + baseline);
}

// Writes text with its box's top-left corner at corner.
static void writeText(cv::Mat& image, const char* text, double scale, cv::Point corner) {
    int baseline = 0;
    cv::Size size = cv::getTextSize(text, CHART_FONT, scale, TEXT_THICKNESS, &baseline);
    // putText wants the left end of the baseline, so the corner is moved down by the text's
    // height.
    cv::putText(image, text, corner + cv::Point(0, size.height), CHART_FONT, scale, BLACK,
                TEXT_THICKNESS, LINE_TYPE);
}

// Writes text turned a quarter to the left, its box's top-left corner at
// corner; the part off the image is dropped.
static void writeUpwardText(cv::Mat& image, const char* text, double scale, cv::Point corner) {
    cv::Size size = textSize(text, scale);
    // White like the chart's ground, because the whole box is copied, not just the letters.
    cv::Mat flat(size, CV_8UC3, WHITE);
    writeText(flat, text, scale, cv::Point(0, 0));
    cv::Mat upward;
    cv::rotate(flat, upward, cv::ROTATE_90_COUNTERCLOCKWISE);
    cv::Rect target = cv::Rect(corner, upward.size()) & cv::Rect(0, 0, image.cols, image.rows);
    // Takes the part of the turned text that matches the clipped target: a corner 5 rows above the
    // image starts copying at row 5 of the text.
    upward(cv::Rect(target.tl() - corner, target.size())).copyTo(image(target));
}

static const char* seriesName(const LineChart* chart, int32_t s) {
    if (chart->series[s].name) return chart->series[s].name;
    return formatString("series %d", s);
}

// ---- Layout ----------------------------------------------------------------------------

static int32_t widestTick(const AxisScale& scale) {
    int32_t widest = 0;
    // Each tick is measured, since the longest text need not belong to the highest value: -10 is
    // wider than 5.
    for (int32_t k = 0; k < tickCount(scale); k++)
        widest = std::max(widest, (int32_t)textSize(tickText(scale, k), TICK_SCALE).width);
    return widest;
}

static cv::Size legendSize(const LineChart* chart) {
    int32_t widest = 0;
    for (int32_t s = 0; s < chart->seriesCount; s++)
        widest = std::max(widest, (int32_t)textSize(seriesName(chart, s), LABEL_SCALE).width);
    int32_t rowHeight = textSize("0", LABEL_SCALE).height + GAP;
    // The three gaps stand before the sample, between sample and name, and after the name.
    // drawLegend places its rows by the same sums, so change both together.
    return cv::Size(SWATCH_LENGTH + widest + 3 * GAP, chart->seriesCount * rowHeight + GAP);
}

static cv::Rect plotArea(const cv::Mat& image, const LineChart* chart, const AxisScale& values,
                         cv::Size legend) {
    int32_t lineHeight = textSize("0", LABEL_SCALE).height;
    int32_t top = GAP + (chart->title ? textSize(chart->title, TITLE_SCALE).height + GAP : 0);
    // From the image's edge inward: the turned y label, the widest tick number and the tick mark,
    // with gaps between.
    int32_t left =
        GAP + (chart->yLabel ? lineHeight + GAP : 0) + widestTick(values) + TICK_LENGTH + GAP;
    int32_t bottom = GAP + textSize("0", TICK_SCALE).height + TICK_LENGTH + GAP +
                     (chart->xLabel ? lineHeight + GAP : 0);
    int32_t right = legend.width + 2 * GAP;
    // Width and height can come out negative on a small image or with long names; drawLineChart
    // checks them before painting.
    return cv::Rect(left, top, image.cols - left - right, image.rows - top - bottom);
}

// ---- Drawing ---------------------------------------------------------------------------

namespace {

// Maps chart values to pixels of the plot area.
struct PlotMap {
    // Empty until plotArea has run, which needs the y scale first.
    cv::Rect plot;
    AxisScale x;
    AxisScale y;
};

} // namespace

static int32_t pixelOf(double value, const AxisScale& scale, int32_t origin, int32_t length) {
    double fraction = (plotted(scale, value) - scale.low) / (scale.high - scale.low);
    // length - 1 puts the low end on the first pixel and the high end on the last: with length 101
    // a fraction of 0.5 falls on pixel 50 from origin.
    return origin + truncateToInt(fraction * (length - 1) + 0.5);
}

static cv::Point pointOf(const PlotMap& map, double x, double y) {
    int32_t px = pixelOf(x, map.x, map.plot.x, map.plot.width);
    // Rows count from the top; values grow upward.
    int32_t py = map.plot.y + map.plot.height - 1 - (pixelOf(y, map.y, 0, map.plot.height));
    return cv::Point(px, py);
}

static void drawValueAxis(cv::Mat& image, const PlotMap& map) {
    int32_t right = map.plot.x + map.plot.width - 1;
    for (int32_t k = 0; k < tickCount(map.y); k++) {
        // Passing low as a value works because the x axis is linear; on a logarithmic axis low is
        // in plotted units.
        cv::Point at = pointOf(map, map.x.low, tickValue(map.y, k));
        cv::line(image, at, cv::Point(right, at.y), GRID_COLOUR, 1, LINE_TYPE);
        cv::line(image, at, at - cv::Point(TICK_LENGTH, 0), BLACK, 1, LINE_TYPE);
        const char* text = tickText(map.y, k);
        cv::Size size = textSize(text, TICK_SCALE);
        // Right-aligned against the tick mark and centred on its row.
        writeText(image, text, TICK_SCALE,
                  cv::Point(at.x - TICK_LENGTH - GAP / 2 - size.width, at.y - size.height / 2));
    }
}

static void drawFrameAxis(cv::Mat& image, const PlotMap& map) {
    int32_t bottom = map.plot.y + map.plot.height - 1;
    for (int32_t k = 0; k < tickCount(map.x); k++) {
        // Only the point's x is used; the row is the plot's bottom edge.
        cv::Point at(pointOf(map, tickValue(map.x, k), map.y.low).x, bottom);
        cv::line(image, at, at + cv::Point(0, TICK_LENGTH), BLACK, 1, LINE_TYPE);
        const char* text = tickText(map.x, k);
        cv::Size size = textSize(text, TICK_SCALE);
        writeText(image, text, TICK_SCALE,
                  cv::Point(at.x - size.width / 2, at.y + TICK_LENGTH + GAP / 2));
    }
}

static void drawAxisLabels(cv::Mat& image, const LineChart* chart, const cv::Rect& plot) {
    if (chart->title) {
        cv::Size size = textSize(chart->title, TITLE_SCALE);
        writeText(image, chart->title, TITLE_SCALE,
                  cv::Point(plot.x + (plot.width - size.width) / 2, GAP));
    }
    if (chart->xLabel) {
        cv::Size size = textSize(chart->xLabel, LABEL_SCALE);
        writeText(
            image, chart->xLabel, LABEL_SCALE,
            cv::Point(plot.x + (plot.width - size.width) / 2, image.rows - GAP - size.height));
    }
    if (chart->yLabel) {
        // The text is measured lying flat, so its width is the height it takes once turned, and
        // that is what gets centred.
        cv::Size size = textSize(chart->yLabel, LABEL_SCALE);
        writeUpwardText(image, chart->yLabel, LABEL_SCALE,
                        cv::Point(GAP, plot.y + (plot.height - size.width) / 2));
    }
}

// A run of finite values is a polyline; a finite value alone between gaps, a dot.
static void drawSeries(cv::Mat& image, const PlotMap& map, const LineChart* chart, int32_t s) {
    const double* values = chart->series[s].values;
    if (!values) return;
    cv::Scalar colour = chartSeriesColour(s);
    for (int32_t i = 0; i < chart->pointCount; i++) {
        if (!std::isfinite(values[i])) continue;
        cv::Point at = pointOf(map, chart->frames[i], values[i]);
        // The end tests come first so that values[-1] and values[pointCount] are not read. In 1,
        // 2, NaN, 4 the first two are joined and the 4 becomes a dot.
        int alone = (i == 0 || !std::isfinite(values[i - 1])) &&
                    (i + 1 == chart->pointCount || !std::isfinite(values[i + 1]));
        if (alone) cv::circle(image, at, DOT_RADIUS, colour, cv::FILLED, LINE_TYPE);
        // Each point draws the segment to its right, so a gap breaks the line on both sides.
        if (i + 1 < chart->pointCount && std::isfinite(values[i + 1]))
            cv::line(image, at, pointOf(map, chart->frames[i + 1], values[i + 1]), colour,
                     SERIES_THICKNESS, LINE_TYPE);
    }
}

static cv::Rect drawLegend(cv::Mat& image, const LineChart* chart, const cv::Rect& plot,
                           cv::Size size) {
    cv::Rect legend(plot.x + plot.width + GAP, plot.y, size.width, size.height);
    // Many series can make the legend taller than the image. Only the border is clipped here; rows
    // beyond the edge are dropped by OpenCV's drawing.
    legend &= cv::Rect(0, 0, image.cols, image.rows);
    cv::rectangle(image, legend, LEGEND_BORDER, 1, LINE_TYPE);
    int32_t rowHeight = textSize("0", LABEL_SCALE).height + GAP;
    for (int32_t s = 0; s < chart->seriesCount; s++) {
        int32_t top = legend.y + GAP + s * rowHeight;
        // rowHeight less GAP is the text's height, so the sample sits level with the middle of the
        // name.
        int32_t middle = top + (rowHeight - GAP) / 2;
        cv::line(image, cv::Point(legend.x + GAP, middle),
                 cv::Point(legend.x + GAP + SWATCH_LENGTH, middle), chartSeriesColour(s),
                 SERIES_THICKNESS, LINE_TYPE);
        writeText(image, seriesName(chart, s), LABEL_SCALE,
                  cv::Point(legend.x + 2 * GAP + SWATCH_LENGTH, top));
    }
    return legend;
}

static int isDrawable(const cv::Mat& image, const LineChart* chart) {
    if (image.type() != CV_8UC3 || image.cols < CHART_MIN_WIDTH || image.rows < CHART_MIN_HEIGHT)
        return 0;
    // The null test must come before the counts are read.
    if (!chart || chart->pointCount < 0 || chart->seriesCount < 0) return 0;
    if (chart->pointCount > 0 && !chart->frames) return 0;
    // A null series is accepted when none is counted, which draws bare axes.
    return chart->seriesCount == 0 || chart->series;
}

int drawLineChart(cv::Mat& image, const LineChart* chart, ChartLayout* layout) {
    if (!isDrawable(image, chart)) return 0;
    PlotMap map{cv::Rect(), frameScale(chart), valueScale(chart)};
    cv::Size legend = legendSize(chart);
    map.plot = plotArea(image, chart, map.y, legend);
    // Tested before the first write, so a refused image keeps its content.
    if (map.plot.width < MIN_PLOT_SIDE || map.plot.height < MIN_PLOT_SIDE) return 0;
    image.setTo(WHITE);
    drawValueAxis(image, map);
    drawFrameAxis(image, map);
    // Drawn after the grid, so the border covers the ends of the grid lines.
    cv::rectangle(image, map.plot, BLACK, 1, LINE_TYPE);
    for (int32_t s = 0; s < chart->seriesCount; s++)
        drawSeries(image, map, chart, s);
    drawAxisLabels(image, chart, map.plot);
    cv::Rect legendRect = drawLegend(image, chart, map.plot, legend);
    if (layout) *layout = ChartLayout{map.plot, legendRect};
    return 1;
}
