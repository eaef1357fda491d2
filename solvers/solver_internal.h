// solver_internal.h - what the four solvers share and their callers do not:
// the preamble's steps, the loop skeleton's limits, the line-search step, and
// the per-call conflict index with the exact kernels that read it.
//
// Every solver runs the same preamble, in this order: allocate the output
// (when the caller passes none) and all its scratch memory, find the weight
// range, seed the call's generator from the solver clock (three of the four solvers),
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
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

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

// Clears the n output bytes and sets the one at largestIndex, if any. An
// output of no bytes (n = 0) is not touched and may be null.
void selectLargest(unsigned char* output, int32_t n, int32_t largestIndex);

// The caller's output, or a new malloc block of n bytes (one byte for n = 0,
// so that null means failure) when output is null; null when that fails.
unsigned char* outputOrNew(unsigned char* output, int32_t n);

// Releases an output that outputOrNew allocated; the caller's is left alone.
void releaseNewOutput(unsigned char* output, const unsigned char* callersOutput);

// The allocator of the solvers' scratch vectors: blocks come from calloc,
// already zero (large ones as fresh zero pages), so a vector of count
// numbers made by ScratchVector<T>(count) is not zeroed a second time.
template <typename T> struct ZeroedAllocator {
    using value_type = T;
    ZeroedAllocator() = default;
    template <typename U> ZeroedAllocator(const ZeroedAllocator<U>&) {}
    T* allocate(size_t count) {
        void* block = calloc(count > 0 ? count : 1, sizeof(T));
        if (!block) throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* block, size_t) {
        free(block);
    }
    // A number made without a value keeps the zero bytes calloc gave it.
    template <typename U> void construct(U* place) {
        ::new (static_cast<void*>(place)) U;
    }
    template <typename U, typename... Values> void construct(U* place, Values&&... values) {
        ::new (static_cast<void*>(place)) U(std::forward<Values>(values)...);
    }
};
template <typename T, typename U>
bool operator==(const ZeroedAllocator<T>&, const ZeroedAllocator<U>&) {
    return true;
}
template <typename T, typename U>
bool operator!=(const ZeroedAllocator<T>&, const ZeroedAllocator<U>&) {
    return false;
}

// A solver's scratch: count zeroed numbers, owned by the vector.
template <typename T> using ScratchVector = std::vector<T, ZeroedAllocator<T>>;

// Fills *vector with count zeroed elements; false, *vector empty, when memory
// runs out or count is more than a vector holds.
template <typename Vector> bool assignZeroed(Vector* vector, size_t count) {
    try {
        *vector = Vector(count);
        return true;
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    vector->clear();
    return false;
}

// True when the test's fault (failSolverAllocationAfter) refuses this
// allocation of a solver's preamble.
bool refuseSolverAllocation(void);

// Fills *scratch with count zeroed elements (one at least, so that its data()
// is never null, not even for n = 0), the scratch memory of one solver call,
// which then owns it. False, *scratch empty, when memory runs out, count is
// more than a vector holds, or the test's fault refuses it: no exception
// leaves a solver.
template <typename Vector> bool makeScratch(Vector* scratch, size_t count) {
    return !refuseSolverAllocation() && assignZeroed(scratch, count > 0 ? count : 1);
}

// A test's fault: lets the next allowed calls of outputOrNew and makeScratch
// (that is, of the solvers' preambles) succeed and makes every
// later one fail, until called again; a negative allowed restores normal
// allocation. Returns whether an allocation was refused since the last call.
bool failSolverAllocationAfter(int32_t allowed);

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

// The low 32 bits of the solver clock: the seed of a time-seeded solver's
// own generator.
uint32_t solverSeed(void);

// Seeds the process-wide generator with solverSeed(), as the plain reference
// loops of the tests do.
void seedFromSolverClock(void);

// ---- Output --------------------------------------------------------------------

// printf for the solvers' lines: standard output, or the calling thread's
// capture when one is set.
void printSolverLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

// 0 while the calling thread's lines are silenced: a line that costs work of
// its own is then not worth computing.
int solverLinesWanted();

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

// ---- Conflict index and exact kernels -------------------------------------------
//
// The kernels give the very doubles that the plain loops give: each sum runs in
// the fixed order and only terms that are exactly +0 or -0 are left out. A sum
// that starts at +0 never becomes -0 under round-to-nearest, and adding a zero
// to it changes nothing, so leaving such a term out is exact. A factor of 0
// makes a term zero only when the other factors are finite (0 times infinity
// is not-a-number), so the index is used only when every entry of the matrix
// is finite and a kernel checks its vector before it skips on the vector.

// The nonzero entries of a conflict matrix, row by row, in increasing column
// order. Built once per solver call in the preamble; sparse is false (and the
// vectors empty) when some entry is not finite, when too many entries are
// nonzero for the index to pay, or when memory for it runs out: the kernels
// then read the dense matrix.
struct ConflictIndex {
    bool sparse = false;
    std::vector<size_t> rowStart; // n + 1 offsets into columns and values
    std::vector<int32_t> columns;
    std::vector<double> values;
};

void buildConflictIndex(ConflictIndex* index, const double* conflicts, int32_t n);

// The conflict sets K(i) = { j : A_ij > 0 } row by row, in increasing j; a
// not-a-number entry is no conflict.
struct ConflictPattern {
    std::vector<size_t> rowStart; // n + 1 offsets into columns
    std::vector<int32_t> columns;
};

// Fills pattern; false when memory runs out.
bool buildConflictPattern(ConflictPattern* pattern, const double* conflicts, int32_t n);

// True when no entry of the n doubles is infinite or not-a-number.
bool allFinite(const double* values, size_t count);

// product_i = sum_j A_ij y_j, summed over j from 0, for every i. A null index
// means the dense matrix.
void conflictProduct(const ConflictIndex* index, const double* conflicts, int32_t n,
                     const double* point, double* product);

// sum_i sum_j A_ij y_i y_j, each term (A_ij y_i) y_j, as quadraticForm.
double quadraticFormWith(const ConflictIndex* index, const double* conflicts, int32_t n,
                         const double* point);

// sum_i sum_j x_i A_ij x_j, each term (x_i A_ij) x_j: the quadratic part of
// selectionObjective, not negated.
double selectionQuadraticWith(const ConflictIndex* index, const double* conflicts, int32_t n,
                              const unsigned char* selection);

// relaxedObjective and selectionObjective through the index.
double relaxedObjectiveWith(const ConflictIndex* index, const double* weights,
                            const double* conflicts, int32_t n, const double* point);
double selectionObjectiveWith(const ConflictIndex* index, const double* weights,
                              const double* conflicts, int32_t n, const unsigned char* selection);

#endif
