// linking.cpp - tracks that end joined to tracks that start a few frames later, through a
// selection problem over (end, start) candidates.
#include "tracking/tracking_internal.h"

#include "utils/arrays.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

enum { ANCHOR_COUNT = 2 };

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

// The scratch of one linking, every array from malloc.
struct Linking {
    int32_t trackCount;
    TrackSpan* spans;     // per track number, index 0 unused
    int32_t* successor;   // per track number: the start it links to, or NO_TRACK
    int32_t* predecessor; // per track number: the end linked to it, or NO_TRACK
    int32_t* numbers;     // per track number: its new number once linked, 0 before
    LinkCandidate* candidates;
    int32_t candidateCount;
    int32_t candidateCapacity;
};

void releaseLinking(Linking* linking) {
    free(linking->spans);
    free(linking->successor);
    free(linking->predecessor);
    free(linking->numbers);
    free(linking->candidates);
    *linking = Linking{};
}

// Frames are walked in order, so the first sighting of a track stays and the last is overwritten.
void findSpans(const TrackFrame* frames, int32_t frameCount, const int32_t* const* tracks,
               Linking* linking) {
    for (int32_t t = 0; t <= linking->trackCount; t++)
        linking->spans[t] = TrackSpan{-1, -1, -1, -1};
    for (int32_t k = 0; k < frameCount; k++)
        for (int32_t row = 0; row < frames[k].count; row++) {
            int32_t track = tracks[k][row];
            if (track == NO_TRACK) continue;
            TrackSpan* span = &linking->spans[track];
            if (span->firstFrame < 0) *span = TrackSpan{k, row, k, row};
            span->lastFrame = k;
            span->lastRow = row;
        }
}

int startLinking(const TrackFrame* frames, int32_t frameCount, const int32_t* const* tracks,
                 Linking* linking) {
    *linking = Linking{};
    linking->trackCount = largestTrack(frames, frameCount, tracks);
    int64_t slots = (int64_t)linking->trackCount + 1;
    linking->spans = (TrackSpan*)allocateZeroed(slots, sizeof(TrackSpan));
    linking->successor = (int32_t*)allocateZeroed(slots, sizeof(int32_t));
    linking->predecessor = (int32_t*)allocateZeroed(slots, sizeof(int32_t));
    linking->numbers = (int32_t*)allocateZeroed(slots, sizeof(int32_t));
    if (!linking->spans || !linking->successor || !linking->predecessor || !linking->numbers)
        return 0;
    for (int64_t t = 0; t < slots; t++)
        linking->successor[t] = linking->predecessor[t] = NO_TRACK;
    findSpans(frames, frameCount, tracks, linking);
    return 1;
}

int addCandidate(Linking* linking, LinkCandidate candidate) {
    if (linking->candidateCount == linking->candidateCapacity) {
        if (linking->candidateCapacity > INT32_MAX / 2) return 0;
        int32_t capacity = linking->candidateCapacity > 0 ? linking->candidateCapacity * 2 : 16;
        LinkCandidate* grown =
            (LinkCandidate*)realloc(linking->candidates, (size_t)capacity * sizeof(LinkCandidate));
        if (!grown) return 0;
        linking->candidates = grown;
        linking->candidateCapacity = capacity;
    }
    linking->candidates[linking->candidateCount++] = candidate;
    return 1;
}

// The track whose last box is that row of frame k, or NO_TRACK.
int32_t trackEndingAt(const Linking& linking, const int32_t* tracks, int32_t k, int32_t row) {
    int32_t track = tracks[row];
    if (track == NO_TRACK) return NO_TRACK;
    const TrackSpan& span = linking.spans[track];
    return span.lastFrame == k && span.lastRow == row ? track : NO_TRACK;
}

int32_t trackStartingAt(const Linking& linking, const int32_t* tracks, int32_t k, int32_t row) {
    int32_t track = tracks[row];
    if (track == NO_TRACK) return NO_TRACK;
    const TrackSpan& span = linking.spans[track];
    return span.firstFrame == k && span.firstRow == row ? track : NO_TRACK;
}

int isGapInReach(const GapPair& pair, int32_t frameCount, int32_t gap) {
    if (pair.earlier < 0 || pair.later >= frameCount) return 0;
    int64_t k = (int64_t)pair.later - pair.earlier;
    return k >= 1 && k <= gap;
}

