// sequence_tracker.cpp - the tracks of a whole sequence built from its boxes by the tracker.
#include "tracking/tracking.h"

#include <cstdlib>
#include <cstring>

Status trackSequence(const SequenceOptions* options, TrackedSequence* sequence) {
    std::vector<FrameAppearance> appearance;
    std::vector<std::vector<int32_t>> tracks;
    std::vector<MotBox> filled;
    Status status = buildTracks(sequence->frames, sequence->frameCount, appearance, 0, 0,
                                options->tracker, &tracks, &filled, &sequence->tracker);
    if (!status.ok()) return status;
    for (int32_t k = 0; k < sequence->frameCount; k++)
        if (sequence->frames[k].count > 0)
            memcpy(sequence->tracks[k], tracks[(size_t)k].data(),
                   (size_t)sequence->frames[k].count * sizeof(int32_t));
    free(sequence->filled);
    sequence->filled = nullptr;
    sequence->filledCount = 0;
    if (filled.empty()) return Status::success();
    sequence->filled = (MotBox*)malloc(filled.size() * sizeof(MotBox));
    if (!sequence->filled)
        return Status(StatusCode::outOfMemory, "no memory for the boxes filled in");
    memcpy(sequence->filled, filled.data(), filled.size() * sizeof(MotBox));
    sequence->filledCount = (int32_t)filled.size();
    return Status::success();
}
