// hota.cpp - HOTA and its parts, averaged over the localisation thresholds alpha.
#include "evaluation/evaluation_internal.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

// Alignment scores enter the assignment as multiples of 2^-24; the IoU that
// breaks their ties gets the finest scale that cannot outweigh one step.
constexpr double ALIGNMENT_WEIGHT_SCALE = 16777216.0;
constexpr int32_t ALPHA_STEPS_PER_UNIT = 20;

namespace {

// Counts of one alpha.
struct AlphaCounts {
    int64_t tp = 0, fn = 0, fp = 0;
    double iouSum = 0;
    std::vector<int32_t> matchesOfPair; // per trajectory pair: frames matched at this alpha
};

} // namespace

// alpha_k = (k + 1) / 20, the thresholds 0.05 to 0.95.
static double alphaAt(int32_t k) {
    return (double)(k + 1) / ALPHA_STEPS_PER_UNIT;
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

// The frame's pairs with IoU >= alpha weighted so that the assignment takes
// the most of them, then the greatest total alignment, then the greatest IoU.
static std::vector<WeightedPair> alphaCandidates(const Sequence& sequence, const FrameSpan& span,
                                                 const std::vector<int32_t>& byIou, int32_t allowed,
                                                 const std::vector<double>& alignment) {
    std::vector<WeightedPair> candidates;
    if (allowed == 0) return candidates;
    int32_t rows = span.truthEnd - span.truthBegin, columns = span.resultEnd - span.resultBegin;
    int64_t budget = ASSIGNMENT_WEIGHT_BUDGET / (rows + columns + 2);
    int64_t alignmentStep = budget / ((int64_t)ALIGNMENT_WEIGHT_SCALE + 1);
    double iouScale = (double)((alignmentStep - 1) / std::min(rows, columns));
    for (int32_t k = 0; k < allowed; ++k) {
        const OverlapPair& pair = sequence.pairs[(size_t)byIou[(size_t)k]];
        int64_t weight =
            std::llround(alignment[(size_t)pair.trajectoryPair] * ALIGNMENT_WEIGHT_SCALE) *
                alignmentStep +
            std::llround(pair.iou * iouScale);
        candidates.push_back(
            WeightedPair{pair.truth - span.truthBegin, pair.result - span.resultBegin, weight});
    }
    return candidates;
}

// Matches one frame at every alpha. The pairs allowed at an alpha are a
// prefix of the pairs by falling IoU, so an alpha that allows no fewer pairs
// than the one before repeats its matching.
static int matchFrame(const Sequence& sequence, const FrameSpan& span,
                      const std::vector<double>& alignment, std::vector<AlphaCounts>* alphas) {
    std::vector<int32_t> byIou;
    for (int32_t p = span.pairBegin; p < span.pairEnd; ++p)
        byIou.push_back(p);
    std::stable_sort(byIou.begin(), byIou.end(), [&](int32_t a, int32_t b) {
        return sequence.pairs[(size_t)a].iou > sequence.pairs[(size_t)b].iou;
    });
    std::vector<unsigned char> chosen;
    int32_t allowedBefore = -1, matches = 0;
    for (int32_t k = 0; k < HOTA_ALPHA_COUNT; ++k) {
        int32_t allowed = 0;
        while (allowed < (int32_t)byIou.size() &&
               sequence.pairs[(size_t)byIou[(size_t)allowed]].iou >= alphaAt(k))
            ++allowed;
        if (allowed != allowedBefore) {
            std::vector<WeightedPair> candidates =
                alphaCandidates(sequence, span, byIou, allowed, alignment);
            chosen.assign(candidates.size(), 0);
            matches = assignMostPairs(candidates.data(), allowed, span.truthEnd - span.truthBegin,
                                      span.resultEnd - span.resultBegin, chosen.data());
            if (matches < 0) return 0;
            allowedBefore = allowed;
        }
        AlphaCounts& counts = (*alphas)[(size_t)k];
        counts.tp += matches;
        counts.fn += span.truthEnd - span.truthBegin - matches;
        counts.fp += span.resultEnd - span.resultBegin - matches;
        for (int32_t c = 0; c < allowed; ++c) {
            if (!chosen[(size_t)c]) continue;
            const OverlapPair& pair = sequence.pairs[(size_t)byIou[(size_t)c]];
            counts.iouSum += pair.iou;
            ++counts.matchesOfPair[(size_t)pair.trajectoryPair];
        }
    }
    return 1;
}

// Adds one alpha's figures to the sums that become the means.
static void addAlpha(const Sequence& sequence, const AlphaCounts& counts, TrackingMetrics* sums) {
    double assA = 0, assRe = 0, assPr = 0;
    for (size_t k = 0; k < counts.matchesOfPair.size(); ++k) {
        double matched = counts.matchesOfPair[k];
        if (matched == 0) continue;
        int64_t key = sequence.trajectoryPairs[k];
        double truthLength = sequence.truthFrames[(size_t)(key / sequence.resultTrackCount)];
        double resultLength = sequence.resultFrames[(size_t)(key % sequence.resultTrackCount)];
        // Each true positive weighs the association of its pair of trajectories.
        assA += matched * (matched / (truthLength + resultLength - matched));
        assRe += matched * (matched / truthLength);
        assPr += matched * (matched / resultLength);
    }
    double tp = (double)counts.tp;
    double detA = guardedRatio(tp, tp + (double)counts.fn + (double)counts.fp);
    assA = guardedRatio(assA, tp);
    sums->detA += detA;
    sums->assA += assA;
    sums->hota += std::sqrt(detA * assA);
    sums->detRe += guardedRatio(tp, tp + (double)counts.fn);
    sums->detPr += guardedRatio(tp, tp + (double)counts.fp);
    sums->assRe += guardedRatio(assRe, tp);
    sums->assPr += guardedRatio(assPr, tp);
    sums->locA += guardedRatio(counts.iouSum, tp);
}

int scoreHota(const Sequence& sequence, TrackingMetrics* metrics) {
    std::vector<double> alignment = alignmentScores(sequence);
    std::vector<AlphaCounts> alphas((size_t)HOTA_ALPHA_COUNT);
    for (AlphaCounts& counts : alphas)
        counts.matchesOfPair.assign(alignment.size(), 0);
    for (const FrameSpan& span : sequence.frames)
        if (!matchFrame(sequence, span, alignment, &alphas)) return 0;
    TrackingMetrics sums = {};
    for (const AlphaCounts& counts : alphas)
        addAlpha(sequence, counts, &sums);
    metrics->hota = sums.hota / HOTA_ALPHA_COUNT;
    metrics->detA = sums.detA / HOTA_ALPHA_COUNT;
    metrics->assA = sums.assA / HOTA_ALPHA_COUNT;
    metrics->locA = sums.locA / HOTA_ALPHA_COUNT;
    metrics->detRe = sums.detRe / HOTA_ALPHA_COUNT;
    metrics->detPr = sums.detPr / HOTA_ALPHA_COUNT;
    metrics->assRe = sums.assRe / HOTA_ALPHA_COUNT;
    metrics->assPr = sums.assPr / HOTA_ALPHA_COUNT;
    return 1;
}
