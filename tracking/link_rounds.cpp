// link_rounds.cpp - one linking round of the tracker: every track end offered the track starts a
// few frames later, weighed by how well the two walks meet, their colours and the gap, and the
// links chosen exactly.
#include "tracking/tracking_internal.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// A start farther than this many box heights, plus maximumStep a frame, is out of reach.
const double STEP_SLACK = 0.5;

// What a round knows of each track's two ends.
struct TrackEnds {
    int32_t firstFrame, lastFrame;
    BoxShape first, last;
    CentreLine head, tail; // fitted over the first and the last motionFrames boxes
    std::vector<double> headLook, tailLook;
};

TrackEnds endsOf(const TrackerInput& input, const TrackPath& path) {
    const TrackerOptions& options = *input.options;
    size_t fitted = std::min(path.size(), (size_t)std::max(options.motionFrames, 1));
    TrackEnds ends;
    ends.firstFrame = path.front().frame;
    ends.lastFrame = path.back().frame;
    ends.first = shapeOf(boxAt(input, path.front()));
    ends.last = shapeOf(boxAt(input, path.back()));
    ends.head = fitCentres(input, path, 0, fitted, ends.firstFrame);
    ends.tail = fitCentres(input, path, path.size() - fitted, path.size(), ends.lastFrame);
    return ends;
}

// The colours of the paths' heads (heads: their indices into paths and ends) and tails, each in
// one pass over the frames.
void lookAtEnds(const TrackerInput& input, const std::vector<TrackPath>& paths,
                const std::vector<size_t>& heads, const std::vector<size_t>& tails,
                std::vector<TrackEnds>* ends) {
    if (!input.options->appearance || !input.appearance) return;
    auto look = [&](const std::vector<size_t>& which, bool fromEnd) {
        std::vector<const TrackPath*> looked;
        for (size_t t : which)
            looked.push_back(&paths[t]);
        std::vector<std::vector<double>> means;
        pathDescriptors(input, looked, input.options->appearanceFrames, fromEnd, &means);
        for (size_t k = 0; k < which.size(); k++)
            (fromEnd ? (*ends)[which[k]].tailLook : (*ends)[which[k]].headLook) =
                std::move(means[k]);
    };
    look(heads, false);
    look(tails, true);
}

bool sameBoxes(const BoxRef* a, const BoxRef* b, size_t count) {
    for (size_t k = 0; k < count; k++)
        if (a[k].frame != b[k].frame || a[k].row != b[k].row) return false;
    return true;
}

// Whether the joined path's colours at one end (fromEnd: its tail) are those of the piece at
// that end: the nearest appearanceFrames boxes are the piece's own.
bool keepsLook(const TrackerInput& input, const TrackPath& joined, const TrackPath& piece,
               bool fromEnd) {
    size_t count = (size_t)std::max(input.options->appearanceFrames, 1);
    if (piece.size() < count || joined.size() < count) return false;
    if (!fromEnd) return sameBoxes(joined.data(), piece.data(), count);
    return sameBoxes(joined.data() + joined.size() - count, piece.data() + piece.size() - count,
                     count);
}

double distance(double ax, double ay, double bx, double by) {
    return std::hypot(ax - bx, ay - by);
}

// The mean of how far, in box heights, each side's box lies from the other side's prediction.
double motionError(const TrackEnds& end, const TrackEnds& start) {
    double x, y;
    predictCentre(end.tail, start.firstFrame, &x, &y);
    double forward = distance(x, y, start.first.cx, start.first.cy) / start.first.height;
    predictCentre(start.head, end.lastFrame, &x, &y);
    double backward = distance(x, y, end.last.cx, end.last.cy) / end.last.height;
    return (forward + backward) / 2;
}

// Frames from the end's last box to the start's first, at least 1: an overlap counts as a
// gap of one frame.
int32_t gapOf(const TrackEnds& end, const TrackEnds& start) {
    return std::max(start.firstFrame - end.lastFrame, 1);
}

