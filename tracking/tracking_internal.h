// tracking_internal.h - what the tracking module's files share and do not export.
#ifndef TRACKING_TRACKING_INTERNAL_H
#define TRACKING_TRACKING_INTERNAL_H

#include "tracking/tracking.h"

#include <cstddef>
#include <cstdint>

// Writes the reason (when the buffer, of TRACK_REASON_SIZE characters, is
// given) and returns 0: the failure of the routines that take a reason.
int fail(char* reason, const char* format, ...) __attribute__((format(printf, 2, 3)));

// calloc of count elements, at least one, so that null always means no memory.
void* allocateZeroed(int64_t count, size_t size);

// The largest track number of the frames, 0 when none is tracked.
int32_t largestTrack(const TrackFrame* frames, int32_t frameCount, const int32_t* const* tracks);

// Sets endsAt[k] (frameCount bytes) where some track has its last box in
// frame k < frameCount - 1, and startsAt[k] where some track has its first
// box in frame k > 0; the other bytes are zeroed. Returns 0 when memory runs out.
int markEndsAndStarts(const TrackFrame* frames, int32_t frameCount, const int32_t* const* tracks,
                      unsigned char* endsAt, unsigned char* startsAt);

#endif
