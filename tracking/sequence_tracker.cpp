// sequence_tracker.cpp - the tracks of a whole sequence built from its boxes by the tracker.
#include "tracking/tracking.h"

#include <new>

namespace {

enum { DESCRIPTOR_PARTS = APPEARANCE_COLUMNS / APPEARANCE_BINS };

// The appearance files of a sequence, read a frame at a time.
struct AppearanceFiles {
    const SequenceOptions* options;
    const TrackedSequence* sequence;
};

// Reads frame k's appearance file (any thread); a missing file leaves the frame without.
Status readFrameFile(int32_t k, std::vector<double>* values, void* context) {
    const AppearanceFiles* files = (const AppearanceFiles*)context;
    const SequenceOptions* options = files->options;
    char path[TEXT_BUFFER_SIZE];
    if (!formName(path, TEXT_BUFFER_SIZE, APPEARANCE_FILE_PATTERN, options->directory,
                  options->className, options->first + k))
        return Status(StatusCode::invalidArgument, "an appearance file name does not fit");
    Status status = readAppearance(path, files->sequence->frames[(size_t)k].count, *values);
    if (status.code() != StatusCode::missing) return status;
    values->clear();
    return Status::success();
}

struct AppearanceCheck {
    const AppearanceFiles* files;
    std::vector<Status> statuses;       // per frame
    std::vector<unsigned char> present; // per frame, 1 where its file holds descriptors
};

void checkFrameFile(int32_t k, void* context) {
    AppearanceCheck* check = (AppearanceCheck*)context;
    try {
        std::vector<double> values;
        check->statuses[(size_t)k] = readFrameFile(k, &values, (void*)check->files);
        check->present[(size_t)k] = values.empty() ? 0 : 1;
    } catch (const std::bad_alloc&) {
        check->statuses[(size_t)k] =
            Status(StatusCode::outOfMemory, "no memory to read an appearance file");
    }
}

// Reads every appearance file once, keeping nothing, so that a fault fails before any tracking
// (the first in frame order); *any says whether some frame has descriptors.
Status checkAppearanceFiles(const AppearanceFiles* files, bool* any) {
    int32_t frameCount = files->sequence->frameCount;
    AppearanceCheck check{files, std::vector<Status>((size_t)frameCount),
                          std::vector<unsigned char>((size_t)frameCount, 0)};
    runParallel(frameCount, files->options->jobs, checkFrameFile, nullptr, &check);
    *any = false;
    for (int32_t k = 0; k < frameCount; k++) {
        if (!check.statuses[(size_t)k].ok()) return check.statuses[(size_t)k];
        *any = *any || check.present[(size_t)k];
    }
    return Status::success();
}

// The tracker reads the descriptors again as it needs them: none (no cue) when no frame has any
// or the cue is off.
Status trackFrames(const SequenceOptions* options, TrackedSequence* sequence) {
    AppearanceFiles files{options, sequence};
    AppearanceSource source{readFrameFile, &files};
    bool any = false;
    if (options->tracker.appearance) {
        Status status = checkAppearanceFiles(&files, &any);
        if (!status.ok()) return status;
    }
    // buildTracks fills the frames' rows just as the track files want them.
    return buildTracks(sequence->frames.data(), sequence->frameCount, any ? &source : nullptr,
                       DESCRIPTOR_PARTS, APPEARANCE_BINS, options->tracker, &sequence->tracks,
                       &sequence->filled, &sequence->tracker);
}

} // namespace

Status trackSequence(const SequenceOptions* options, TrackedSequence* sequence) {
    try {
        return trackFrames(options, sequence);
    } catch (const std::bad_alloc&) {
        return Status(StatusCode::outOfMemory, "no memory to track the frames");
    }
}
