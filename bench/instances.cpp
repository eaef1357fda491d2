// instances.cpp - the seeded association-like and dense instances of the
// solver benchmarks.
#include "bench/instances.h"

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

// Candidates per box of the first frame on average, and how far (in boxes of
// the second frame, which are the first frame's boxes moved a little) a
// candidate's second box may lie from its first.
enum { CANDIDATES_PER_BOX = 4, GATE_WIDTH = 2 };
static const double PENALTY_BASE = 1.0;
static const double MOVE_SCALE = 3.0;

static void fillAssociationLike(std::mt19937& random, Instance* instance) {
    int32_t n = instance->n;
    int32_t boxes = n / CANDIDATES_PER_BOX > 0 ? n / CANDIDATES_PER_BOX : 1;
    std::vector<int32_t> first(n), second(n);
    std::uniform_int_distribution<int32_t> box(0, boxes - 1);
    std::uniform_int_distribution<int32_t> offset(-GATE_WIDTH, GATE_WIDTH);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int32_t i = 0; i < n; i++) {
        first[i] = box(random);
        int32_t other = first[i] + offset(random);
        second[i] = other < 0 ? 0 : other >= boxes ? boxes - 1 : other;
        // Nearer boxes make better matches.
        double distance = std::abs(first[i] - second[i]) + MOVE_SCALE * unit(random);
        instance->weights[i] = std::exp(-distance / MOVE_SCALE);
    }
    for (int32_t i = 0; i < n; i++)
        for (int32_t j = i + 1; j < n; j++) {
            if (first[i] != first[j] && second[i] != second[j]) continue;
            double penalty = PENALTY_BASE + unit(random);
            instance->conflicts[(size_t)i * n + j] = penalty;
            instance->conflicts[(size_t)j * n + i] = penalty;
        }
}

static void fillDenseRandom(std::mt19937& random, Instance* instance) {
    int32_t n = instance->n;
    std::uniform_real_distribution<double> signedUnit(-1, 1);
    for (int32_t i = 0; i < n; i++)
        instance->weights[i] = signedUnit(random);
    for (size_t k = 0; k < (size_t)n * n; k++)
        instance->conflicts[k] = signedUnit(random);
}

bool makeInstance(InstanceKind kind, int32_t n, uint32_t seed, Instance* instance) {
    size_t count = n > 0 ? (size_t)n : 0;
    instance->n = n;
    instance->weights = (double*)calloc(count > 0 ? count : 1, sizeof(double));
    instance->conflicts = (double*)calloc(count > 0 ? count * count : 1, sizeof(double));
    if (!instance->weights || !instance->conflicts) {
        releaseInstance(instance);
        return false;
    }
    std::mt19937 random(seed);
    if (kind == ASSOCIATION_LIKE)
        fillAssociationLike(random, instance);
    else
        fillDenseRandom(random, instance);
    return true;
}

void releaseInstance(Instance* instance) {
    free(instance->weights);
    free(instance->conflicts);
    instance->weights = nullptr;
    instance->conflicts = nullptr;
}
