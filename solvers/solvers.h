// solvers.h - the 0/1 quadratic selection problem, its objectives, and five
// solvers that share one contract.
//
// There are n candidate matches. Candidate i has a weight w[i]; the n x n
// conflict matrix A is row-major (entry (i, j) at A[i * n + j]), need not be
// symmetric, and is never written. A selection x is n bytes, 1 chosen and 0
// not (the objectives compute with the byte's unsigned value); a relaxed
// point y is n doubles, normally in [0, 1]. The problem is to maximise
//     f(x) = sum_i w[i] x[i] - sum_i sum_j x[i] A[i n + j] x[j].
//
// The order of every sum is part of the contract, since it fixes the last bits
// of every printed number and so the selections: quadratic parts accumulate
// from 0 over rows, then columns, each term formed left to right; the sum is
// negated; the linear terms are then added in index order.
//
// Every solver (SelectionSolver):
//   - rescales the caller's weights in place to (w - min) / (max - min);
//     equal weights (n = 1 included) become not-a-number under IEEE rules;
//   - returns output, or a new malloc block of n bytes when output is null;
//   - prints its progress lines on standard output and nothing else, or into
//     the calling thread's capture (captureSolverOutput);
//   - on an allocation failure prints nothing, leaves the weights and output
//     untouched and returns output (null when output was null);
//   - keeps no state between calls; solveProjectedGradient and solveSigmoid
//     (the time-seeded solvers) draw their start from a generator of their
//     own call (utils' drawRandomFrom) seeded from the solver clock, so calls
//     on several threads give what one thread gives; no solver touches the
//     process-wide generator, and solveBestResponse and solveConsensus draw
//     nothing.
#ifndef SOLVERS_SOLVERS_H
#define SOLVERS_SOLVERS_H

#include <cstdint>
#include <string>
#include <vector>

typedef unsigned char* (*SelectionSolver)(double* weights, const double* conflicts, int32_t n,
                                          unsigned char* output);

// Takes the n bytes of a selection that a solver allocated (given no output)
// into an owned vector and frees the block. Throws std::bad_alloc when output
// is null for n > 0: the solver had no memory.
std::vector<unsigned char> takeSelection(unsigned char* output, int32_t n);

// Runs solve (a SelectionSolver, or any routine of its shape) on the problem
// and hands its selection out as an owned vector; the weights are rescaled as
// solve rescales them. Throws as takeSelection.
template <typename Solve>
std::vector<unsigned char> solvedSelection(Solve solve, double* weights, const double* conflicts,
                                           int32_t n) {
    return takeSelection(solve(weights, conflicts, n, nullptr), n);
}

// ---- Objectives (pure; read n entries of each vector and n * n of A) --------

// sum_i w_i x_i - sum_i sum_j x_i A_ij x_j
double selectionObjective(const double* weights, const double* conflicts, int32_t n,
                          const unsigned char* selection);

// sum_i w_i y_i - sum_i sum_j A_ij y_i y_j
double relaxedObjective(const double* weights, const double* conflicts, int32_t n,
                        const double* point);

// sum_i w_i y_i - lambda sum_i y_i^2
double ridgeObjective(const double* weights, double lambda, int32_t n, const double* point);

// sum_i w_i x_i - lambda sum_i x_i^2, the squares in integer arithmetic
double ridgeSelectionObjective(const double* weights, double lambda, int32_t n,
                               const unsigned char* selection);

// sum_i sum_j A_ij y_i y_j (matrix first, no negation)
double quadraticForm(const double* conflicts, int32_t n, const double* point);

// ---- Solvers ------------------------------------------------------------------

// Projected gradient ascent on the relaxation, rounding at every step.
unsigned char* solveProjectedGradient(double* weights, const double* conflicts, int32_t n,
                                      unsigned char* output);

// The association program's solver: forwards to solveProjectedGradient.
unsigned char* solveSelection(double* weights, const double* conflicts, int32_t n,
                              unsigned char* output);

// Best responses to the gradient, with a line search when one scores lower.
unsigned char* solveBestResponse(double* weights, const double* conflicts, int32_t n,
                                 unsigned char* output);

// Sigmoid inclusion levels raised along a doubling step ladder.
unsigned char* solveSigmoid(double* weights, const double* conflicts, int32_t n,
                            unsigned char* output);

// Deterministic agents' votes and prices; does not touch the generator.
unsigned char* solveConsensus(double* weights, const double* conflicts, int32_t n,
                              unsigned char* output);

// ---- Exact solver ---------------------------------------------------------------
//
// solveExact keeps the contract above and returns a selection that maximises
// f over all 0/1 vectors, on the rescaled weights, for any signs, asymmetric
// A, a nonzero diagonal and ties; it draws nothing and reads no clock. The
// candidates split into the connected components of the graph with an edge
// where A_ij + A_ji != 0, each solved alone: a component whose conflicts are
// all at least the larger gain of their pair and are exactly "share a box" as
// a maximum-weight matching of its boxes, any other one by depth-first
// branch and bound. Values are compared in double arithmetic: "optimal"
// means up to the rounding of the sums (far below 1e-9 on weights in [0, 1]).
//
// Limits: a component of more than EXACT_SEARCH_LIMIT candidates that is no
// matching is answered greedily, and a search stops after EXACT_NODE_LIMIT
// nodes; the selection is then the best found and is not proven. Equal
// weights (n = 1 among them), whose rescaling would be not a number, are all
// taken as 1 (written back so) and solved and proven as any other problem. A
// not-a-number weight among others, which rescales to not a number, or a
// conflict entry that is not finite makes the objective of every
// selection not a number: such a candidate (or a non-finite diagonal) is
// never selected, such a pair is never selected together, the rest is solved
// as above, and the answer is not proven.
//
// It prints one line on standard output:
//   exact: objective F, bound B, C components (M matched), N nodes, proven
// with "not proven" in place of "proven" when it is not, followed by
// " (K terms not finite)" when K > 0; F and B printed with %f.

