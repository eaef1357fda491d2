// evaluate.cpp - evaluateTracking: checks, preparation and the three metric families.
#include "evaluation/evaluation_internal.h"

#include <cstdio>
#include <new>

static EvaluationStatus scoreAll(const MotBox* truth, int32_t truthCount, const MotBox* result,
                                 int32_t resultCount, double iouThreshold, TrackingMetrics* metrics,
                                 char* message) {
    Sequence sequence;
    EvaluationStatus status =
        prepareSequence(truth, truthCount, result, resultCount, &sequence, message);
    if (status != EVALUATION_DONE) return status;
    if (!scoreClearMot(sequence, iouThreshold, metrics) ||
        !scoreIdentity(sequence, iouThreshold, metrics) || !scoreHota(sequence, metrics)) {
        if (message) snprintf(message, EVALUATION_MESSAGE_SIZE, "an assignment failed");
        return EVALUATION_ASSIGNMENT_FAILED;
    }
    return EVALUATION_DONE;
}

EvaluationStatus evaluateTracking(const MotBox* truth, int32_t truthCount, const MotBox* result,
                                  int32_t resultCount, double iouThreshold,
                                  TrackingMetrics* metrics, char* message) {
    *metrics = TrackingMetrics{};
    // Written so that not-a-number fails too.
    if (!(iouThreshold > 0 && iouThreshold <= 1)) {
        if (message)
            snprintf(message, EVALUATION_MESSAGE_SIZE, "IoU threshold %.17g is not in (0, 1]",
                     iouThreshold);
        return EVALUATION_BAD_THRESHOLD;
    }
    EvaluationStatus status;
    try {
        status = scoreAll(truth, truthCount, result, resultCount, iouThreshold, metrics, message);
    } catch (const std::bad_alloc&) {
        if (message) snprintf(message, EVALUATION_MESSAGE_SIZE, "not enough memory");
        status = EVALUATION_NO_MEMORY;
    }
    if (status != EVALUATION_DONE) *metrics = TrackingMetrics{};
    return status;
}
