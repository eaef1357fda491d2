// reference_best_response.cpp - the plain best-response solver, the exact
// reference for solvers/best_response.cpp.
#include "solvers/solver_internal.h"
#include "tests/reference/reference_solvers.h"

#include <cstdio>
#include <cstring>
#include <vector>

// Every candidate starts at START_SCALE * w_i + START_OFFSET, inside (0, 1).
static const double START_SCALE = 0.5;
static const double START_OFFSET = 0.01;
// A component at or below this never counts as the largest.
static const double LARGEST_COMPONENT_START = -1e20;
enum { BEST_RESPONSE_VECTORS = 2 };

// Selects every candidate whose gradient component is not negative; when there
// is none, the one with the largest component (the first of equal ones).
static void findBestResponse(const double* weights, const double* conflicts, int32_t n,
                             const double* point, unsigned char* response) {
    double largest = LARGEST_COMPONENT_START;
    int32_t largestIndex = NO_CANDIDATE;
    bool anySelected = false;
    for (int32_t i = 0; i < n; i++) {
        double component = referenceRelaxedGradientComponent(weights, conflicts, n, point, i);
        response[i] = component >= 0;
        if (response[i]) anySelected = true;
        if (component > largest) {
            largest = component;
            largestIndex = i;
        }
    }
    if (!anySelected && largestIndex != NO_CANDIDATE) response[largestIndex] = 1;
}

// Moves y along the line toward the response; returns the squared length of
// the move.
static double searchLine(const double* weights, const double* conflicts, int32_t n,
                         const unsigned char* response, double* point, double* direction) {
    for (int32_t i = 0; i < n; i++)
        direction[i] = response[i] - point[i];
    double slope = 0;
    for (int32_t i = 0; i < n; i++)
        slope += referenceRelaxedGradientComponent(weights, conflicts, n, point, i) * direction[i];
    double step = lineSearchStep(slope, referenceQuadraticForm(conflicts, n, direction));
    double moved = 0;
    for (int32_t i = 0; i < n; i++) {
        double move = step * direction[i];
        moved += move * move;
    }
    for (int32_t i = 0; i < n; i++)
        point[i] = point[i] + step * direction[i];
    return moved;
}

// Makes the response the current point; returns the squared distance moved.
static double jumpToResponse(const unsigned char* response, int32_t n, double* point) {
    double distance = 0;
    for (int32_t i = 0; i < n; i++) {
        double gap = point[i] - response[i];
        distance += gap * gap;
    }
    for (int32_t i = 0; i < n; i++)
        point[i] = response[i];
    return distance;
}

unsigned char* referenceSolveBestResponse(double* weights, const double* conflicts, int32_t n,
                                          unsigned char* output) {
    unsigned char* selection = outputOrNew(output, n);
    size_t count = candidateCount(n);
    std::vector<double> scratch;
    std::vector<unsigned char> responseBytes;
    if (!selection || !makeScratch(&scratch, BEST_RESPONSE_VECTORS * count) ||
        !makeScratch(&responseBytes, count)) {
        releaseNewOutput(selection, output);
        return output;
    }
    double* point = scratch.data();
    double* direction = point + count;
    unsigned char* response = responseBytes.data();

    WeightRange range = findWeightRange(weights, n);
    // The solver draws nothing but reseeds, as the other time-seeded solvers do.
    seedFromSolverClock();
    for (int32_t i = 0; i < n; i++) {
        weights[i] = rescaleWeight(weights[i], &range);
        point[i] = START_SCALE * weights[i] + START_OFFSET;
    }
    selectLargest(selection, n, range.largestIndex);

    double objective = referenceRelaxedObjective(weights, conflicts, n, point);
    printf("objf: %f\n", objective);

    int32_t counter = SOLVER_ITERATIONS;
    double change = FIRST_CHANGE_MEASURE;
    while (continueIterating(&counter, change)) {
        findBestResponse(weights, conflicts, n, point, response);
        double score = referenceSelectionObjective(weights, conflicts, n, response);
        // A tie accepts, so equal responses may alternate until the cap.
        if (score >= objective) {
            change = jumpToResponse(response, n, point);
            memcpy(selection, response, count);
            objective = score;
        } else {
            change = searchLine(weights, conflicts, n, response, point, direction);
            objective = referenceRelaxedObjective(weights, conflicts, n, point);
        }
    }

    printf("objf: %f\n", objective);
    return selection;
}
