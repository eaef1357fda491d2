// sequence_linking.cpp - the tracks of a whole sequence linked across gaps: the gap pairs' files
// read side by side, the links solved, the missed boxes filled in.
#include "tracking/tracking_internal.h"

#include "utils/format.h"
#include "utils/parallel.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

namespace {

enum GapPairStatus { GAP_PAIR_ABSENT, GAP_PAIR_READ, GAP_PAIR_FAULTY };

// One gap pair's files and what they hold.
struct GapPairFiles {
    int32_t earlier, later; // frame indices
    char nodes[TEXT_BUFFER_SIZE];
    char weights[TEXT_BUFFER_SIZE];
    GapPairStatus status;
    char reason[TRACK_REASON_SIZE];
    std::vector<NodePair> pairs;
    std::vector<double> values;
};

struct GapReading {
    std::vector<GapPairFiles> files;
};

int32_t countGapPairs(int32_t frameCount, int32_t gap, const unsigned char* endsAt,
                      const unsigned char* startsAt) {
    int32_t count = 0;
    for (int32_t a = 0; a < frameCount; a++)
        for (int32_t b = a + 1; endsAt[a] && b <= a + gap && b < frameCount; b++)
            if (startsAt[b]) count++;
    return count;
}

int nameGapPair(const SequenceOptions* options, GapPairFiles* files, char* reason) {
    int32_t first = options->first + files->earlier;
    int32_t second = options->first + files->later;
    if (formName(files->nodes, TEXT_BUFFER_SIZE, NODE_FILE_PATTERN, options->directory,
                 options->className, first, second) &&
        formName(files->weights, TEXT_BUFFER_SIZE, WEIGHTS_FILE_PATTERN, options->directory,
                 options->className, first, second))
        return 1;
    return failWith(reason, TRACK_REASON_SIZE, "a file name does not fit in %d characters",
                    TEXT_BUFFER_SIZE - 1);
}

// The pairs (a, b), 2 <= b - a <= gap, where a track ends at a and one starts at b.
int planGapPairs(const SequenceOptions* options, TrackedSequence* sequence, GapReading* reading,
                 char* reason) {
    int32_t frameCount = sequence->frameCount;
    std::vector<unsigned char> endsAt((size_t)frameCount), startsAt((size_t)frameCount);
    std::vector<int32_t*> rows = sequence->trackRows();
    markEndsAndStarts(sequence->frames.data(), frameCount, rows.data(), endsAt.data(),
                      startsAt.data());
    reading->files.resize(
        (size_t)countGapPairs(frameCount, options->link.gap, endsAt.data(), startsAt.data()));
    size_t next = 0;
    for (int32_t a = 0; a < frameCount; a++)
        for (int32_t b = a + 1; endsAt[(size_t)a] && b <= a + options->link.gap && b < frameCount;
             b++) {
            if (!startsAt[(size_t)b]) continue;
            GapPairFiles* files = &reading->files[next++];
            files->earlier = a;
            files->later = b;
            if (!nameGapPair(options, files, reason)) return 0;
        }
    return 1;
}

// Reads the pair's node and weights files (any thread); a pair without a node file is absent.
void readGapPair(int32_t index, void* context) {
    GapPairFiles* files = &((GapReading*)context)->files[(size_t)index];
    Status nodes = loadNodePairs(files->nodes, &files->pairs);
    if (nodes.code() == StatusCode::missing) {
        files->status = GAP_PAIR_ABSENT;
        return;
    }
    files->status = GAP_PAIR_FAULTY;
    if (!nodes.ok()) {
        failWith(files->reason, TRACK_REASON_SIZE, "%s: %s", files->nodes,
                 readFailureText(nodes.code()));
        return;
    }
    Status weights = loadDoubles(files->weights, &files->values);
    if (!weights.ok()) {
        failWith(files->reason, TRACK_REASON_SIZE, "%s: %s", files->weights,
                 readFailureText(weights.code()));
        return;
    }
    int32_t pairCount = (int32_t)files->pairs.size();
    int32_t weightCount = (int32_t)files->values.size();
    if (pairCount != weightCount) {
        failWith(files->reason, TRACK_REASON_SIZE,
                 "%s holds %d candidate matches but %s holds %d weights", files->nodes, pairCount,
                 files->weights, weightCount);
        return;
    }
    files->status = GAP_PAIR_READ;
}

int keepFaults(const SequenceOptions* options, const GapReading& reading,
               TrackedSequence* sequence) {
    for (const GapPairFiles& files : reading.files) {
        if (files.status != GAP_PAIR_FAULTY) continue;
        GapPairFault fault = {options->first + files.earlier, options->first + files.later, {}};
        snprintf(fault.reason, sizeof fault.reason, "%s", files.reason);
        sequence->gapFaults.push_back(fault);
    }
    return 1;
}

int solveGapLinks(const SequenceOptions* options, const GapReading& reading,
                  TrackedSequence* sequence) {
    std::vector<GapPair> pairs;
    for (const GapPairFiles& files : reading.files)
        if (files.status == GAP_PAIR_READ)
            pairs.push_back(GapPair{files.earlier, files.later, files.pairs.data(),
                                    files.values.data(), (int32_t)files.pairs.size()});
    sequence->linkLines.complete = 1;
    captureSolverOutput(&sequence->linkLines);
    silenceSolverOutput(!options->captureSolverLines);
    std::vector<int32_t*> rows = sequence->trackRows();
    int linked = linkTracks(sequence->frames.data(), sequence->frameCount, pairs.data(),
                            (int32_t)pairs.size(), &options->link, rows.data(), &sequence->links);
    silenceSolverOutput(0);
    captureSolverOutput(nullptr);
    return linked;
}

int linkAcrossGaps(const SequenceOptions* options, TrackedSequence* sequence, char* reason) {
    GapReading reading;
    if (!planGapPairs(options, sequence, &reading, reason)) return 0;
    runParallel((int32_t)reading.files.size(), options->jobs, readGapPair, nullptr, &reading);
    int linked =
        keepFaults(options, reading, sequence) && solveGapLinks(options, reading, sequence);
    if (!linked) return failWith(reason, TRACK_REASON_SIZE, "no memory to link the tracks");
    return 1;
}

// Copies the filled boxes into the sequence; 0 when memory runs out.
int keepFilled(TrackedSequence* sequence) {
    MotBox* filled = nullptr;
    int32_t count = 0;
    std::vector<int32_t*> rows = sequence->trackRows();
    if (!fillTrackGaps(sequence->frames.data(), sequence->frameCount, rows.data(), &filled, &count))
        return 0;
    if (filled) sequence->filled.assign(filled, filled + count);
    free(filled);
    return 1;
}

int linkChains(const SequenceOptions* options, TrackedSequence* sequence, char* reason) {
    std::vector<int32_t*> rows = sequence->trackRows();
    if (options->minimumChainLength > 1)
        dropShortTracks(sequence->frames.data(), sequence->frameCount, rows.data(),
                        options->minimumChainLength, &sequence->shortChains);
    if (options->link.gap >= 2 && !linkAcrossGaps(options, sequence, reason)) return 0;
    if (options->minimumLength > 1)
        dropShortTracks(sequence->frames.data(), sequence->frameCount, rows.data(),
                        options->minimumLength, &sequence->shortTracks);
    if (options->fill && !keepFilled(sequence))
        return failWith(reason, TRACK_REASON_SIZE,
                        "no memory to fill in the boxes of the linked tracks");
    return 1;
}

} // namespace

int linkSequence(const SequenceOptions* options, TrackedSequence* sequence, char* reason) {
    try {
        return linkChains(options, sequence, reason);
    } catch (const std::bad_alloc&) {
        return failWith(reason, TRACK_REASON_SIZE, "no memory to link the tracks");
    }
}
