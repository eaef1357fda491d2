// sequence.cpp - a whole sequence: every frame pair read, solved and stored side by side, then
// chained and written.
#include "tracking/tracking.h"

#include "files/files.h"
#include "utils/arrays.h"
#include "utils/filesystem.h"
#include "utils/format.h"
#include "utils/parallel.h"
#include "utils/signals.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

int nameDoesNotFit(char* reason) {
    return failWith(reason, TRACK_REASON_SIZE, "a file name does not fit in %d characters",
                    TEXT_BUFFER_SIZE - 1);
}

// Throws std::bad_alloc when memory runs out.
void allocateSequence(TrackedSequence* sequence, int32_t frameCount) {
    sequence->frameCount = frameCount;
    sequence->pairCount = frameCount - 1;
    size_t frames = (size_t)frameCount, pairs = (size_t)sequence->pairCount;
    sequence->frames.assign(frames, TrackFrame{});
    sequence->boxes.assign(frames, std::vector<Box>());
    sequence->tracks.assign(frames, std::vector<int32_t>());
    sequence->trackFiles.assign(frames, std::string());
    sequence->stagedTracks = std::vector<StagedFile>(frames);
    sequence->pairs = std::vector<SequencePair>(pairs);
    sequence->pairFiles.assign(pairs, FramePairFiles{});
}

// Forms the frame's track file name; its box file is read later, side by side with the others.
int nameFrame(const SequenceOptions* options, TrackedSequence* sequence, int32_t k, char* reason) {
    char name[TEXT_BUFFER_SIZE];
    if (!formName(name, TEXT_BUFFER_SIZE, TRACK_FILE_PATTERN, options->directory,
                  options->className, options->first + k))
        return nameDoesNotFit(reason);
    sequence->trackFiles[(size_t)k] = name;
    return 1;
}

enum FrameStatus { FRAME_READ, FRAME_NAME_TOO_LONG, FRAME_NO_MEMORY };

struct FrameReading {
    const SequenceOptions* options;
    TrackedSequence* sequence;
    unsigned char* status; // per frame, a FrameStatus
};

// Reads the frame's box file (none when missing) and makes room for its tracks (any thread).
void readFrame(int32_t k, void* context) {
    FrameReading* reading = (FrameReading*)context;
    TrackedSequence* sequence = reading->sequence;
    int32_t frame = reading->options->first + k;
    char boxFile[TEXT_BUFFER_SIZE];
    if (!formName(boxFile, TEXT_BUFFER_SIZE, BOX_FILE_PATTERN, reading->options->directory,
                  reading->options->className, frame)) {
        reading->status[k] = FRAME_NAME_TOO_LONG;
        return;
    }
    int32_t count = 0;
    Box* read = isRegularFile(boxFile) ? readBoxes(boxFile, nullptr, &count) : nullptr;
    try {
        std::vector<Box>& boxes = sequence->boxes[(size_t)k];
        if (read) boxes.assign(read, read + count);
        sequence->tracks[(size_t)k].assign((size_t)count, 0);
        // A frame without its box file keeps a null box array, so that its pairs read it again.
        sequence->frames[(size_t)k] =
            TrackFrame{frame, read ? boxes.data() : nullptr, read ? count : 0};
    } catch (const std::bad_alloc&) {
        reading->status[k] = FRAME_NO_MEMORY;
    }
    free(read);
}

// Every frame's boxes, side by side; fails naming the first frame, in order, that failed.
int readFrames(const SequenceOptions* options, TrackedSequence* sequence, char* reason) {
    std::vector<unsigned char> status((size_t)sequence->frameCount);
    FrameReading reading = {options, sequence, status.data()};
    runParallel(sequence->frameCount, options->jobs, readFrame, nullptr, &reading);
    int32_t k = 0;
    while (k < sequence->frameCount && status[(size_t)k] == FRAME_READ)
        k++;
    int done = k == sequence->frameCount;
    if (!done && status[(size_t)k] == FRAME_NAME_TOO_LONG)
        nameDoesNotFit(reason);
    else if (!done)
        failWith(reason, TRACK_REASON_SIZE, "no memory for the tracks of frame %d",
                 options->first + k);
    return done;
}

