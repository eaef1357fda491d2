// sequence.cpp - a whole sequence: every frame pair read, solved and stored side by side, then
// chained and written.
#include "tracking/tracking.h"

#include "files/files.h"
#include "utils/filesystem.h"
#include "utils/format.h"
#include "utils/parallel.h"
#include "utils/signals.h"

#include <algorithm>
#include <new>
#include <string>
#include <vector>

namespace {

Status nameDoesNotFit() {
    return failure(StatusCode::invalidArgument, "a file name does not fit in %d characters",
                   TEXT_BUFFER_SIZE - 1);
}

// Throws std::bad_alloc when memory runs out.
void allocateSequence(TrackedSequence* sequence, int32_t frameCount, bool pairs) {
    sequence->frameCount = frameCount;
    sequence->pairCount = pairs ? frameCount - 1 : 0;
    size_t frames = (size_t)frameCount;
    sequence->frames.assign(frames, TrackFrame{});
    sequence->boxes.assign(frames, std::vector<Box>());
    sequence->tracks.assign(frames, std::vector<int32_t>());
    sequence->trackFiles.assign(frames, std::string());
    sequence->stagedTracks = std::vector<StagedFile>(frames);
    sequence->pairs = std::vector<SequencePair>((size_t)sequence->pairCount);
}

// Forms the frame's track file name; its box file is read later, side by side with the others.
Status nameFrame(const SequenceOptions* options, TrackedSequence* sequence, int32_t k) {
    char name[TEXT_BUFFER_SIZE];
    if (!formName(name, TEXT_BUFFER_SIZE, TRACK_FILE_PATTERN, options->directory,
                  options->className, options->first + k))
        return nameDoesNotFit();
    sequence->trackFiles[(size_t)k] = name;
    return Status::success();
}

struct FrameReading {
    const SequenceOptions* options;
    TrackedSequence* sequence;
    std::vector<Status> read; // per frame
};

// Reads the frame's box file (none when missing) and makes room for its tracks (any thread).
void readFrame(int32_t k, void* context) {
    FrameReading* reading = (FrameReading*)context;
    TrackedSequence* sequence = reading->sequence;
    int32_t frame = reading->options->first + k;
    char boxFile[TEXT_BUFFER_SIZE];
    if (!formName(boxFile, TEXT_BUFFER_SIZE, BOX_FILE_PATTERN, reading->options->directory,
                  reading->options->className, frame)) {
        reading->read[(size_t)k] = nameDoesNotFit();
        return;
    }
    try {
        std::vector<Box>& boxes = sequence->boxes[(size_t)k];
        // A frame without its box file keeps a null box array, so that its pairs read it again.
        bool read = isRegularFile(boxFile) && loadBoxes(boxFile, &boxes).ok();
        // Storage of its own, since an empty vector's data() may be null.
        if (read) boxes.reserve(1);
        int32_t count = read ? (int32_t)boxes.size() : 0;
        sequence->tracks[(size_t)k].assign((size_t)count, 0);
        sequence->frames[(size_t)k] = TrackFrame{frame, read ? boxes.data() : nullptr, count};
    } catch (const std::bad_alloc&) {
        reading->read[(size_t)k] =
            failure(StatusCode::outOfMemory, "no memory for the tracks of frame %d", frame);
    }
}

// Every frame's boxes, side by side; fails naming the first frame, in order, that failed.
Status readFrames(const SequenceOptions* options, TrackedSequence* sequence) {
    FrameReading reading = {options, sequence, std::vector<Status>((size_t)sequence->frameCount)};
    runParallel(sequence->frameCount, options->jobs, readFrame, nullptr, &reading);
    for (const Status& read : reading.read)
        if (!read.ok()) return read;
    return Status::success();
}

Status requireBoxFile(const SequenceOptions* options, int32_t frame) {
    const char* name =
        formatString(BOX_FILE_PATTERN, options->directory, options->className, frame);
    if (name && isRegularFile(name)) return Status::success();
    return failure(StatusCode::missing,
                   "frames %d to %d lie outside the files present: there is no box file %s",
                   options->first, options->last, name ? name : "of that name");
}

// The pair's names are formed to see that they fit; only the selection file's is kept.
Status openPair(const SequenceOptions* options, TrackedSequence* sequence, int32_t k) {
    SequencePair* pair = &sequence->pairs[(size_t)k];
    pair->frame = options->first + k;
    pair->outcome = Status(StatusCode::interrupted, "stopped before it was solved");
    pair->lines.complete = 1;
    FramePairFiles files;
    Status formed = formFramePairNames(options->directory, options->className, pair->frame,
                                       pair->frame + 1, &files);
    if (!formed.ok()) return formed;
    pair->selectionFile = files.selection;
    return Status::success();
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

// Keeps of the pair's candidates the selected ones and their weights as read, all that chaining
// compares. Throws std::bad_alloc when memory runs out.
void keepSelected(const FramePairData& data, const std::vector<double>& weights,
                  SequencePair* pair) {
    size_t selected = 0;
    for (unsigned char chosen : pair->selection)
        if (chosen) selected++;
    pair->pairs.reserve(selected);
    pair->weights.reserve(selected);
    for (size_t k = 0; k < pair->selection.size(); k++)
        if (pair->selection[k]) {
            pair->pairs.push_back(data.pairs[k]);
            pair->weights.push_back(weights[k]);
        }
}

// The solver rescales the weights in place, so it gets them and the pair keeps
// a copy as read. Throws std::bad_alloc when memory runs out.
void solvePair(const SequenceOptions* options, FramePairData* data, const ConflictList* conflicts,
               SequencePair* pair) {
    std::vector<double> weights = data->weights;
    // Threads would interleave the lines on standard output: each pair keeps its own.
    captureSolverOutput(&pair->lines);
    silenceSolverOutput(!options->captureSolverLines);
    unsigned char* chosen = solveCandidates(options, data, conflicts);
    silenceSolverOutput(0);
    captureSolverOutput(nullptr);
    pair->selection = takeSelection(chosen, data->n);
    keepSelected(*data, weights, pair);
    pair->n = data->n;
    pair->solved = true;
    if (stageSelection(pair->selectionFile.c_str(), pair->selection.data(), pair->n,
                       &pair->stagedSelection)
            .ok())
        pair->outcome = Status::success();
    else
        pair->outcome = failure(StatusCode::writeFailed, "cannot write the selection file %s",
                                pair->selectionFile.c_str());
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
// (a box file missing or unreadable) reads them again, so that the failure
// names the file and the cause as associate would.
Status readPairData(const SequenceOptions* options, const TrackedSequence* sequence, int32_t index,
                    FramePairData* data, ConflictList* conflicts, bool* sparse) {
    const TrackFrame& frame1 = sequence->frames[(size_t)index];
    const TrackFrame& frame2 = sequence->frames[(size_t)index + 1];
    FramePairFiles files;
    formSequencePairFiles(sequence, index, &files);
    if (!frame1.boxes || !frame2.boxes) return readFramePair(&files, data);
    data->boxCount1 = frame1.count;
    data->boxCount2 = frame2.count;
    return readCandidatesOfBoxes(options, &files, frame1.frame, data, conflicts, sparse);
}

// A pair that has not started when a stop signal comes keeps its interrupted outcome.
void solveOnePair(int32_t index, void* context) {
    SolveContext* solving = (SolveContext*)context;
    const SequenceOptions* options = solving->options;
    SequencePair* pair = &solving->sequence->pairs[(size_t)index];
    if (stopRequested()) return;
    FramePairData data;
    ConflictList conflicts;
    bool sparse = false;
    Status read = readPairData(options, solving->sequence, index, &data, &conflicts, &sparse);
    if (!read.ok()) {
        pair->outcome = read;
        return;
    }
    pair->strayMatches = countStrayMatches(data);
    try {
        solvePair(options, &data, sparse ? &conflicts : nullptr, pair);
    } catch (const std::bad_alloc&) {
        pair->solved = false;
        pair->selection = std::vector<unsigned char>();
        pair->outcome =
            failure(StatusCode::outOfMemory, "no memory to solve %d candidate matches", data.n);
    }
}

void relayProgress(int32_t finished, int32_t count, void* context) {
    SolveContext* solving = (SolveContext*)context;
    if (solving->progress) solving->progress(finished, count, solving->progressContext);
}

} // namespace

static Status openFrames(const SequenceOptions* options, TrackedSequence* sequence) {
    Status present = requireBoxFile(options, options->first);
    if (present.ok()) present = requireBoxFile(options, options->last);
    if (!present.ok()) return present;
    int64_t frameCount = (int64_t)options->last - options->first + 1;
    if (frameCount > INT32_MAX / 2) return Status(StatusCode::invalidArgument, "too many frames");
    allocateSequence(sequence, (int32_t)frameCount, options->formPairs != 0);
    for (int32_t k = 0; k < sequence->frameCount; k++) {
        Status named = nameFrame(options, sequence, k);
        if (!named.ok()) return named;
    }
    Status read = readFrames(options, sequence);
    if (!read.ok()) return read;
    for (int32_t k = 0; k < sequence->pairCount; k++) {
        Status opened = openPair(options, sequence, k);
        if (!opened.ok()) return opened;
    }
    sequence->directory = options->directory;
    sequence->className = options->className;
    sequence->motOffset = options->motOffset;
    sequence->described = options->description != nullptr;
    if (sequence->described) sequence->description = *options->description;
    sequence->centreRadius =
        options->chainSelections ? options->smoothRadius : options->tracker.centreRadius;
    sequence->sizeRadius =
        options->chainSelections ? options->smoothRadius : options->tracker.sizeRadius;
    if (!formName(sequence->trackText, TEXT_BUFFER_SIZE, TRACK_TEXT_PATTERN, options->directory,
                  options->className))
        return nameDoesNotFit();
    return Status::success();
}

Status openSequence(const SequenceOptions* options, TrackedSequence* sequence) {
    try {
        return openFrames(options, sequence);
    } catch (const std::bad_alloc&) {
        return failure(StatusCode::outOfMemory, "no memory for frames %d to %d", options->first,
                       options->last);
    }
}

void formSequencePairFiles(const TrackedSequence* sequence, int32_t index, FramePairFiles* files) {
    int32_t frame = sequence->pairs[(size_t)index].frame;
    formFramePairNames(sequence->directory.c_str(), sequence->className.c_str(), frame, frame + 1,
                       files);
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
    for (const SequencePair& pair : sequence->pairs)
        if (!pair.outcome.ok()) failed++;
    return failed;
}

// The pair's selection as a link takes it: null for an unsolved pair, which
// breaks the tracks; a solved pair of no candidates has one all the same.
static const unsigned char* linkSelection(const SequencePair& pair) {
    static const unsigned char NO_CANDIDATE = 0;
    if (!pair.solved) return nullptr;
    return pair.selection.empty() ? &NO_CANDIDATE : pair.selection.data();
}

// Each link holds the pair's selected candidates alone, which chaining keeps in the same order
// and so resolves as it would among all of them; the others count among the candidates after.
Status chainSequence(TrackedSequence* sequence) {
    try {
        std::vector<TrackLink> links;
        size_t mostSelected = 0;
        for (const SequencePair& pair : sequence->pairs)
            mostSelected = std::max(mostSelected, pair.pairs.size());
        std::vector<unsigned char> everySelected(mostSelected, 1);
        int64_t unselected = 0;
        for (const SequencePair& pair : sequence->pairs) {
            // A selection whose file could not be written is still the pair's
            // selection; only an unsolved pair breaks the tracks.
            const unsigned char* selection = linkSelection(pair);
            if (selection && !pair.pairs.empty()) selection = everySelected.data();
            if (selection) unselected += pair.n - (int64_t)pair.pairs.size();
            links.push_back(TrackLink{pair.pairs.data(), selection, pair.weights.data(),
                                      (int32_t)pair.pairs.size()});
        }
        std::vector<int32_t*> rows = sequence->trackRows();
        chainTracks(sequence->frames.data(), sequence->frameCount, links.data(), rows.data(),
                    &sequence->summary);
        sequence->summary.candidates += unselected;
        return Status::success();
    } catch (const std::bad_alloc&) {
        return Status(StatusCode::outOfMemory, "no memory to chain the tracks");
    }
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

// Stages the tracks text; 0 when it cannot be, nothing staged.
static int stageTrackText(TrackedSequence* sequence) {
    try {
        std::vector<int32_t*> rows = sequence->trackRows();
        return stageTrackMot(
            sequence->trackText, sequence->frames.data(), sequence->frameCount, rows.data(),
            sequence->motOffset, sequence->filled.data(), (int32_t)sequence->filled.size(),
            sequence->centreRadius, sequence->sizeRadius,
            sequence->described ? &sequence->description : nullptr, &sequence->stagedText);
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

static Status stageOutputs(TrackedSequence* sequence, int32_t jobs) {
    std::vector<unsigned char> staged((size_t)sequence->frameCount);
    StagingRun run = {sequence, staged.data()};
    runParallel(sequence->frameCount, jobs, stageTrackFileOf, nullptr, &run);
    int32_t k = 0;
    while (k < sequence->frameCount && staged[(size_t)k])
        k++;
    Status done;
    if (k < sequence->frameCount)
        done = failure(StatusCode::writeFailed, "cannot write the track file %s",
                       sequence->trackFiles[(size_t)k].c_str());
    else if (stopRequested())
        done = Status(StatusCode::interrupted, "stopped by a signal");
    else if (!stageTrackText(sequence))
        done = failure(StatusCode::writeFailed, "cannot write the tracks file %s",
                       sequence->trackText);
    if (!done.ok()) abandonStagedFiles(sequence);
    return done;
}

// Keeps the first failure of a run that goes on after it.
static void keepFirst(Status* first, StatusCode code, const char* what, const char* path) {
    if (first->ok()) *first = failure(code, "cannot write the %s %s", what, path);
}

// Puts every staged file in place, in frame order; fails naming the first that failed.
static Status commitOutputs(TrackedSequence* sequence) {
    Status committed;
    for (SequencePair& pair : sequence->pairs)
        if (!commitStagedFile(&pair.stagedSelection, pair.selectionFile.c_str()).ok())
            keepFirst(&committed, StatusCode::writeFailed, "selection file",
                      pair.selectionFile.c_str());
    for (size_t k = 0; k < sequence->stagedTracks.size(); k++)
        if (!commitStagedFile(&sequence->stagedTracks[k], sequence->trackFiles[k].c_str()).ok())
            keepFirst(&committed, StatusCode::writeFailed, "track file",
                      sequence->trackFiles[k].c_str());
    if (!commitStagedFile(&sequence->stagedText, sequence->trackText).ok())
        keepFirst(&committed, StatusCode::writeFailed, "tracks file", sequence->trackText);
    return committed;
}

// The tracks text may lie on a file system of its own (track --output); syncing
// it again where it is the directory's costs next to nothing.
static int syncOutputs(const TrackedSequence* sequence, const char* directory) {
    return syncFileSystem(directory).ok() && syncFileSystem(sequence->trackText).ok();
}

Status writeSequence(TrackedSequence* sequence, const char* directory, int32_t jobs) {
    Status staged = stageOutputs(sequence, jobs);
    if (!staged.ok()) return staged;
    const char* synced = directory[0] ? directory : ".";
    if (!syncOutputs(sequence, synced)) {
        abandonStagedFiles(sequence);
        return failure(StatusCode::writeFailed, "cannot sync the files written in %s to disk",
                       directory);
    }
    Status committed = commitOutputs(sequence);
    if (!committed.ok()) return committed;
    if (!syncOutputs(sequence, synced))
        return failure(StatusCode::writeFailed,
                       "cannot sync the names of the files written in %s to disk", directory);
    return Status::success();
}

void releaseSequence(TrackedSequence* sequence) {
    abandonStagedFiles(sequence);
    *sequence = TrackedSequence{};
}
