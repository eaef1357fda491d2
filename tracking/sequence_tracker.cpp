// sequence_tracker.cpp - the tracks of a whole sequence built from its boxes by the tracker.
#include "tracking/tracking.h"

#include <new>

namespace {

enum { DESCRIPTOR_PARTS = APPEARANCE_COLUMNS / APPEARANCE_BINS };

struct AppearanceReading {
    const SequenceOptions* options;
    const TrackedSequence* sequence;
    std::vector<FrameAppearance>* frames;
    std::vector<Status>* statuses;
};

// Reads one frame's appearance file (any thread); a missing file leaves the frame without.
void readFrameAppearance(int32_t k, void* context) {
    AppearanceReading* reading = (AppearanceReading*)context;
    char path[TEXT_BUFFER_SIZE];
    if (!formName(path, TEXT_BUFFER_SIZE, APPEARANCE_FILE_PATTERN, reading->options->directory,
                  reading->options->className, reading->options->first + k)) {
        (*reading->statuses)[(size_t)k] =
            Status(StatusCode::invalidArgument, "an appearance file name does not fit");
        return;
    }
    Status status = readAppearance(path, reading->sequence->frames[(size_t)k].count,
                                   (*reading->frames)[(size_t)k].values);
    if (status.code() != StatusCode::missing) (*reading->statuses)[(size_t)k] = status;
}

// The frames' appearance files: none read (no cue) when the first frame has none or the cue is
// off; a frame whose file is missing has no descriptors; any other fault fails.
Status readSequenceAppearance(const SequenceOptions* options, const TrackedSequence* sequence,
                              std::vector<FrameAppearance>* frames) {
    frames->clear();
    if (!options->tracker.appearance) return Status::success();
    frames->resize((size_t)sequence->frameCount);
    std::vector<Status> statuses((size_t)sequence->frameCount);
    AppearanceReading reading{options, sequence, frames, &statuses};
    runParallel(sequence->frameCount, options->jobs, readFrameAppearance, nullptr, &reading);
    bool any = false;
    for (int32_t k = 0; k < sequence->frameCount; k++) {
        if (!statuses[(size_t)k].ok()) return statuses[(size_t)k];
        any = any || !(*frames)[(size_t)k].values.empty();
    }
    if (!any) frames->clear();
    return Status::success();
}

Status trackFrames(const SequenceOptions* options, TrackedSequence* sequence) {
    std::vector<FrameAppearance> appearance;
    Status status = readSequenceAppearance(options, sequence, &appearance);
    if (!status.ok()) return status;
    // buildTracks fills the frames' rows just as the track files want them.
    return buildTracks(sequence->frames.data(), sequence->frameCount, appearance, DESCRIPTOR_PARTS,
                       APPEARANCE_BINS, options->tracker, &sequence->tracks, &sequence->filled,
                       &sequence->tracker);
}

} // namespace

Status trackSequence(const SequenceOptions* options, TrackedSequence* sequence) {
    try {
        return trackFrames(options, sequence);
    } catch (const std::bad_alloc&) {
        return Status(StatusCode::outOfMemory, "no memory to track the frames");
    }
}
