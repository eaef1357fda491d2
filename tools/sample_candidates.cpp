// sample_candidates.cpp - the candidate-match model between the boxes of two
// frames, consecutive or a gap apart: gate, weights, conflicts, and the node,
// weights, conflict and association files.
#include "tools/sample.h"

#include "utils/conversion.h"
#include "utils/format.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <exception>
#include <vector>

// Scores how likely a box of one frame and a box of another show the same object, and writes the
// scored pairs to files. Colour histograms come first, one per box and in box order, because the
// matching step reads boxes and histograms by the same index. Each pair that passes the gate gets
// a weight from overlap, size and colour, and its position in the pair list also indexes its
// weight and its conflict row and column. Frames a gap apart go through the same path with the
// centre motion divided by the gap; only consecutive frames get the full conflict matrix and its
// association file.
enum { HUE_CHANNEL = 0, SATURATION_CHANNEL = 1 };
const float HUE_LIMIT = 180.0f; // OpenCV's 8-bit hue runs from 0 to 179
// An exclusive upper bound, as calcHist expects, so saturation 255 still falls into the last bin.
const float SATURATION_LIMIT = 256.0f;

// Box edges are inclusive pixels, hence the added 1: x1 = 10 and x2 = 19 give 10. Casting before
// subtracting keeps far-apart coordinates from overflowing int32_t.
static double boxWidth(const Box& box) {
    return (double)box.x2 - (double)box.x1 + 1.0;
}

static double boxHeight(const Box& box) {
    return (double)box.y2 - (double)box.y1 + 1.0;
}

// The inner part of the box within the image; empty when none is left.
static cv::Rect innerRegion(const Box& box, const cv::Size& image) {
    // The margin is cut to whole pixels and taken off both sides: a share of 0.2 would turn a
    // width of 14 into 14 - 2 * 2 = 10.
    int32_t marginX = truncateToInt(APPEARANCE_MARGIN * boxWidth(box));
    int32_t marginY = truncateToInt(APPEARANCE_MARGIN * boxHeight(box));
    cv::Rect inner(box.x1 + marginX, box.y1 + marginY, truncateToInt(boxWidth(box)) - 2 * marginX,
                   truncateToInt(boxHeight(box)) - 2 * marginY);
    return inner & cv::Rect(cv::Point(0, 0), image);
}

static void describeBox(const cv::Mat& hsv, const Box& box, BoxAppearance* look) {
    cv::Rect region = innerRegion(box, hsv.size());
    // Returning here leaves the histogram at the zeros describeBoxes put there, which
    // colourSimilarity scores as 0.
    if (region.empty()) return;
    cv::Mat content = hsv(region);
    const int channels[2] = {HUE_CHANNEL, SATURATION_CHANNEL};
    const int bins[2] = {HUE_BINS, SATURATION_BINS};
    const float hueRange[2] = {0.0f, HUE_LIMIT};
    const float saturationRange[2] = {0.0f, SATURATION_LIMIT};
    const float* ranges[2] = {hueRange, saturationRange};
    cv::Mat histogram;
    // The empty mask counts every pixel of the region. The result holds raw float counts, one row
    // per hue bin, in one continuous block that can be copied whole.
    cv::calcHist(&content, 1, channels, cv::Mat(), histogram, 2, bins, ranges);
    memcpy(look->histogram, histogram.ptr<float>(), sizeof look->histogram);
}

