// solver_internal.h - what the four solvers share and their callers do not:
// the preamble's steps, the loop skeleton's limits, the line-search step and
// the gradient of the relaxed objective.
//
// Every solver runs the same preamble, in this order: allocate the output
// (when the caller passes none) and all its scratch memory, find the weight
// range, seed the generator from the solver clock (three of the four solvers),
// rescale each weight with rescaleWeight and compute that candidate's start
// right after it, and reset the output with selectLargest. When an allocation
// fails, the solver releases what it took, prints nothing, leaves the weights
// and the caller's buffer untouched and returns the caller's output (null when
// it passed none). Nothing is allocated after the preamble.
#ifndef SOLVERS_SOLVER_INTERNAL_H
#define SOLVERS_SOLVER_INTERNAL_H

#include <cmath>
#include <cstddef>
#include <cstdint>

// ---- Loop skeleton -------------------------------------------------------------

const int32_t SOLVER_ITERATIONS = 1000;
const double SOLVER_TOLERANCE = 1e-16;
const double FIRST_CHANGE_MEASURE = 1e20;

// The loop test of every solver: the counter is tested, then decremented, so
// after k iterations that end on the change measure it holds 999 - k, and -1
// after a full run. A not-a-number change measure ends the loop.
inline bool continueIterating(int32_t* counter, double change) {
    return (*counter)-- != 0 && change > SOLVER_TOLERANCE;
}

// ---- Preamble ------------------------------------------------------------------

enum { NO_CANDIDATE = -1 };

// The weights' extremes, found in one pass in index order.
struct WeightRange {
    double minimum;       // smallest weight; 1e20 when none is smaller
    double range;         // largest minus smallest weight (largest starts at -1e20)
    int32_t largestIndex; // first index of the largest weight; NO_CANDIDATE when
                          // no weight exceeds -1e20 (n = 0, not-a-number weights)
};

WeightRange findWeightRange(const double* weights, int32_t n);

// (weight - minimum) / range; not-a-number when the range is 0.
double rescaleWeight(double weight, const WeightRange* range);

// Clears the n output bytes and sets the one at largestIndex, if any.
void selectLargest(unsigned char* output, int32_t n, int32_t largestIndex);

// The caller's output, or a new malloc block of n bytes (one byte for n = 0,
// so that null means failure) when output is null; null when that fails.
unsigned char* outputOrNew(unsigned char* output, int32_t n);

// Releases an output that outputOrNew allocated; the caller's is left alone.
void releaseNewOutput(unsigned char* output, const unsigned char* callersOutput);

// A zero-filled block (calloc, released with free) of count elements of size
// bytes, never null for a count of 0; null when the byte count overflows or
// memory runs out.
void* allocateScratch(size_t count, size_t size);

// n as an element count: 0 for a negative n.
inline size_t candidateCount(int32_t n) {
    return n > 0 ? (size_t)n : 0;
}

// The offset of row i in a row-major n x n block, formed in size_t so that
// i * n cannot overflow.
inline size_t rowOffset(int32_t n, int32_t i) {
    return (size_t)i * (size_t)n;
}

inline const double* matrixRow(const double* matrix, int32_t n, int32_t i) {
    return matrix + rowOffset(n, i);
}

// Component i of w - 2 A y, the gradient of the relaxed objective when A is
// symmetric: (A y)_i summed over j from 0, then doubled and subtracted.
double relaxedGradientComponent(const double* weights, const double* conflicts, int32_t n,
                                const double* point, int32_t i);

// Seeds the process-wide generator with the low 32 bits of the solver clock.
void seedFromSolverClock(void);

// ---- Line search ---------------------------------------------------------------

// The step along d that maximises the quadratic objective on the line, from the
// slope a = g.d and the curvature b = d'Ad: h = a / (2b), clamped on one side
// only (at 0 from below when b > 0, at 1 from above otherwise). A curvature of
// exactly 0 can give h = -infinity, which would make the point non-finite, so a
// step that is not finite becomes 1.
inline double lineSearchStep(double slope, double curvature) {
    double stationary = slope / (2 * curvature);
    double step;
    if (curvature > 0)
        step = stationary > 0 ? stationary : 0;
    else
        step = stationary < 1 ? stationary : 1;
    return std::isfinite(step) ? step : 1;
}

#endif
