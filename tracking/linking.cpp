// linking.cpp - tracks that end joined to tracks that start a few frames later, through a
// selection problem over (end, start) candidates.
#include "tracking/tracking_internal.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Where a track first and last appears: frame index and box row.
struct TrackSpan {
    int32_t firstFrame, firstRow;
    int32_t lastFrame, lastRow;
};

// A track end and a later track start that a match joins.
struct LinkCandidate {
    int32_t endTrack;
    int32_t startTrack;
    double gain; // the match's weight less the minimum weight, above 0
};

} // namespace

// The scratch of one linking: the tracks' spans and links, and the candidates taken so far.
struct LinkingState {
    int32_t trackCount;
    std::vector<TrackSpan> spans;     // per track number, index 0 unused
    std::vector<int32_t> successor;   // per track number: the start it links to, or NO_TRACK
    std::vector<int32_t> predecessor; // per track number: the end linked to it, or NO_TRACK
    std::vector<int32_t> numbers;     // per track number: its new number once linked, 0 before
    std::vector<LinkCandidate> candidates;
};

namespace {

enum { ANCHOR_COUNT = 2 };

// The most candidates one linking takes: with the anchors, a count of the solvers' contract.
const size_t MAX_LINK_CANDIDATES = INT32_MAX - ANCHOR_COUNT;

// The anchors' end and start: no track has them, so the anchors conflict with nothing.
const int32_t FIRST_ANCHOR_TRACK = -1;
const int32_t SECOND_ANCHOR_TRACK = -2;

// Frames are walked in order, so the first sighting of a track stays and the last is overwritten.
void findSpans(const TrackFrame* frames, int32_t frameCount, const int32_t* const* tracks,
               LinkingState* linking) {
    for (int32_t k = 0; k < frameCount; k++)
        for (int32_t row = 0; row < frames[k].count; row++) {
            int32_t track = tracks[k][row];
            if (track == NO_TRACK) continue;
            TrackSpan* span = &linking->spans[(size_t)track];
            if (span->firstFrame < 0) *span = TrackSpan{k, row, k, row};
            span->lastFrame = k;
            span->lastRow = row;
        }
}

void startLinking(const TrackFrame* frames, int32_t frameCount, const int32_t* const* tracks,
                  LinkingState* linking) {
    linking->trackCount = largestTrack(frames, frameCount, tracks);
    size_t slots = (size_t)linking->trackCount + 1;
    linking->spans.assign(slots, TrackSpan{-1, -1, -1, -1});
    linking->successor.assign(slots, NO_TRACK);
    linking->predecessor.assign(slots, NO_TRACK);
    linking->numbers.assign(slots, 0);
    findSpans(frames, frameCount, tracks, linking);
}

int addCandidate(LinkingState* linking, LinkCandidate candidate) {
    if (linking->candidates.size() >= MAX_LINK_CANDIDATES) return 0;
    linking->candidates.push_back(candidate);
    return 1;
}

// The track whose last box is that row of frame k, or NO_TRACK.
int32_t trackEndingAt(const LinkingState& linking, const int32_t* tracks, int32_t k, int32_t row) {
    int32_t track = tracks[row];
    if (track == NO_TRACK) return NO_TRACK;
    const TrackSpan& span = linking.spans[(size_t)track];
    return span.lastFrame == k && span.lastRow == row ? track : NO_TRACK;
}

int32_t trackStartingAt(const LinkingState& linking, const int32_t* tracks, int32_t k,
                        int32_t row) {
    int32_t track = tracks[row];
    if (track == NO_TRACK) return NO_TRACK;
    const TrackSpan& span = linking.spans[(size_t)track];
    return span.firstFrame == k && span.firstRow == row ? track : NO_TRACK;
}

int isGapInReach(const GapPair& pair, int32_t frameCount, int32_t gap) {
    if (pair.earlier < 0 || pair.later >= frameCount) return 0;
    int64_t k = (int64_t)pair.later - pair.earlier;
    return k >= 1 && k <= gap;
}

// The matches of one gap pair that join a track's last box to another's first.
int collectCandidates(const TrackFrame* frames, int32_t frameCount, const GapPair& pair,
                      const LinkOptions* options, const int32_t* const* tracks,
                      LinkingState* linking) {
    if (!isGapInReach(pair, frameCount, options->gap)) return 1;
    const TrackFrame& earlier = frames[pair.earlier];
    const TrackFrame& later = frames[pair.later];
    for (int32_t c = 0; c < pair.n; c++) {
        const NodePair& match = pair.pairs[c];
        if (match.first < 0 || match.first >= earlier.count || match.second < 0 ||
            match.second >= later.count)
            continue;
        double gain = pair.weights[c] - options->minimumWeight -
                      options->gapPenalty * (double)(pair.later - pair.earlier - 1);
        // Not-a-number weights fail this comparison too.
        if (!(gain > 0)) continue;
        int32_t end = trackEndingAt(*linking, tracks[pair.earlier], pair.earlier, match.first);
        int32_t start = trackStartingAt(*linking, tracks[pair.later], pair.later, match.second);
        if (end == NO_TRACK || start == NO_TRACK) continue;
        if (!addCandidate(linking, LinkCandidate{end, start, gain})) return 0;
    }
    return 1;
}

// The solver's selection, from malloc.
using Selection = std::unique_ptr<unsigned char, void (*)(void*)>;

// The selection problem: the candidates, then the two anchors. The conflicts
// are the share-a-box rule over (end, start), so the exact solver never forms
// a matrix over the candidates of the whole sequence.
Selection solveLinks(const LinkingState& linking, const LinkOptions* options) {
    size_t count = linking.candidates.size();
    size_t n = count + ANCHOR_COUNT;
    std::vector<double> weights(n);
    std::vector<int32_t> ends(n), starts(n);
    double largest = 0;
    for (size_t i = 0; i < count; i++) {
        const LinkCandidate& candidate = linking.candidates[i];
        weights[i] = candidate.gain;
        ends[i] = candidate.endTrack;
        starts[i] = candidate.startTrack;
        largest = std::max(largest, candidate.gain);
    }
    ends[count] = starts[count] = FIRST_ANCHOR_TRACK;
    ends[count + 1] = starts[count + 1] = SECOND_ANCHOR_TRACK;
    weights[n - 1] = largest; // the other anchor keeps gain 0
    SparseConflicts conflicts = {(int32_t)n, ends.data(), starts.data(), LINK_CONFLICT_PENALTY,
                                 0,          nullptr,     nullptr,       nullptr};
    return Selection(solveSparse(options->solve, weights.data(), &conflicts, nullptr), free);
}

struct Selected {
    int32_t candidate;
    double gain;
};

bool stronger(const Selected& a, const Selected& b) {
    if (a.gain != b.gain) return a.gain > b.gain;
    return a.candidate < b.candidate;
}

// The selected candidates, strongest first, each taking an end and a start still free.
void acceptLinks(LinkingState* linking, const unsigned char* selection, LinkSummary* summary) {
    std::vector<Selected> selected;
    for (size_t i = 0; i < linking->candidates.size(); i++)
        if (selection[i]) selected.push_back(Selected{(int32_t)i, linking->candidates[i].gain});
    std::sort(selected.begin(), selected.end(), stronger);
    for (const Selected& chosen : selected) {
        const LinkCandidate& link = linking->candidates[(size_t)chosen.candidate];
        if (linking->successor[(size_t)link.endTrack] != NO_TRACK ||
            linking->predecessor[(size_t)link.startTrack] != NO_TRACK) {
            summary->conflicts++;
            continue;
        }
        linking->successor[(size_t)link.endTrack] = link.startTrack;
        linking->predecessor[(size_t)link.startTrack] = link.endTrack;
        summary->linked++;
    }
}

// The first track of the chain of links the track belongs to.
int32_t chainHead(const LinkingState& linking, int32_t track) {
    while (linking.predecessor[(size_t)track] != NO_TRACK)
        track = linking.predecessor[(size_t)track];
    return track;
}

// Every box takes its chain's head, then the heads are numbered by first appearance.
void renumber(const TrackFrame* frames, int32_t frameCount, LinkingState* linking,
              int32_t* const* tracks, LinkSummary* summary) {
    // successor is no longer needed: it becomes the head of each track's chain.
    for (int32_t t = 0; t <= linking->trackCount; t++)
        linking->successor[(size_t)t] = chainHead(*linking, t);
    summary->tracks = renumberTracks(frames, frameCount, tracks, linking->successor.data(),
                                     linking->numbers.data());
}

void countEndsAndStarts(const LinkingState& linking, int32_t frameCount, LinkSummary* summary) {
    for (int32_t t = 1; t <= linking.trackCount; t++) {
        const TrackSpan& span = linking.spans[(size_t)t];
        if (span.firstFrame < 0) continue;
        if (span.lastFrame < frameCount - 1) summary->ends++;
        if (span.firstFrame > 0) summary->starts++;
    }
}

// Marks, walking the frames in the given direction, the frame of each track's first sighting.
void markFirstSightings(const TrackFrame* frames, int32_t frameCount, const int32_t* const* tracks,
                        int32_t from, int32_t step, unsigned char* seen, unsigned char* marks) {
    for (int32_t k = from; k >= 0 && k < frameCount; k += step)
        for (int32_t row = 0; row < frames[k].count; row++) {
            int32_t track = tracks[k][row];
            if (track == NO_TRACK || seen[track]) continue;
            seen[track] = 1;
            marks[k] = 1;
        }
}

} // namespace

