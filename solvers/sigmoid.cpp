// sigmoid.cpp - sigmoid inclusion levels of the selection problem, raised along
// a doubling step ladder and rounded at the end.
#include "solvers/solver_internal.h"
#include "solvers/solvers.h"
#include "utils/random.h"

#include <cmath>
#include <cstdio>
#include <vector>

static const double SIGMOID_STEEPNESS = 50;
static const double SIGMOID_CENTRE = 0.5;
static const double FIRST_TRIAL_STEP = 0.1;
static const double LADDER_FACTOR = 2;
static const double LADDER_BOUND = 1000;
// Taken when no trial step scores above the floor; it is not on the ladder.
static const double FALLBACK_STEP = 1.0;
static const double SCORE_FLOOR = 0;
// A level strictly above this selects its candidate.
static const double ROUNDING_THRESHOLD = 0.4;
enum { SIGMOID_VECTORS = 6 };

namespace {

// Latent values u, inclusion levels p and exclusive terms q of one state:
// views into the call's scratch vector.
struct SigmoidState {
    double* latent;
    double* level;
    double* exclusive;
};

} // namespace

static double sigmoid(double value) {
    return 1 / (1 + exp(-SIGMOID_STEEPNESS * (value - SIGMOID_CENTRE)));
}

// q_i = p_i times (1 - p_j) for every conflict j of i, in increasing j. Only
// the pattern of the matrix counts, so the conflict sets are all it reads.
static void computeExclusive(const ConflictPattern* pattern, int32_t n, SigmoidState* state) {
    for (int32_t i = 0; i < n; i++) {
        double term = state->level[i];
        for (size_t k = pattern->rowStart[(size_t)i]; k < pattern->rowStart[(size_t)i + 1]; k++)
            term *= 1 - state->level[pattern->columns[k]];
        state->exclusive[i] = term;
    }
}

// G = sum of q_i w_i in index order.
static double sigmoidScore(const double* weights, int32_t n, const SigmoidState* state) {
    double score = 0;
    for (int32_t i = 0; i < n; i++)
        score += state->exclusive[i] * weights[i];
    return score;
}

// Writes the state that one update with the given step leads to from current.
static void updateState(const double* weights, const ConflictPattern* pattern, int32_t n,
                        double step, const SigmoidState* current, SigmoidState* next) {
    // The pull s p_j q_j w_j of candidate j is the same in every row that
    // subtracts it, so it is formed once, left to right as in each row, in the
    // candidate levels, which are written only after every latent value.
    double* pull = next->level;
    for (int32_t j = 0; j < n; j++)
        pull[j] = step * current->level[j] * current->exclusive[j] * weights[j];
    for (int32_t i = 0; i < n; i++) {
        double latent = (1 - current->level[i]) * step * current->exclusive[i] * weights[i] +
                        current->latent[i];
        for (size_t k = pattern->rowStart[(size_t)i]; k < pattern->rowStart[(size_t)i + 1]; k++)
            latent = latent - pull[pattern->columns[k]];
        next->latent[i] = latent;
    }
    for (int32_t i = 0; i < n; i++)
        next->level[i] = sigmoid(next->latent[i]);
    computeExclusive(pattern, n, next);
}

// Sum of (u'_i - u_i)^2 over n s^2.
static double latentChange(const SigmoidState* current, const SigmoidState* next, int32_t n,
                           double step) {
    double sum = 0;
    for (int32_t i = 0; i < n; i++) {
        double difference = next->latent[i] - current->latent[i];
        sum += difference * difference;
    }
    return sum / (n * step * step);
}

unsigned char* solveSigmoid(double* weights, const double* conflicts, int32_t n,
                            unsigned char* output) {
    unsigned char* selection = outputOrNew(output, n);
    size_t count = candidateCount(n);
    ScratchVector<double> scratch;
    ConflictPattern pattern;
    if (!selection || !makeScratch(&scratch, SIGMOID_VECTORS * count) ||
        !buildConflictPattern(&pattern, conflicts, n)) {
        releaseNewOutput(selection, output);
        return output;
    }
    double* vectors = scratch.data();
    SigmoidState current = {vectors, vectors + count, vectors + 2 * count};
    SigmoidState next = {vectors + 3 * count, vectors + 4 * count, vectors + 5 * count};

    WeightRange range = findWeightRange(weights, n);
    uint32_t generator = solverSeed();
    for (int32_t i = 0; i < n; i++) {
        weights[i] = rescaleWeight(weights[i], &range);
        current.latent[i] = (drawRandomFrom(&generator) % 2) * weights[i];
        current.level[i] = sigmoid(current.latent[i]);
    }
    computeExclusive(&pattern, n, &current);
    double score = sigmoidScore(weights, n, &current);
    printSolverLine("objf: %f\n", score);
    selectLargest(selection, n, range.largestIndex);

    int32_t counter = SOLVER_ITERATIONS;
    double change = FIRST_CHANGE_MEASURE;
    while (continueIterating(&counter, change)) {
        double best = SCORE_FLOOR;
        double chosenStep = FALLBACK_STEP;
        // Strictly greater: equal scores keep the smaller step, and a
        // not-a-number score never wins.
        for (double step = FIRST_TRIAL_STEP; step <= LADDER_BOUND; step *= LADDER_FACTOR) {
            updateState(weights, &pattern, n, step, &current, &next);
            double trial = sigmoidScore(weights, n, &next);
            if (trial > best) {
                best = trial;
                chosenStep = step;
            }
        }
        updateState(weights, &pattern, n, chosenStep, &current, &next);
        score = best;
        change = latentChange(&current, &next, n, chosenStep);
        printSolverLine("objf: %f norm2: %g dt: %f\n", score, change, chosenStep);
        SigmoidState previous = current;
        current = next;
        next = previous;
    }

    for (int32_t i = 0; i < n; i++)
        selection[i] = current.level[i] > ROUNDING_THRESHOLD;
    printSolverLine("objf: %f\n", score);
    return selection;
}
