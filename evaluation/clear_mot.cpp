// clear_mot.cpp - the CLEAR MOT figures: frame-by-frame matching, switches, fragments.
#include "evaluation/evaluation_internal.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

// IoUs enter the assignment as multiples of 2^-30.
constexpr double IOU_WEIGHT_SCALE = 1073741824.0;
constexpr int64_t NEVER_MATCHED = std::numeric_limits<int64_t>::min();
constexpr int32_t NO_MATCH = -1;

namespace {

// What the matching remembers of each ground-truth trajectory.
struct TrajectoryState {
    int32_t lastMatch = NO_MATCH;           // result trajectory of its latest match
    int64_t lastMatchFrame = NEVER_MATCHED; // frame of that match
    bool trackedWhenLastSeen = false;
    int32_t matchedFrames = 0;
};

struct ClearCounts {
    int32_t tp = 0, fp = 0, fn = 0, idsw = 0, frag = 0;
    double iouSum = 0;
};

} // namespace

// Marks the pairs that continue a match of the frame before while their IoU
// still reaches the threshold; they are kept before anything is assigned.
static void keepContinuingMatches(const Sequence& sequence, const FrameSpan& span,
                                  double iouThreshold, const std::vector<TrajectoryState>& states,
                                  std::vector<unsigned char>* chosen,
                                  std::vector<unsigned char>* truthTaken,
                                  std::vector<unsigned char>* resultTaken) {
    for (int32_t p = span.pairBegin; p < span.pairEnd; ++p) {
        const OverlapPair& pair = sequence.pairs[(size_t)p];
        const TrajectoryState& state = states[(size_t)sequence.truthTrack[(size_t)pair.truth]];
        if (pair.iou < iouThreshold || state.lastMatchFrame != (int64_t)span.frame - 1 ||
            state.lastMatch != sequence.resultTrack[(size_t)pair.result])
            continue;
        (*chosen)[(size_t)(p - span.pairBegin)] = 1;
        (*truthTaken)[(size_t)(pair.truth - span.truthBegin)] = 1;
        (*resultTaken)[(size_t)(pair.result - span.resultBegin)] = 1;
    }
}

// Matches the boxes left free: as many pairs at or above the threshold as
// possible, then the least total 1 - IoU among them.
static int assignFreeBoxes(const Sequence& sequence, const FrameSpan& span, double iouThreshold,
                           const std::vector<unsigned char>& truthTaken,
                           const std::vector<unsigned char>& resultTaken,
                           std::vector<unsigned char>* chosen) {
    std::vector<WeightedPair> candidates;
    std::vector<int32_t> candidatePairs;
    for (int32_t p = span.pairBegin; p < span.pairEnd; ++p) {
        const OverlapPair& pair = sequence.pairs[(size_t)p];
        int32_t row = pair.truth - span.truthBegin, column = pair.result - span.resultBegin;
        if (pair.iou < iouThreshold || truthTaken[(size_t)row] || resultTaken[(size_t)column])
            continue;
        candidates.push_back(WeightedPair{row, column, std::llround(pair.iou * IOU_WEIGHT_SCALE)});
        candidatePairs.push_back(p - span.pairBegin);
    }
    std::vector<unsigned char> assigned(candidates.size());
    int32_t count = assignMostPairs(candidates.data(), (int32_t)candidates.size(),
                                    span.truthEnd - span.truthBegin,
                                    span.resultEnd - span.resultBegin, assigned.data());
    if (count < 0) return 0;
    for (size_t k = 0; k < candidates.size(); ++k)
        if (assigned[k]) (*chosen)[(size_t)candidatePairs[k]] = 1;
    return 1;
}

