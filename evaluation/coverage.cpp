// coverage.cpp - how well the frames of a result line up with those of its ground truth.
#include "evaluation/evaluation.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

// The distinct frames of the boxes, ascending; ground truth of flag 0 left out.
static std::vector<int32_t> distinctFrames(const MotBox* boxes, int32_t count, bool truth) {
    std::vector<int32_t> frames;
    for (int32_t k = 0; k < count; ++k)
        if (!truth || boxes[k].conf != 0) frames.push_back(boxes[k].frame);
    std::sort(frames.begin(), frames.end());
    frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
    return frames;
}

static FrameCoverage countCoverage(const MotBox* truth, int32_t truthCount, const MotBox* result,
                                   int32_t resultCount) {
    std::vector<int32_t> truthFrames = distinctFrames(truth, truthCount, true);
    std::vector<int32_t> resultFrames = distinctFrames(result, resultCount, false);
    FrameCoverage coverage = {};
    coverage.truthFrames = (int32_t)truthFrames.size();
    coverage.resultFrames = (int32_t)resultFrames.size();
    for (int32_t frame : resultFrames) {
        if (std::binary_search(truthFrames.begin(), truthFrames.end(), frame))
            ++coverage.coveredTruthFrames;
        // Without ground truth there is no range to lie outside.
        if (!truthFrames.empty() && (frame < truthFrames.front() || frame > truthFrames.back()))
            ++coverage.resultFramesOutside;
    }
    if (!truthFrames.empty()) {
        coverage.firstTruthFrame = truthFrames.front();
        coverage.lastTruthFrame = truthFrames.back();
    }
    return coverage;
}

int measureFrameCoverage(const MotBox* truth, int32_t truthCount, const MotBox* result,
                         int32_t resultCount, FrameCoverage* coverage) {
    *coverage = FrameCoverage{};
    try {
        *coverage = countCoverage(truth, truthCount, result, resultCount);
        return 1;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

bool coversTooFewTruthFrames(const FrameCoverage& coverage) {
    // Twice the covered count below the total: fewer than half, without rounding.
    return 2 * (int64_t)coverage.coveredTruthFrames < coverage.truthFrames;
}
