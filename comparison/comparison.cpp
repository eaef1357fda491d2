// comparison.cpp - every frame pair of a range read once and solved by every compared solver,
// side by side on several threads.
#include "comparison/comparison_internal.h"

#include "files/files.h"
#include "utils/arrays.h"
#include "utils/format.h"
#include "utils/parallel.h"
#include "utils/signals.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <new>
#include <utility>

namespace {

// Identities of the ground truth are any whole number from 0 up.
constexpr int32_t TRUTH_IDENTITY_LIMIT = INT32_MAX;

// 1 when some box has an identity.
bool anyIdentified(const Box* boxes, int32_t count) {
    for (int32_t i = 0; i < count; i++)
        if (boxes[i].id != NO_IDENTITY) return true;
    return false;
}

// Loads the first identity file of the frame that is there and gives some box
// an identity; fails, naming it, when one is there but wrong. A file without
// any identity says only that nobody identified a box there, so it is not
// taken as the frame's truth.
Status loadFrameTruth(const ComparisonOptions* options, Comparison* comparison, int32_t k) {
    const char* const patterns[] = {TRUTH_FILE_PATTERN, IDENTITY_FILE_PATTERN};
    const TrackFrame& frame = comparison->sequence.frames[(size_t)k];
    for (const char* pattern : patterns) {
        char path[TEXT_BUFFER_SIZE];
        if (!formName(path, TEXT_BUFFER_SIZE, pattern, options->directory, options->className,
                      frame.frame))
            return Status(StatusCode::invalidArgument, "an identity file name does not fit");
        Box* boxes = comparison->sequence.boxes[(size_t)k].data();
        Status read = loadIdentities(path, boxes, frame.count, TRUTH_IDENTITY_LIMIT, nullptr);
        if (read.code() == StatusCode::missing) continue;
        if (!read.ok())
            return failure(read.code(),
                           "the identity file %s does not hold one identity (0 up, or -1) "
                           "for each of the %d boxes of frame %d",
                           path, frame.count, frame.frame);
        if (!anyIdentified(boxes, frame.count)) continue;
        comparison->frameHasTruth[(size_t)k] = 1;
        comparison->truthFrames++;
        return Status::success();
    }
    return Status::success();
}

void makePairs(Comparison* comparison, int32_t solverCount) {
    int32_t count = comparison->sequence.pairCount;
    comparison->pairs.assign((size_t)(count > 0 ? count : 0), ComparisonPair());
    for (int32_t k = 0; k < count; k++) {
        ComparisonPair* pair = &comparison->pairs[(size_t)k];
        pair->frame = comparison->sequence.pairs[(size_t)k].frame;
        pair->figures.resize((size_t)solverCount);
        pair->outcome = Status(StatusCode::interrupted, "not solved");
    }
}

// ---- Solving one pair (any thread) --------------------------------------------------

struct RunContext {
    const ComparisonOptions* options;
    Comparison* comparison;
    ParallelProgress progress;
    void* progressContext;
};

// Runs one solver on a copy of the weights as read and takes its figures. The
// selection is scored on reference, the weights the optimum was found on: a
// heuristic's own rescaling of equal weights, which the exact solver takes as
// all 1, is not a number.
void solveWith(const ComparedSolver& solver, const FramePairData& data, const ComparisonPair& pair,
               std::vector<double>* work, const std::vector<double>& reference,
               PairFigures* figures) {
    *work = pair.weights;
    auto start = std::chrono::steady_clock::now();
    figures->selection = solvedSelection(solver.solve, work->data(), data.conflicts.data(), data.n);
    auto end = std::chrono::steady_clock::now();
    figures->seconds = std::chrono::duration<double>(end - start).count();
    const unsigned char* selection = figures->selection.data();
    figures->objective =
        selectionObjective(reference.data(), data.conflicts.data(), data.n, selection);
    figures->gapPercent = pair.proven ? gapPercent(pair.optimum, figures->objective) : std::nan("");
    figures->atOptimum = pair.proven && isAtOptimum(pair.optimum, figures->objective);
    figures->oneToOne = isOneToOne(pair.pairs.data(), selection, data.n);
    for (unsigned char chosen : figures->selection)
        figures->selected += chosen != 0;
}

// The ground-truth figures of a solved selection, read from the frames' identities.
void takeTruthFigures(const ComparisonPair& pair, const TrackFrame& frame1,
                      const TrackFrame& frame2, PairFigures* figures) {
    figures->precision = std::nan("");
    figures->recall = std::nan("");
    if (!pair.hasTruth) return;
    for (int32_t i = 0; i < pair.n; i++)
        if (figures->selection[(size_t)i] &&
            isRightCandidate(pair.pairs[(size_t)i], frame1, frame2))
            figures->rightSelected++;
    figures->precision = ratioOrNan(figures->rightSelected, figures->selected);
    figures->recall = ratioOrNan(figures->rightSelected, pair.rightCandidates);
}

// The exact solver's optimum; reference receives the weights as it rescaled them.
void takeReference(const FramePairData& data, ComparisonPair* pair,
                   std::vector<double>* reference) {
    *reference = pair->weights;
    ExactOutcome outcome = {};
    auto solveWithReport = [&outcome](double* weights, const double* conflicts, int32_t n,
                                      unsigned char* output) {
        return solveExactReport(weights, conflicts, n, output, &outcome);
    };
    solvedSelection(solveWithReport, reference->data(), data.conflicts.data(), data.n);
    pair->optimum = outcome.objective;
    pair->proven = outcome.proven;
}

void solveAll(const ComparisonOptions* options, Comparison* comparison, int32_t index,
              FramePairData* data) {
    ComparisonPair* pair = &comparison->pairs[(size_t)index];
    const TrackFrame& frame1 = comparison->sequence.frames[(size_t)index];
    const TrackFrame& frame2 = comparison->sequence.frames[(size_t)index + 1];
    pair->n = data->n;
    pair->weights = std::move(data->weights);
    pair->pairs = std::move(data->pairs);
    pair->hasTruth =
        comparison->frameHasTruth[(size_t)index] && comparison->frameHasTruth[(size_t)index + 1];
    for (int32_t i = 0; pair->hasTruth && i < pair->n; i++)
        pair->rightCandidates += isRightCandidate(pair->pairs[(size_t)i], frame1, frame2);
    std::vector<double> work, reference;
    takeReference(*data, pair, &reference);
    for (int32_t s = 0; s < options->solverCount; s++) {
        PairFigures* figures = &pair->figures[(size_t)s];
        solveWith(options->solvers[s], *data, *pair, &work, reference, figures);
        takeTruthFigures(*pair, frame1, frame2, figures);
    }
}

// A pair that memory runs out for is told apart from the rest, which go on.
void solveOnePair(int32_t index, void* context) {
    RunContext* run = (RunContext*)context;
    ComparisonPair* pair = &run->comparison->pairs[(size_t)index];
    if (stopRequested()) return;
    FramePairData data;
    try {
        FramePairFiles files;
        formSequencePairFiles(&run->comparison->sequence, index, &files);
        Status read = readFramePair(&files, &data);
        if (!read.ok()) {
            pair->outcome = read;
            return;
        }
        // Threads would interleave the solvers' lines on standard output; nobody
        // reads them, and the time of forming them is no part of a solver's time.
        silenceSolverOutput(1);
        solveAll(run->options, run->comparison, index, &data);
        silenceSolverOutput(0);
        pair->outcome = Status::success();
    } catch (const std::bad_alloc&) {
        silenceSolverOutput(0);
        pair->outcome =
            failure(StatusCode::outOfMemory, "no memory to solve %d candidate matches", data.n);
    }
}

void relayProgress(int32_t finished, int32_t count, void* context) {
    RunContext* run = (RunContext*)context;
    if (run->progress) run->progress(finished, count, run->progressContext);
}

} // namespace

