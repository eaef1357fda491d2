// mot_writer.cpp - the tracks as MOTChallenge text, one line per tracked box.
#include "tracking/tracking.h"

#include <cerrno>
#include <cmath>
#include <vector>

static int32_t countTracked(const TrackFrame* frames, int32_t frameCount,
                            const int32_t* const* tracks) {
    int32_t count = 0;
    for (int32_t k = 0; k < frameCount; k++)
        for (int32_t row = 0; row < frames[k].count; row++)
            if (tracks[k][row] != NO_TRACK) count++;
    return count;
}

// The track line of a box: its detector confidence as the conf when the
// description gives it, else its score; the text holds finite values only.
static MotBox trackLine(int32_t frame, int32_t track, const Box& box,
                        const SequenceInfo* description) {
    MotBox line = motBoxOfBox(box, frame, track);
    line.conf = UNSCORED_BOX_CONF;
    if (!std::isfinite(box.score)) return line;
    if (!description || !detectorConfidence(*description, box.score, &line.conf))
        line.conf = box.score;
    return line;
}

int stageTrackMot(const char* path, const TrackFrame* frames, int32_t frameCount,
                  const int32_t* const* tracks, int32_t frameOffset, const MotBox* extra,
                  int32_t extraCount, int32_t centreRadius, int32_t sizeRadius,
                  const SequenceInfo* description, StagedFile* staged) {
    abandonStagedFile(staged);
    int32_t tracked = countTracked(frames, frameCount, tracks);
    if (extraCount < 0 || tracked > INT32_MAX - extraCount) {
        errno = ENOMEM;
        return 0;
    }
    int32_t total = tracked + extraCount;
    std::vector<MotBox> lines((size_t)total);
    size_t next = 0;
    for (int32_t k = 0; k < frameCount; k++)
        for (int32_t row = 0; row < frames[k].count; row++)
            if (tracks[k][row] != NO_TRACK)
                lines[next++] =
                    trackLine(frames[k].frame, tracks[k][row], frames[k].boxes[row], description);
    for (int32_t e = 0; e < extraCount; e++)
        lines[next++] = extra[e];
    // Smoothed on the directory's frame numbers, so that the offset cannot change a last bit.
    smoothTrackLines(lines.data(), total, centreRadius, sizeRadius);
    for (MotBox& line : lines)
        line.frame += frameOffset;
    return stageMotBoxes(path, lines.data(), total, staged).ok();
}
