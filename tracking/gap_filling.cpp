// gap_filling.cpp - boxes interpolated over the frames a linked track misses.
#include "tracking/tracking_internal.h"

#include <new>
#include <vector>

namespace {

const double FILLED_UNUSED_VALUE = -1; // x, y and z of a filled line

// Where a track was last seen: frame index and row; frame -1 before its first box.
struct Sighting {
    int32_t frame;
    int32_t row;
};

double between(int32_t from, int32_t to, double t) {
    return (double)from + t * ((double)to - (double)from);
}

MotBox interpolated(int32_t frame, int32_t track, const Box& from, const Box& to, double t) {
    double left = between(from.x1, to.x1, t);
    double top = between(from.y1, to.y1, t);
    double right = between(from.x2, to.x2, t);
    double bottom = between(from.y2, to.y2, t);
    return MotBox{frame,
                  track,
                  left,
                  top,
                  right - left,
                  bottom - top,
                  FILLED_BOX_CONF,
                  FILLED_UNUSED_VALUE,
                  FILLED_UNUSED_VALUE,
                  FILLED_UNUSED_VALUE};
}

// 1 when the filled box and a tracked box of its frame share some area.
int overlapsTrackedBox(const MotBox& box, const TrackFrame& frame, const int32_t* tracks) {
    for (int32_t row = 0; row < frame.count; row++) {
        if (tracks[row] == NO_TRACK) continue;
        const Box& other = frame.boxes[row];
        if (box.left < other.x2 && other.x1 < box.left + box.width && box.top < other.y2 &&
            other.y1 < box.top + box.height)
            return 1;
    }
    return 0;
}

// A tracked box where the filled one would go is most often the same person
// detected in a track of its own, which the link skipped over: the filled box
// would count the person twice.
void fillBetween(const TrackFrame* frames, const int32_t* const* tracks, int32_t track,
                 Sighting from, Sighting to, std::vector<MotBox>* filled) {
    const Box& first = frames[from.frame].boxes[from.row];
    const Box& last = frames[to.frame].boxes[to.row];
    double span = (double)(to.frame - from.frame);
    for (int32_t k = from.frame + 1; k < to.frame; k++) {
        MotBox box =
            interpolated(frames[k].frame, track, first, last, (double)(k - from.frame) / span);
        if (!overlapsTrackedBox(box, frames[k], tracks[k])) filled->push_back(box);
    }
}

void fillAll(const TrackFrame* frames, int32_t frameCount, const int32_t* const* tracks,
             std::vector<MotBox>* filled) {
    std::vector<Sighting> seen((size_t)largestTrack(frames, frameCount, tracks) + 1,
                               Sighting{-1, -1});
    for (int32_t k = 0; k < frameCount; k++)
        for (int32_t row = 0; row < frames[k].count; row++) {
            int32_t track = tracks[k][row];
            if (track == NO_TRACK) continue;
            Sighting& last = seen[(size_t)track];
            if (last.frame >= 0 && k - last.frame > 1)
                fillBetween(frames, tracks, track, last, Sighting{k, row}, filled);
            last = Sighting{k, row};
        }
}

} // namespace

Status fillTrackGaps(const TrackFrame* frames, int32_t frameCount, const int32_t* const* tracks,
                     std::vector<MotBox>* boxes) {
    boxes->clear();
    try {
        fillAll(frames, frameCount, tracks, boxes);
        // The tracks text counts its lines in 32 bits.
        if (boxes->size() <= (size_t)INT32_MAX) return Status::success();
        *boxes = std::vector<MotBox>();
        return Status(StatusCode::outOfMemory, "too many boxes to fill in");
    } catch (const std::bad_alloc&) {
        *boxes = std::vector<MotBox>();
        return Status(StatusCode::outOfMemory, "no memory to fill in the boxes of the tracks");
    }
}
