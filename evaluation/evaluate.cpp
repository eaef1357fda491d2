// evaluate.cpp - evaluateTracking: checks, preparation and the three metric families.
#include "evaluation/evaluation_internal.h"

#include <new>

// Prepares one Sequence and hands it to the three scorers, which read it and write to the same
// metrics. A failure can leave metrics partly filled, and std::bad_alloc passes through;
// evaluateTracking handles both.
static Status scoreAll(const MotBox* truth, int32_t truthCount, const MotBox* result,
                       int32_t resultCount, double iouThreshold, TrackingMetrics* metrics,
                       const char* truthName, const char* resultName) {
    Sequence sequence;
    Status prepared =
        prepareSequence(truth, truthCount, result, resultCount, &sequence, truthName, resultName);
    if (!prepared.ok()) return prepared;
    // The || stops at the first scorer that returns 0. HOTA takes no iouThreshold because it
    // counts its matches at its own 19 alphas.
    if (!scoreClearMot(sequence, iouThreshold, metrics) ||
        !scoreIdentity(sequence, iouThreshold, metrics) || !scoreHota(sequence, metrics))
        return Status(StatusCode::malformed, "an assignment failed");
    return Status::success();
}

Status evaluateTracking(const MotBox* truth, int32_t truthCount, const MotBox* result,
                        int32_t resultCount, double iouThreshold, TrackingMetrics* metrics,
                        const char* truthName, const char* resultName) {
    *metrics = TrackingMetrics{};
    // Written so that not-a-number fails too.
    if (!(iouThreshold > 0 && iouThreshold <= 1))
        return failure(StatusCode::invalidArgument, "IoU threshold %.17g is not in (0, 1]",
                       iouThreshold);
    Status status;
    // Only std::bad_alloc becomes a status here; any other exception reaches the caller.
    try {
        status = scoreAll(truth, truthCount, result, resultCount, iouThreshold, metrics, truthName,
                          resultName);
    } catch (const std::bad_alloc&) {
        status = Status(StatusCode::outOfMemory, "not enough memory");
    }
    // Needed despite the reset at the top: if scoreIdentity fails, scoreClearMot has already
    // written its figures.
    if (!status.ok()) *metrics = TrackingMetrics{};
    return status;
}
