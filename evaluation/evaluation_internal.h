// evaluation_internal.h - the prepared sequence that the three metric families share.
//
// prepareSequence sorts both sides by frame and id, gives every trajectory a
// dense index, groups the boxes by frame and lists, frame by frame, every
// ground-truth/result pair of boxes that overlap (IoU > 0), ordered by
// ground-truth box and then result box. Each scorer reads it and fills its
// part of TrackingMetrics. They use std::vector inside; evaluateTracking
// turns an allocation failure into a status.
#ifndef EVALUATION_EVALUATION_INTERNAL_H
#define EVALUATION_EVALUATION_INTERNAL_H

#include "evaluation/evaluation.h"

#include <cstdint>
#include <vector>

// The boxes of one frame: [begin, end) ranges into the sorted boxes and pairs.
struct FrameSpan {
    int32_t frame;
    int32_t truthBegin, truthEnd;
    int32_t resultBegin, resultEnd;
    int32_t pairBegin, pairEnd;
};

// Two overlapping boxes of one frame, by index into the sorted boxes, and the
// index of their pair of trajectories in Sequence::trajectoryPairs.
struct OverlapPair {
    int32_t truth;
    int32_t result;
    double iou;
    int32_t trajectoryPair;
};

struct Sequence {
    std::vector<MotBox> truth, result;            // sorted by frame, then id
    std::vector<int32_t> truthTrack, resultTrack; // dense trajectory index of each box
    int32_t truthTrackCount = 0, resultTrackCount = 0;
    std::vector<int32_t> truthFrames, resultFrames; // frames each trajectory has a box in
    std::vector<FrameSpan> frames;                  // frames with any box, ascending
    std::vector<OverlapPair> pairs;
    // Every (truth trajectory, result trajectory) that overlaps somewhere,
    // as truthTrack * resultTrackCount + resultTrack, ascending.
    std::vector<int64_t> trajectoryPairs;
};

// Fills sequence; fails (malformed) as evaluateTracking when a frame holds an id twice.
Status prepareSequence(const MotBox* truth, int32_t truthCount, const MotBox* result,
                       int32_t resultCount, Sequence* sequence, const char* truthName,
                       const char* resultName);

// Each returns 0 when an assignment fails.
int scoreClearMot(const Sequence& sequence, double iouThreshold, TrackingMetrics* metrics);
int scoreIdentity(const Sequence& sequence, double iouThreshold, TrackingMetrics* metrics);
int scoreHota(const Sequence& sequence, TrackingMetrics* metrics);

// The ratios of each family formed from its counts and sums, for one
// sequence and for sequences combined alike.
void finishClearMot(TrackingMetrics* metrics);
void finishIdentity(TrackingMetrics* metrics);
void finishHota(TrackingMetrics* metrics);

// numerator / max(1, denominator), the benchmark's guard for empty counts.
inline double guardedRatio(double numerator, double denominator) {
    return numerator / (denominator > 1 ? denominator : 1);
}

#endif
