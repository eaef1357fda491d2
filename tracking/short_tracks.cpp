// short_tracks.cpp - tracks of too few boxes taken apart: most follow something that is not a
// person, or someone seen too briefly to count.
#include "tracking/tracking_internal.h"

#include <cstdlib>

namespace {

void countBoxes(const TrackFrame* frames, int32_t frameCount, const int32_t* const* tracks,
                int32_t* lengths) {
    for (int32_t k = 0; k < frameCount; k++)
        for (int32_t row = 0; row < frames[k].count; row++)
            if (tracks[k][row] != NO_TRACK) lengths[tracks[k][row]]++;
}

// The tracks kept are numbered again by first appearance: frame, then box row.
void renumberKept(const TrackFrame* frames, int32_t frameCount, const int32_t* lengths,
                  int32_t minimumLength, int32_t* numbers, int32_t* const* tracks,
                  ShortTrackSummary* summary) {
    for (int32_t k = 0; k < frameCount; k++)
        for (int32_t row = 0; row < frames[k].count; row++) {
            int32_t track = tracks[k][row];
            if (track == NO_TRACK) continue;
            if (lengths[track] < minimumLength) {
                tracks[k][row] = NO_TRACK;
                summary->boxes++;
                continue;
            }
            if (numbers[track] == 0) numbers[track] = ++summary->tracks;
            tracks[k][row] = numbers[track];
        }
}

} // namespace

int dropShortTracks(const TrackFrame* frames, int32_t frameCount, int32_t* const* tracks,
                    int32_t minimumLength, ShortTrackSummary* summary) {
    *summary = ShortTrackSummary{};
    int64_t slots = (int64_t)largestTrack(frames, frameCount, tracks) + 1;
    int32_t* lengths = (int32_t*)allocateCleared(slots, sizeof(int32_t));
    int32_t* numbers = (int32_t*)allocateCleared(slots, sizeof(int32_t));
    if (!lengths || !numbers) {
        free(lengths);
        free(numbers);
        return 0;
    }
    countBoxes(frames, frameCount, tracks, lengths);
    for (int64_t t = 1; t < slots; t++)
        if (lengths[t] > 0 && lengths[t] < minimumLength) summary->dropped++;
    renumberKept(frames, frameCount, lengths, minimumLength, numbers, tracks, summary);
    free(lengths);
    free(numbers);
    return 1;
}
