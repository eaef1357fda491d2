// combining.cpp - the figures of a benchmark of several sequences, from each
// sequence's counts and sums.
#include "evaluation/evaluation_internal.h"

// The counts that add up over sequences; the ratios are formed from them.
static int32_t TrackingMetrics::*const SUMMED_COUNTS[] = {
    &TrackingMetrics::gt,   &TrackingMetrics::tp,   &TrackingMetrics::fp,   &TrackingMetrics::fn,
    &TrackingMetrics::idsw, &TrackingMetrics::frag, &TrackingMetrics::mt,   &TrackingMetrics::pt,
    &TrackingMetrics::ml,   &TrackingMetrics::idtp, &TrackingMetrics::idfp, &TrackingMetrics::idfn,
};

static void addAlphaSums(const HotaAlphaSums& alpha, HotaAlphaSums* sum) {
    sum->tp += alpha.tp;
    sum->fn += alpha.fn;
    sum->fp += alpha.fp;
    sum->assA += alpha.assA;
    sum->assRe += alpha.assRe;
    sum->assPr += alpha.assPr;
    sum->iouSum += alpha.iouSum;
}

static void addCounts(const TrackingMetrics& sequence, TrackingMetrics* total) {
    for (int32_t TrackingMetrics::*count : SUMMED_COUNTS)
        total->*count += sequence.*count;
    total->iouSum += sequence.iouSum;
    for (int32_t k = 0; k < HOTA_ALPHA_COUNT; ++k)
        addAlphaSums(sequence.hotaSums[k], &total->hotaSums[k]);
}

TrackingMetrics combineSequences(const TrackingMetrics* sequences, int32_t count) {
    TrackingMetrics total = {};
    for (int32_t s = 0; s < count; ++s)
        addCounts(sequences[s], &total);
    finishClearMot(&total);
    finishIdentity(&total);
    finishHota(&total);
    return total;
}
