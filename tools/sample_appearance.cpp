// sample_appearance.cpp - the appearance descriptors of a frame's boxes:
// colour histograms of each box's upper and lower part over the pixels that
// differ from the sequence's background.
#include "tools/sample.h"

#include "utils/conversion.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <new>
#include <vector>

static_assert(APPEARANCE_HUE_BINS * APPEARANCE_SATURATION_BINS + APPEARANCE_GREY_BINS ==
                  APPEARANCE_BINS,
              "the histogram bins fill a part of the descriptor");

enum { HUE_LIMIT = 180, CHANNEL_LIMIT = 256, COLOUR_CHANNELS = 3 };
static_assert((int)BACKGROUND_SAMPLES < (int)CHANNEL_LIMIT, "a count of samples fits a byte");

// ---- The background --------------------------------------------------------------

std::vector<int32_t> backgroundSamples(int32_t count) {
    std::vector<int32_t> samples;
    int32_t taken = std::min<int32_t>(count, BACKGROUND_SAMPLES);
    for (int32_t k = 0; k < taken; k++)
        samples.push_back((int32_t)((int64_t)k * count / taken));
    return samples;
}

namespace {

struct BackgroundRun {
    const SampleFrame* frames;
    std::vector<int32_t> samples;
    cv::Mat* background;
};

} // namespace

// The median of one image row, value by value; the upper median of an even
// count. The sampled rows are copied side by side first: reading each value
// straight from its frame would touch a cache line of every frame per value.
// The median is then found bit by bit from the highest, for every value of
// the row at once: it is the largest m with at most `middle` samples below
// m, and counting the samples below a trial m runs on whole rows at a time,
// many times faster than selecting among each value's samples.
static void medianRow(int32_t row, void* context) {
    BackgroundRun* run = (BackgroundRun*)context;
    size_t values = (size_t)run->background->cols * COLOUR_CHANNELS;
    size_t sampleCount = run->samples.size();
    std::vector<uchar> rows(sampleCount * values);
    for (size_t s = 0; s < sampleCount; s++) {
        const uchar* source = run->frames[run->samples[s]].image.ptr<uchar>(row);
        std::copy(source, source + values, rows.begin() + (ptrdiff_t)(s * values));
    }
    const uchar middle = (uchar)(sampleCount / 2);
    uchar* median = run->background->ptr<uchar>(row);
    std::fill(median, median + values, 0);
    std::vector<uchar> trial(values), below(values);
    for (int bit = CHANNEL_LIMIT / 2; bit >= 1; bit /= 2) {
        for (size_t v = 0; v < values; v++)
            trial[v] = (uchar)(median[v] | bit);
        std::fill(below.begin(), below.end(), 0);
        for (size_t s = 0; s < sampleCount; s++) {
            const uchar* sample = &rows[s * values];
            for (size_t v = 0; v < values; v++)
                below[v] = (uchar)(below[v] + (sample[v] < trial[v]));
        }
        for (size_t v = 0; v < values; v++)
            if (below[v] <= middle) median[v] = trial[v];
    }
}

Status modelBackground(const SampleFrame* frames, int32_t count, cv::Mat* background) {
    try {
        const cv::Mat& first = frames[0].image;
        for (int32_t k = 1; k < count; k++)
            if (frames[k].image.size() != first.size() || frames[k].image.type() != CV_8UC3)
                return failure(StatusCode::invalidArgument,
                               "frame %d differs in size or format from the first frame", k);
        *background = cv::Mat(first.size(), CV_8UC3);
        BackgroundRun run = {frames, backgroundSamples(count), background};
        return forEachIndex(first.rows, "modelling the background", medianRow, &run);
    } catch (const std::exception&) {
        return Status(StatusCode::outOfMemory, "not enough memory for the background");
    }
}

// ---- The descriptors --------------------------------------------------------------

