// evaluation.h - the tracking benchmark's metrics of a result against a ground truth.
//
// evaluateTracking scores the boxes of a tracker (the result) against the
// boxes of a ground truth, both as readMotBoxes gives them, and fills one
// TrackingMetrics: the CLEAR MOT figures, the identity figures and HOTA. A box
// is a continuous rectangle [left, left+width] x [top, top+height]; two boxes
// match when their intersection over union (IoU) is at least a threshold T.
// Ground-truth boxes whose conf (the flag) is 0 are left out before anything
// is counted; result boxes are all kept.
//
// Frames are the frame numbers themselves: frame f follows frame f - 1, and a
// frame that neither file names holds no boxes. Every ratio divides by at
// least 1, as the benchmark's own code does, so empty inputs give defined
// values: with no ground truth Recall is 0 and MOTA is 1 - FP; with no result
// (or no match) MOTP, Precision and the ID and HOTA ratios are 0, while LocA,
// whose guard is 1e-10 rather than 1, is 1 at every alpha without a match.
//
// HOTA follows the benchmark's evaluator: a global alignment score for every
// pair of trajectories, then one assignment per frame that maximises the sum
// of alignment times IoU, whose pairs count at each alpha = 0.05, ..., 0.95
// where their IoU is at least alpha less machine epsilon.
//
// Every assignment is solved exactly by LEMON's network simplex on integer
// costs; a similarity enters a cost rounded to a multiple of 2^-30 or finer,
// so two matchings that differ by less than that are taken as equal and the
// one LEMON reaches first from pairs listed by frame, ground-truth id and
// result id wins: the same inputs always give the same figures.
#ifndef EVALUATION_EVALUATION_H
#define EVALUATION_EVALUATION_H

#include "files/files.h"
#include "utils/status.h"

#include <cstdint>

constexpr double DEFAULT_IOU_THRESHOLD = 0.5;
enum { HOTA_ALPHA_COUNT = 19 };

// What HOTA's figures at one alpha are formed from: the sequences of a
// benchmark are combined by adding these, as the benchmark's evaluator does.
struct HotaAlphaSums {
    int64_t tp, fn, fp;
    double assA, assRe, assPr; // over the true positives, each one's association
    double iouSum;             // IoU of the true positives
};

// The figures of one evaluation. Ratios lie in [0, 1] (MOTA may be negative)
// and are fractions, not percentages. Counts are of boxes, except MT, PT, ML
// (ground-truth trajectories) and IDSW, Frag (events).
struct TrackingMetrics {
    // CLEAR MOT
    int32_t gt, tp, fp, fn, idsw, frag; // gt: ground-truth boxes kept; tp + fn == gt
    int32_t mt, pt, ml; // trajectories matched in >= 80%, in between, < 20% of their frames
    double recall, precision, mota, motp; // motp: mean IoU of the tp matches
    // Identity: one global assignment of ground-truth to result trajectories
    int32_t idtp, idfp, idfn;
    double idp, idr, idf1;
    // HOTA: means over alpha = 0.05, 0.10, ..., 0.95 of the per-alpha values
    double hota, detA, assA, locA, detRe, detPr, assRe, assPr;
    // What the figures are formed from, for combining sequences
    double iouSum;                            // IoU of the tp matches: MOTP's numerator
    HotaAlphaSums hotaSums[HOTA_ALPHA_COUNT]; // at alpha = 0.05 (first) to 0.95
};

// Scores result against truth at IoU threshold T into *metrics. Fails, *metrics
// zeroed: invalidArgument when T is not in (0, 1]; malformed when a frame of
// either side holds one id twice ("NAME: frame F holds id I twice", NAME that
// side's truthName or resultName, a file's path or a description), or when an
// assignment fails (never expected); outOfMemory when memory runs out. Neither
// array is written; null with count 0 is fine.
Status evaluateTracking(const MotBox* truth, int32_t truthCount, const MotBox* result,
                        int32_t resultCount, double iouThreshold, TrackingMetrics* metrics,
                        const char* truthName = "the ground truth",
                        const char* resultName = "the result");

// The figures of a benchmark of count sequences, each scored alone, as the
// benchmark combines them: the CLEAR MOT and identity counts summed (MT, PT,
// ML and Frag included) and the ratios formed again from the sums; HOTA at
// each alpha formed from the summed true positives, misses, false positives
// and association and IoU sums, which weighs each sequence's AssA and LocA by
// its true positives; then averaged over alpha. No sequences give the figures
// of an empty evaluation. null with count 0 is fine.
TrackingMetrics combineSequences(const TrackingMetrics* sequences, int32_t count);

// How the frames of a result line up with its ground truth's, for a warning
// that the two are likely misaligned (a wrong frame offset or range): frames
// are distinct frame numbers holding any box, ground truth of flag 0 left out.
struct FrameCoverage {
    int32_t truthFrames;         // frames of the ground truth
    int32_t coveredTruthFrames;  // of them, frames the result has a box in
    int32_t resultFrames;        // frames of the result
    int32_t resultFramesOutside; // of them, before the first or after the last truth frame
                                 // (0 without ground truth)
    int32_t firstTruthFrame, lastTruthFrame; // 0 and 0 without ground truth
};

// Fills *coverage from both sides (null arrays with count 0 are fine); 0,
// *coverage zeroed, when memory runs out. Neither array is written.
int measureFrameCoverage(const MotBox* truth, int32_t truthCount, const MotBox* result,
                         int32_t resultCount, FrameCoverage* coverage);

// True when fewer than half of the ground-truth frames have any result box.
bool coversTooFewTruthFrames(const FrameCoverage& coverage);

// Intersection over union of the two rectangles; 0 when they do not overlap
// or both have no area.
double boxIoU(const MotBox& a, const MotBox& b);

// ---- Assignments ----------------------------------------------------------------
// A candidate pair of an assignment problem: row and column indices from 0
// and an integer weight of 0 or more. No row or column is used twice in a
// solution. The routines write chosen[k] = 1 for the pairs they choose and 0
// for the rest, and return the number chosen; -1 when LEMON fails or memory
// runs out (chosen is then all 0). Indices must lie below rowCount and
// columnCount; a pair listed twice is used at most once. Every weight must
// stay below ASSIGNMENT_WEIGHT_BUDGET / (rowCount + columnCount + 2), so that
// no sum inside the solver overflows.

constexpr int64_t ASSIGNMENT_WEIGHT_BUDGET = (int64_t)1 << 60;

struct WeightedPair {
    int32_t row;
    int32_t column;
    int64_t weight;
};

// Chooses as many pairs as can be chosen and, among such choices, the one of
// the greatest total weight.
int32_t assignMostPairs(const WeightedPair* pairs, int32_t pairCount, int32_t rowCount,
                        int32_t columnCount, unsigned char* chosen);

// Chooses the pairs of the greatest total weight, however many they are.
int32_t assignHeaviestPairs(const WeightedPair* pairs, int32_t pairCount, int32_t rowCount,
                            int32_t columnCount, unsigned char* chosen);

#endif
