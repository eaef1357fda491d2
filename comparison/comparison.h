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
// in pairs[].figures and summaries, writeComparisonCsv, releaseComparison.
// Routines that can fail return 1 on success and 0 on failure, writing a
// one-line reason (no line end) into the caller's buffer of
// COMPARISON_REASON_SIZE characters when one is given. Nothing here prints.
// Times are of the solver call alone, in seconds of the steady clock; every
// other figure is the same whatever the number of threads.
#ifndef COMPARISON_COMPARISON_H
#define COMPARISON_COMPARISON_H

#include "evaluation/evaluation.h"
#include "files/files.h"
#include "solvers/solvers.h"
#include "tracking/tracking.h"
#include "utils/parallel.h"

#include <cstdint>

enum { COMPARISON_REASON_SIZE = TRACK_REASON_SIZE };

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
    unsigned char* selection; // n bytes from malloc, owned; null until solved
    int32_t selected;
    double objective; // on the solver's rescaled weights
    double gapPercent;
    int32_t atOptimum;     // 1: proven optimum and within the tolerance
    int32_t oneToOne;      // 1: no box in two selected candidates
    int32_t rightSelected; // selected candidates that are right (ground truth only)
    double precision;      // rightSelected / selected
    double recall;         // rightSelected / the pair's rightCandidates
    double seconds;        // the solver call alone
};

enum ComparisonPairStatus {
    COMPARISON_PAIR_PENDING,    // not solved yet
    COMPARISON_PAIR_SOLVED,     // every solver ran
    COMPARISON_PAIR_UNREADABLE, // a file missing or the counts disagree
    COMPARISON_PAIR_NO_MEMORY,  // no memory to solve it
    COMPARISON_PAIR_STOPPED     // a stop signal came before it was solved
};

// One frame pair (frame, frame + 1); every array from malloc, owned.
struct ComparisonPair {
    int32_t frame;
    ComparisonPairStatus status;
    char reason[COMPARISON_REASON_SIZE]; // why, when it is not solved
    NodePair* pairs;
    double* weights; // as read
    int32_t n;
    double optimum;          // the exact solver's objective on the rescaled weights
    int32_t proven;          // 1: optimum is proven
    int32_t hasTruth;        // 1: both frames have ground truth
    int32_t rightCandidates; // candidates whose boxes carry one identity (ground truth only)
    PairFigures* figures;    // one per solver, in the options' order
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
    double precision;            // rightSelected / selected
    double recall;               // rightSelected / rightCandidates
    EvaluationStatus evaluation; // of the tracks; EVALUATION_DONE also without ground truth
    double mota, idf1, hota;     // of the tracks against the ground truth
    double totalSeconds;         // the solver calls of all solved pairs
    double medianSeconds;        // per pair; the mean of the middle two for an even count
    double worstSeconds;
};

// A comparison; zeroed before openComparison, owned arrays from malloc.
struct Comparison {
    TrackedSequence sequence; // the frames' boxes (ids: the ground truth) and pair names
    int32_t* frameHasTruth;   // per frame: 1 when its identity file was loaded
    int32_t truthFrames;      // frames with ground truth
    ComparisonPair* pairs;    // sequence.pairCount pairs
    int32_t pairCount;
    const ComparedSolver* solvers; // the options', not owned
    int32_t solverCount;
    SolverSummary* summaries;                        // one per solver, after summariseComparison
    char evaluationMessage[EVALUATION_MESSAGE_SIZE]; // the first evaluation failure
};

// Reads every frame's box file and ground truth and forms every name. Fails as
// openSequence does (a missing box file at either end of the range, a name
// that does not fit, no memory) and on an identity file that is present but
// does not hold one identity per box, naming it.
int openComparison(const ComparisonOptions* options, Comparison* comparison, char* reason);

// Reads and solves every pair with every solver on options->jobs threads
// (progress as runParallel's, may be null); each pair's status says how it
// went. The solvers' lines are captured and dropped. A pair that has not
// started when a stop signal comes is left. Returns the pairs not solved.
int32_t runComparison(const ComparisonOptions* options, Comparison* comparison,
                      ParallelProgress progress, void* context);

// Fills summaries: the pairs' figures gathered, and each solver's selections
// chained and evaluated. Fails only when memory runs out. A failed evaluation
// leaves that solver's metrics not-a-number and is told by its status and
// evaluationMessage.
int summariseComparison(Comparison* comparison, char* reason);

// Replaces path atomically (writeBytesAtomic) with a header line and one line
// per solved pair and solver, pair after pair, solvers in order, comma
// separated: solver, frame, next frame, candidates, selected, objective,
// optimum, proven, gap_percent, at_optimum, one_to_one, truth,
// right_selected, right_candidates, precision, recall, then the solver's
// mota, idf1 and hota (the same on each of its lines), and seconds. Numbers
// in 17 significant digits (%.17g), which read back as the same double, and
// "nan" where undefined. Fails naming the file when it cannot be written, path as it was.
int writeComparisonCsv(const char* path, const Comparison* comparison, char* reason);

// Frees everything and zeroes the record.
void releaseComparison(Comparison* comparison);

#endif
