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

// The running sums of a path's descriptors, part by part, and of the boxes that have each part,
// so that the mean over any run of its boxes costs one subtraction a value.
struct LookSums {
    size_t length, parts, bins;
    std::vector<double> sums;    // (boxes + 1) x length: the sums over the boxes before
    std::vector<int32_t> counts; // (boxes + 1) x parts

    LookSums(const TrackerInput& input, const TrackPath& path)
        : length((size_t)(input.parts * input.bins)), parts((size_t)input.parts),
          bins((size_t)input.bins), sums((path.size() + 1) * length, 0),
          counts((path.size() + 1) * parts, 0) {
        for (size_t k = 0; k < path.size(); k++) {
            std::copy_n(&sums[k * length], length, &sums[(k + 1) * length]);
            std::copy_n(&counts[k * parts], parts, &counts[(k + 1) * parts]);
            const double* descriptor = descriptorOf(input, path[k]);
            for (size_t p = 0; descriptor && p < parts; p++) {
                const double* part = descriptor + p * bins;
                if (!(std::accumulate(part, part + bins, 0.0) > 0)) continue;
                counts[(k + 1) * parts + p]++;
                for (size_t b = 0; b < bins; b++)
                    sums[(k + 1) * length + p * bins + b] += part[b];
            }
        }
    }

    // The mean descriptor of boxes from to to - 1 into mean; false when no box has a part.
    bool mean(size_t from, size_t to, std::vector<double>* mean) const {
        mean->assign(length, 0);
        bool any = false;
        for (size_t p = 0; p < parts; p++) {
            int32_t count = counts[to * parts + p] - counts[from * parts + p];
            if (count == 0) continue;
            any = true;
            for (size_t b = 0; b < bins; b++) {
                size_t value = p * bins + b;
                (*mean)[value] = (sums[to * length + value] - sums[from * length + value]) / count;
            }
        }
        return any;
    }
};

// The appearance distance between the frames boxes of the path before index i and those from
// i on; unknown (not a number) when either side has no descriptor.
double lookChange(const TrackerInput& input, const LookSums& looks, size_t i, size_t frames,
                  std::vector<double>* before, std::vector<double>* after) {
    if (!looks.mean(i - frames, i, before) || !looks.mean(i, i + frames, after)) return NAN;
    return descriptorDistance(before->data(), after->data(), input.parts, input.bins);
}

// Cuts the path where its colours change most, above splitDistance: the frame-by-frame joins
// passed there from one person to another.
void splitAtLookChanges(const TrackerInput& input, const TrackPath& path,
                        std::vector<TrackPath>* pieces) {
    size_t frames = (size_t)std::max(input.options->splitFrames, 1);
    LookSums looks(input, path);
    std::vector<double> before, after;
    size_t start = 0;
    size_t best = 0;
    double bestChange = input.options->splitDistance;
    for (size_t i = frames; i + frames <= path.size(); i++) {
        double change = lookChange(input, looks, i, frames, &before, &after);
        if (change > bestChange) {
            bestChange = change;
            best = i;
        }
        // A cut once the change has fallen back, so that each cut is at its change's peak.
        if (best > start && (i >= best + frames || i + frames == path.size())) {
            pieces->push_back(TrackPath(path.begin() + (long)start, path.begin() + (long)best));
            start = best;
            bestChange = input.options->splitDistance;
        }
    }
    pieces->push_back(TrackPath(path.begin() + (long)start, path.end()));
}

} // namespace

Status buildTracklets(const TrackerInput& input, std::vector<TrackPath>* paths) {
    try {
        paths->clear();
        std::vector<int32_t> open;
        int32_t gap = std::max(input.options->trackletGap, 0);
        for (int32_t k = 0; k < input.frameCount; k++) {
            open.clear();
            for (int32_t t = 0; t < (int32_t)paths->size(); t++)
                if (isOpen((*paths)[(size_t)t], k, gap)) open.push_back(t);
            Status status = joinFrame(input, k, open, paths);
            if (!status.ok()) return status;
        }
        return splitTracks(input, paths);
    } catch (const std::bad_alloc&) {
        return Status(StatusCode::outOfMemory, "no memory to form the tracklets");
    }
}

Status splitTracks(const TrackerInput& input, std::vector<TrackPath>* paths) {
    if (!input.options->appearance || !input.appearance || !(input.options->splitDistance < 1))
        return Status::success();
    try {
        std::vector<TrackPath> pieces;
        for (const TrackPath& path : *paths)
            splitAtLookChanges(input, path, &pieces);
        *paths = std::move(pieces);
        return Status::success();
    } catch (const std::bad_alloc&) {
        return Status(StatusCode::outOfMemory, "no memory to split the tracks");
    }
}
