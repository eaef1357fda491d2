// instances.h - seeded selection problems for the solver benchmarks.
//
// makeInstance fills an instance of n candidates of one kind from a seed; the
// same kind, n and seed give the same instance on every run. The arrays come
// from malloc and releaseInstance frees them.
#ifndef BENCH_INSTANCES_H
#define BENCH_INSTANCES_H

#include <cstdint>

enum InstanceKind {
    // Boxes of two frames, candidates pairing boxes within a gate, weights in
    // [0, 1], a penalty between two candidates exactly when they share a box.
    ASSOCIATION_LIKE,
    // Every entry and weight uniform in [-1, 1].
    DENSE_RANDOM,
};

struct Instance {
    int32_t n;
    double* weights;   // n doubles
    double* conflicts; // n x n doubles, row-major
};

// False when memory runs out; the instance then holds null arrays.
bool makeInstance(InstanceKind kind, int32_t n, uint32_t seed, Instance* instance);
void releaseInstance(Instance* instance);

#endif
