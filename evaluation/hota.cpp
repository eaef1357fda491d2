// hota.cpp - HOTA and its parts, averaged over the localisation thresholds alpha.
//
// As the benchmark's evaluator does it: one global alignment score per pair of
// trajectories, then in each frame one assignment that maximises the sum of
// alignment times IoU, and only then, for each alpha, the pairs of that one
// assignment whose IoU reaches alpha are counted.
#include "evaluation/evaluation_internal.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

// The thresholds are FIRST_ALPHA + k * ALPHA_STEP, each product and sum rounded,
// which is how the benchmark's evaluator lays them out; a pair counts at alpha
// when its IoU is at least alpha - MACHINE_EPSILON.
constexpr double FIRST_ALPHA = 0.05;
constexpr double ALPHA_STEP = 0.05;
constexpr double MACHINE_EPSILON = std::numeric_limits<double>::epsilon();
// The guard of LocA's ratio: an alpha with no true positive has LocA 1.
constexpr double LOCALISATION_GUARD = 1e-10;

namespace {

// Counts of one alpha.
struct AlphaCounts {
    int64_t tp = 0, fn = 0, fp = 0;
    double iouSum = 0;
    std::vector<int32_t> matchesOfPair; // per trajectory pair: frames matched at this alpha
};

} // namespace

static double alphaAt(int32_t k) {
    return FIRST_ALPHA + (double)k * ALPHA_STEP;
}

// The global alignment score of every trajectory pair: its overlaps summed
// over the frames, each divided by the IoU-weighted counts of both boxes'
// rivals in that frame, then taken as a Jaccard ratio of the two lengths.
static std::vector<double> alignmentScores(const Sequence& sequence) {
    std::vector<double> potential(sequence.trajectoryPairs.size());
    for (const FrameSpan& span : sequence.frames) {
        std::vector<double> truthSum((size_t)(span.truthEnd - span.truthBegin));
        std::vector<double> resultSum((size_t)(span.resultEnd - span.resultBegin));
        for (int32_t p = span.pairBegin; p < span.pairEnd; ++p) {
            const OverlapPair& pair = sequence.pairs[(size_t)p];
            truthSum[(size_t)(pair.truth - span.truthBegin)] += pair.iou;
            resultSum[(size_t)(pair.result - span.resultBegin)] += pair.iou;
        }
        for (int32_t p = span.pairBegin; p < span.pairEnd; ++p) {
            const OverlapPair& pair = sequence.pairs[(size_t)p];
            double rivals = truthSum[(size_t)(pair.truth - span.truthBegin)] +
                            resultSum[(size_t)(pair.result - span.resultBegin)] - pair.iou;
            if (rivals > MACHINE_EPSILON)
                potential[(size_t)pair.trajectoryPair] += pair.iou / rivals;
        }
    }
    std::vector<double> scores(potential.size());
    for (size_t k = 0; k < potential.size(); ++k) {
        int64_t key = sequence.trajectoryPairs[k];
        double lengths = sequence.truthFrames[(size_t)(key / sequence.resultTrackCount)] +
                         sequence.resultFrames[(size_t)(key % sequence.resultTrackCount)];
        scores[k] = potential[k] / (lengths - potential[k]);
    }
    return scores;
}

// The largest power of two that keeps every weight of the frame's assignment
// below the budget, for scores in [0, 1].
static double weightScale(const FrameSpan& span) {
    int32_t sides = span.truthEnd - span.truthBegin + span.resultEnd - span.resultBegin;
    int64_t limit = ASSIGNMENT_WEIGHT_BUDGET / (sides + 2) - 1;
    int64_t scale = 1;
    while (scale <= limit / 2)
        scale *= 2;
    return (double)scale;
}

// The frame's one assignment, as indices into sequence.pairs: the pairs of
// the greatest sum of alignment times IoU. A pair of no overlap scores 0,
// adds nothing to any sum and is never counted, so only the overlapping pairs
// enter, each with a weight of at least 1 so that none is taken as worthless.
static int matchFrame(const Sequence& sequence, const FrameSpan& span,
                      const std::vector<double>& alignment, std::vector<int32_t>* matched) {
    matched->clear();
    if (span.pairEnd == span.pairBegin) return 1;
    double scale = weightScale(span);
    std::vector<WeightedPair> candidates;
    for (int32_t p = span.pairBegin; p < span.pairEnd; ++p) {
        const OverlapPair& pair = sequence.pairs[(size_t)p];
        double score = alignment[(size_t)pair.trajectoryPair] * pair.iou;
        int64_t weight = std::max((int64_t)1, (int64_t)std::llround(score * scale));
        candidates.push_back(
            WeightedPair{pair.truth - span.truthBegin, pair.result - span.resultBegin, weight});
    }
    std::vector<unsigned char> chosen(candidates.size());
    if (assignHeaviestPairs(candidates.data(), (int32_t)candidates.size(),
                            span.truthEnd - span.truthBegin, span.resultEnd - span.resultBegin,
                            chosen.data()) < 0)
        return 0;
    for (size_t k = 0; k < chosen.size(); ++k)
        if (chosen[k]) matched->push_back(span.pairBegin + (int32_t)k);
    return 1;
}

