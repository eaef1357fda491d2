// solvers.h - the 0/1 quadratic selection problem, its objectives, and four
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
//   - prints its progress lines on standard output and nothing else;
//   - on an allocation failure prints nothing, leaves the weights and output
//     untouched and returns output (null when output was null);
//   - keeps no state between calls; solveProjectedGradient, solveBestResponse
//     and solveSigmoid reseed the process-wide generator (utils) from the
//     solver clock at every call.
#ifndef SOLVERS_SOLVERS_H
#define SOLVERS_SOLVERS_H

#include <cstdint>

typedef unsigned char* (*SelectionSolver)(double* weights, const double* conflicts, int32_t n,
                                          unsigned char* output);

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

// ---- Solvers by name ---------------------------------------------------------
// The names the programs' --solver option takes: projected-gradient (the
// default), best-response, sigmoid and consensus.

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
// calendar clock. The programs never call it.
void setSolverClock(SolverClock clock);

#endif