// Counts the chosen matches of the frame, in pair order, and moves the
// trajectories' states on to this frame.
static void countFrame(const Sequence& sequence, const FrameSpan& span,
                       const std::vector<unsigned char>& chosen,
                       std::vector<TrajectoryState>* states, ClearCounts* counts) {
    std::vector<unsigned char> truthMatched((size_t)(span.truthEnd - span.truthBegin));
    int32_t matches = 0;
    for (int32_t p = span.pairBegin; p < span.pairEnd; ++p) {
        if (!chosen[(size_t)(p - span.pairBegin)]) continue;
        const OverlapPair& pair = sequence.pairs[(size_t)p];
        TrajectoryState& state = (*states)[(size_t)sequence.truthTrack[(size_t)pair.truth]];
        int32_t resultTrack = sequence.resultTrack[(size_t)pair.result];
        if (state.lastMatch != NO_MATCH && state.lastMatch != resultTrack) ++counts->idsw;
        state.lastMatch = resultTrack;
        state.lastMatchFrame = span.frame;
        counts->iouSum += pair.iou;
        truthMatched[(size_t)(pair.truth - span.truthBegin)] = 1;
        ++matches;
    }
    for (int32_t t = span.truthBegin; t < span.truthEnd; ++t) {
        TrajectoryState& state = (*states)[(size_t)sequence.truthTrack[(size_t)t]];
        bool tracked = truthMatched[(size_t)(t - span.truthBegin)] != 0;
        // Resumed after frames in which the object was there but not tracked;
        // frames without the object do not interrupt its tracking.
        if (tracked && !state.trackedWhenLastSeen && state.matchedFrames > 0) ++counts->frag;
        state.trackedWhenLastSeen = tracked;
        state.matchedFrames += tracked ? 1 : 0;
    }
    counts->tp += matches;
    counts->fn += span.truthEnd - span.truthBegin - matches;
    counts->fp += span.resultEnd - span.resultBegin - matches;
}

static void classifyTrajectories(const Sequence& sequence,
                                 const std::vector<TrajectoryState>& states,
                                 TrackingMetrics* metrics) {
    for (size_t g = 0; g < states.size(); ++g) {
        // Integer forms of matched >= 80% and matched < 20% of the frames.
        int64_t matched = states[g].matchedFrames, frames = sequence.truthFrames[g];
        if (5 * matched >= 4 * frames)
            ++metrics->mt;
        else if (5 * matched < frames)
            ++metrics->ml;
        else
            ++metrics->pt;
    }
}

int scoreClearMot(const Sequence& sequence, double iouThreshold, TrackingMetrics* metrics) {
    std::vector<TrajectoryState> states((size_t)sequence.truthTrackCount);
    ClearCounts counts;
    for (const FrameSpan& span : sequence.frames) {
        std::vector<unsigned char> chosen((size_t)(span.pairEnd - span.pairBegin));
        std::vector<unsigned char> truthTaken((size_t)(span.truthEnd - span.truthBegin));
        std::vector<unsigned char> resultTaken((size_t)(span.resultEnd - span.resultBegin));
        keepContinuingMatches(sequence, span, iouThreshold, states, &chosen, &truthTaken,
                              &resultTaken);
        if (!assignFreeBoxes(sequence, span, iouThreshold, truthTaken, resultTaken, &chosen))
            return 0;
        countFrame(sequence, span, chosen, &states, &counts);
    }
    metrics->gt = (int32_t)sequence.truth.size();
    metrics->tp = counts.tp;
    metrics->fp = counts.fp;
    metrics->fn = counts.fn;
    metrics->idsw = counts.idsw;
    metrics->frag = counts.frag;
    metrics->iouSum = counts.iouSum;
    classifyTrajectories(sequence, states, metrics);
    finishClearMot(metrics);
    return 1;
}

void finishClearMot(TrackingMetrics* metrics) {
    metrics->recall = guardedRatio(metrics->tp, metrics->gt);
    metrics->precision = guardedRatio(metrics->tp, metrics->tp + metrics->fp);
    metrics->mota = 1 - guardedRatio(metrics->fn + metrics->fp + metrics->idsw, metrics->gt);
    metrics->motp = guardedRatio(metrics->iouSum, metrics->tp);
}
