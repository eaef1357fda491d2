// sequence_linking.cpp - the tracks of a whole sequence linked across gaps: the gap pairs' files
// read side by side a window at a time, the links solved, the missed boxes filled in.
#include "tracking/tracking_internal.h"

#include "utils/format.h"
#include "utils/parallel.h"

#include <algorithm>
#include <new>
#include <vector>

namespace {

// Gap pairs read side by side at a time: enough to keep every thread busy, few enough that what
// they hold stays small whatever the sequence's length (a window is released once its candidate
// links are taken).
const size_t GAP_PAIR_WINDOW = 512;

// A gap pair to read: frame indices.
struct PlannedGapPair {
    int32_t earlier, later;
};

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
    std::vector<GapPairFiles> files; // one window's
};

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

// The pairs (a, b), 1 <= b - a <= gap, where a track ends at a and one starts at b, in order;
// fails when a name does not fit, before any is read.
Status planGapPairs(const SequenceOptions* options, TrackedSequence* sequence,
                    std::vector<PlannedGapPair>* planned) {
    int32_t frameCount = sequence->frameCount;
    std::vector<unsigned char> endsAt((size_t)frameCount), startsAt((size_t)frameCount);
    std::vector<int32_t*> rows = sequence->trackRows();
    markEndsAndStarts(sequence->frames.data(), frameCount, rows.data(), endsAt.data(),
                      startsAt.data());
    for (int32_t a = 0; a < frameCount; a++)
        for (int32_t b = a + 1; endsAt[(size_t)a] && b <= a + options->link.gap && b < frameCount;
             b++) {
            if (!startsAt[(size_t)b]) continue;
            GapPairFiles files;
            files.earlier = a;
            files.later = b;
            Status named = nameGapPair(options, &files);
            if (!named.ok()) return named;
            planned->push_back(PlannedGapPair{a, b});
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

// Reads the window's pairs side by side, keeps the faults and hands the others' candidates to
// the linking, in order; 0 when the candidates are more than one linking takes.
int takeWindow(const SequenceOptions* options, const PlannedGapPair* planned, size_t count,
               GapReading* reading, GapLinking* linking, TrackedSequence* sequence) {
    reading->files = std::vector<GapPairFiles>(count);
    for (size_t p = 0; p < count; p++) {
        GapPairFiles* files = &reading->files[p];
        files->earlier = planned[p].earlier;
        files->later = planned[p].later;
        nameGapPair(options, files); // planGapPairs saw that the names fit
    }
    runParallel((int32_t)count, options->jobs, readGapPair, nullptr, reading);
    for (const GapPairFiles& files : reading->files) {
        if (!files.read.ok())
            sequence->gapFaults.push_back(GapPairFault{options->first + files.earlier,
                                                       options->first + files.later, files.read});
        else if (!files.absent &&
                 !linking->add(GapPair{files.earlier, files.later, files.pairs.data(),
                                       files.values.data(), (int32_t)files.pairs.size()}))
            return 0;
    }
    return 1;
}

int solveGapLinks(const SequenceOptions* options, const std::vector<PlannedGapPair>& planned,
                  TrackedSequence* sequence) {
    std::vector<int32_t*> rows = sequence->trackRows();
    GapLinking linking(sequence->frames.data(), sequence->frameCount, &options->link, rows.data());
    GapReading reading;
    for (size_t from = 0; from < planned.size(); from += GAP_PAIR_WINDOW)
        if (!takeWindow(options, planned.data() + from,
                        std::min(GAP_PAIR_WINDOW, planned.size() - from), &reading, &linking,
                        sequence))
            return 0;
    reading = GapReading{};
    sequence->linkLines.complete = 1;
    captureSolverOutput(&sequence->linkLines);
    silenceSolverOutput(!options->captureSolverLines);
    int linked = linking.finish(&sequence->links);
    silenceSolverOutput(0);
    captureSolverOutput(nullptr);
    return linked;
}

Status noMemoryToLink() {
    return Status(StatusCode::outOfMemory, "no memory to link the tracks");
}

Status linkAcrossGaps(const SequenceOptions* options, TrackedSequence* sequence) {
    std::vector<PlannedGapPair> planned;
    Status named = planGapPairs(options, sequence, &planned);
    if (!named.ok()) return named;
    return solveGapLinks(options, planned, sequence) ? Status::success() : noMemoryToLink();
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