// Counts the frame's assignment at every alpha.
static void countFrame(const Sequence& sequence, const FrameSpan& span,
                       const std::vector<int32_t>& matched, std::vector<AlphaCounts>* alphas) {
    for (int32_t k = 0; k < HOTA_ALPHA_COUNT; ++k) {
        AlphaCounts& counts = (*alphas)[(size_t)k];
        int64_t counted = 0;
        for (int32_t p : matched) {
            const OverlapPair& pair = sequence.pairs[(size_t)p];
            if (!(pair.iou >= alphaAt(k) - MACHINE_EPSILON)) continue;
            ++counted;
            counts.iouSum += pair.iou;
            ++counts.matchesOfPair[(size_t)pair.trajectoryPair];
        }
        counts.tp += counted;
        counts.fn += span.truthEnd - span.truthBegin - counted;
        counts.fp += span.resultEnd - span.resultBegin - counted;
    }
}

// One alpha's counts and association sums.
static HotaAlphaSums sumAlpha(const Sequence& sequence, const AlphaCounts& counts) {
    double assA = 0, assRe = 0, assPr = 0;
    for (size_t k = 0; k < counts.matchesOfPair.size(); ++k) {
        double matched = counts.matchesOfPair[k];
        if (matched == 0) continue;
        int64_t key = sequence.trajectoryPairs[k];
        double truthLength = sequence.truthFrames[(size_t)(key / sequence.resultTrackCount)];
        double resultLength = sequence.resultFrames[(size_t)(key % sequence.resultTrackCount)];
        // Each true positive weighs the association of its pair of trajectories.
        assA += matched * guardedRatio(matched, truthLength + resultLength - matched);
        assRe += matched * guardedRatio(matched, truthLength);
        assPr += matched * guardedRatio(matched, resultLength);
    }
    return HotaAlphaSums{counts.tp, counts.fn, counts.fp, assA, assRe, assPr, counts.iouSum};
}

// Adds one alpha's figures to the sums that become the means.
static void addAlpha(const HotaAlphaSums& alpha, TrackingMetrics* sums) {
    double tp = (double)alpha.tp;
    double detA = guardedRatio(tp, tp + (double)alpha.fn + (double)alpha.fp);
    double assA = guardedRatio(alpha.assA, tp);
    sums->detA += detA;
    sums->assA += assA;
    sums->hota += std::sqrt(detA * assA);
    sums->detRe += guardedRatio(tp, tp + (double)alpha.fn);
    sums->detPr += guardedRatio(tp, tp + (double)alpha.fp);
    sums->assRe += guardedRatio(alpha.assRe, tp);
    sums->assPr += guardedRatio(alpha.assPr, tp);
    sums->locA += std::max(LOCALISATION_GUARD, alpha.iouSum) / std::max(LOCALISATION_GUARD, tp);
}

int scoreHota(const Sequence& sequence, TrackingMetrics* metrics) {
    std::vector<double> alignment = alignmentScores(sequence);
    std::vector<AlphaCounts> alphas((size_t)HOTA_ALPHA_COUNT);
    for (AlphaCounts& counts : alphas)
        counts.matchesOfPair.assign(alignment.size(), 0);
    std::vector<int32_t> matched;
    for (const FrameSpan& span : sequence.frames) {
        if (!matchFrame(sequence, span, alignment, &matched)) return 0;
        countFrame(sequence, span, matched, &alphas);
    }
    for (int32_t k = 0; k < HOTA_ALPHA_COUNT; ++k)
        metrics->hotaSums[k] = sumAlpha(sequence, alphas[(size_t)k]);
    finishHota(metrics);
    return 1;
}

void finishHota(TrackingMetrics* metrics) {
    TrackingMetrics sums = {};
    for (const HotaAlphaSums& alpha : metrics->hotaSums)
        addAlpha(alpha, &sums);
    const double alphaCount = HOTA_ALPHA_COUNT;
    metrics->hota = sums.hota / alphaCount;
    metrics->detA = sums.detA / alphaCount;
    metrics->assA = sums.assA / alphaCount;
    metrics->locA = sums.locA / alphaCount;
    metrics->detRe = sums.detRe / alphaCount;
    metrics->detPr = sums.detPr / alphaCount;
    metrics->assRe = sums.assRe / alphaCount;
    metrics->assPr = sums.assPr / alphaCount;
}