const int32_t EXACT_SEARCH_LIMIT = 1024;   // candidates of a searched component
const int64_t EXACT_NODE_LIMIT = 1 << 20;  // nodes of one component's search
const int32_t EXACT_MATCHING_SMALLEST = 3; // smaller components are searched

// What solveExactReport found.
struct ExactOutcome {
    int32_t proven;             // 1: no selection scores above objective
    double objective;           // selectionObjective of the selection, rescaled weights
    double bound;               // no selection scores above it; objective when proven
    int32_t components;         // connected components of the pair costs
    int32_t matchedComponents;  // of them, solved as a maximum-weight matching
    int32_t unprovenComponents; // of them, stopped at a limit
    int64_t nodes;              // branch-and-bound nodes, all components together
    int32_t undefinedTerms;     // unscored candidates and non-finite pair costs
};

// solveExact, also filling *outcome (when not null); on an allocation failure
// the outcome is all zero (not proven) and the rest is as solveExact.
unsigned char* solveExactReport(double* weights, const double* conflicts, int32_t n,
                                unsigned char* output, ExactOutcome* outcome);

// The exact optimum, or the best found within the limits; see above.
unsigned char* solveExact(double* weights, const double* conflicts, int32_t n,
                          unsigned char* output);

// ---- Sparse conflicts -------------------------------------------------------------
//
// A conflict matrix given by a rule and a list, for pairs whose n x n matrix
// is almost all zeros. Candidate i matches box firstBoxes[i] of the first frame
// with box secondBoxes[i] of the second. A_ij is shareCost when i != j and the
// two share a box (the same first box or the same second box), 0 otherwise,
// except at the listed entries, whose values replace the rule's. The entries
// lie inside the matrix in strictly increasing (row, column) order. The arrays
// are the caller's: the record is a view and owns nothing.

struct SparseConflicts {
    int32_t n;
    const int32_t* firstBoxes;  // n box indices of the first frame, any values
    const int32_t* secondBoxes; // n box indices of the second frame
    double shareCost;           // the rule's entry; 0 leaves only the list
    int64_t entryCount;
    const int32_t* entryRows;    // entryCount rows, 0 to n - 1
    const int32_t* entryColumns; // entryCount columns, 0 to n - 1
    const double* entryValues;   // entryCount values, any
};

// The dense n x n matrix of the view, row-major, into matrix (resized); false
// when memory runs out (matrix then holds nothing).
bool densifyConflicts(const SparseConflicts* conflicts, std::vector<double>& matrix);

// selectionObjective of the view's matrix, summed in the same order (the
// absent zeros add nothing): the same value to the last bit.
double sparseSelectionObjective(const double* weights, const SparseConflicts* conflicts,
                                const unsigned char* selection);

// solveExactReport on the view's matrix, which it never forms: the pair costs
// come row by row from the rule and the list, so memory grows with the
// candidates sharing boxes, not with n * n. Same selection, outcome and line.
unsigned char* solveExactSparse(double* weights, const SparseConflicts* conflicts,
                                unsigned char* output, ExactOutcome* outcome);

// Runs solver on the view: solveExact (and solveExactReport's sparse form)
// without the dense matrix, any other solver on the densified matrix, whose
// contract reads it whole. The result is the solver's on the dense matrix;
// on an allocation failure as the solvers' contract (output returned, weights
// untouched).
unsigned char* solveSparse(SelectionSolver solver, double* weights,
                           const SparseConflicts* conflicts, unsigned char* output);

// ---- Solvers by name ---------------------------------------------------------
// The names the programs' --solver option takes: projected-gradient (the
// default), best-response, sigmoid, consensus and exact.

// The solver used when none is named.
SelectionSolver defaultSolver(void);

// The solver of that name; null for an unknown name or a null one.
SelectionSolver findSolver(const char* name);

// The name of choice index (0 is the default); null when index is not below
// the number of choices, so a caller lists them all by counting up from 0.
const char* solverName(int32_t index);

// ---- Solver clock -------------------------------------------------------------

// The seed source of the time-seeded solvers: seconds of the calendar clock.
typedef int64_t (*SolverClock)(void);

// Replaces the solvers' clock (a test's fixed clock); null restores the
// calendar clock.
void setSolverClock(SolverClock clock);

// Makes the clock read seconds from now on (a program's --seed): every later
// call of a time-seeded solver gives the result of a run whose clock reads
// that many seconds. Like setSolverClock, call it before any thread solves:
// solvers only read the setting, so it is no data race once threads start.
void setSolverSeed(int64_t seconds);

// ---- Solver output --------------------------------------------------------------

// The captured lines of the solvers run on one thread, in text; complete is
// false once memory ran out, and nothing more was kept.
struct SolverOutput {
    std::string text;
    bool complete = true;
};

// From now on, the solvers that the calling thread runs append their lines to
// output (not owned; it must outlive the capture) instead of standard output;
// null prints on standard output again. Other threads are not affected.
void captureSolverOutput(SolverOutput* output);

// Empties the record: no text, complete.
void releaseSolverOutput(SolverOutput* output);

// While silent is nonzero, the solvers that the calling thread runs print no
// line anywhere, and skip the work done only for their lines (the consensus
// solver's objective after each round); their results are the same. Other
// threads are not affected.
void silenceSolverOutput(int silent);

#endif