bool inReach(const TrackerOptions& options, const TrackEnds& end, const TrackEnds& start) {
    int32_t gap = gapOf(end, start);
    double height = (end.last.height + start.first.height) / 2;
    double step = distance(end.last.cx, end.last.cy, start.first.cx, start.first.cy) / height;
    return step <= STEP_SLACK + options.maximumStep * gap;
}

const double* lookOf(const std::vector<double>& look) {
    return look.empty() ? nullptr : look.data();
}

double linkGain(const TrackerInput& input, const TrackEnds& end, const TrackEnds& start) {
    const TrackerOptions& options = *input.options;
    int32_t gap = gapOf(end, start);
    double gain = options.linkGain - options.gapCost * (gap - 1);
    BoxShape predicted = end.last;
    if (options.motion) {
        // A walk foretold over a long gap strays further: its error counts for less.
        double discount = options.motionGapScale > 0 ? 1 + gap / options.motionGapScale : 1;
        gain -= options.motionWeight * motionError(end, start) / discount;
        predictCentre(end.tail, start.firstFrame, &predicted.cx, &predicted.cy);
    }
    if (options.overlapWeight != 0)
        gain += options.overlapWeight * shapeOverlap(predicted, start.first);
    // The colour distance only lowers a gain: one already at 0 or below need not be weighed.
    if (!options.appearance || !input.appearance || !(gain > 0)) return gain;
    double distance = appearanceCost(input, lookOf(end.tailLook), lookOf(start.headLook));
    return distance > options.appearanceGate ? 0 : gain - options.appearanceWeight * distance;
}

std::vector<OneToOneCandidate> roundCandidates(const TrackerInput& input, int32_t gap,
                                               const std::vector<TrackEnds>& ends) {
    std::vector<int32_t> byStart(ends.size());
    for (size_t t = 0; t < ends.size(); t++)
        byStart[t] = (int32_t)t;
    std::stable_sort(byStart.begin(), byStart.end(), [&](int32_t a, int32_t b) {
        return ends[(size_t)a].firstFrame < ends[(size_t)b].firstFrame;
    });
    std::vector<OneToOneCandidate> candidates;
    int32_t overlap = std::max(input.options->linkOverlap, 0);
    for (int32_t e = 0; e < (int32_t)ends.size(); e++) {
        const TrackEnds& end = ends[(size_t)e];
        // A start may come up to overlap frames before the end's last box, never at or before
        // its first.
        int32_t earliest = std::max(end.lastFrame - overlap, end.firstFrame);
        auto from = std::upper_bound(
            byStart.begin(), byStart.end(), earliest,
            [&](int32_t frame, int32_t t) { return frame < ends[(size_t)t].firstFrame; });
        for (auto s = from; s != byStart.end(); ++s) {
            const TrackEnds& start = ends[(size_t)*s];
            if (start.firstFrame - end.lastFrame > gap) break;
            if (*s == e) continue;
            if (!inReach(*input.options, end, start)) continue;
            double gain = linkGain(input, end, start);
            if (gain > 0) candidates.push_back(OneToOneCandidate{e, *s, gain});
        }
    }
    return candidates;
}

