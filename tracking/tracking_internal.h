// tracking_internal.h - what the tracking module's files share and do not export.
#ifndef TRACKING_TRACKING_INTERNAL_H
#define TRACKING_TRACKING_INTERNAL_H

#include "tracking/tracking.h"

#include <cstddef>
#include <cstdint>

// The largest track number of the frames, 0 when none is tracked.
int32_t largestTrack(const TrackFrame* frames, int32_t frameCount, const int32_t* const* tracks);

// Gives every tracked box the track its own track maps to in owners (one entry per track
// number up to the largest; NO_TRACK: the box loses its track), and numbers those tracks again
// from 1 by first appearance, frame then box row. numbers, as many entries as owners and zeroed
// by the caller, receives each owner's new number. Returns the count of tracks numbered.
int32_t renumberTracks(const TrackFrame* frames, int32_t frameCount, int32_t* const* tracks,
                       const int32_t* owners, int32_t* numbers);

// Sets endsAt[k] (frameCount bytes) where some track has its last box in
// frame k < frameCount - 1, and startsAt[k] where some track has its first
// box in frame k > 0; the other bytes are zeroed. Returns 0 when memory runs out.
int markEndsAndStarts(const TrackFrame* frames, int32_t frameCount, const int32_t* const* tracks,
                      unsigned char* endsAt, unsigned char* startsAt);

#endif
