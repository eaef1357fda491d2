// chart.h - line charts over frame numbers, with axes, ticks, labels and a
// legend.
#ifndef DISPLAY_CHART_H
#define DISPLAY_CHART_H

#include <opencv2/core.hpp>

#include <cstdint>

// A chart on white: plot area with axes, ticks and their numbers, the axis
// labels, a title above and a legend to the right, one line per series in
// chartSeriesColour(i). Values that are not finite leave gaps; a point with
// gaps on both sides is drawn as a dot. The x axis runs from the first frame
// to the last, ticks at round steps between; the y axis spans the finite
// values (the y axis [0, 1] when there are none) widened to round tick steps,
// or, when logarithmic, runs from 0 to the power of ten at or above the
// largest value on the scale log10(1 + value), ticks at 0, 1, 10, 100, ...,
// values below 0 drawn at 0.

enum { CHART_MIN_WIDTH = 240, CHART_MIN_HEIGHT = 160, CHART_COLOUR_COUNT = 10 };

struct ChartSeries {
    const char* name;     // legend text; null shows as "series i"
    const double* values; // one per point of the chart; null draws no line
};

struct LineChart {
    const char* title; // null for none, as for the labels
    const char* xLabel;
    const char* yLabel;
    const int32_t* frames; // x of each point (frame numbers), pointCount entries
    int32_t pointCount;
    const ChartSeries* series;
    int32_t seriesCount;
    int logarithmic; // 1: the y axis is logarithmic, for values 0 up; 0: linear
};

// Where drawLineChart put the plot area and the legend.
struct ChartLayout {
    cv::Rect plot;
    cv::Rect legend;
};

// The colour of series i: a table of CHART_COLOUR_COUNT colours dark enough
// for a white ground, cycled. Black for a negative i.
cv::Scalar chartSeriesColour(int32_t i);

// Draws the chart over the whole of image (8-bit, three channels, at least
// CHART_MIN_WIDTH x CHART_MIN_HEIGHT) and returns 1, filling layout when it is
// not null. Returns 0, drawing nothing, for a smaller or other image, a null
// chart, null frames or series where points or series are counted, negative
// counts, or an image too small to leave a plot area beside the legend.
int drawLineChart(cv::Mat& image, const LineChart* chart, ChartLayout* layout);

#endif