int32_t largestTrack(const TrackFrame* frames, int32_t frameCount, const int32_t* const* tracks) {
    int32_t largest = 0;
    for (int32_t k = 0; k < frameCount; k++)
        for (int32_t row = 0; row < frames[k].count; row++)
            largest = std::max(largest, tracks[k][row]);
    return largest;
}

int32_t renumberTracks(const TrackFrame* frames, int32_t frameCount, int32_t* const* tracks,
                       const int32_t* owners, int32_t* numbers) {
    int32_t next = 0;
    for (int32_t k = 0; k < frameCount; k++)
        for (int32_t row = 0; row < frames[k].count; row++) {
            int32_t* track = &tracks[k][row];
            if (*track == NO_TRACK) continue;
            int32_t owner = owners[*track];
            if (owner == NO_TRACK) {
                *track = NO_TRACK;
                continue;
            }
            if (numbers[owner] == 0) numbers[owner] = ++next;
            *track = numbers[owner];
        }
    return next;
}

void markEndsAndStarts(const TrackFrame* frames, int32_t frameCount, const int32_t* const* tracks,
                       unsigned char* endsAt, unsigned char* startsAt) {
    if (frameCount <= 0) return;
    int64_t slots = (int64_t)largestTrack(frames, frameCount, tracks) + 1;
    std::vector<unsigned char> seen((size_t)slots);
    std::fill(endsAt, endsAt + frameCount, 0);
    std::fill(startsAt, startsAt + frameCount, 0);
    markFirstSightings(frames, frameCount, tracks, frameCount - 1, -1, seen.data(), endsAt);
    std::fill(seen.begin(), seen.end(), 0);
    markFirstSightings(frames, frameCount, tracks, 0, 1, seen.data(), startsAt);
    // A track seen in the last frame does not end, one seen in the first does not start.
    endsAt[frameCount - 1] = 0;
    startsAt[0] = 0;
}

