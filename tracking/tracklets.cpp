// tracklets.cpp - the tracker's first stage: the boxes of each frame joined to the tracks that saw
// a box a frame or two before, one selection problem a frame.
#include "tracking/tracking_internal.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numeric>

namespace {

// A track still open at frame k: its last box at most trackletGap frames back.
bool isOpen(const TrackPath& path, int32_t k, int32_t gap) {
    return k - path.back().frame <= gap;
}

// Where the track's last box would be at frame k, walking on as over its last few boxes.
BoxShape predictedBox(const TrackerInput& input, const TrackPath& path, int32_t k) {
    BoxShape last = shapeOf(boxAt(input, path.back()));
    const TrackerOptions& options = *input.options;
    if (!options.motion || options.trackletVelocityFrames < 2 || path.size() < 2) return last;
    size_t from = path.size() - std::min(path.size(), (size_t)options.trackletVelocityFrames);
    CentreLine line = fitCentres(input, path, from, path.size(), path.back().frame);
    double gap = k - path.back().frame;
    last.cx += line.vx * gap;
    last.cy += line.vy * gap;
    return last;
}

double trackletGain(const TrackerInput& input, const TrackPath& path, const BoxShape& predicted,
                    const std::vector<double>& look, BoxRef box) {
    const TrackerOptions& options = *input.options;
    double gain = shapeOverlap(predicted, shapeOf(boxAt(input, box))) - options.trackletOverlap -
                  options.gapCost * (box.frame - path.back().frame - 1);
    // The colour distance only lowers a gain: one already at 0 or below need not be weighed.
    if (!options.appearance || !input.appearance || !(gain > 0)) return gain;
    double distance =
        appearanceCost(input, look.empty() ? nullptr : look.data(), descriptorOf(input, box));
    return distance > options.appearanceGate ? 0
                                             : gain - options.trackletAppearanceWeight * distance;
}

bool isTrackable(const Box& box) {
    return box.score > BOX_SCORE_CUTOFF;
}

// Whether another candidate for the same track or the same box comes within margin of
// candidate c's gain: there two people are too close to tell apart frame by frame, and the
// linking, which sees both walks whole, decides.
bool isContested(const std::vector<OneToOneCandidate>& candidates, size_t c, double margin) {
    if (!(margin > 0)) return false;
    for (size_t other = 0; other < candidates.size(); other++) {
        if (other == c) continue;
        bool rival = candidates[other].end == candidates[c].end ||
                     candidates[other].start == candidates[c].start;
        if (rival && candidates[other].gain > candidates[c].gain - margin) return true;
    }
    return false;
}

// Joins the boxes of frame k to the open tracks (open: their indices into paths).
Status joinFrame(const TrackerInput& input, int32_t k, const std::vector<int32_t>& open,
                 std::vector<TrackPath>* paths) {
    const TrackFrame& frame = input.frames[k];
    std::vector<OneToOneCandidate> candidates;
    for (int32_t t : open) {
        const TrackPath& path = (*paths)[(size_t)t];
        BoxShape predicted = predictedBox(input, path, k);
        std::vector<double> look;
        if (input.options->appearance && input.appearance)
            look = pathDescriptor(input, path, input.options->trackletAppearanceFrames, true);
        for (int32_t row = 0; row < frame.count; row++) {
            if (!isTrackable(frame.boxes[row])) continue;
            double gain = trackletGain(input, path, predicted, look, BoxRef{k, row});
            if (gain > 0) candidates.push_back(OneToOneCandidate{t, row, gain});
        }
    }
    std::vector<unsigned char> selected;
    Status status = selectOneToOne(candidates, &selected);
    if (!status.ok()) return status;
    std::vector<unsigned char> taken((size_t)frame.count, 0);
    for (size_t c = 0; c < candidates.size(); c++) {
        if (!selected[c] || isContested(candidates, c, input.options->trackletMargin)) continue;
        (*paths)[(size_t)candidates[c].end].push_back(BoxRef{k, candidates[c].start});
        taken[(size_t)candidates[c].start] = 1;
    }
    for (int32_t row = 0; row < frame.count; row++)
        if (isTrackable(frame.boxes[row]) && !taken[(size_t)row])
            paths->push_back(TrackPath{BoxRef{k, row}});
    return Status::success();
}

} // namespace

Status buildTracklets(const TrackerInput& input, std::vector<TrackPath>* paths) {
    try {
        paths->clear();
        std::vector<int32_t> open;
        int32_t seen = 0; // tracks started before the last frame
        int32_t gap = std::max(input.options->trackletGap, 0);
        for (int32_t k = 0; k < input.frameCount; k++) {
            // Once closed, a track stays closed: only the open ones and the tracks the last frame
            // started are looked at again, in the order of their indices.
            for (; seen < (int32_t)paths->size(); seen++)
                open.push_back(seen);
            auto closed = [&](int32_t t) { return !isOpen((*paths)[(size_t)t], k, gap); };
            open.erase(std::remove_if(open.begin(), open.end(), closed), open.end());
            Status status = joinFrame(input, k, open, paths);
            if (!status.ok()) return status;
        }
        return splitTracks(input, paths);
    } catch (const std::bad_alloc&) {
        return Status(StatusCode::outOfMemory, "no memory to form the tracklets");
    }
}