// The bin of one HSV pixel (OpenCV's 8-bit ranges: hue 0 to 179, saturation
// and value 0 to 255). Hue bins are centred on their hues, so that red, at
// both ends of the range, falls into one bin.
int32_t appearanceBin(int32_t hue, int32_t saturation, int32_t value) {
    if (saturation < APPEARANCE_GREY_SATURATION || value < APPEARANCE_DARK_VALUE)
        return APPEARANCE_HUE_BINS * APPEARANCE_SATURATION_BINS +
               value * APPEARANCE_GREY_BINS / CHANNEL_LIMIT;
    int32_t hueBin =
        (hue * APPEARANCE_HUE_BINS * 2 + HUE_LIMIT) / (2 * HUE_LIMIT) % APPEARANCE_HUE_BINS;
    int32_t saturationBin = (saturation - APPEARANCE_GREY_SATURATION) * APPEARANCE_SATURATION_BINS /
                            (CHANNEL_LIMIT - APPEARANCE_GREY_SATURATION);
    return hueBin * APPEARANCE_SATURATION_BINS + saturationBin;
}

namespace {

// Rows top to bottom (shares of the box height) of a part of a box.
struct PartRows {
    double top;
    double bottom;
};

} // namespace

// The pixels of one part of the box, within the image; empty when none.
static cv::Rect partRegion(const Box& box, const PartRows& part, const cv::Size& image) {
    double height = (double)box.y2 - (double)box.y1 + 1.0;
    int32_t top = box.y1 + truncateToInt(part.top * height);
    int32_t bottom = box.y1 + truncateToInt(part.bottom * height);
    if (box.x2 < box.x1 || bottom <= top) return cv::Rect();
    return cv::Rect(box.x1, top, box.x2 - box.x1 + 1, bottom - top) &
           cv::Rect(cv::Point(0, 0), image);
}

// Pixels whose largest channel difference from the background exceeds the threshold.
static cv::Mat foregroundMask(const cv::Mat& image, const cv::Mat& background) {
    cv::Mat difference;
    cv::absdiff(image, background, difference);
    cv::Mat largest = difference.reshape(1, (int)difference.total());
    cv::reduce(largest, largest, 1, cv::REDUCE_MAX);
    return largest.reshape(1, image.rows) > APPEARANCE_FOREGROUND_THRESHOLD;
}

// The normalised histogram of the foreground pixels of one part of the image
// into histogram (APPEARANCE_BINS values, zero on entry). Only the part is
// converted: boxes cover a small share of a frame.
static void describePart(const cv::Mat& image, const cv::Mat& background, const cv::Rect& region,
                         double* histogram) {
    if (region.empty()) return;
    cv::Mat hsv;
    cv::cvtColor(image(region), hsv, cv::COLOR_BGR2HSV);
    cv::Mat foreground = foregroundMask(image(region), background(region));
    std::vector<int32_t> counts(APPEARANCE_BINS, 0);
    int32_t total = 0;
    for (int32_t y = 0; y < region.height; y++) {
        const cv::Vec3b* pixels = hsv.ptr<cv::Vec3b>(y);
        const uchar* mask = foreground.ptr<uchar>(y);
        for (int32_t x = 0; x < region.width; x++) {
            if (!mask[x]) continue;
            counts[(size_t)appearanceBin(pixels[x][0], pixels[x][1], pixels[x][2])]++;
            total++;
        }
    }
    if (total == 0) return;
    for (int32_t b = 0; b < APPEARANCE_BINS; b++)
        histogram[b] = (double)counts[(size_t)b] / (double)total;
}

Status describeAppearance(const cv::Mat& image, const cv::Mat& background, const Box* boxes,
                          int32_t count, std::vector<double>* descriptors) {
    const PartRows upper = {APPEARANCE_UPPER_TOP, APPEARANCE_LOWER_TOP};
    const PartRows lower = {APPEARANCE_LOWER_TOP, 1.0};
    try {
        if (image.type() != CV_8UC3 || background.size() != image.size() ||
            background.type() != CV_8UC3)
            return Status(StatusCode::invalidArgument,
                          "the frame and the background differ in size or format");
        std::vector<double> rows((size_t)count * APPEARANCE_COLUMNS, 0.0);
        for (int32_t i = 0; i < count; i++) {
            double* row = &rows[(size_t)i * APPEARANCE_COLUMNS];
            describePart(image, background, partRegion(boxes[i], upper, image.size()), row);
            describePart(image, background, partRegion(boxes[i], lower, image.size()),
                         row + APPEARANCE_BINS);
        }
        descriptors->swap(rows);
        return Status::success();
    } catch (const std::exception&) {
        return Status(StatusCode::outOfMemory, "not enough memory for the appearance descriptors");
    }
}
