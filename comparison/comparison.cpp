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
#include <cstdlib>
#include <cstring>

static_assert((int)COMPARISON_REASON_SIZE == (int)CANDIDATE_REASON_SIZE,
              "a pair's reason holds what readFramePair writes");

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
// an identity; 1 when none is or one loaded, 0 (naming it) when one is there
// but wrong. A file without any identity says only that nobody identified a
// box there, so it is not taken as the frame's truth.
int loadFrameTruth(const ComparisonOptions* options, Comparison* comparison, int32_t k,
                   char* reason) {
    const char* const patterns[] = {TRUTH_FILE_PATTERN, IDENTITY_FILE_PATTERN};
    const TrackFrame& frame = comparison->sequence.frames[(size_t)k];
    for (const char* pattern : patterns) {
        char path[TEXT_BUFFER_SIZE];
        if (!formName(path, TEXT_BUFFER_SIZE, pattern, options->directory, options->className,
                      frame.frame))
            return failWith(reason, COMPARISON_REASON_SIZE, "an identity file name does not fit");
        IdentityFileStatus status =
            loadIdentities(path, comparison->sequence.boxes[(size_t)k].data(), frame.count,
                           TRUTH_IDENTITY_LIMIT, nullptr);
        if (status == IDENTITY_FILE_MISSING) continue;
        if (status != IDENTITY_FILE_LOADED)
            return failWith(reason, COMPARISON_REASON_SIZE,
                            "the identity file %s does not hold one identity (0 up, or -1) "
                            "for each of the %d boxes of frame %d",
                            path, frame.count, frame.frame);
        if (!anyIdentified(comparison->sequence.boxes[(size_t)k].data(), frame.count)) continue;
        comparison->frameHasTruth[k] = 1;
        comparison->truthFrames++;
        return 1;
    }
    return 1;
}

int allocatePairs(Comparison* comparison, int32_t solverCount) {
    int32_t count = comparison->sequence.pairCount;
    comparison->pairCount = count;
    comparison->pairs = (ComparisonPair*)allocateZeroed(count, sizeof(ComparisonPair));
    if (!comparison->pairs) return 0;
    for (int32_t k = 0; k < count; k++) {
        ComparisonPair* pair = &comparison->pairs[k];
        pair->frame = comparison->sequence.pairs[(size_t)k].frame;
        pair->status = COMPARISON_PAIR_PENDING;
        pair->figures = (PairFigures*)allocateZeroed(solverCount, sizeof(PairFigures));
        if (!pair->figures) return 0;
    }
    return 1;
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
int solveWith(const ComparedSolver& solver, const FramePairData& data, const ComparisonPair& pair,
              double* work, const double* reference, PairFigures* figures) {
    if (data.n > 0) memcpy(work, pair.weights, (size_t)data.n * sizeof(double));
    auto start = std::chrono::steady_clock::now();
    figures->selection = solver.solve(work, data.conflicts, data.n, nullptr);
    auto end = std::chrono::steady_clock::now();
    if (!figures->selection) return 0;
    figures->seconds = std::chrono::duration<double>(end - start).count();
    figures->objective = selectionObjective(reference, data.conflicts, data.n, figures->selection);
    figures->gapPercent = pair.proven ? gapPercent(pair.optimum, figures->objective) : std::nan("");
    figures->atOptimum = pair.proven && isAtOptimum(pair.optimum, figures->objective);
    figures->oneToOne = isOneToOne(pair.pairs, figures->selection, data.n);
    for (int32_t i = 0; i < data.n; i++)
        figures->selected += figures->selection[i] != 0;
    return 1;
}

// The ground-truth figures of a solved selection, read from the frames' identities.
void takeTruthFigures(const ComparisonPair& pair, const TrackFrame& frame1,
                      const TrackFrame& frame2, PairFigures* figures) {
    figures->precision = std::nan("");
    figures->recall = std::nan("");
    if (!pair.hasTruth) return;
    for (int32_t i = 0; i < pair.n; i++)
        if (figures->selection[i] && isRightCandidate(pair.pairs[i], frame1, frame2))
            figures->rightSelected++;
    figures->precision = ratioOrNan(figures->rightSelected, figures->selected);
    figures->recall = ratioOrNan(figures->rightSelected, pair.rightCandidates);
}

// The exact solver's optimum; work receives the weights as it rescaled them.
int takeReference(FramePairData* data, ComparisonPair* pair, double* work) {
    if (data->n > 0) memcpy(work, pair->weights, (size_t)data->n * sizeof(double));
    ExactOutcome outcome = {};
    unsigned char* selection = solveExactReport(work, data->conflicts, data->n, nullptr, &outcome);
    if (!selection) return 0;
    free(selection);
    pair->optimum = outcome.objective;
    pair->proven = outcome.proven;
    return 1;
}

int solveAll(const ComparisonOptions* options, Comparison* comparison, int32_t index,
             FramePairData* data) {
    ComparisonPair* pair = &comparison->pairs[index];
    const TrackFrame& frame1 = comparison->sequence.frames[(size_t)index];
    const TrackFrame& frame2 = comparison->sequence.frames[(size_t)index + 1];
    pair->n = data->n;
    pair->weights = (double*)allocateZeroed(data->n, sizeof(double));
    double* work = (double*)allocateZeroed(data->n, sizeof(double));
    double* reference = (double*)allocateZeroed(data->n, sizeof(double));
    int solved = pair->weights && work && reference;
    if (solved) {
        if (data->n > 0) memcpy(pair->weights, data->weights, (size_t)data->n * sizeof(double));
        pair->pairs = data->pairs;
        data->pairs = nullptr;
        pair->hasTruth = comparison->frameHasTruth[index] && comparison->frameHasTruth[index + 1];
        for (int32_t i = 0; pair->hasTruth && i < pair->n; i++)
            pair->rightCandidates += isRightCandidate(pair->pairs[i], frame1, frame2);
        solved = takeReference(data, pair, reference);
    }
    for (int32_t s = 0; solved && s < options->solverCount; s++) {
        solved = solveWith(options->solvers[s], *data, *pair, work, reference, &pair->figures[s]);
        if (solved) takeTruthFigures(*pair, frame1, frame2, &pair->figures[s]);
    }
    free(work);
    free(reference);
    return solved;
}

void solveOnePair(int32_t index, void* context) {
    RunContext* run = (RunContext*)context;
    ComparisonPair* pair = &run->comparison->pairs[index];
    if (stopRequested()) {
        pair->status = COMPARISON_PAIR_STOPPED;
        return;
    }
    FramePairData data = {};
    if (!readFramePair(&run->comparison->sequence.pairFiles[(size_t)index], &data, pair->reason)) {
        pair->status = COMPARISON_PAIR_UNREADABLE;
        releaseFramePair(&data);
        return;
    }
    // Threads would interleave the solvers' lines on standard output; nobody
    // reads them, and the time of forming them is no part of a solver's time.
    silenceSolverOutput(1);
    int solved = solveAll(run->options, run->comparison, index, &data);
    silenceSolverOutput(0);
    pair->status = solved ? COMPARISON_PAIR_SOLVED : COMPARISON_PAIR_NO_MEMORY;
    if (!solved)
        failWith(pair->reason, COMPARISON_REASON_SIZE, "no memory to solve %d candidate matches",
                 data.n);
    releaseFramePair(&data);
}

void relayProgress(int32_t finished, int32_t count, void* context) {
    RunContext* run = (RunContext*)context;
    if (run->progress) run->progress(finished, count, run->progressContext);
}

} // namespace

