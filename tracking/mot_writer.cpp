// mot_writer.cpp - the tracks as MOTChallenge text, one line per tracked box, written a part of
// the frames at a time.
#include "tracking/tracking.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

namespace {

// The tracked lines one part of the text holds at least (a whole frame more at most, and the
// extra lines of its frames): about a megabyte, whatever the sequence's length.
const int64_t LINES_PER_PART = 16384;

int32_t countTrackedIn(const TrackFrame& frame, const int32_t* tracks) {
    int32_t count = 0;
    for (int32_t row = 0; row < frame.count; row++)
        if (tracks[row] != NO_TRACK) count++;
    return count;
}

int32_t countTracked(const TrackFrame* frames, int32_t frameCount, const int32_t* const* tracks) {
    int32_t count = 0;
    for (int32_t k = 0; k < frameCount; k++)
        count += countTrackedIn(frames[k], tracks[k]);
    return count;
}

// The track line of a box: its detector confidence as the conf when the
// description gives it, else its score; the text holds finite values only.
MotBox trackLine(int32_t frame, int32_t track, const Box& box, const SequenceInfo* description) {
    MotBox line = motBoxOfBox(box, frame, track);
    line.conf = UNSCORED_BOX_CONF;
    if (!std::isfinite(box.score)) return line;
    if (!description || !detectorConfidence(*description, box.score, &line.conf))
        line.conf = box.score;
    return line;
}

bool inFrameOrder(const TrackFrame* frames, int32_t frameCount) {
    for (int32_t k = 1; k < frameCount; k++)
        if (frames[k].frame <= frames[k - 1].frame) return false;
    return true;
}

// The text's lines, a part at a time. A part holds the lines of frame numbers from its first
// frame's up to the next part's first frame's (the first and last parts open-ended), the extra
// lines among them; they are smoothed together with the lines of the radius's frames on either
// side, which every fit of theirs reads, so that each comes out as a fit over all lines would.
struct TrackTextParts {
    const TrackFrame* frames;
    int32_t frameCount;
    const int32_t* const* tracks;
    int32_t frameOffset;
    const MotBox* extra;
    std::vector<int32_t> extraByFrame; // the extra lines' indices, by frame
    int32_t centreRadius, sizeRadius;
    const SequenceInfo* description;
    int64_t linesPerPart; // the tracked lines a part holds at least; all when not in frame order
    int32_t nextFrame;    // the frame index the next part starts at
    bool done;
};

int64_t partBoundary(const TrackTextParts& parts, int32_t k, int64_t open) {
    return k <= 0 || k >= parts.frameCount ? open : parts.frames[k].frame;
}

// The tracked lines of frames from..to - 1 and the extra lines whose frames lie in [lo, hi].
void gatherLines(const TrackTextParts& parts, int32_t from, int32_t to, int64_t lo, int64_t hi,
                 std::vector<MotBox>* lines) {
    for (int32_t k = from; k < to; k++)
        for (int32_t row = 0; row < parts.frames[k].count; row++)
            if (parts.tracks[k][row] != NO_TRACK)
                lines->push_back(trackLine(parts.frames[k].frame, parts.tracks[k][row],
                                           parts.frames[k].boxes[row], parts.description));
    auto framed = [&](int32_t e, int64_t frame) { return parts.extra[e].frame < frame; };
    auto first = std::lower_bound(parts.extraByFrame.begin(), parts.extraByFrame.end(), lo, framed);
    for (auto e = first; e != parts.extraByFrame.end() && parts.extra[*e].frame <= hi; ++e)
        lines->push_back(parts.extra[*e]);
}

// The next part's lines, smoothed, offset (every line of the part: [lo, hi) by frame).
void partLines(TrackTextParts* parts, std::vector<MotBox>* lines) {
    int32_t from = parts->nextFrame, to = from;
    for (int64_t held = 0; to < parts->frameCount && held < parts->linesPerPart; to++)
        held += countTrackedIn(parts->frames[to], parts->tracks[to]);
    int64_t lo = partBoundary(*parts, from, INT64_MIN), hi = partBoundary(*parts, to, INT64_MAX);
    int64_t margin = std::max(std::max(parts->centreRadius, parts->sizeRadius), 0);
    int64_t windowLo = lo == INT64_MIN ? lo : lo - margin;
    int64_t windowHi = hi == INT64_MAX ? hi : hi - 1 + margin;
    int32_t windowFrom = from, windowTo = to;
    while (windowFrom > 0 && parts->frames[windowFrom - 1].frame >= windowLo)
        windowFrom--;
    while (windowTo < parts->frameCount && parts->frames[windowTo].frame <= windowHi)
        windowTo++;
    std::vector<MotBox> window;
    gatherLines(*parts, windowFrom, windowTo, windowLo, windowHi, &window);
    // Smoothed on the directory's frame numbers, so that the offset cannot change a last bit.
    smoothTrackLines(window.data(), (int32_t)window.size(), parts->centreRadius, parts->sizeRadius);
    for (MotBox line : window)
        if (line.frame >= lo && line.frame < hi) {
            line.frame += parts->frameOffset;
            lines->push_back(line);
        }
    parts->nextFrame = to;
    parts->done = to >= parts->frameCount;
}

int nextPart(std::vector<MotBox>* lines, void* context) {
    TrackTextParts* parts = (TrackTextParts*)context;
    if (parts->done) return 0;
    try {
        partLines(parts, lines);
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
        return -1;
    }
    return 1;
}

} // namespace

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
    TrackTextParts parts = {frames,       frameCount, tracks,      frameOffset, extra, {},
                            centreRadius, sizeRadius, description, INT64_MAX,   0,     false};
    if (inFrameOrder(frames, frameCount)) parts.linesPerPart = LINES_PER_PART;
    parts.extraByFrame.resize((size_t)extraCount);
    for (int32_t e = 0; e < extraCount; e++)
        parts.extraByFrame[(size_t)e] = e;
    std::stable_sort(parts.extraByFrame.begin(), parts.extraByFrame.end(),
                     [extra](int32_t a, int32_t b) { return extra[a].frame < extra[b].frame; });
    return stageMotBoxParts(path, nextPart, &parts, staged).ok();
}
