// reference_sigmoid.cpp - the plain sigmoid solver, the exact reference for
// solvers/sigmoid.cpp.
#include "solvers/solver_internal.h"
#include "tests/reference/reference_solvers.h"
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

// Latent values u, inclusion levels p and exclusive terms q of one state.
struct SigmoidState {
    double* latent;
    double* level;
    double* exclusive;
};

} // namespace

static double sigmoid(double value) {
    return 1 / (1 + exp(-SIGMOID_STEEPNESS * (value - SIGMOID_CENTRE)));
}

// Only the pattern of the matrix counts: a positive entry is a conflict.
static bool isConflict(double entry) {
    return entry > 0;
}

// q_i = p_i times (1 - p_j) for every conflict j of i, in increasing j.
static void computeExclusive(const double* conflicts, int32_t n, SigmoidState* state) {
    for (int32_t i = 0; i < n; i++) {
        const double* row = matrixRow(conflicts, n, i);
        double term = state->level[i];
        for (int32_t j = 0; j < n; j++)
            if (isConflict(row[j])) term *= 1 - state->level[j];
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
static void updateState(const double* weights, const double* conflicts, int32_t n, double step,
                        const SigmoidState* current, SigmoidState* next) {
    for (int32_t i = 0; i < n; i++) {
        const double* row = matrixRow(conflicts, n, i);
        double latent = (1 - current->level[i]) * step * current->exclusive[i] * weights[i] +
                        current->latent[i];
        for (int32_t j = 0; j < n; j++)
            if (isConflict(row[j]))
                latent = latent - step * current->level[j] * current->exclusive[j] * weights[j];
        next->latent[i] = latent;
    }
    for (int32_t i = 0; i < n; i++)
        next->level[i] = sigmoid(next->latent[i]);
    computeExclusive(conflicts, n, next);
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

unsigned char* referenceSolveSigmoid(double* weights, const double* conflicts, int32_t n,
                                     unsigned char* output) {
    unsigned char* selection = outputOrNew(output, n);
    size_t count = candidateCount(n);
    std::vector<double> scratchVector;
    if (!selection || !makeScratch(&scratchVector, SIGMOID_VECTORS * count)) {
        releaseNewOutput(selection, output);
        return output;
    }
    double* scratch = scratchVector.data();
    SigmoidState current = {scratch, scratch + count, scratch + 2 * count};
    SigmoidState next = {scratch + 3 * count, scratch + 4 * count, scratch + 5 * count};

    WeightRange range = findWeightRange(weights, n);
    seedFromSolverClock();
    for (int32_t i = 0; i < n; i++) {
        weights[i] = rescaleWeight(weights[i], &range);
        current.latent[i] = (drawRandom() % 2) * weights[i];
        current.level[i] = sigmoid(current.latent[i]);
    }
    computeExclusive(conflicts, n, &current);
    double score = sigmoidScore(weights, n, &current);
    printf("objf: %f\n", score);
    selectLargest(selection, n, range.largestIndex);

    int32_t counter = SOLVER_ITERATIONS;
    double change = FIRST_CHANGE_MEASURE;
    while (continueIterating(&counter, change)) {
        double best = SCORE_FLOOR;
        double chosenStep = FALLBACK_STEP;
        // Strictly greater: equal scores keep the smaller step, and a
        // not-a-number score never wins.
        for (double step = FIRST_TRIAL_STEP; step <= LADDER_BOUND; step *= LADDER_FACTOR) {
            updateState(weights, conflicts, n, step, &current, &next);
            double trial = sigmoidScore(weights, n, &next);
            if (trial > best) {
                best = trial;
                chosenStep = step;
            }
        }
        updateState(weights, conflicts, n, chosenStep, &current, &next);
        score = best;
        change = latentChange(&current, &next, n, chosenStep);
        printf("objf: %f norm2: %g dt: %f\n", score, change, chosenStep);
        SigmoidState previous = current;
        current = next;
        next = previous;
    }

    for (int32_t i = 0; i < n; i++)
        selection[i] = current.level[i] > ROUNDING_THRESHOLD;
    printf("objf: %f\n", score);
    return selection;
}