// The chains of selected links, each made one path, in the order of their first tracks; ends
// follows: a track left alone keeps what was known of its ends, a joined one is looked at again.
void joinChains(const TrackerInput& input, const std::vector<int32_t>& successor,
                const std::vector<unsigned char>& hasPredecessor, std::vector<TrackPath>* paths,
                std::vector<TrackEnds>* ends) {
    std::vector<TrackPath> joined;
    std::vector<TrackEnds> joinedEnds;
    std::vector<size_t> heads, tails; // joined paths whose colours are looked at again
    for (size_t t = 0; t < paths->size(); t++) {
        if (hasPredecessor[t]) continue;
        if (successor[t] == NO_TRACK) {
            joined.push_back(std::move((*paths)[t]));
            joinedEnds.push_back(std::move((*ends)[t]));
            continue;
        }
        TrackPath path;
        size_t last = t;
        for (int32_t k = (int32_t)t; k != NO_TRACK; k = successor[(size_t)k]) {
            const TrackPath& piece = (*paths)[(size_t)k];
            // The end's boxes from the start's first frame on give way to the start's.
            while (!path.empty() && path.back().frame >= piece.front().frame)
                path.pop_back();
            path.insert(path.end(), piece.begin(), piece.end());
            last = (size_t)k;
        }
        // Each piece is the first or the last of one chain at most: its colours move on.
        TrackEnds pathEnds = endsOf(input, path);
        if (keepsLook(input, path, (*paths)[t], false))
            pathEnds.headLook = std::move((*ends)[t].headLook);
        else
            heads.push_back(joined.size());
        if (keepsLook(input, path, (*paths)[last], true))
            pathEnds.tailLook = std::move((*ends)[last].tailLook);
        else
            tails.push_back(joined.size());
        joinedEnds.push_back(std::move(pathEnds));
        joined.push_back(std::move(path));
    }
    lookAtEnds(input, joined, heads, tails, &joinedEnds);
    *paths = std::move(joined);
    *ends = std::move(joinedEnds);
}

// One round over paths whose ends are known (ends, one per path), both updated.
Status linkKnownEnds(const TrackerInput& input, int32_t gap, std::vector<TrackPath>* paths,
                     std::vector<TrackEnds>* ends, int32_t* links) {
    *links = 0;
    std::vector<OneToOneCandidate> candidates = roundCandidates(input, gap, *ends);
    std::vector<unsigned char> selected;
    Status status = selectOneToOne(candidates, &selected);
    if (!status.ok()) return status;
    std::vector<int32_t> successor(paths->size(), NO_TRACK);
    std::vector<unsigned char> hasPredecessor(paths->size(), 0);
    for (size_t c = 0; c < candidates.size(); c++) {
        if (!selected[c]) continue;
        successor[(size_t)candidates[c].end] = candidates[c].start;
        hasPredecessor[(size_t)candidates[c].start] = 1;
        ++*links;
    }
    joinChains(input, successor, hasPredecessor, paths, ends);
    return Status::success();
}

std::vector<TrackEnds> endsOfAll(const TrackerInput& input, const std::vector<TrackPath>& paths) {
    std::vector<TrackEnds> ends;
    ends.reserve(paths.size());
    std::vector<size_t> all(paths.size());
    for (size_t t = 0; t < paths.size(); t++) {
        ends.push_back(endsOf(input, paths[t]));
        all[t] = t;
    }
    lookAtEnds(input, paths, all, all, &ends);
    return ends;
}

const Status NO_MEMORY_TO_LINK(StatusCode::outOfMemory, "no memory to link the tracklets");

} // namespace

Status linkRound(const TrackerInput& input, int32_t gap, std::vector<TrackPath>* paths,
                 int32_t* links) {
    try {
        std::vector<TrackEnds> ends = endsOfAll(input, *paths);
        return linkKnownEnds(input, gap, paths, &ends, links);
    } catch (const std::bad_alloc&) {
        return NO_MEMORY_TO_LINK;
    }
}

Status linkRounds(const TrackerInput& input, std::vector<TrackPath>* paths,
                  std::vector<int32_t>* roundLinks) {
    try {
        std::vector<TrackEnds> ends = endsOfAll(input, *paths);
        for (int32_t gap : input.options->linkGaps) {
            int32_t links = 0;
            Status status = linkKnownEnds(input, gap, paths, &ends, &links);
            if (!status.ok()) return status;
            roundLinks->push_back(links);
        }
        return Status::success();
    } catch (const std::bad_alloc&) {
        return NO_MEMORY_TO_LINK;
    }
}
