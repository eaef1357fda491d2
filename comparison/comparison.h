// comparison.h - several selection solvers run on every frame pair of a range
// and measured against the exact optimum, the ground truth and each other.
//
// For every pair (k, k + 1) of the range the pair's files are read once and
// every solver runs on its own copy of the weights as read; the exact solver
// (solveExactReport) gives the reference. The objective of a selection is
// taken on the weights as the solver rescaled them. The gap of a selection is
// 100 (optimum - objective) / |optimum| percent (100 (optimum - objective) when
// the optimum is 0); it is defined only where the optimum is proven. A
// selection is at the optimum when optimum - objective <= COMPARISON_TOLERANCE
// max(1, |optimum|). A selection is one-to-one when no box of either frame is
// in two selected candidates.
//
// Ground truth: a frame's TruthC{n}.bin, else its IdsC{n}.bin, one identity per
// box (a whole number 0 up, or -1). A pair has ground truth when both of its
// frames have. There a candidate is right when both of its boxes carry the same
// identity 0 up; precision is right selected / selected, recall right selected
// / right candidates (not-a-number when the divisor is 0). The selections of
// each solver are chained into tracks as tracking/ chains them, and the tracks
// of the frames with ground truth are scored by evaluation/ against the boxes
// of those frames that carry an identity (track number and identity as the ids).
//
// A run: openComparison, runComparison, summariseComparison, then the figures
// in pairs[].figures and summaries, writeComparisonCsv; the Comparison owns
// everything it holds and releases it when destroyed. Routines that can fail
// return a Status saying why. Nothing here prints.
// Times are of the solver call alone, in seconds of the steady clock; every
// other figure is the same whatever the number of threads.
#ifndef COMPARISON_COMPARISON_H
#define COMPARISON_COMPARISON_H

#include "evaluation/evaluation.h"
#include "files/files.h"
#include "solvers/solvers.h"
#include "tracking/tracking.h"
#include "utils/parallel.h"

#include "utils/status.h"

#include <cstdint>
#include <string>
#include <vector>

// Relative tolerance of "at the optimum": far above the rounding of the sums
// on weights in [0, 1], far below any real difference of two selections.
const double COMPARISON_TOLERANCE = 1e-9;

// A solver to compare: its name as the programs take it, and the routine.
struct ComparedSolver {
    const char* name; // not owned; lives as long as the comparison
    SelectionSolver solve;
};

// What to compare.
struct ComparisonOptions {
    const char* directory; // prefix of every file name (ends with a separator)
    const char* className;
    int32_t first; // first frame
    int32_t last;  // last frame, first <= last
    const ComparedSolver* solvers;
    int32_t solverCount; // 1 or more
    int32_t jobs;        // threads that solve
};

// The figures of one solver on one pair. Counts are 0 and ratios not-a-number
// where a figure is undefined (no ground truth, an unproven optimum).
struct PairFigures {
    std::vector<unsigned char> selection; // n bytes; empty until solved
    int32_t selected = 0;
    double objective = 0; // on the solver's rescaled weights
    double gapPercent = 0;
    int32_t atOptimum = 0;     // 1: proven optimum and within the tolerance
    int32_t oneToOne = 0;      // 1: no box in two selected candidates
    int32_t rightSelected = 0; // selected candidates that are right (ground truth only)
    double precision = 0;      // rightSelected / selected
    double recall = 0;         // rightSelected / the pair's rightCandidates
    double seconds = 0;        // the solver call alone
};

// One frame pair (frame, frame + 1).
struct ComparisonPair {
    int32_t frame = 0;
    // ok: every solver ran. Otherwise why not: interrupted (not solved yet, or a
    // stop signal came before it was), outOfMemory, or the code of the reading
    // that failed (a file missing, or the counts disagree).
    Status outcome;
    std::vector<NodePair> pairs;
    std::vector<double> weights; // as read
    int32_t n = 0;
    double optimum = 0;          // the exact solver's objective on the rescaled weights
    int32_t proven = 0;          // 1: optimum is proven
    int32_t hasTruth = 0;        // 1: both frames have ground truth
    int32_t rightCandidates = 0; // candidates whose boxes carry one identity (ground truth only)
    std::vector<PairFigures> figures; // one per solver, in the options' order
};

// The figures of one solver over the range; ratios not-a-number when undefined.
struct SolverSummary {
    int32_t pairs;          // pairs solved
    int32_t unproven;       // of them, whose optimum is not proven: no gap
    int32_t atOptimum;      // pairs at the optimum
    double meanGapPercent;  // over the proven pairs
    double worstGapPercent; // over the proven pairs
    int32_t oneToOne;       // pairs whose selection is one-to-one
    int32_t truthPairs;     // pairs with ground truth
    int64_t selected;       // selected candidates of those pairs
    int64_t rightSelected;  // of them, right
    int64_t rightCandidates;
    double precision;        // rightSelected / selected
    double recall;           // rightSelected / rightCandidates
    Status evaluation;       // of the tracks; ok also without ground truth
    double mota, idf1, hota; // of the tracks against the ground truth
    double totalSeconds;     // the solver calls of all solved pairs
    double medianSeconds;    // per pair; the mean of the middle two for an even count
    double worstSeconds;
};

// A comparison, empty until openComparison. It owns what it holds, the
// sequence included, and releases it when destroyed.
struct Comparison {
    Comparison() = default;
    Comparison(const Comparison&) = delete;
    Comparison& operator=(const Comparison&) = delete;
    ~Comparison();

    TrackedSequence sequence = {};      // the frames' boxes (ids: the ground truth) and pair names
    std::vector<int32_t> frameHasTruth; // per frame: 1 when its identity file was loaded
    int32_t truthFrames = 0;            // frames with ground truth
    std::vector<ComparisonPair> pairs;  // sequence.pairCount pairs
    const ComparedSolver* solvers = nullptr; // the options', not owned
    int32_t solverCount = 0;
    std::vector<SolverSummary> summaries; // one per solver, after summariseComparison
    std::string evaluationMessage;        // the first evaluation failure; empty for none
};

// Reads every frame's box file and ground truth and forms every name. Fails as
// openSequence does (a missing box file at either end of the range, a name
// that does not fit) and on an identity file that is present but does not
// hold one identity per box, naming it.
Status openComparison(const ComparisonOptions* options, Comparison* comparison);

// Reads and solves every pair with every solver on options->jobs threads
// (progress as runParallel's, may be null); each pair's outcome says how it
// went. The solvers' lines are captured and dropped. A pair that has not
// started when a stop signal comes is left. Returns the pairs not solved.
int32_t runComparison(const ComparisonOptions* options, Comparison* comparison,
                      ParallelProgress progress, void* context);

// Fills summaries: the pairs' figures gathered, and each solver's selections
// chained and evaluated. Fails only when memory runs out. A failed evaluation
// leaves that solver's metrics not-a-number and is told by its status and
// evaluationMessage.
Status summariseComparison(Comparison* comparison);

// Replaces path atomically (writeBytesAtomic) with a header line and one line
// per solved pair and solver, pair after pair, solvers in order, comma
// separated: solver, frame, next frame, candidates, selected, objective,
// optimum, proven, gap_percent, at_optimum, one_to_one, truth,
// right_selected, right_candidates, precision, recall, then the solver's
// mota, idf1 and hota (the same on each of its lines), and seconds. Numbers
// in 17 significant digits (%.17g), which read back as the same double, and
// "nan" where undefined. Fails naming the file when it cannot be written, path as it was.
Status writeComparisonCsv(const char* path, const Comparison* comparison);

#endif
