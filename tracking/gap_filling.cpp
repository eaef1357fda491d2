// gap_filling.cpp - boxes interpolated over the frames a linked track misses.
#include "tracking/tracking_internal.h"

#include <algorithm>
#include <cstdlib>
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

void fillBetween(const TrackFrame* frames, int32_t track, Sighting from, Sighting to,
                 std::vector<MotBox>* filled) {
    const Box& first = frames[from.frame].boxes[from.row];
    const Box& last = frames[to.frame].boxes[to.row];
    double span = (double)(to.frame - from.frame);
    for (int32_t k = from.frame + 1; k < to.frame; k++)
        filled->push_back(
            interpolated(frames[k].frame, track, first, last, (double)(k - from.frame) / span));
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
                fillBetween(frames, track, last, Sighting{k, row}, filled);
            last = Sighting{k, row};
        }
}

} // namespace

int fillTrackGaps(const TrackFrame* frames, int32_t frameCount, const int32_t* const* tracks,
                  MotBox** boxes, int32_t* count) {
    *boxes = nullptr;
    *count = 0;
    try {
        std::vector<MotBox> filled;
        fillAll(frames, frameCount, tracks, &filled);
        if (filled.empty()) return 1;
        if (filled.size() > (size_t)INT32_MAX) return 0;
        *boxes = (MotBox*)malloc(filled.size() * sizeof(MotBox));
        if (!*boxes) return 0;
        std::copy(filled.begin(), filled.end(), *boxes);
        *count = (int32_t)filled.size();
        return 1;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}
