// range_tracks.cpp - the tracks of a range of frames for the proposals: the directory's track
// files when they are up to date, else the tracker's, made at once and written nowhere.
#include "annotation/annotation.h"

#include "files/files.h"
#include "solvers/solvers.h"
#include "tracking/tracking.h"
#include "utils/format.h"

#include <sys/stat.h>

#include <cstdint>
#include <map>
#include <new>
#include <string>
#include <vector>

namespace {

// The label files hold track numbers; any whole number from 1 up is one.
constexpr int32_t TRACK_NUMBER_LIMIT = INT32_MAX;

// -1 before 0 before 1: a's modification time against b's.
int compareTimes(const struct timespec& a, const struct timespec& b) {
    if (a.tv_sec != b.tv_sec) return a.tv_sec < b.tv_sec ? -1 : 1;
    if (a.tv_nsec != b.tv_nsec) return a.tv_nsec < b.tv_nsec ? -1 : 1;
    return 0;
}

// A frame's track file is up to date when it is no older than the frame's box
// file and appearance file (each when present): the tracker read them.
bool trackFileUpToDate(const char* directory, int32_t frame) {
    char name[TEXT_BUFFER_SIZE];
    struct stat track, input;
    if (!formName(name, TEXT_BUFFER_SIZE, TRACK_FILE_PATTERN, directory, DEFAULT_CLASS, frame) ||
        stat(name, &track) != 0)
        return false;
    const char* const inputs[] = {BOX_FILE_PATTERN, APPEARANCE_FILE_PATTERN};
    for (const char* pattern : inputs) {
        if (!formName(name, TEXT_BUFFER_SIZE, pattern, directory, DEFAULT_CLASS, frame))
            return false;
        if (stat(name, &input) == 0 && compareTimes(track.st_mtim, input.st_mtim) < 0) return false;
    }
    return true;
}

// The track files of every frame, when each is up to date and holds one track
// per box; false otherwise (tracks then unspecified).
bool readTrackFiles(const char* directory, int32_t first, int32_t last,
                    std::vector<std::vector<int32_t>>* tracks) {
    for (int32_t frame = first; frame <= last; frame++)
        if (!trackFileUpToDate(directory, frame)) return false;
    LabelledRange range = {};
    bool read = readLabelledRange(directory, DEFAULT_CLASS, first, last, TRACK_LABEL_FILES,
                                  TRACK_NUMBER_LIMIT, &range)
                    .ok() &&
                range.unread == 0;
    tracks->clear();
    for (int32_t k = 0; read && k < range.frameCount; k++)
        tracks->push_back(range.frames[(size_t)k].labels);
    return read;
}

// The tracks that have fewer boxes than the tracker keeps.
std::vector<int32_t> tracksTooShort(const std::vector<std::vector<int32_t>>& tracks) {
    std::map<int32_t, int32_t> lengths;
    for (const std::vector<int32_t>& frame : tracks)
        for (int32_t track : frame)
            if (track != NO_TRACK) lengths[track]++;
    std::vector<int32_t> tooShort;
    for (const auto& length : lengths)
        if (length.second < TrackerOptions{}.minimumLength) tooShort.push_back(length.first);
    return tooShort;
}

// The tracker with its default settings over the frames, keeping the short
// tracks, which shortTracks names; nothing is written.
Status runTracker(const char* directory, int32_t first, int32_t last, int32_t jobs,
                  std::vector<std::vector<int32_t>>* tracks, std::vector<int32_t>* shortTracks) {
    SequenceOptions options = {};
    options.directory = directory;
    options.className = DEFAULT_CLASS;
    options.first = first;
    options.last = last;
    options.solve = solveExact;
    options.jobs = jobs;
    // Dropping comes after linking: keeping the short tracks changes no other.
    options.tracker.minimumLength = 1;
    TrackedSequence sequence = {};
    Status status = openSequence(&options, &sequence);
    if (status.ok()) status = trackSequence(&options, &sequence);
    tracks->clear();
    if (status.ok()) *tracks = sequence.tracks;
    releaseSequence(&sequence);
    if (status.ok()) *shortTracks = tracksTooShort(*tracks);
    return status;
}

} // namespace

Status tracksOfRange(const char* directory, int32_t first, int32_t last, int32_t jobs,
                     std::vector<std::vector<int32_t>>* tracks, std::vector<int32_t>* shortTracks,
                     TrackSource* source) {
    if (first > last)
        return Status(
            StatusCode::invalidArgument,
            formatString("the first frame %d comes after the last frame %d", first, last));
    try {
        shortTracks->clear();
        if (readTrackFiles(directory, first, last, tracks)) {
            *source = TrackSource::trackFiles;
            return Status::success();
        }
        *source = TrackSource::tracker;
        return runTracker(directory, first, last, jobs, tracks, shortTracks);
    } catch (const std::bad_alloc&) {
        tracks->clear();
        return Status(StatusCode::outOfMemory,
                      formatString("no memory for the tracks of frames %d to %d", first, last));
    }
}