GapLinking::GapLinking(const TrackFrame* frames, int32_t frameCount, const LinkOptions* options,
                       int32_t* const* tracks)
    : frames_(frames), frameCount_(frameCount), options_(options), tracks_(tracks),
      state_(new LinkingState) {
    startLinking(frames, frameCount, tracks, state_.get());
}

GapLinking::~GapLinking() = default;

int GapLinking::add(const GapPair& pair) {
    return collectCandidates(frames_, frameCount_, pair, options_, tracks_, state_.get());
}

int GapLinking::finish(LinkSummary* summary) {
    *summary = LinkSummary{};
    LinkingState* linking = state_.get();
    if (!linking->candidates.empty()) {
        Selection selection = solveLinks(*linking, options_);
        if (!selection) return 0;
        acceptLinks(linking, selection.get(), summary);
    }
    countEndsAndStarts(*linking, frameCount_, summary);
    summary->candidates = (int32_t)linking->candidates.size();
    renumber(frames_, frameCount_, linking, tracks_, summary);
    return 1;
}

int linkTracks(const TrackFrame* frames, int32_t frameCount, const GapPair* gapPairs,
               int32_t gapPairCount, const LinkOptions* options, int32_t* const* tracks,
               LinkSummary* summary) {
    *summary = LinkSummary{};
    GapLinking linking(frames, frameCount, options, tracks);
    for (int32_t p = 0; p < gapPairCount; p++)
        if (!linking.add(gapPairs[p])) return 0;
    return linking.finish(summary);
}
