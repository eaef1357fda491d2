// look_changes.cpp - tracks cut where their colours change, in one sweep over the frames that
// reads each frame's descriptors once and holds sums only for the tracks under way.
#include "tracking/tracking_internal.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numeric>

namespace {

// The running sums of a path's descriptors part by part, and of the boxes that have each part,
// after each of its last 2 x frames + 1 boxes, so that the mean of the frames boxes on either
// side of a box costs one subtraction a value; and where the path is to be cut.
struct LookWindow {
    size_t added = 0;            // boxes summed so far; prefix j sums the boxes before j
    std::vector<double> sums;    // slots x length, prefix j at slot j % slots
    std::vector<int32_t> counts; // slots x parts
    size_t start = 0, best = 0;  // the piece under way and its strongest change so far
    double bestChange = 0;
    std::vector<size_t> cuts; // box indices where a new piece starts
};

struct LookSweep {
    const TrackerInput* input;
    size_t length, parts, bins, frames, slots;
    std::vector<double> before, after; // scratch means
};

// The mean descriptor of the boxes from to to - 1 into mean; false when no box has a part.
bool windowMean(const LookSweep& sweep, const LookWindow& window, size_t from, size_t to,
                std::vector<double>* mean) {
    mean->assign(sweep.length, 0);
    const double* sumsTo = &window.sums[(to % sweep.slots) * sweep.length];
    const double* sumsFrom = &window.sums[(from % sweep.slots) * sweep.length];
    const int32_t* countsTo = &window.counts[(to % sweep.slots) * sweep.parts];
    const int32_t* countsFrom = &window.counts[(from % sweep.slots) * sweep.parts];
    bool any = false;
    for (size_t p = 0; p < sweep.parts; p++) {
        int32_t count = countsTo[p] - countsFrom[p];
        if (count == 0) continue;
        any = true;
        for (size_t b = 0; b < sweep.bins; b++) {
            size_t value = p * sweep.bins + b;
            (*mean)[value] = (sumsTo[value] - sumsFrom[value]) / count;
        }
    }
    return any;
}

// The appearance distance between the frames boxes before index i and those from i on;
// unknown (not a number) when either side has no descriptor.
double lookChange(LookSweep* sweep, const LookWindow& window, size_t i) {
    size_t frames = sweep->frames;
    if (!windowMean(*sweep, window, i - frames, i, &sweep->before) ||
        !windowMean(*sweep, window, i, i + frames, &sweep->after))
        return NAN;
    return descriptorDistance(sweep->before.data(), sweep->after.data(), sweep->input->parts,
                              sweep->input->bins);
}

// Adds the path's next box to its sums.
void addBox(const LookSweep& sweep, const TrackPath& path, LookWindow* window) {
    if (window->added == 0) {
        window->sums.assign(sweep.slots * sweep.length, 0);
        window->counts.assign(sweep.slots * sweep.parts, 0);
        window->bestChange = sweep.input->options->splitDistance;
    }
    size_t from = window->added % sweep.slots, to = (window->added + 1) % sweep.slots;
    std::copy_n(&window->sums[from * sweep.length], sweep.length, &window->sums[to * sweep.length]);
    std::copy_n(&window->counts[from * sweep.parts], sweep.parts,
                &window->counts[to * sweep.parts]);
    const double* descriptor = descriptorOf(*sweep.input, path[window->added]);
    for (size_t p = 0; descriptor && p < sweep.parts; p++) {
        const double* part = descriptor + p * sweep.bins;
        if (!(std::accumulate(part, part + sweep.bins, 0.0) > 0)) continue;
        window->counts[to * sweep.parts + p]++;
        for (size_t b = 0; b < sweep.bins; b++)
            window->sums[to * sweep.length + p * sweep.bins + b] += part[b];
    }
    window->added++;
}

// Weighs the change at the box frames boxes back, once the boxes after it are summed, and cuts
// at the strongest change once it has fallen back, so that each cut is at its change's peak; at
// the path's last box, a change still pending is cut too.
void weighChange(LookSweep* sweep, size_t pathSize, LookWindow* window) {
    size_t frames = sweep->frames;
    if (window->added < 2 * frames) return;
    size_t i = window->added - frames;
    double change = lookChange(sweep, *window, i);
    if (change > window->bestChange) {
        window->bestChange = change;
        window->best = i;
    }
    if (window->best > window->start && (i >= window->best + frames || i + frames == pathSize)) {
        window->cuts.push_back(window->best);
        window->start = window->best;
        window->bestChange = sweep->input->options->splitDistance;
    }
}

// The index of every path box by frame: boxesOf[firstOf[k]] to boxesOf[firstOf[k + 1] - 1] name
// the paths with a box in frame k.
void indexByFrame(const TrackerInput& input, const std::vector<TrackPath>& paths,
                  std::vector<size_t>* firstOf, std::vector<int32_t>* boxesOf) {
    firstOf->assign((size_t)input.frameCount + 1, 0);
    for (const TrackPath& path : paths)
        for (BoxRef ref : path)
            (*firstOf)[(size_t)ref.frame + 1]++;
    std::partial_sum(firstOf->begin(), firstOf->end(), firstOf->begin());
    boxesOf->resize(firstOf->back());
    std::vector<size_t> next(firstOf->begin(), firstOf->end() - 1);
    for (size_t t = 0; t < paths.size(); t++)
        for (BoxRef ref : paths[t])
            (*boxesOf)[next[(size_t)ref.frame]++] = (int32_t)t;
}

std::vector<TrackPath> cutPaths(const std::vector<TrackPath>& paths,
                                const std::vector<LookWindow>& windows) {
    std::vector<TrackPath> pieces;
    for (size_t t = 0; t < paths.size(); t++) {
        size_t start = 0;
        for (size_t cut : windows[t].cuts) {
            pieces.push_back(
                TrackPath(paths[t].begin() + (long)start, paths[t].begin() + (long)cut));
            start = cut;
        }
        pieces.push_back(TrackPath(paths[t].begin() + (long)start, paths[t].end()));
    }
    return pieces;
}

} // namespace

Status splitTracks(const TrackerInput& input, std::vector<TrackPath>* paths) {
    if (!input.options->appearance || !input.appearance || !(input.options->splitDistance < 1))
        return Status::success();
    try {
        size_t frames = (size_t)std::max(input.options->splitFrames, 1);
        LookSweep sweep{&input,
                        (size_t)(input.parts * input.bins),
                        (size_t)input.parts,
                        (size_t)input.bins,
                        frames,
                        2 * frames + 1,
                        {},
                        {}};
        std::vector<size_t> firstOf;
        std::vector<int32_t> boxesOf;
        indexByFrame(input, *paths, &firstOf, &boxesOf);
        std::vector<LookWindow> windows(paths->size());
        for (size_t box = 0; box < boxesOf.size(); box++) {
            size_t t = (size_t)boxesOf[box];
            const TrackPath& path = (*paths)[t];
            addBox(sweep, path, &windows[t]);
            weighChange(&sweep, path.size(), &windows[t]);
            if (windows[t].added < path.size()) continue;
            windows[t].sums = std::vector<double>();
            windows[t].counts = std::vector<int32_t>();
        }
        *paths = cutPaths(*paths, windows);
        return Status::success();
    } catch (const std::bad_alloc&) {
        return Status(StatusCode::outOfMemory, "no memory to split the tracks");
    }
}
