// short_tracks.cpp - tracks of too few boxes taken apart: most follow something that is not a
// person, or someone seen too briefly to count.
#include "tracking/tracking_internal.h"

#include <vector>

// The number of boxes of every track.
static void countBoxes(const TrackFrame* frames, int32_t frameCount, const int32_t* const* tracks,
                       int32_t* lengths) {
    for (int32_t k = 0; k < frameCount; k++)
        for (int32_t row = 0; row < frames[k].count; row++)
            if (tracks[k][row] != NO_TRACK) lengths[tracks[k][row]]++;
}

int dropShortTracks(const TrackFrame* frames, int32_t frameCount, int32_t* const* tracks,
                    int32_t minimumLength, ShortTrackSummary* summary) {
    *summary = ShortTrackSummary{};
    int64_t slots = (int64_t)largestTrack(frames, frameCount, tracks) + 1;
    std::vector<int32_t> lengths((size_t)slots), numbers((size_t)slots);
    countBoxes(frames, frameCount, tracks, lengths.data());
    // lengths becomes the owners: a track kept owns itself, a short one nothing.
    for (size_t t = 1; t < (size_t)slots; t++) {
        if (lengths[t] > 0 && lengths[t] < minimumLength) {
            summary->dropped++;
            summary->boxes += lengths[t];
        }
        lengths[t] = lengths[t] >= minimumLength ? (int32_t)t : NO_TRACK;
    }
    summary->tracks = renumberTracks(frames, frameCount, tracks, lengths.data(), numbers.data());
    return 1;
}
