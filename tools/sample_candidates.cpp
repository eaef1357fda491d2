// sample_candidates.cpp - the candidate-match model between the boxes of two
// frames, consecutive or a gap apart: gate, weights, conflicts, and the node,
// weights, conflict and association files.
#include "tools/sample.h"

#include "utils/conversion.h"
#include "utils/format.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

enum { HUE_CHANNEL = 0, SATURATION_CHANNEL = 1 };
const float HUE_LIMIT = 180.0f; // OpenCV's 8-bit hue runs from 0 to 179
const float SATURATION_LIMIT = 256.0f;

static double boxWidth(const Box& box) {
    return (double)box.x2 - (double)box.x1 + 1.0;
}

static double boxHeight(const Box& box) {
    return (double)box.y2 - (double)box.y1 + 1.0;
}

// The inner part of the box within the image; empty when none is left.
static cv::Rect innerRegion(const Box& box, const cv::Size& image) {
    int32_t marginX = truncateToInt(APPEARANCE_MARGIN * boxWidth(box));
    int32_t marginY = truncateToInt(APPEARANCE_MARGIN * boxHeight(box));
    cv::Rect inner(box.x1 + marginX, box.y1 + marginY, truncateToInt(boxWidth(box)) - 2 * marginX,
                   truncateToInt(boxHeight(box)) - 2 * marginY);
    return inner & cv::Rect(cv::Point(0, 0), image);
}

static void describeBox(const cv::Mat& hsv, const Box& box, BoxAppearance* look) {
    cv::Rect region = innerRegion(box, hsv.size());
    if (region.empty()) return;
    cv::Mat content = hsv(region);
    const int channels[2] = {HUE_CHANNEL, SATURATION_CHANNEL};
    const int bins[2] = {HUE_BINS, SATURATION_BINS};
    const float hueRange[2] = {0.0f, HUE_LIMIT};
    const float saturationRange[2] = {0.0f, SATURATION_LIMIT};
    const float* ranges[2] = {hueRange, saturationRange};
    cv::Mat histogram;
    cv::calcHist(&content, 1, channels, cv::Mat(), histogram, 2, bins, ranges);
    memcpy(look->histogram, histogram.ptr<float>(), sizeof look->histogram);
}

BoxAppearance* describeBoxes(const cv::Mat& image, const Box* boxes, int32_t count) {
    if (count <= 0) return nullptr;
    BoxAppearance* looks = (BoxAppearance*)calloc((size_t)count, sizeof(BoxAppearance));
    if (!looks) return nullptr;
    try {
        cv::Mat hsv;
        cv::cvtColor(image, hsv, cv::COLOR_BGR2HSV);
        for (int32_t i = 0; i < count; i++)
            describeBox(hsv, boxes[i], &looks[i]);
    } catch (const cv::Exception&) {
        free(looks);
        return nullptr;
    }
    return looks;
}

// The centre offset of b from a, divided by gap, in x and y.
static void centreOffset(const Box& a, const Box& b, int32_t gap, double* dx, double* dy) {
    *dx = (((double)b.x1 + b.x2) / 2 - ((double)a.x1 + a.x2) / 2) / gap;
    *dy = (((double)b.y1 + b.y2) / 2 - ((double)a.y1 + a.y2) / 2) / gap;
}

// The IoU of a and b once b is moved so that its centre offset from a is
// divided by gap. At gap 1 the move is exactly 0 and the IoU that of the boxes.
static double intersectionOverUnion(const Box& a, const Box& b, int32_t gap) {
    double dx, dy;
    centreOffset(a, b, gap, &dx, &dy);
    double moveX = dx * (gap - 1), moveY = dy * (gap - 1);
    double width =
        std::min((double)a.x2, b.x2 - moveX) - std::max((double)a.x1, b.x1 - moveX) + 1.0;
    double height =
        std::min((double)a.y2, b.y2 - moveY) - std::max((double)a.y1, b.y1 - moveY) + 1.0;
    if (width <= 0 || height <= 0) return 0.0;
    double shared = width * height;
    return shared / (boxWidth(a) * boxHeight(a) + boxWidth(b) * boxHeight(b) - shared);
}

static double areaRatio(const Box& a, const Box& b) {
    double areaA = boxWidth(a) * boxHeight(a);
    double areaB = boxWidth(b) * boxHeight(b);
    return std::min(areaA, areaB) / std::max(areaA, areaB);
}

static double histogramMass(const BoxAppearance& look) {
    double mass = 0.0;
    for (float count : look.histogram)
        mass += count;
    return mass;
}

// 1 - the Bhattacharyya distance; 0 when either box holds no pixel.
static double colourSimilarity(const BoxAppearance& a, const BoxAppearance& b) {
    if (histogramMass(a) <= 0 || histogramMass(b) <= 0) return 0.0;
    // compareHist reads the histograms only; the headers just lend it the arrays.
    cv::Mat histogramA(1, CANDIDATE_COLOUR_BINS, CV_32F, (void*)a.histogram);
    cv::Mat histogramB(1, CANDIDATE_COLOUR_BINS, CV_32F, (void*)b.histogram);
    double distance = 1.0;
    try {
        distance = cv::compareHist(histogramA, histogramB, cv::HISTCMP_BHATTACHARYYA);
    } catch (const cv::Exception&) {
        return 0.0;
    }
    return std::min(std::max(1.0 - distance, 0.0), 1.0);
}

