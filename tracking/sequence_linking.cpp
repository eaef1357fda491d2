// sequence_linking.cpp - the tracks of a whole sequence linked across gaps: the gap pairs' files
// read side by side, the links solved, the missed boxes filled in.
#include "tracking/tracking_internal.h"

#include "utils/format.h"
#include "utils/parallel.h"

#include <new>
#include <vector>

namespace {

// One gap pair's files and what they hold.
struct GapPairFiles {
    int32_t earlier, later; // frame indices
    char nodes[TEXT_BUFFER_SIZE];
    char weights[TEXT_BUFFER_SIZE];
    bool absent = false; // no node file: no candidates, and no fault
    Status read;         // what is wrong with files that are present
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

Status nameGapPair(const SequenceOptions* options, GapPairFiles* files) {
    int32_t first = options->first + files->earlier;
    int32_t second = options->first + files->later;
    if (formName(files->nodes, TEXT_BUFFER_SIZE, NODE_FILE_PATTERN, options->directory,
                 options->className, first, second) &&
        formName(files->weights, TEXT_BUFFER_SIZE, WEIGHTS_FILE_PATTERN, options->directory,
                 options->className, first, second))
        return Status::success();
    return failure(StatusCode::invalidArgument, "a file name does not fit in %d characters",
                   TEXT_BUFFER_SIZE - 1);
}

// The pairs (a, b), 2 <= b - a <= gap, where a track ends at a and one starts at b.
Status planGapPairs(const SequenceOptions* options, TrackedSequence* sequence,
                    GapReading* reading) {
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
            Status named = nameGapPair(options, files);
            if (!named.ok()) return named;
        }
    return Status::success();
}

// Reads the pair's node and weights files (any thread); a pair without a node file is absent.
void readGapPair(int32_t index, void* context) {
    GapPairFiles* files = &((GapReading*)context)->files[(size_t)index];
    Status nodes = loadNodePairs(files->nodes, &files->pairs);
    files->absent = nodes.code() == StatusCode::missing;
    if (files->absent) return;
    if (!nodes.ok()) {
        files->read = failure(nodes.code(), "%s: %s", files->nodes, readFailureText(nodes.code()));
        return;
    }
    Status weights = loadDoubles(files->weights, &files->values);
    if (!weights.ok()) {
        files->read =
            failure(weights.code(), "%s: %s", files->weights, readFailureText(weights.code()));
        return;
    }
    int32_t pairCount = (int32_t)files->pairs.size();
    int32_t weightCount = (int32_t)files->values.size();
    if (pairCount != weightCount)
        files->read =
            failure(StatusCode::malformed, "%s holds %d candidate matches but %s holds %d weights",
                    files->nodes, pairCount, files->weights, weightCount);
}

void keepFaults(const SequenceOptions* options, const GapReading& reading,
                TrackedSequence* sequence) {
    for (const GapPairFiles& files : reading.files)
        if (!files.read.ok())
            sequence->gapFaults.push_back(GapPairFault{options->first + files.earlier,
                                                       options->first + files.later, files.read});
}

int solveGapLinks(const SequenceOptions* options, const GapReading& reading,
                  TrackedSequence* sequence) {
    std::vector<GapPair> pairs;
    for (const GapPairFiles& files : reading.files)
        if (!files.absent && files.read.ok())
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

Status noMemoryToLink() {
    return Status(StatusCode::outOfMemory, "no memory to link the tracks");
}

Status linkAcrossGaps(const SequenceOptions* options, TrackedSequence* sequence) {
    GapReading reading;
    Status planned = planGapPairs(options, sequence, &reading);
    if (!planned.ok()) return planned;
    runParallel((int32_t)reading.files.size(), options->jobs, readGapPair, nullptr, &reading);
    keepFaults(options, reading, sequence);
    return solveGapLinks(options, reading, sequence) ? Status::success() : noMemoryToLink();
}

Status linkChains(const SequenceOptions* options, TrackedSequence* sequence) {
    std::vector<int32_t*> rows = sequence->trackRows();
    if (options->minimumChainLength > 1)
        dropShortTracks(sequence->frames.data(), sequence->frameCount, rows.data(),
                        options->minimumChainLength, &sequence->shortChains);
    if (options->link.gap >= 2) {
        Status linked = linkAcrossGaps(options, sequence);
        if (!linked.ok()) return linked;
    }
    if (options->minimumLength > 1)
        dropShortTracks(sequence->frames.data(), sequence->frameCount, rows.data(),
                        options->minimumLength, &sequence->shortTracks);
    if (!options->fill) return Status::success();
    return fillTrackGaps(sequence->frames.data(), sequence->frameCount, rows.data(),
                         &sequence->filled);
}

} // namespace

Status linkSequence(const SequenceOptions* options, TrackedSequence* sequence) {
    try {
        return linkChains(options, sequence);
    } catch (const std::bad_alloc&) {
        return noMemoryToLink();
    }
}