Comparison::~Comparison() {
    releaseSequence(&sequence);
}

Status openComparison(const ComparisonOptions* options, Comparison* comparison) {
    SequenceOptions sequence = {options->directory,
                                options->className,
                                options->first,
                                options->last,
                                nullptr,
                                options->jobs,
                                0,
                                0,
                                LinkOptions{},
                                0,
                                1,
                                1,
                                0};
    Status opened = openSequence(&sequence, &comparison->sequence);
    if (!opened.ok()) return opened;
    comparison->solvers = options->solvers;
    comparison->solverCount = options->solverCount;
    int32_t frameCount = comparison->sequence.frameCount;
    comparison->frameHasTruth.assign((size_t)frameCount, 0);
    makePairs(comparison, options->solverCount);
    for (int32_t k = 0; k < frameCount; k++) {
        Status loaded = loadFrameTruth(options, comparison, k);
        if (!loaded.ok()) return loaded;
    }
    return Status::success();
}

int32_t runComparison(const ComparisonOptions* options, Comparison* comparison,
                      ParallelProgress progress, void* context) {
    RunContext run = {options, comparison, progress, context};
    runParallel((int32_t)comparison->pairs.size(), options->jobs, solveOnePair, relayProgress,
                &run);
    int32_t failed = 0;
    for (const ComparisonPair& pair : comparison->pairs)
        if (!pair.outcome.ok()) failed++;
    return failed;
}
