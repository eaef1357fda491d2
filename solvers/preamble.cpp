// preamble.cpp - the preamble that the four solvers share: output and scratch
// allocation, the weight range and rescaling, and the output reset.
#include "solvers/solver_internal.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

static const double LARGEST_WEIGHT_START = -1e20;
static const double SMALLEST_WEIGHT_START = 1e20;
static const int32_t NO_FAULT = -1;

// Atomic because the solvers may run on several threads at once; the fault
// itself is armed only by a test, on one thread.
static std::atomic<int32_t> allocationsAllowed(NO_FAULT);
static std::atomic<bool> allocationRefused(false);

bool failSolverAllocationAfter(int32_t allowed) {
    allocationsAllowed = allowed < 0 ? NO_FAULT : allowed;
    return allocationRefused.exchange(false);
}

bool refuseSolverAllocation(void) {
    int32_t allowed = allocationsAllowed.load();
    if (allowed == NO_FAULT) return false;
    if (allowed > 0) {
        allocationsAllowed = allowed - 1;
        return false;
    }
    allocationRefused = true;
    return true;
}

WeightRange findWeightRange(const double* weights, int32_t n) {
    double largest = LARGEST_WEIGHT_START;
    double smallest = SMALLEST_WEIGHT_START;
    int32_t largestIndex = NO_CANDIDATE;
    for (int32_t i = 0; i < n; i++) {
        // Strict comparisons: the first of equal weights wins, and a
        // not-a-number weight never replaces either extreme.
        if (weights[i] > largest) {
            largest = weights[i];
            largestIndex = i;
        }
        if (weights[i] < smallest) smallest = weights[i];
    }
    WeightRange range = {smallest, largest - smallest, largestIndex};
    return range;
}

double rescaleWeight(double weight, const WeightRange* range) {
    return (weight - range->minimum) / range->range;
}

void selectLargest(unsigned char* output, int32_t n, int32_t largestIndex) {
    // An empty output may be null, and memset must not be handed null even
    // for zero bytes; with no candidate there is nothing to set either.
    if (candidateCount(n) == 0) return;
    memset(output, 0, candidateCount(n));
    if (largestIndex != NO_CANDIDATE) output[largestIndex] = 1;
}

unsigned char* outputOrNew(unsigned char* output, int32_t n) {
    if (output) return output;
    if (refuseSolverAllocation()) return nullptr;
    // At least one byte, so that null always means the allocation failed.
    size_t count = candidateCount(n);
    return (unsigned char*)malloc(count > 0 ? count : 1);
}

void releaseNewOutput(unsigned char* output, const unsigned char* callersOutput) {
    if (output != callersOutput) free(output);
}