Status describeBoxes(const cv::Mat& image, const Box* boxes, int32_t count,
                     std::vector<BoxAppearance>* looks) {
    looks->clear();
    // Tested before the image format, so a frame without boxes succeeds whatever its image is.
    if (count <= 0) return Status::success();
    if (image.type() != CV_8UC3)
        return Status(StatusCode::invalidArgument, "the box colours need an 8-bit colour image");
    try {
        looks->assign((size_t)count, BoxAppearance{});
        cv::Mat hsv;
        // The whole frame is converted once, and each box then reads its own region of it.
        cv::cvtColor(image, hsv, cv::COLOR_BGR2HSV);
        for (int32_t i = 0; i < count; i++)
            describeBox(hsv, boxes[i], &(*looks)[(size_t)i]);
    } catch (const std::exception&) {
        // Drops the histograms made so far, so a caller gets either one per box or none.
        looks->clear();
        return Status(StatusCode::outOfMemory, "not enough memory for the box colours");
    }
    return Status::success();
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
    // Takes back all but one frame's share of the motion. With gap 2, a spanning x 0 to 9 and b 10
    // to 19, dx is 5, so b moves to 5 to 14 and shares 5 columns with a. On equal rows the IoU is
    // then 5 / (10 + 10 - 5), a third.
    double moveX = dx * (gap - 1), moveY = dy * (gap - 1);
    double width =
        std::min((double)a.x2, b.x2 - moveX) - std::max((double)a.x1, b.x1 - moveX) + 1.0;
    double height =
        std::min((double)a.y2, b.y2 - moveY) - std::max((double)a.y1, b.y1 - moveY) + 1.0;
    // Must come before the product: two negative extents would multiply to a positive area.
    if (width <= 0 || height <= 0) return 0.0;
    double shared = width * height;
    return shared / (boxWidth(a) * boxHeight(a) + boxWidth(b) * boxHeight(b) - shared);
}

// Symmetric in a and b, and 1 for equal areas: 10 by 20 against 10 by 40 gives 200 / 400 = 0.5.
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
    // Keeps rounding in the distance from pushing the similarity outside 0 to 1.
    return std::min(std::max(1.0 - distance, 0.0), 1.0);
}

// Only the overlap term depends on the gap; size and colour are compared as they are. For
// well-formed boxes each term lies between 0 and 1, so with non-negative shares the weight is at
// most their sum.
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
    // Written as a negated greater-than so that a NaN score is rejected too, as is a score equal
    // to the cutoff.
    if (!(a.score > BOX_SCORE_CUTOFF) || !(b.score > BOX_SCORE_CUTOFF)) return false;
    double dx, dy;
    centreOffset(a, b, gap, &dx, &dy);
    // The limit applies to motion per frame and grows with the taller box: 40 pixels over a gap of
    // 4 count as 10.
    return std::hypot(dx, dy) <= model.gateFactor * std::max(boxHeight(a), boxHeight(b));
}

// Builds a symmetric count by count matrix, row by row, with a zero diagonal. For the pairs (0,0),
// (0,1), (1,1), the first two share a box and so do the last two, while the first and third stay
// at 0. shareCost must be set beforehand.
static void fillConflicts(CandidateMatches* matches) {
    const std::vector<NodePair>& pairs = matches->pairs;
    size_t count = pairs.size();
    matches->conflicts.assign(count * count, 0.0);
    for (size_t a = 0; a < count; a++)
        for (size_t b = 0; b < count; b++) {
            bool sharesBox = pairs[a].first == pairs[b].first || pairs[a].second == pairs[b].second;
            if (a != b && sharesBox) matches->conflicts[a * count + b] = matches->shareCost;
        }
}

static void gatherCandidates(const Box* boxes1, const BoxAppearance* looks1, int32_t count1,
                             const Box* boxes2, const BoxAppearance* looks2, int32_t count2,
                             int32_t gap, const CandidateModel& model, CandidateMatches* matches) {
    for (int32_t i = 0; i < count1; i++)
        for (int32_t j = 0; j < count2; j++) {
            if (!withinGate(boxes1[i], boxes2[j], gap, model)) continue;
            // Pair and weight are appended together, so index k means the same candidate in both
            // lists.
            matches->pairs.push_back(NodePair{i, j});
            matches->weights.push_back(
                gapCandidateWeight(boxes1[i], looks1[i], boxes2[j], looks2[j], gap, model));
        }
}

Status findGapCandidates(const Box* boxes1, const BoxAppearance* looks1, int32_t count1,
                         const Box* boxes2, const BoxAppearance* looks2, int32_t count2,
                         int32_t gap, const CandidateModel& model, CandidateMatches* matches) {
    *matches = CandidateMatches();
    // The gap is a divisor in centreOffset, so 0 must not get through.
    if (gap < 1) return failure(StatusCode::invalidArgument, "a gap of %d frames", gap);
    matches->shareCost = model.conflictPenalty;
    try {
        gatherCandidates(boxes1, looks1, count1, boxes2, looks2, count2, gap, model, matches);
        // Only a consecutive pair has an association file: count * count
        // values, a signed 32-bit count. Across a gap the conflict file alone
        // says it.
        int64_t count = matches->count();
        // The product is taken in 64 bits: 46340 candidates still fit, 46341 do not. Checking
        // before fillConflicts avoids allocating the matrix, and writeCandidateFiles relies on the
        // limit when it multiplies in 32 bits.
        if (gap == 1 && count * count > INT32_MAX) {
            *matches = CandidateMatches();
            return failure(StatusCode::outOfMemory,
                           "%lld candidates are too many for an association file",
                           (long long)count);
        }
        if (gap == 1) fillConflicts(matches);
    } catch (const std::exception&) {
        *matches = CandidateMatches();
        return Status(StatusCode::outOfMemory, "not enough memory for the candidates");
    }
    return Status::success();
}