double gapCandidateWeight(const Box& a, const BoxAppearance& lookA, const Box& b,
                          const BoxAppearance& lookB, int32_t gap, const CandidateModel& model) {
    return model.overlapShare * intersectionOverUnion(a, b, gap) +
           model.sizeShare * areaRatio(a, b) + model.colourShare * colourSimilarity(lookA, lookB);
}

double candidateWeight(const Box& a, const BoxAppearance& lookA, const Box& b,
                       const BoxAppearance& lookB, const CandidateModel& model) {
    return gapCandidateWeight(a, lookA, b, lookB, 1, model);
}

static bool withinGate(const Box& a, const Box& b, int32_t gap, const CandidateModel& model) {
    if (!(a.score > BOX_SCORE_CUTOFF) || !(b.score > BOX_SCORE_CUTOFF)) return false;
    double dx, dy;
    centreOffset(a, b, gap, &dx, &dy);
    return std::hypot(dx, dy) <= model.gateFactor * std::max(boxHeight(a), boxHeight(b));
}

static int32_t countCandidates(const Box* boxes1, int32_t count1, const Box* boxes2, int32_t count2,
                               int32_t gap, const CandidateModel& model) {
    int32_t count = 0;
    for (int32_t i = 0; i < count1; i++)
        for (int32_t j = 0; j < count2; j++)
            if (withinGate(boxes1[i], boxes2[j], gap, model)) count++;
    return count;
}

static void fillConflicts(const NodePair* pairs, int32_t count, double penalty, double* conflicts) {
    for (int32_t a = 0; a < count; a++)
        for (int32_t b = 0; b < count; b++) {
            bool sharesBox = pairs[a].first == pairs[b].first || pairs[a].second == pairs[b].second;
            conflicts[(size_t)a * (size_t)count + (size_t)b] = a != b && sharesBox ? penalty : 0.0;
        }
}

int findGapCandidates(const Box* boxes1, const BoxAppearance* looks1, int32_t count1,
                      const Box* boxes2, const BoxAppearance* looks2, int32_t count2, int32_t gap,
                      const CandidateModel& model, CandidateMatches* matches) {
    *matches = CandidateMatches{nullptr, nullptr, nullptr, 0, 0.0};
    if (gap < 1) return 0;
    matches->shareCost = model.conflictPenalty;
    int32_t count = countCandidates(boxes1, count1, boxes2, count2, gap, model);
    if (count == 0) return 1;
    // Only a consecutive pair has an association file: count * count values,
    // a signed 32-bit count. Across a gap the conflict file alone says it.
    bool dense = gap == 1;
    if (dense && (int64_t)count * count > INT32_MAX) return 0;
    matches->pairs = (NodePair*)malloc((size_t)count * sizeof(NodePair));
    matches->weights = (double*)malloc((size_t)count * sizeof(double));
    if (dense) matches->conflicts = (double*)malloc((size_t)count * (size_t)count * sizeof(double));
    if (!matches->pairs || !matches->weights || (dense && !matches->conflicts)) {
        releaseCandidates(matches);
        return 0;
    }
    int32_t k = 0;
    for (int32_t i = 0; i < count1; i++)
        for (int32_t j = 0; j < count2; j++) {
            if (!withinGate(boxes1[i], boxes2[j], gap, model)) continue;
            matches->pairs[k] = NodePair{i, j};
            matches->weights[k] =
                gapCandidateWeight(boxes1[i], looks1[i], boxes2[j], looks2[j], gap, model);
            k++;
        }
    matches->count = count;
    if (dense) fillConflicts(matches->pairs, count, model.conflictPenalty, matches->conflicts);
    return 1;
}

int findCandidates(const Box* boxes1, const BoxAppearance* looks1, int32_t count1,
                   const Box* boxes2, const BoxAppearance* looks2, int32_t count2,
                   const CandidateModel& model, CandidateMatches* matches) {
    return findGapCandidates(boxes1, looks1, count1, boxes2, looks2, count2, 1, model, matches);
}

void releaseCandidates(CandidateMatches* matches) {
    free(matches->pairs);
    free(matches->weights);
    free(matches->conflicts);
    *matches = CandidateMatches{nullptr, nullptr, nullptr, 0, 0.0};
}

int writeCandidateFiles(const char* prefix, int32_t frame1, int32_t frame2,
                        const CandidateMatches* matches) {
    char path[PATH_BUFFER_SIZE];
    int32_t count = matches->count;
    if (!formName(path, PATH_BUFFER_SIZE, NODE_FILE_PATTERN, prefix, DEFAULT_CLASS, frame1,
                  frame2) ||
        !writeNodePairs(path, matches->pairs, count))
        return 0;
    if (!formName(path, PATH_BUFFER_SIZE, WEIGHTS_FILE_PATTERN, prefix, DEFAULT_CLASS, frame1,
                  frame2) ||
        !writeDoubles(path, matches->weights, count))
        return 0;
    ConflictList rule;
    rule.shareCost = matches->shareCost;
    if (!formName(path, PATH_BUFFER_SIZE, CONFLICT_FILE_PATTERN, prefix, DEFAULT_CLASS, frame1,
                  frame2) ||
        !writeConflictFile(path, rule).ok())
        return 0;
    if (frame2 - frame1 != 1) return 1;
    return formName(path, PATH_BUFFER_SIZE, ASSOCIATION_FILE_PATTERN, prefix, DEFAULT_CLASS, frame1,
                    frame2) &&
           writeDoubles(path, matches->conflicts, count * count);
}