int requireBoxFile(const SequenceOptions* options, int32_t frame, char* reason) {
    const char* name =
        formatString(BOX_FILE_PATTERN, options->directory, options->className, frame);
    if (name && isRegularFile(name)) return 1;
    return failWith(reason, TRACK_REASON_SIZE,
                    "frames %d to %d lie outside the files present: there is no box file %s",
                    options->first, options->last, name ? name : "of that name");
}

// The pairs' names are formed here, on one thread: formatString shares one buffer.
int openPair(const SequenceOptions* options, TrackedSequence* sequence, int32_t k, char* reason) {
    SequencePair* pair = &sequence->pairs[(size_t)k];
    pair->frame = options->first + k;
    pair->status = PAIR_PENDING;
    pair->lines.complete = 1;
    FramePairFiles* files = &sequence->pairFiles[(size_t)k];
    Status formed = formFramePairNames(options->directory, options->className, pair->frame,
                                       pair->frame + 1, files);
    if (!formed.ok()) return failWith(reason, TRACK_REASON_SIZE, "%s", formed.message().c_str());
    snprintf(pair->selectionFile, sizeof pair->selectionFile, "%s", files->selection);
    return 1;
}

// ---- Solving one pair (any thread) --------------------------------------------------

struct SolveContext {
    const SequenceOptions* options;
    TrackedSequence* sequence;
    ParallelProgress progress;
    void* progressContext;
};

int32_t countStrayMatches(const FramePairData& data) {
    int32_t stray = 0;
    for (size_t k = 0; k < data.pairs.size(); k++)
        if (!isMatchInFrames(data.pairs[k], data.boxCount1, data.boxCount2)) stray++;
    return stray;
}

