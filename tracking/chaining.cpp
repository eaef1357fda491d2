// chaining.cpp - the selections of consecutive frame pairs chained into tracks.
#include "tracking/tracking.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The candidates of one link that may carry a track, strongest first.
struct Contender {
    int32_t candidate;
    double weight;
};

// Higher weight first; a not-a-number weight after every number; then the
// lower index, so the order is total and the sort gives one result.
bool stronger(const Contender& a, const Contender& b) {
    if (a.weight > b.weight) return true;
    if (b.weight > a.weight) return false;
    bool aNumber = !std::isnan(a.weight);
    bool bNumber = !std::isnan(b.weight);
    if (aNumber != bNumber) return aNumber;
    return a.candidate < b.candidate;
}

bool isTrackable(const Box& box) {
    return box.score > BOX_SCORE_CUTOFF;
}

// Every trackable box without a track starts one, in row order.
void startNewTracks(const TrackFrame& frame, int32_t* tracks, TrackSummary* summary) {
    for (int32_t row = 0; row < frame.count; row++) {
        if (tracks[row] != NO_TRACK || !isTrackable(frame.boxes[row])) continue;
        tracks[row] = ++summary->tracks;
    }
}

// The selected candidates joining a tracked box of the earlier frame to a
// trackable box of the later one, strongest first; returns their count.
int32_t collectContenders(const TrackLink& link, const TrackFrame& earlier,
                          const int32_t* earlierTracks, const TrackFrame& later,
                          Contender* contenders) {
    int32_t count = 0;
    for (int32_t k = 0; k < link.n; k++) {
        const NodePair& pair = link.pairs[k];
        if (!link.selection[k]) continue;
        if (pair.first < 0 || pair.first >= earlier.count || pair.second < 0 ||
            pair.second >= later.count)
            continue;
        if (earlierTracks[pair.first] == NO_TRACK || !isTrackable(later.boxes[pair.second]))
            continue;
        contenders[count++] = Contender{k, link.weights[k]};
    }
    std::sort(contenders, contenders + count, stronger);
    return count;
}

// Carries tracks across one link; a candidate whose box of either frame a
// stronger one took is a conflict.
void continueTracks(const TrackLink& link, const TrackFrame& earlier, const int32_t* earlierTracks,
                    const TrackFrame& later, int32_t* laterTracks, TrackSummary* summary) {
    std::vector<Contender> contenders((size_t)std::max(link.n, 0));
    std::vector<unsigned char> continued((size_t)std::max(earlier.count, 0));
    int32_t count = collectContenders(link, earlier, earlierTracks, later, contenders.data());
    for (int32_t c = 0; c < count; c++) {
        const NodePair& pair = link.pairs[contenders[(size_t)c].candidate];
        if (continued[(size_t)pair.first] || laterTracks[pair.second] != NO_TRACK) {
            summary->conflicts++;
            continue;
        }
        continued[(size_t)pair.first] = 1;
        laterTracks[pair.second] = earlierTracks[pair.first];
    }
}

void countLink(const TrackLink& link, TrackSummary* summary) {
    summary->pairs++;
    summary->candidates += link.n;
    for (int32_t k = 0; k < link.n; k++)
        if (link.selection[k]) summary->selected++;
}

void countUntracked(const TrackFrame& frame, const int32_t* tracks, TrackSummary* summary) {
    for (int32_t row = 0; row < frame.count; row++)
        if (tracks[row] == NO_TRACK) summary->untracked++;
}

} // namespace

int chainTracks(const TrackFrame* frames, int32_t frameCount, const TrackLink* links,
                int32_t* const* tracks, TrackSummary* summary) {
    *summary = TrackSummary{};
    for (int32_t k = 0; k < frameCount; k++) {
        for (int32_t row = 0; row < frames[k].count; row++)
            tracks[k][row] = NO_TRACK;
        // Continued tracks first: a new track must not take a row that an
        // earlier frame's track reaches.
        if (k > 0 && links[k - 1].selection) {
            countLink(links[k - 1], summary);
            continueTracks(links[k - 1], frames[k - 1], tracks[k - 1], frames[k], tracks[k],
                           summary);
        }
        startNewTracks(frames[k], tracks[k], summary);
        countUntracked(frames[k], tracks[k], summary);
    }
    return 1;
}
