// sequence_linking.cpp - the tracks of a whole sequence linked across gaps: the gap pairs' files
// read side by side, the links solved, the missed boxes filled in.
#include "tracking/tracking_internal.h"

#include "utils/arrays.h"
#include "utils/format.h"
#include "utils/parallel.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

enum GapPairStatus { GAP_PAIR_ABSENT, GAP_PAIR_READ, GAP_PAIR_FAULTY };

// One gap pair's files and what they hold; arrays from malloc.
struct GapPairFiles {
    int32_t earlier, later; // frame indices
    char nodes[TEXT_BUFFER_SIZE];
    char weights[TEXT_BUFFER_SIZE];
    GapPairStatus status;
    char reason[TRACK_REASON_SIZE];
    NodePair* pairs;
    double* values;
    int32_t n;
};

struct GapReading {
    GapPairFiles* files;
    int32_t count;
};

void releaseGapReading(GapReading* reading) {
    for (int32_t p = 0; p < reading->count; p++) {
        free(reading->files[p].pairs);
        free(reading->files[p].values);
    }
    free(reading->files);
    *reading = GapReading{};
}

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
    unsigned char* endsAt = (unsigned char*)allocateZeroed(frameCount, 1);
    unsigned char* startsAt = (unsigned char*)allocateZeroed(frameCount, 1);
    std::vector<int32_t*> rows = sequence->trackRows();
    int marked =
        endsAt && startsAt &&
        markEndsAndStarts(sequence->frames.data(), frameCount, rows.data(), endsAt, startsAt);
    int32_t count = marked ? countGapPairs(frameCount, options->link.gap, endsAt, startsAt) : 0;
    reading->files = marked ? (GapPairFiles*)allocateZeroed(count, sizeof(GapPairFiles)) : nullptr;
    int planned = reading->files != nullptr;
    for (int32_t a = 0; planned && a < frameCount; a++)
        for (int32_t b = a + 1;
             planned && endsAt[a] && b <= a + options->link.gap && b < frameCount; b++) {
            if (!startsAt[b]) continue;
            GapPairFiles* files = &reading->files[reading->count++];
            files->earlier = a;
            files->later = b;
            planned = nameGapPair(options, files, reason);
        }
    free(endsAt);
    free(startsAt);
    if (!marked || !reading->files)
        return failWith(reason, TRACK_REASON_SIZE, "no memory to link the tracks");
    return planned;
}

// Reads the pair's node and weights files (any thread); a pair without a node file is absent.
void readGapPair(int32_t index, void* context) {
    GapPairFiles* files = &((GapReading*)context)->files[index];
    std::vector<NodePair> pairs;
    Status nodes = loadNodePairs(files->nodes, &pairs);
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
    std::vector<double> values;
    Status weights = loadDoubles(files->weights, &values);
    if (!weights.ok()) {
        failWith(files->reason, TRACK_REASON_SIZE, "%s: %s", files->weights,
                 readFailureText(weights.code()));
        return;
    }
    int32_t pairCount = (int32_t)pairs.size(), weightCount = (int32_t)values.size();
    files->pairs = (NodePair*)malloc((pairs.size() > 0 ? pairs.size() : 1) * sizeof(NodePair));
    files->values = (double*)malloc((values.size() > 0 ? values.size() : 1) * sizeof(double));
    if (!files->pairs || !files->values) {
        failWith(files->reason, TRACK_REASON_SIZE, "no memory for %s", files->nodes);
        return;
    }
    if (!pairs.empty()) memcpy(files->pairs, pairs.data(), pairs.size() * sizeof(NodePair));
    if (!values.empty()) memcpy(files->values, values.data(), values.size() * sizeof(double));
    if (pairCount != weightCount) {
        failWith(files->reason, TRACK_REASON_SIZE,
                 "%s holds %d candidate matches but %s holds %d weights", files->nodes, pairCount,
                 files->weights, weightCount);
        return;
    }
    files->n = pairCount;
    files->status = GAP_PAIR_READ;
}

int keepFaults(const SequenceOptions* options, const GapReading& reading,
               TrackedSequence* sequence) {
    int32_t faults = 0;
    for (int32_t p = 0; p < reading.count; p++)
        if (reading.files[p].status == GAP_PAIR_FAULTY) faults++;
    if (faults == 0) return 1;
    for (int32_t p = 0; p < reading.count; p++) {
        const GapPairFiles& files = reading.files[p];
        if (files.status != GAP_PAIR_FAULTY) continue;
        GapPairFault fault = {options->first + files.earlier, options->first + files.later, {}};
        snprintf(fault.reason, sizeof fault.reason, "%s", files.reason);
        sequence->gapFaults.push_back(fault);
    }
    return 1;
}

int solveGapLinks(const SequenceOptions* options, const GapReading& reading,
                  TrackedSequence* sequence) {
    GapPair* pairs = (GapPair*)allocateZeroed(reading.count, sizeof(GapPair));
    if (!pairs) return 0;
    int32_t count = 0;
    for (int32_t p = 0; p < reading.count; p++) {
        const GapPairFiles& files = reading.files[p];
        if (files.status == GAP_PAIR_READ)
            pairs[count++] =
                GapPair{files.earlier, files.later, files.pairs, files.values, files.n};
    }
    sequence->linkLines.complete = 1;
    captureSolverOutput(&sequence->linkLines);
    silenceSolverOutput(!options->captureSolverLines);
    std::vector<int32_t*> rows = sequence->trackRows();
    int linked = linkTracks(sequence->frames.data(), sequence->frameCount, pairs, count,
                            &options->link, rows.data(), &sequence->links);
    silenceSolverOutput(0);
    captureSolverOutput(nullptr);
    free(pairs);
    return linked;
}

int linkAcrossGaps(const SequenceOptions* options, TrackedSequence* sequence, char* reason) {
    GapReading reading = {};
    if (!planGapPairs(options, sequence, &reading, reason)) {
        releaseGapReading(&reading);
        return 0;
    }
    runParallel(reading.count, options->jobs, readGapPair, nullptr, &reading);
    int linked =
        keepFaults(options, reading, sequence) && solveGapLinks(options, reading, sequence);
    releaseGapReading(&reading);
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
    if (options->minimumChainLength > 1 &&
        !dropShortTracks(sequence->frames.data(), sequence->frameCount, rows.data(),
                         options->minimumChainLength, &sequence->shortChains))
        return failWith(reason, TRACK_REASON_SIZE, "no memory to drop the short tracks");
    if (options->link.gap >= 2 && !linkAcrossGaps(options, sequence, reason)) return 0;
    if (options->minimumLength > 1 &&
        !dropShortTracks(sequence->frames.data(), sequence->frameCount, rows.data(),
                         options->minimumLength, &sequence->shortTracks))
        return failWith(reason, TRACK_REASON_SIZE, "no memory to drop the short tracks");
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
