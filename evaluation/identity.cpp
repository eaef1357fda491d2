// identity.cpp - the identity figures: one global assignment of trajectories.
#include "evaluation/evaluation_internal.h"

#include <cstdint>
#include <vector>

// Scores identity over a whole sequence. It counts the frames in which each trajectory pair
// overlaps by at least the threshold, then lets one global assignment choose among the pairs; the
// chosen counts sum to the true positives. The remaining boxes of each side become misses and
// false positives, and the ratios follow from these three counts. A failed assignment returns 0
// before any metric is written.
int scoreIdentity(const Sequence& sequence, double iouThreshold, TrackingMetrics* metrics) {
    std::vector<int64_t> framesTogether(sequence.trajectoryPairs.size());
    for (const OverlapPair& pair : sequence.pairs)
        if (pair.iou >= iouThreshold) ++framesTogether[(size_t)pair.trajectoryPair];
    std::vector<WeightedPair> candidates;
    for (size_t k = 0; k < framesTogether.size(); ++k) {
        if (framesTogether[k] == 0) continue;
        int64_t key = sequence.trajectoryPairs[k];
        // Undoes trajectoryPairKey: with 3 result tracks, key 7 is truth track 2 and result track
        // 1.
        candidates.push_back(WeightedPair{(int32_t)(key / sequence.resultTrackCount),
                                          (int32_t)(key % sequence.resultTrackCount),
                                          framesTogether[k]});
    }
    std::vector<unsigned char> chosen(candidates.size());
    if (assignHeaviestPairs(candidates.data(), (int32_t)candidates.size(), sequence.truthTrackCount,
                            sequence.resultTrackCount, chosen.data()) < 0)
        return 0;
    int64_t idtp = 0;
    for (size_t k = 0; k < candidates.size(); ++k)
        if (chosen[k]) idtp += candidates[k].weight;
    metrics->idtp = (int32_t)idtp;
    metrics->idfn = (int32_t)sequence.truth.size() - metrics->idtp;
    metrics->idfp = (int32_t)sequence.result.size() - metrics->idtp;
    finishIdentity(metrics);
    return 1;
}

void finishIdentity(TrackingMetrics* metrics) {
    metrics->idp = guardedRatio(metrics->idtp, metrics->idtp + metrics->idfp);
    metrics->idr = guardedRatio(metrics->idtp, metrics->idtp + metrics->idfn);
    // With 6 true positives, 2 false positives and 4 misses this is 12 / 18, about 0.67.
    metrics->idf1 =
        guardedRatio(2.0 * metrics->idtp, 2.0 * metrics->idtp + metrics->idfp + metrics->idfn);
}
