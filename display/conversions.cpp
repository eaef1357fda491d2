// conversions.cpp - images to and from arrays of doubles, false colour, median smoothing.
#include "display/conversions.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

// Value arrays store 1.0 for this pixel value.
static const double FULL_SCALE = 255.0;
enum { SCALAR_CHANNELS = 4 };
// Turns a hue in half-degrees (0 to 179) into radians: pi / 90.
static const double HALF_DEGREES_TO_RADIANS = 0.03490658503988659;
static const double FALSE_COLOUR_HALF_RANGE = 127.5;

// ---- The one per-pixel access ----------------------------------------------------

template <typename Element> static cv::Scalar readElements(const cv::Mat& image, int row, int col) {
    const int channels = std::min(image.channels(), (int)SCALAR_CHANNELS);
    const Element* pixel = image.ptr<Element>(row) + (size_t)col * (size_t)image.channels();
    cv::Scalar value = cv::Scalar::all(0);
    for (int c = 0; c < channels; ++c)
        value[c] = (double)pixel[c];
    return value;
}

template <typename Element>
static void writeElements(cv::Mat& image, int row, int col, const cv::Scalar& value) {
    const int channels = std::min(image.channels(), (int)SCALAR_CHANNELS);
    Element* pixel = image.ptr<Element>(row) + (size_t)col * (size_t)image.channels();
    for (int c = 0; c < channels; ++c)
        pixel[c] = cv::saturate_cast<Element>(value[c]);
}

// The pixel at (row, col) as four doubles; channels the image lacks read as 0.
static cv::Scalar readPixel(const cv::Mat& image, int row, int col) {
    switch (image.depth()) {
    case CV_8U:
        return readElements<uchar>(image, row, col);
    case CV_8S:
        return readElements<schar>(image, row, col);
    case CV_16U:
        return readElements<ushort>(image, row, col);
    case CV_16S:
        return readElements<short>(image, row, col);
    case CV_32S:
        return readElements<int>(image, row, col);
    case CV_32F:
        return readElements<float>(image, row, col);
    case CV_16F:
        return readElements<cv::float16_t>(image, row, col);
    default:
        return readElements<double>(image, row, col);
    }
}

// Stores the first channels of value at (row, col), rounded to the nearest
// integer and saturated for the integer depths.
static void writePixel(cv::Mat& image, int row, int col, const cv::Scalar& value) {
    switch (image.depth()) {
    case CV_8U:
        return writeElements<uchar>(image, row, col, value);
    case CV_8S:
        return writeElements<schar>(image, row, col, value);
    case CV_16U:
        return writeElements<ushort>(image, row, col, value);
    case CV_16S:
        return writeElements<short>(image, row, col, value);
    case CV_32S:
        return writeElements<int>(image, row, col, value);
    case CV_32F:
        return writeElements<float>(image, row, col, value);
    case CV_16F:
        return writeElements<cv::float16_t>(image, row, col, value);
    default:
        return writeElements<double>(image, row, col, value);
    }
}

// ---- Images and value arrays -------------------------------------------------------

// A new array of one double per pixel, or null when it cannot be had.
static double* newValueArray(const cv::Mat& image) {
    size_t count = (size_t)image.rows * (size_t)image.cols;
    return (double*)malloc((count > 0 ? count : 1) * sizeof(double));
}

double* channelToDoubles(const cv::Mat& image, int channel, double* destination) {
    if (channel < 0 || channel >= SCALAR_CHANNELS) return nullptr;
    double* values = destination ? destination : newValueArray(image);
    if (!values) return nullptr;
    double* next = values;
    for (int row = 0; row < image.rows; ++row)
        for (int col = 0; col < image.cols; ++col)
            *next++ = readPixel(image, row, col)[channel] / FULL_SCALE;
    return values;
}

void channelsToDoubles(const cv::Mat& image, double* channel0, double* channel1, double* channel2) {
    for (int row = 0; row < image.rows; ++row) {
        for (int col = 0; col < image.cols; ++col) {
            cv::Scalar pixel = readPixel(image, row, col);
            if (channel0) *channel0++ = pixel[0] / FULL_SCALE;
            if (channel1) *channel1++ = pixel[1] / FULL_SCALE;
            if (channel2) *channel2++ = pixel[2] / FULL_SCALE;
        }
    }
}

cv::Mat doublesToGreyImage(const double* values, int width, int height, cv::Mat destination) {
    if (destination.empty()) {
        if (width <= 0 || height <= 0) return cv::Mat();
        destination.create(height, width, CV_8UC1);
    }
    // The array's rows are width long whatever the destination; a destination
    // smaller than width x height gets only the part that lies on it.
    const int rows = std::min(height, destination.rows);
    const int cols = std::min(width, destination.cols);
    for (int row = 0; row < rows; ++row) {
        const double* next = values + (size_t)row * (size_t)width;
        for (int col = 0; col < cols; ++col)
            writePixel(destination, row, col, cv::Scalar::all(next[col] * FULL_SCALE));
    }
    return destination;
}

// ---- False colour -------------------------------------------------------------------

// Hue and saturation become a point on a circle around mid-grey in components
// 0 and 1; component 2 grows as the value falls, by the variant's formula.
static cv::Mat falseColour(const cv::Mat& source, cv::Mat destination, int hsvCode,
                           double (*darkness)(double fraction, double inverted)) {
    if (source.empty() || source.type() != CV_8UC3) return cv::Mat();
    if (destination.empty()) destination.create(source.rows, source.cols, CV_8UC3);
    cv::cvtColor(source, destination, hsvCode);
    for (int row = 0; row < source.rows; ++row) {
        for (int col = 0; col < source.cols; ++col) {
            cv::Scalar hsv = readPixel(destination, row, col);
            double angle = hsv[0] * HALF_DEGREES_TO_RADIANS;
            double inverted = FULL_SCALE - hsv[2];
            double fraction = hsv[1] / FULL_SCALE;
            cv::Scalar colour((std::cos(angle) * fraction + 1) * FALSE_COLOUR_HALF_RANGE,
                              (std::sin(angle) * fraction + 1) * FALSE_COLOUR_HALF_RANGE,
                              darkness(fraction, inverted));
            writePixel(destination, row, col, colour);
        }
    }
    return destination;
}

static double rootDarkness(double fraction, double inverted) {
    return std::sqrt((1 - fraction) * FULL_SCALE * inverted);
}

static double linearDarkness(double fraction, double inverted) {
    return (1 - fraction) * inverted;
}

cv::Mat falseColourBgr(const cv::Mat& source, cv::Mat destination) {
    return falseColour(source, destination, cv::COLOR_BGR2HSV, rootDarkness);
}

cv::Mat falseColourRgb(const cv::Mat& source, cv::Mat destination) {
    return falseColour(source, destination, cv::COLOR_RGB2HSV, linearDarkness);
}

// ---- Median smoothing ----------------------------------------------------------------

cv::Mat medianSmooth(const cv::Mat& source, cv::Mat destination, int k) {
    if (k < 0 || k > (INT_MAX - 1) / 2) return cv::Mat();
    try {
        cv::Mat working(source.size(), source.type());
        cv::medianBlur(source, working, 2 * k + 1);
        if (destination.empty()) return working;
        working.copyTo(destination);
        return destination;
    } catch (const cv::Exception&) {
        // The filter takes only some depths and channel counts for each
        // aperture; the caller sees an empty image instead of the exception.
        return cv::Mat();
    }
}
