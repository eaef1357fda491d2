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
#include <vector>

static_assert((int)TRACK_REASON_SIZE == (int)CANDIDATE_REASON_SIZE,
              "a pair's reason holds what readFramePair writes");

namespace {

int nameDoesNotFit(char* reason) {
    return failWith(reason, TRACK_REASON_SIZE, "a file name does not fit in %d characters",
                    TEXT_BUFFER_SIZE - 1);
}

int allocateSequence(TrackedSequence* sequence, int32_t frameCount) {
    sequence->frameCount = frameCount;
    sequence->pairCount = frameCount - 1;
    sequence->frames = (TrackFrame*)allocateZeroed(frameCount, sizeof(TrackFrame));
    sequence->boxes = (Box**)allocateZeroed(frameCount, sizeof(Box*));
    sequence->tracks = (int32_t**)allocateZeroed(frameCount, sizeof(int32_t*));
    sequence->trackFiles = (char**)allocateZeroed(frameCount, sizeof(char*));
    sequence->stagedTracks = (StagedFile*)allocateZeroed(frameCount, sizeof(StagedFile));
    sequence->pairs = (SequencePair*)allocateZeroed(sequence->pairCount, sizeof(SequencePair));
    sequence->pairFiles =
        (FramePairFiles*)allocateZeroed(sequence->pairCount, sizeof(FramePairFiles));
    return sequence->frames && sequence->boxes && sequence->tracks && sequence->trackFiles &&
           sequence->stagedTracks && sequence->pairs && sequence->pairFiles;
}

// Forms the frame's track file name; its box file is read later, side by side with the others.
int nameFrame(const SequenceOptions* options, TrackedSequence* sequence, int32_t k, char* reason) {
    sequence->trackFiles[k] = (char*)malloc(TEXT_BUFFER_SIZE);
    if (!sequence->trackFiles[k])
        return failWith(reason, TRACK_REASON_SIZE, "no memory for the frames");
    if (!formName(sequence->trackFiles[k], TEXT_BUFFER_SIZE, TRACK_FILE_PATTERN, options->directory,
                  options->className, options->first + k))
        return nameDoesNotFit(reason);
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
    sequence->boxes[k] = isRegularFile(boxFile) ? readBoxes(boxFile, nullptr, &count) : nullptr;
    sequence->frames[k] = TrackFrame{frame, sequence->boxes[k], sequence->boxes[k] ? count : 0};
    sequence->tracks[k] = (int32_t*)allocateZeroed(count, sizeof(int32_t));
    if (!sequence->tracks[k]) reading->status[k] = FRAME_NO_MEMORY;
}

// Every frame's boxes, side by side; fails naming the first frame, in order, that failed.
int readFrames(const SequenceOptions* options, TrackedSequence* sequence, char* reason) {
    unsigned char* status = (unsigned char*)allocateZeroed(sequence->frameCount, 1);
    if (!status) return failWith(reason, TRACK_REASON_SIZE, "no memory for the frames");
    FrameReading reading = {options, sequence, status};
    runParallel(sequence->frameCount, options->jobs, readFrame, nullptr, &reading);
    int32_t k = 0;
    while (k < sequence->frameCount && status[k] == FRAME_READ)
        k++;
    int done = k == sequence->frameCount;
    if (!done && status[k] == FRAME_NAME_TOO_LONG)
        nameDoesNotFit(reason);
    else if (!done)
        failWith(reason, TRACK_REASON_SIZE, "no memory for the tracks of frame %d",
                 options->first + k);
    free(status);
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
    SequencePair* pair = &sequence->pairs[k];
    pair->frame = options->first + k;
    pair->status = PAIR_PENDING;
    pair->lines.complete = 1;
    FramePairFiles* files = &sequence->pairFiles[k];
    if (!formFramePairNames(options->directory, options->className, pair->frame, pair->frame + 1,
                            files, reason))
        return 0;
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
    for (int32_t k = 0; k < data.pairCount; k++)
        if (!isMatchInFrames(data.pairs[k], data.boxCount1, data.boxCount2)) stray++;
    return stray;
}

// The solver on the pair's conflict file (conflicts) or, when that is null,
// on its association matrix.
unsigned char* solveCandidates(const SequenceOptions* options, FramePairData* data,
                               const ConflictList* conflicts) {
    if (!conflicts) return options->solve(data->weights, data->conflicts, data->n, nullptr);
    try {
        std::vector<int32_t> firstBoxes((size_t)data->n), secondBoxes((size_t)data->n);
        for (int32_t k = 0; k < data->n; k++) {
            firstBoxes[(size_t)k] = data->pairs[k].first;
            secondBoxes[(size_t)k] = data->pairs[k].second;
        }
        SparseConflicts view = {data->n,
                                firstBoxes.data(),
                                secondBoxes.data(),
                                conflicts->shareCost,
                                (int64_t)conflicts->rows.size(),
                                conflicts->rows.data(),
                                conflicts->columns.data(),
                                conflicts->values.data()};
        return solveSparse(options->solve, data->weights, &view, nullptr);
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
    if (data->n > 0) memcpy(pair->weights, data->weights, (size_t)data->n * sizeof(double));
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
    pair->pairs = data->pairs;
    data->pairs = nullptr;
    pair->n = data->n;
    pair->status =
        stageSelection(pair->selectionFile, pair->selection, pair->n, &pair->stagedSelection)
            ? PAIR_SOLVED
            : PAIR_UNWRITTEN;
}

// The pair's files, its frames' boxes as read already: its conflict file when
// it has one (*sparse is then set), else its association file. A frame
// without boxes (a box file missing or unreadable) reads them again, so that
// the reason names the file and the cause as associate would.
int readPairData(const SequenceOptions* options, const TrackedSequence* sequence, int32_t index,
                 FramePairData* data, ConflictList* conflicts, bool* sparse, char* reason) {
    const TrackFrame& frame1 = sequence->frames[index];
    const TrackFrame& frame2 = sequence->frames[index + 1];
    const FramePairFiles* files = &sequence->pairFiles[index];
    if (!frame1.boxes || !frame2.boxes) return readFramePair(files, data, reason);
    data->boxCount1 = frame1.count;
    data->boxCount2 = frame2.count;
    char conflictFile[TEXT_BUFFER_SIZE];
    *sparse = formName(conflictFile, TEXT_BUFFER_SIZE, CONFLICT_FILE_PATTERN, options->directory,
                       options->className, frame1.frame, frame2.frame) &&
              isRegularFile(conflictFile);
    if (*sparse) return readSparsePairCandidates(files, conflictFile, data, conflicts, reason);
    return readPairCandidates(files, data, reason);
}

void solveOnePair(int32_t index, void* context) {
    SolveContext* solving = (SolveContext*)context;
    const SequenceOptions* options = solving->options;
    SequencePair* pair = &solving->sequence->pairs[index];
    if (stopRequested()) {
        pair->status = PAIR_STOPPED;
        return;
    }
    FramePairData data = {};
    ConflictList conflicts;
    bool sparse = false;
    if (!readPairData(options, solving->sequence, index, &data, &conflicts, &sparse,
                      pair->reason)) {
        pair->status = PAIR_UNREADABLE;
        releaseFramePair(&data);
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
    releaseFramePair(&data);
}

void relayProgress(int32_t finished, int32_t count, void* context) {
    SolveContext* solving = (SolveContext*)context;
    if (solving->progress) solving->progress(finished, count, solving->progressContext);
}

} // namespace

int openSequence(const SequenceOptions* options, TrackedSequence* sequence, char* reason) {
    if (!requireBoxFile(options, options->first, reason) ||
        !requireBoxFile(options, options->last, reason))
        return 0;
    int64_t frameCount = (int64_t)options->last - options->first + 1;
    if (frameCount > INT32_MAX / 2) return failWith(reason, TRACK_REASON_SIZE, "too many frames");
    if (!allocateSequence(sequence, (int32_t)frameCount))
        return failWith(reason, TRACK_REASON_SIZE, "no memory for %lld frames",
                        (long long)frameCount);
    for (int32_t k = 0; k < sequence->frameCount; k++)
        if (!nameFrame(options, sequence, k, reason)) return 0;
    if (!readFrames(options, sequence, reason)) return 0;
    for (int32_t k = 0; k < sequence->pairCount; k++)
        if (!openPair(options, sequence, k, reason)) return 0;
    sequence->motOffset = options->motOffset;
    sequence->smoothRadius = options->smoothRadius;
    if (!formName(sequence->trackText, TEXT_BUFFER_SIZE, TRACK_TEXT_PATTERN, options->directory,
                  options->className))
        return nameDoesNotFit(reason);
    return 1;
}

int32_t solveSequence(const SequenceOptions* options, TrackedSequence* sequence,
                      ParallelProgress progress, void* context) {
    SolveContext solving = {options, sequence, progress, context};
    runParallel(sequence->pairCount, options->jobs, solveOnePair, relayProgress, &solving);
    int32_t failed = 0;
    for (int32_t k = 0; k < sequence->pairCount; k++)
        if (sequence->pairs[k].status != PAIR_SOLVED) failed++;
    return failed;
}

int chainSequence(TrackedSequence* sequence, char* reason) {
    TrackLink* links = (TrackLink*)allocateZeroed(sequence->pairCount, sizeof(TrackLink));
    if (!links) return failWith(reason, TRACK_REASON_SIZE, "no memory to chain the tracks");
    for (int32_t k = 0; k < sequence->pairCount; k++) {
        const SequencePair& pair = sequence->pairs[k];
        // A selection whose file could not be written is still the pair's
        // selection; only an unsolved pair breaks the tracks.
        links[k] = TrackLink{pair.pairs, pair.selection, pair.weights, pair.n};
    }
    int chained = chainTracks(sequence->frames, sequence->frameCount, links, sequence->tracks,
                              &sequence->summary);
    free(links);
    return chained ? 1 : failWith(reason, TRACK_REASON_SIZE, "no memory to chain the tracks");
}

// The track numbers of a frame as doubles, one per box row, staged.
static int stageTrackFile(const char* path, const int32_t* tracks, int32_t count,
                          StagedFile* staged) {
    double* values = (double*)allocateZeroed(count, sizeof(double));
    if (!values) return 0;
    for (int32_t row = 0; row < count; row++)
        values[row] = tracks[row];
    int staging = stageDoubles(path, values, count, staged);
    free(values);
    return staging;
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
    run->staged[k] =
        (unsigned char)stageTrackFile(sequence->trackFiles[k], sequence->tracks[k],
                                      sequence->frames[k].count, &sequence->stagedTracks[k]);
}

// Removes every staged file: the pairs' selections, the track files and the text.
static void abandonStagedFiles(TrackedSequence* sequence) {
    for (int32_t k = 0; k < sequence->pairCount && sequence->pairs; k++)
        abandonStagedFile(&sequence->pairs[k].stagedSelection);
    for (int32_t k = 0; k < sequence->frameCount && sequence->stagedTracks; k++)
        abandonStagedFile(&sequence->stagedTracks[k]);
    abandonStagedFile(&sequence->stagedText);
}

// Stages every file that writeSequence puts in place; 0 with the reason and
// nothing staged.
static int stageOutputs(TrackedSequence* sequence, int32_t jobs, char* reason) {
    unsigned char* staged = (unsigned char*)allocateZeroed(sequence->frameCount, 1);
    if (!staged) {
        abandonStagedFiles(sequence);
        return failWith(reason, TRACK_REASON_SIZE, "no memory to write the track files");
    }
    StagingRun run = {sequence, staged};
    runParallel(sequence->frameCount, jobs, stageTrackFileOf, nullptr, &run);
    int32_t k = 0;
    while (k < sequence->frameCount && staged[k])
        k++;
    int done = k == sequence->frameCount;
    free(staged);
    if (!done)
        failWith(reason, TRACK_REASON_SIZE, "cannot write the track file %s",
                 sequence->trackFiles[k]);
    else if (stopRequested())
        done = failWith(reason, TRACK_REASON_SIZE, "stopped by a signal");
    else if (!stageTrackMot(sequence->trackText, sequence->frames, sequence->frameCount,
                            sequence->tracks, sequence->motOffset, sequence->filled,
                            sequence->filledCount, sequence->smoothRadius, &sequence->stagedText))
        done = failWith(reason, TRACK_REASON_SIZE, "cannot write the tracks file %s",
                        sequence->trackText);
    if (!done) abandonStagedFiles(sequence);
    return done;
}

// Puts every staged file in place, in frame order; 0 naming the first that failed.
static int commitOutputs(TrackedSequence* sequence, char* reason) {
    int committed = 1;
    for (int32_t k = 0; k < sequence->pairCount; k++) {
        SequencePair* pair = &sequence->pairs[k];
        if (!commitStagedFile(&pair->stagedSelection, pair->selectionFile) && committed)
            committed = failWith(reason, TRACK_REASON_SIZE, "cannot write the selection file %s",
                                 pair->selectionFile);
    }
    for (int32_t k = 0; k < sequence->frameCount; k++)
        if (!commitStagedFile(&sequence->stagedTracks[k], sequence->trackFiles[k]) && committed)
            committed = failWith(reason, TRACK_REASON_SIZE, "cannot write the track file %s",
                                 sequence->trackFiles[k]);
    if (!commitStagedFile(&sequence->stagedText, sequence->trackText) && committed)
        committed = failWith(reason, TRACK_REASON_SIZE, "cannot write the tracks file %s",
                             sequence->trackText);
    return committed;
}

int writeSequence(TrackedSequence* sequence, const char* directory, int32_t jobs, char* reason) {
    if (!stageOutputs(sequence, jobs, reason)) return 0;
    const char* synced = directory[0] ? directory : ".";
    if (!syncFileSystem(synced)) {
        abandonStagedFiles(sequence);
        return failWith(reason, TRACK_REASON_SIZE, "cannot sync the files written in %s to disk",
                        directory);
    }
    if (!commitOutputs(sequence, reason)) return 0;
    if (!syncFileSystem(synced))
        return failWith(reason, TRACK_REASON_SIZE,
                        "cannot sync the names of the files written in %s to disk", directory);
    return 1;
}

void releaseSequence(TrackedSequence* sequence) {
    abandonStagedFiles(sequence);
    for (int32_t k = 0; k < sequence->frameCount; k++) {
        if (sequence->boxes) free(sequence->boxes[k]);
        if (sequence->tracks) free(sequence->tracks[k]);
        if (sequence->trackFiles) free(sequence->trackFiles[k]);
    }
    for (int32_t k = 0; k < sequence->pairCount && sequence->pairs; k++) {
        SequencePair* pair = &sequence->pairs[k];
        free(pair->pairs);
        free(pair->weights);
        free(pair->selection);
        releaseSolverOutput(&pair->lines);
    }
    free(sequence->frames);
    free(sequence->boxes);
    free(sequence->tracks);
    free(sequence->trackFiles);
    free(sequence->stagedTracks);
    free(sequence->pairs);
    free(sequence->pairFiles);
    releaseSolverOutput(&sequence->linkLines);
    free(sequence->gapFaults);
    free(sequence->filled);
    *sequence = TrackedSequence{};
}
