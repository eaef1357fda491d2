// comparison_internal.h - the figures of one selection, shared by the comparison's source files.
#ifndef COMPARISON_COMPARISON_INTERNAL_H
#define COMPARISON_COMPARISON_INTERNAL_H

#include "comparison/comparison.h"

#include <cstddef>
#include <cstdint>

// 1 when no box of either frame lies in two selected candidates.
int32_t isOneToOne(const NodePair* pairs, const unsigned char* selection, int32_t n);

// 1 when both boxes of the candidate lie in their frames and carry one identity 0 up.
int32_t isRightCandidate(const NodePair& pair, const TrackFrame& frame1, const TrackFrame& frame2);

// The gap of objective to a proven optimum in percent, as comparison.h defines it.
double gapPercent(double optimum, double objective);

// 1 when objective lies within the tolerance of the optimum.
int32_t isAtOptimum(double optimum, double objective);

// numerator / denominator; not-a-number when the denominator is 0.
double ratioOrNan(int64_t numerator, int64_t denominator);

#endif
