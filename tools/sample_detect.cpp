// sample_detect.cpp - the people OpenCV's HOG detector finds in a frame.
#include "tools/sample.h"

#include "utils/console.h"
#include "utils/conversion.h"
#include "utils/format.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <vector>

// The detector's window holds a margin around the person it fires on; these
// shares of the window come off its sides, top and bottom.
const double WINDOW_SIDE_MARGIN = 0.1;
const double WINDOW_TOP_MARGIN = 0.07;
const double WINDOW_BOTTOM_MARGIN = 0.13;

// Without grouping the detector returns every window and its raw weight.
const double NO_GROUPING = 0.0;

// Whether window a repeats window b: they overlap much, or the smaller one
// lies mostly inside the other (the detector also fires on parts of a person
// and on groups of people at other scales).
static bool repeats(const cv::Rect& a, const cv::Rect& b) {
    double shared = (double)(a & b).area();
    if (shared <= 0) return false;
    double joined = (double)a.area() + (double)b.area() - shared;
    double smaller = (double)std::min(a.area(), b.area());
    return shared / joined > DETECTION_SUPPRESSION_OVERLAP ||
           shared / smaller > DETECTION_SUPPRESSION_CONTAINMENT;
}

// Greedy non-maximum suppression: the indices of the windows kept, highest
// weight first (lower index first on equal weights).
static std::vector<int32_t> suppressOverlaps(const std::vector<cv::Rect>& windows,
                                             const std::vector<double>& weights) {
    std::vector<int32_t> order(windows.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&weights](int32_t a, int32_t b) {
        return weights[(size_t)a] > weights[(size_t)b];
    });
    std::vector<int32_t> kept;
    for (int32_t candidate : order) {
        bool covered = false;
        for (int32_t k : kept)
            covered = covered || repeats(windows[(size_t)candidate], windows[(size_t)k]);
        if (!covered) kept.push_back(candidate);
    }
    return kept;
}

// The person inside a window of the enlarged frame, as a box of the frame;
// false when nothing of it lies within the frame.
static bool personBox(const cv::Rect& window, double weight, const cv::Size& frame, Box* box) {
    double left = window.x + WINDOW_SIDE_MARGIN * window.width;
    double right = window.x + (1 - WINDOW_SIDE_MARGIN) * window.width;
    double top = window.y + WINDOW_TOP_MARGIN * window.height;
    double bottom = window.y + (1 - WINDOW_BOTTOM_MARGIN) * window.height;
    // Edges are inclusive pixels, so the far edges end one pixel before the bound.
    int32_t x1 = std::max(truncateToInt(std::floor(left / DETECTION_UPSCALE)), 0);
    int32_t y1 = std::max(truncateToInt(std::floor(top / DETECTION_UPSCALE)), 0);
    int32_t x2 = std::min(truncateToInt(std::ceil(right / DETECTION_UPSCALE)) - 1, frame.width - 1);
    int32_t y2 =
        std::min(truncateToInt(std::ceil(bottom / DETECTION_UPSCALE)) - 1, frame.height - 1);
    if (x1 > x2 || y1 > y2) return false;
    *box = Box{x1, y1, x2, y2, weight - DETECTION_SCORE_OFFSET, NO_IDENTITY};
    return true;
}

static void findPeople(const cv::Mat& image, std::vector<Box>* boxes) {
    cv::HOGDescriptor detector;
    detector.setSVMDetector(cv::HOGDescriptor::getDefaultPeopleDetector());
    cv::Mat enlarged;
    cv::resize(image, enlarged, cv::Size(), DETECTION_UPSCALE, DETECTION_UPSCALE, cv::INTER_LINEAR);
    std::vector<cv::Rect> windows;
    std::vector<double> weights;
    detector.detectMultiScale(enlarged, windows, weights, DETECTION_HIT_THRESHOLD,
                              cv::Size(DETECTION_STRIDE, DETECTION_STRIDE),
                              cv::Size(DETECTION_PADDING, DETECTION_PADDING),
                              DETECTION_PYRAMID_SCALE, NO_GROUPING);
    std::vector<int32_t> kept = suppressOverlaps(windows, weights);
    for (int32_t k : kept) {
        Box box;
        if (personBox(windows[(size_t)k], weights[(size_t)k], image.size(), &box))
            boxes->push_back(box);
    }
}

Status detectFramePeople(const cv::Mat& image, std::vector<Box>* boxes) {
    boxes->clear();
    try {
        findPeople(image, boxes);
        return Status::success();
    } catch (const std::exception& exception) {
        boxes->clear();
        return failure(StatusCode::outOfMemory, "the people detector failed: %s", exception.what());
    }
}