int openComparison(const ComparisonOptions* options, Comparison* comparison, char* reason) {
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
    if (!openSequence(&sequence, &comparison->sequence, reason)) return 0;
    comparison->solvers = options->solvers;
    comparison->solverCount = options->solverCount;
    int32_t frameCount = comparison->sequence.frameCount;
    comparison->frameHasTruth = (int32_t*)allocateZeroed(frameCount, sizeof(int32_t));
    if (!comparison->frameHasTruth || !allocatePairs(comparison, options->solverCount))
        return failWith(reason, COMPARISON_REASON_SIZE, "no memory for %d frames", frameCount);
    for (int32_t k = 0; k < frameCount; k++)
        if (!loadFrameTruth(options, comparison, k, reason)) return 0;
    return 1;
}

int32_t runComparison(const ComparisonOptions* options, Comparison* comparison,
                      ParallelProgress progress, void* context) {
    RunContext run = {options, comparison, progress, context};
    runParallel(comparison->pairCount, options->jobs, solveOnePair, relayProgress, &run);
    int32_t failed = 0;
    for (int32_t k = 0; k < comparison->pairCount; k++)
        if (comparison->pairs[k].status != COMPARISON_PAIR_SOLVED) failed++;
    return failed;
}

void releaseComparison(Comparison* comparison) {
    for (int32_t k = 0; k < comparison->pairCount && comparison->pairs; k++) {
        ComparisonPair* pair = &comparison->pairs[k];
        for (int32_t s = 0; s < comparison->solverCount && pair->figures; s++)
            free(pair->figures[s].selection);
        free(pair->figures);
        free(pair->pairs);
        free(pair->weights);
    }
    free(comparison->pairs);
    free(comparison->frameHasTruth);
    free(comparison->summaries);
    releaseSequence(&comparison->sequence);
    *comparison = Comparison{};
}