// The solver on the pair's conflict file (conflicts) or, when that is null,
// on its association matrix.
unsigned char* solveCandidates(const SequenceOptions* options, FramePairData* data,
                               const ConflictList* conflicts) {
    if (!conflicts)
        return options->solve(data->weights.data(), data->conflicts.data(), data->n, nullptr);
    try {
        std::vector<int32_t> firstBoxes((size_t)data->n), secondBoxes((size_t)data->n);
        for (size_t k = 0; k < firstBoxes.size(); k++) {
            firstBoxes[k] = data->pairs[k].first;
            secondBoxes[k] = data->pairs[k].second;
        }
        SparseConflicts view = {data->n,
                                firstBoxes.data(),
                                secondBoxes.data(),
                                conflicts->shareCost,
                                (int64_t)conflicts->rows.size(),
                                conflicts->rows.data(),
                                conflicts->columns.data(),
                                conflicts->values.data()};
        return solveSparse(options->solve, data->weights.data(), &view, nullptr);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// The solver rescales the weights in place, so it gets them and the pair keeps
// a copy as read, which chaining compares.
void solvePair(const SequenceOptions* options, FramePairData* data, const ConflictList* conflicts,
               SequencePair* pair) {
    pair->weights = (double*)allocateZeroed(data->n, sizeof(double));
    if (!pair->weights) {
        pair->status = PAIR_NO_MEMORY;
        return;
    }
    if (data->n > 0) memcpy(pair->weights, data->weights.data(), (size_t)data->n * sizeof(double));
    // Threads would interleave the lines on standard output: each pair keeps its own.
    captureSolverOutput(&pair->lines);
    silenceSolverOutput(!options->captureSolverLines);
    pair->selection = solveCandidates(options, data, conflicts);
    silenceSolverOutput(0);
    captureSolverOutput(nullptr);
    if (!pair->selection) {
        pair->status = PAIR_NO_MEMORY;
        return;
    }
    pair->pairs = (NodePair*)allocateZeroed(data->n, sizeof(NodePair));
    if (!pair->pairs) {
        pair->status = PAIR_NO_MEMORY;
        return;
    }
    if (data->n > 0) memcpy(pair->pairs, data->pairs.data(), (size_t)data->n * sizeof(NodePair));
    pair->n = data->n;
    pair->status =
        stageSelection(pair->selectionFile, pair->selection, pair->n, &pair->stagedSelection).ok()
            ? PAIR_SOLVED
            : PAIR_UNWRITTEN;
}

// The candidates of a pair whose frames' boxes are read already: its conflict
// file when it has one (*sparse is then set), else its association file.
Status readCandidatesOfBoxes(const SequenceOptions* options, const FramePairFiles* files,
                             int32_t frame, FramePairData* data, ConflictList* conflicts,
                             bool* sparse) {
    char conflictFile[TEXT_BUFFER_SIZE];
    *sparse = formName(conflictFile, TEXT_BUFFER_SIZE, CONFLICT_FILE_PATTERN, options->directory,
                       options->className, frame, frame + 1) &&
              isRegularFile(conflictFile);
    if (*sparse) return readSparsePairCandidates(files, conflictFile, data, conflicts);
    return readPairCandidates(files, data);
}

// The pair's files, its frames' boxes as read already. A frame without them
// (a box file missing or unreadable) reads them again, so that the reason
// names the file and the cause as associate would.
int readPairData(const SequenceOptions* options, const TrackedSequence* sequence, int32_t index,
                 FramePairData* data, ConflictList* conflicts, bool* sparse, char* reason) {
    const TrackFrame& frame1 = sequence->frames[(size_t)index];
    const TrackFrame& frame2 = sequence->frames[(size_t)index + 1];
    const FramePairFiles* files = &sequence->pairFiles[(size_t)index];
    Status read;
    if (!frame1.boxes || !frame2.boxes) {
        read = readFramePair(files, data);
    } else {
        data->boxCount1 = frame1.count;
        data->boxCount2 = frame2.count;
        read = readCandidatesOfBoxes(options, files, frame1.frame, data, conflicts, sparse);
    }
    if (read.ok()) return 1;
    return failWith(reason, TRACK_REASON_SIZE, "%s", read.message().c_str());
}

void solveOnePair(int32_t index, void* context) {
    SolveContext* solving = (SolveContext*)context;
    const SequenceOptions* options = solving->options;
    SequencePair* pair = &solving->sequence->pairs[(size_t)index];
    if (stopRequested()) {
        pair->status = PAIR_STOPPED;
        return;
    }
    FramePairData data;
    ConflictList conflicts;
    bool sparse = false;
    if (!readPairData(options, solving->sequence, index, &data, &conflicts, &sparse,
                      pair->reason)) {
        pair->status = PAIR_UNREADABLE;
        return;
    }
    pair->strayMatches = countStrayMatches(data);
    solvePair(options, &data, sparse ? &conflicts : nullptr, pair);
    if (pair->status == PAIR_NO_MEMORY)
        failWith(pair->reason, TRACK_REASON_SIZE, "no memory to solve %d candidate matches",
                 data.n);
    if (pair->status == PAIR_UNWRITTEN)
        failWith(pair->reason, TRACK_REASON_SIZE, "cannot write the selection file %s",
                 pair->selectionFile);
}

void relayProgress(int32_t finished, int32_t count, void* context) {
    SolveContext* solving = (SolveContext*)context;
    if (solving->progress) solving->progress(finished, count, solving->progressContext);
}

} // namespace

static int openFrames(const SequenceOptions* options, TrackedSequence* sequence, char* reason) {
    if (!requireBoxFile(options, options->first, reason) ||
        !requireBoxFile(options, options->last, reason))
        return 0;
    int64_t frameCount = (int64_t)options->last - options->first + 1;
    if (frameCount > INT32_MAX / 2) return failWith(reason, TRACK_REASON_SIZE, "too many frames");
    allocateSequence(sequence, (int32_t)frameCount);
    for (int32_t k = 0; k < sequence->frameCount; k++)
        if (!nameFrame(options, sequence, k, reason)) return 0;
    if (!readFrames(options, sequence, reason)) return 0;
    for (int32_t k = 0; k < sequence->pairCount; k++)
        if (!openPair(options, sequence, k, reason)) return 0;
    sequence->motOffset = options->motOffset;
    sequence->centreRadius =
        options->chainSelections ? options->smoothRadius : options->tracker.centreRadius;
    sequence->sizeRadius =
        options->chainSelections ? options->smoothRadius : options->tracker.sizeRadius;
    if (!formName(sequence->trackText, TEXT_BUFFER_SIZE, TRACK_TEXT_PATTERN, options->directory,
                  options->className))
        return nameDoesNotFit(reason);
    return 1;
}

int openSequence(const SequenceOptions* options, TrackedSequence* sequence, char* reason) {
    try {
        return openFrames(options, sequence, reason);
    } catch (const std::bad_alloc&) {
        return failWith(reason, TRACK_REASON_SIZE, "no memory for frames %d to %d", options->first,
                        options->last);
    }
}

std::vector<int32_t*> TrackedSequence::trackRows() {
    std::vector<int32_t*> rows;
    rows.reserve(tracks.size());
    for (std::vector<int32_t>& row : tracks)
        rows.push_back(row.data());
    return rows;
}

int32_t solveSequence(const SequenceOptions* options, TrackedSequence* sequence,
                      ParallelProgress progress, void* context) {
    SolveContext solving = {options, sequence, progress, context};
    runParallel(sequence->pairCount, options->jobs, solveOnePair, relayProgress, &solving);
    int32_t failed = 0;
    for (int32_t k = 0; k < sequence->pairCount; k++)
        if (sequence->pairs[(size_t)k].status != PAIR_SOLVED) failed++;
    return failed;
}

int chainSequence(TrackedSequence* sequence, char* reason) {
    try {
        std::vector<TrackLink> links;
        for (const SequencePair& pair : sequence->pairs)
            // A selection whose file could not be written is still the pair's
            // selection; only an unsolved pair breaks the tracks.
            links.push_back(TrackLink{pair.pairs, pair.selection, pair.weights, pair.n});
        std::vector<int32_t*> rows = sequence->trackRows();
        if (chainTracks(sequence->frames.data(), sequence->frameCount, links.data(), rows.data(),
                        &sequence->summary))
            return 1;
    } catch (const std::bad_alloc&) {
    }
    return failWith(reason, TRACK_REASON_SIZE, "no memory to chain the tracks");
}

// The track numbers of a frame as doubles, one per box row, staged.
static int stageTrackFile(const std::string& path, const std::vector<int32_t>& tracks,
                          StagedFile* staged) {
    try {
        std::vector<double> values(tracks.begin(), tracks.end());
        return stageDoubles(path.c_str(), values.data(), (int32_t)values.size(), staged).ok();
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

namespace {

struct StagingRun {
    TrackedSequence* sequence;
    unsigned char* staged; // per frame, 1 once its track file is staged
};

} // namespace

// Stages one frame's track file (any thread).
static void stageTrackFileOf(int32_t k, void* context) {
    StagingRun* run = (StagingRun*)context;
    TrackedSequence* sequence = run->sequence;
    size_t frame = (size_t)k;
    run->staged[k] = (unsigned char)stageTrackFile(
        sequence->trackFiles[frame], sequence->tracks[frame], &sequence->stagedTracks[frame]);
}

// Removes every staged file: the pairs' selections, the track files and the text.
static void abandonStagedFiles(TrackedSequence* sequence) {
    for (SequencePair& pair : sequence->pairs)
        abandonStagedFile(&pair.stagedSelection);
    for (StagedFile& staged : sequence->stagedTracks)
        abandonStagedFile(&staged);
    abandonStagedFile(&sequence->stagedText);
}

// Stages every file that writeSequence puts in place; 0 with the reason and
// nothing staged.
static int stageTrackText(TrackedSequence* sequence) {
    try {
        std::vector<int32_t*> rows = sequence->trackRows();
        return stageTrackMot(sequence->trackText, sequence->frames.data(), sequence->frameCount,
                             rows.data(), sequence->motOffset, sequence->filled.data(),
                             (int32_t)sequence->filled.size(), sequence->centreRadius,
                             sequence->sizeRadius, &sequence->stagedText);
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

static int stageOutputs(TrackedSequence* sequence, int32_t jobs, char* reason) {
    std::vector<unsigned char> staged((size_t)sequence->frameCount);
    StagingRun run = {sequence, staged.data()};
    runParallel(sequence->frameCount, jobs, stageTrackFileOf, nullptr, &run);
    int32_t k = 0;
    while (k < sequence->frameCount && staged[(size_t)k])
        k++;
    int done = k == sequence->frameCount;
    if (!done)
        failWith(reason, TRACK_REASON_SIZE, "cannot write the track file %s",
                 sequence->trackFiles[(size_t)k].c_str());
    else if (stopRequested())
        done = failWith(reason, TRACK_REASON_SIZE, "stopped by a signal");
    else if (!stageTrackText(sequence))
        done = failWith(reason, TRACK_REASON_SIZE, "cannot write the tracks file %s",
                        sequence->trackText);
    if (!done) abandonStagedFiles(sequence);
    return done;
}

// Puts every staged file in place, in frame order; 0 naming the first that failed.
static int commitOutputs(TrackedSequence* sequence, char* reason) {
    int committed = 1;
    for (int32_t k = 0; k < sequence->pairCount; k++) {
        SequencePair* pair = &sequence->pairs[(size_t)k];
        if (!commitStagedFile(&pair->stagedSelection, pair->selectionFile).ok() && committed)
            committed = failWith(reason, TRACK_REASON_SIZE, "cannot write the selection file %s",
                                 pair->selectionFile);
    }
    for (size_t k = 0; k < sequence->stagedTracks.size(); k++)
        if (!commitStagedFile(&sequence->stagedTracks[k], sequence->trackFiles[k].c_str()).ok() &&
            committed)
            committed = failWith(reason, TRACK_REASON_SIZE, "cannot write the track file %s",
                                 sequence->trackFiles[k].c_str());
    if (!commitStagedFile(&sequence->stagedText, sequence->trackText).ok() && committed)
        committed = failWith(reason, TRACK_REASON_SIZE, "cannot write the tracks file %s",
                             sequence->trackText);
    return committed;
}

// The tracks text may lie on a file system of its own (track --output); syncing
// it again where it is the directory's costs next to nothing.
static int syncOutputs(const TrackedSequence* sequence, const char* directory) {
    return syncFileSystem(directory).ok() && syncFileSystem(sequence->trackText).ok();
}

int writeSequence(TrackedSequence* sequence, const char* directory, int32_t jobs, char* reason) {
    if (!stageOutputs(sequence, jobs, reason)) return 0;
    const char* synced = directory[0] ? directory : ".";
    if (!syncOutputs(sequence, synced)) {
        abandonStagedFiles(sequence);
        return failWith(reason, TRACK_REASON_SIZE, "cannot sync the files written in %s to disk",
                        directory);
    }
    if (!commitOutputs(sequence, reason)) return 0;
    if (!syncOutputs(sequence, synced))
        return failWith(reason, TRACK_REASON_SIZE,
                        "cannot sync the names of the files written in %s to disk", directory);
    return 1;
}

void releaseSequence(TrackedSequence* sequence) {
    abandonStagedFiles(sequence);
    for (SequencePair& pair : sequence->pairs) {
        free(pair.pairs);
        free(pair.weights);
        free(pair.selection);
        releaseSolverOutput(&pair.lines);
    }
    releaseSolverOutput(&sequence->linkLines);
    *sequence = TrackedSequence{};
}