Status findCandidates(const Box* boxes1, const BoxAppearance* looks1, int32_t count1,
                      const Box* boxes2, const BoxAppearance* looks2, int32_t count2,
                      const CandidateModel& model, CandidateMatches* matches) {
    return findGapCandidates(boxes1, looks1, count1, boxes2, looks2, count2, 1, model, matches);
}

// The failure of one candidate file, with the system's reason.
static Status candidateFileFailure(const char* path) {
    // An errno of 0 is read as a path that did not fit, which is why writeCandidateFiles clears
    // errno before it starts.
    return failure(StatusCode::writeFailed, "cannot write the candidate file %s: %s", path,
                   errno ? strerror(errno) : "the name is too long");
}

std::vector<std::string> candidateFileNames(int32_t frame1, int32_t frame2) {
    std::vector<std::string> names;
    // The association pattern must stay last, since a shorter count is what leaves it out: frames
    // 5 and 6 give four names, 5 and 8 three. Patterns and class must match those in
    // writeCandidateFiles.
    const char* patterns[] = {NODE_FILE_PATTERN, WEIGHTS_FILE_PATTERN, CONFLICT_FILE_PATTERN,
                              ASSOCIATION_FILE_PATTERN};
    size_t kinds = frame2 - frame1 == 1 ? 4 : 3; // the association file: consecutive pairs only
    char name[PATH_BUFFER_SIZE];
    for (size_t k = 0; k < kinds; k++)
        if (formName(name, PATH_BUFFER_SIZE, patterns[k], "", DEFAULT_CLASS, frame1, frame2))
            names.push_back(name);
    return names;
}

// Stops at the first file that fails; files written before it stay in place.
Status writeCandidateFiles(const char* prefix, int32_t frame1, int32_t frame2,
                           const CandidateMatches& matches) {
    char path[PATH_BUFFER_SIZE];
    int32_t count = matches.count();
    errno = 0;
    if (!formName(path, PATH_BUFFER_SIZE, NODE_FILE_PATTERN, prefix, DEFAULT_CLASS, frame1,
                  frame2) ||
        !writeNodePairs(path, matches.pairs.data(), count))
        return candidateFileFailure(path);
    if (!formName(path, PATH_BUFFER_SIZE, WEIGHTS_FILE_PATTERN, prefix, DEFAULT_CLASS, frame1,
                  frame2) ||
        !writeDoubles(path, matches.weights.data(), count))
        return candidateFileFailure(path);
    // The conflict file gets just the cost of sharing a box, not the matrix, so it works for any
    // gap.
    ConflictList rule;
    rule.shareCost = matches.shareCost;
    if (!formName(path, PATH_BUFFER_SIZE, CONFLICT_FILE_PATTERN, prefix, DEFAULT_CLASS, frame1,
                  frame2))
        return candidateFileFailure(path);
    Status written = writeConflictFile(path, rule);
    // This writer reports through a Status, so its own message is passed on instead of errno.
    if (!written.ok())
        return failure(written.code(), "cannot write the candidate file %s",
                       written.message().c_str());
    if (frame2 - frame1 != 1) return Status::success();
    // Reads count * count values, so for consecutive frames the matches must come from a search
    // with gap 1; wider gaps leave the conflicts empty.
    if (!formName(path, PATH_BUFFER_SIZE, ASSOCIATION_FILE_PATTERN, prefix, DEFAULT_CLASS, frame1,
                  frame2) ||
        !writeDoubles(path, matches.conflicts.data(), count * count))
        return candidateFileFailure(path);
    return Status::success();
}