// The matches of one gap pair that join a track's last box to another's first.
int collectCandidates(const TrackFrame* frames, int32_t frameCount, const GapPair& pair,
                      const LinkOptions* options, const int32_t* const* tracks, Linking* linking) {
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

// The selection problem: the candidates, then the two anchors.
int solveLinks(const Linking& linking, const LinkOptions* options, unsigned char** selection) {
    int32_t n = linking.candidateCount + ANCHOR_COUNT;
    double* weights = (double*)allocateZeroed(n, sizeof(double));
    double* conflicts = (double*)allocateZeroed((int64_t)n * n, sizeof(double));
    *selection = nullptr;
    if (!weights || !conflicts) {
        free(weights);
        free(conflicts);
        return 0;
    }
    double largest = 0;
    for (int32_t i = 0; i < linking.candidateCount; i++) {
        const LinkCandidate& a = linking.candidates[i];
        weights[i] = a.gain;
        largest = std::max(largest, a.gain);
        for (int32_t j = 0; j < linking.candidateCount; j++) {
            const LinkCandidate& b = linking.candidates[j];
            if (i != j && (a.endTrack == b.endTrack || a.startTrack == b.startTrack))
                conflicts[(int64_t)i * n + j] = LINK_CONFLICT_PENALTY;
        }
    }
    weights[n - 1] = largest; // the other anchor keeps gain 0
    *selection = options->solve(weights, conflicts, n, nullptr);
    free(weights);
    free(conflicts);
    return *selection != nullptr;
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
int acceptLinks(Linking* linking, const unsigned char* selection, LinkSummary* summary) {
    Selected* selected = (Selected*)allocateZeroed(linking->candidateCount, sizeof(Selected));
    if (!selected) return 0;
    int32_t count = 0;
    for (int32_t i = 0; i < linking->candidateCount; i++)
        if (selection[i]) selected[count++] = Selected{i, linking->candidates[i].gain};
    std::sort(selected, selected + count, stronger);
    for (int32_t s = 0; s < count; s++) {
        const LinkCandidate& link = linking->candidates[selected[s].candidate];
        if (linking->successor[link.endTrack] != NO_TRACK ||
            linking->predecessor[link.startTrack] != NO_TRACK) {
            summary->conflicts++;
            continue;
        }
        linking->successor[link.endTrack] = link.startTrack;
        linking->predecessor[link.startTrack] = link.endTrack;
        summary->linked++;
    }
    free(selected);
    return 1;
}

// The first track of the chain of links the track belongs to.
int32_t chainHead(const Linking& linking, int32_t track) {
    while (linking.predecessor[track] != NO_TRACK)
        track = linking.predecessor[track];
    return track;
}

// Every box takes its chain's head, then the heads are numbered by first appearance.
void renumber(const TrackFrame* frames, int32_t frameCount, Linking* linking,
              int32_t* const* tracks, LinkSummary* summary) {
    // successor is no longer needed: it becomes the head of each track's chain.
    for (int32_t t = 0; t <= linking->trackCount; t++)
        linking->successor[t] = chainHead(*linking, t);
    summary->tracks =
        renumberTracks(frames, frameCount, tracks, linking->successor, linking->numbers);
}

void countEndsAndStarts(const Linking& linking, int32_t frameCount, LinkSummary* summary) {
    for (int32_t t = 1; t <= linking.trackCount; t++) {
        const TrackSpan& span = linking.spans[t];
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

int markEndsAndStarts(const TrackFrame* frames, int32_t frameCount, const int32_t* const* tracks,
                      unsigned char* endsAt, unsigned char* startsAt) {
    if (frameCount <= 0) return 1;
    int64_t slots = (int64_t)largestTrack(frames, frameCount, tracks) + 1;
    unsigned char* seen = (unsigned char*)allocateZeroed(slots, 1);
    if (!seen) return 0;
    memset(endsAt, 0, (size_t)frameCount);
    memset(startsAt, 0, (size_t)frameCount);
    markFirstSightings(frames, frameCount, tracks, frameCount - 1, -1, seen, endsAt);
    memset(seen, 0, (size_t)slots);
    markFirstSightings(frames, frameCount, tracks, 0, 1, seen, startsAt);
    free(seen);
    // A track seen in the last frame does not end, one seen in the first does not start.
    endsAt[frameCount - 1] = 0;
    startsAt[0] = 0;
    return 1;
}

int linkTracks(const TrackFrame* frames, int32_t frameCount, const GapPair* gapPairs,
               int32_t gapPairCount, const LinkOptions* options, int32_t* const* tracks,
               LinkSummary* summary) {
    *summary = LinkSummary{};
    Linking linking;
    int done = startLinking(frames, frameCount, tracks, &linking);
    for (int32_t p = 0; done && p < gapPairCount; p++)
        done = collectCandidates(frames, frameCount, gapPairs[p], options, tracks, &linking);
    unsigned char* selection = nullptr;
    if (done && linking.candidateCount > 0) done = solveLinks(linking, options, &selection);
    if (done && selection) done = acceptLinks(&linking, selection, summary);
    if (done) {
        countEndsAndStarts(linking, frameCount, summary);
        summary->candidates = linking.candidateCount;
        renumber(frames, frameCount, &linking, tracks, summary);
    }
    free(selection);
    releaseLinking(&linking);
    return done;
}
