// sequence_tracker.cpp - the tracks of a whole sequence built from its boxes by the tracker.
#include "tracking/tracking.h"

#include <algorithm>
#include <new>

namespace {

enum { DESCRIPTOR_PARTS = APPEARANCE_COLUMNS / APPEARANCE_BINS };

// The descriptors that the check of the files keeps for the tracker: the first frames, as many
// as fit, so that a short sequence's files are read once.
const size_t HELD_APPEARANCE_BYTES = 64u << 20;

// The appearance files of a sequence, read a frame at a time; the first heldFrames frames'
// values are kept by the check and handed over once each.
struct AppearanceFiles {
    const SequenceOptions* options;
    const TrackedSequence* sequence;
    int32_t heldFrames = 0;
    std::vector<std::vector<double>> held; // of each held frame
    std::vector<unsigned char> stillHeld;  // 1 until the frame is handed over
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

// The frames at the start of the sequence whose descriptors fit in HELD_APPEARANCE_BYTES.
int32_t framesToHold(const TrackedSequence* sequence) {
    size_t bytes = 0;
    int32_t k = 0;
    for (; k < sequence->frameCount; k++) {
        bytes += (size_t)std::max(sequence->frames[(size_t)k].count, 0) * APPEARANCE_COLUMNS *
                 sizeof(double);
        if (bytes > HELD_APPEARANCE_BYTES) break;
    }
    return k;
}

// The tracker's reader: a held frame's values the first time, else the file.
Status readCheckedFrame(int32_t k, std::vector<double>* values, void* context) {
    AppearanceFiles* files = (AppearanceFiles*)context;
    if (k >= files->heldFrames || !files->stillHeld[(size_t)k])
        return readFrameFile(k, values, context);
    values->swap(files->held[(size_t)k]);
    std::vector<double>().swap(files->held[(size_t)k]);
    files->stillHeld[(size_t)k] = 0;
    return Status::success();
}

struct AppearanceCheck {
    AppearanceFiles* files;
    std::vector<Status> statuses;       // per frame
    std::vector<unsigned char> present; // per frame, 1 where its file holds descriptors
};

void checkFrameFile(int32_t k, void* context) {
    AppearanceCheck* check = (AppearanceCheck*)context;
    try {
        std::vector<double> values;
        check->statuses[(size_t)k] = readFrameFile(k, &values, (void*)check->files);
        check->present[(size_t)k] = values.empty() ? 0 : 1;
        if (k < check->files->heldFrames) check->files->held[(size_t)k].swap(values);
    } catch (const std::bad_alloc&) {
        check->statuses[(size_t)k] =
            Status(StatusCode::outOfMemory, "no memory to read an appearance file");
    }
}

// Reads every appearance file once, keeping only the held frames' values, so that a fault fails
// before any tracking (the first in frame order); *any says whether some frame has descriptors.
Status checkAppearanceFiles(AppearanceFiles* files, bool* any) {
    int32_t frameCount = files->sequence->frameCount;
    files->heldFrames = framesToHold(files->sequence);
    files->held.assign((size_t)files->heldFrames, {});
    files->stillHeld.assign((size_t)files->heldFrames, 1);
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
    AppearanceFiles files{options, sequence, 0, {}, {}};
    AppearanceSource source{readCheckedFrame, &files};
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
