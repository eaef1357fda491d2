// mot_writer.cpp - the tracks as MOTChallenge text, one line per tracked box.
#include "tracking/tracking.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

static const double UNUSED_MOT_VALUE = -1; // x, y and z of a track line

static int32_t countTracked(const TrackFrame* frames, int32_t frameCount,
                            const int32_t* const* tracks) {
    int32_t count = 0;
    for (int32_t k = 0; k < frameCount; k++)
        for (int32_t row = 0; row < frames[k].count; row++)
            if (tracks[k][row] != NO_TRACK) count++;
    return count;
}

static MotBox trackLine(int32_t frame, int32_t track, const Box& box) {
    // Corners as doubles before subtracting: x2 - x1 of two 32-bit corners may not fit in 32 bits.
    return MotBox{frame,
                  track,
                  (double)box.x1,
                  (double)box.y1,
                  (double)box.x2 - (double)box.x1,
                  (double)box.y2 - (double)box.y1,
                  box.score,
                  UNUSED_MOT_VALUE,
                  UNUSED_MOT_VALUE,
                  UNUSED_MOT_VALUE};
}

int writeTrackMot(const char* path, const TrackFrame* frames, int32_t frameCount,
                  const int32_t* const* tracks, int32_t frameOffset, const MotBox* extra,
                  int32_t extraCount) {
    int32_t tracked = countTracked(frames, frameCount, tracks);
    if (extraCount < 0 || tracked > INT32_MAX - extraCount) {
        errno = ENOMEM;
        return 0;
    }
    int32_t total = tracked + extraCount;
    MotBox* lines = (MotBox*)malloc((size_t)(total > 0 ? total : 1) * sizeof(MotBox));
    if (!lines) return 0;
    int32_t next = 0;
    for (int32_t k = 0; k < frameCount; k++)
        for (int32_t row = 0; row < frames[k].count; row++)
            if (tracks[k][row] != NO_TRACK)
                lines[next++] =
                    trackLine(frames[k].frame + frameOffset, tracks[k][row], frames[k].boxes[row]);
    for (int32_t e = 0; e < extraCount; e++) {
        lines[next] = extra[e];
        lines[next++].frame += frameOffset;
    }
    int written = replaceMotBoxes(path, lines, total);
    free(lines);
    return written;
}
