// figures.cpp - the figures of one selection (one-to-one, right candidates, gap to the
// optimum).
#include "comparison/comparison_internal.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

// Selections hold few candidates, so comparing every selected pair with every
// other needs no table of the boxes and no memory.
int32_t isOneToOne(const NodePair* pairs, const unsigned char* selection, int32_t n) {
    for (int32_t i = 0; i < n; i++) {
        if (!selection[i]) continue;
        for (int32_t j = i + 1; j < n; j++)
            if (selection[j] &&
                (pairs[i].first == pairs[j].first || pairs[i].second == pairs[j].second))
                return 0;
    }
    return 1;
}

int32_t isRightCandidate(const NodePair& pair, const TrackFrame& frame1, const TrackFrame& frame2) {
    if (pair.first < 0 || pair.first >= frame1.count || pair.second < 0 ||
        pair.second >= frame2.count)
        return 0;
    int32_t id = frame1.boxes[pair.first].id;
    return id != NO_IDENTITY && id == frame2.boxes[pair.second].id;
}

double gapPercent(double optimum, double objective) {
    const double percent = 100.0;
    double difference = optimum - objective;
    return optimum == 0 ? percent * difference : percent * difference / std::fabs(optimum);
}

int32_t isAtOptimum(double optimum, double objective) {
    return optimum - objective <= COMPARISON_TOLERANCE * std::max(1.0, std::fabs(optimum));
}

double ratioOrNan(int64_t numerator, int64_t denominator) {
    return denominator == 0 ? std::nan("") : (double)numerator / (double)denominator;
}
