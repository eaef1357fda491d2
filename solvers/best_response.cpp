// best_response.cpp - best responses to the gradient of the relaxed selection
// problem, with a line search toward a response that scores lower.
#include "solvers/solver_internal.h"
#include "solvers/solvers.h"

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
// is none, the one with the largest component (the first of equal ones). The
// gradient w - 2 A y is left in gradient for a line search from the same point.
static void findBestResponse(const ConflictIndex* index, const double* weights,
                             const double* conflicts, int32_t n, const double* point,
                             unsigned char* response, double* gradient) {
    conflictProduct(index, conflicts, n, point, gradient);
    double largest = LARGEST_COMPONENT_START;
    int32_t largestIndex = NO_CANDIDATE;
    bool anySelected = false;
    for (int32_t i = 0; i < n; i++) {
        double component = weights[i] - 2 * gradient[i];
        gradient[i] = component;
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
// the move. On entry direction holds the gradient at y that findBestResponse
// left, the very doubles a second evaluation would give; it is replaced by
// the direction r - y as the slope is summed.
static double searchLine(const ConflictIndex* index, const double* conflicts, int32_t n,
                         const unsigned char* response, double* point, double* direction) {
    double slope = 0;
    for (int32_t i = 0; i < n; i++) {
        double component = direction[i];
        direction[i] = response[i] - point[i];
        slope += component * direction[i];
    }
    double step = lineSearchStep(slope, quadraticFormWith(index, conflicts, n, direction));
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

unsigned char* solveBestResponse(double* weights, const double* conflicts, int32_t n,
                                 unsigned char* output) {
    unsigned char* selection = outputOrNew(output, n);
    size_t count = candidateCount(n);
    ScratchVector<double> scratch;
    ScratchVector<unsigned char> responseBytes;
    if (!selection || !makeScratch(&scratch, BEST_RESPONSE_VECTORS * count) ||
        !makeScratch(&responseBytes, count)) {
        releaseNewOutput(selection, output);
        return output;
    }
    double* point = scratch.data();
    double* direction = point + count;
    unsigned char* response = responseBytes.data();
    ConflictIndex index;
    buildConflictIndex(&index, conflicts, n);

    WeightRange range = findWeightRange(weights, n);
    for (int32_t i = 0; i < n; i++) {
        weights[i] = rescaleWeight(weights[i], &range);
        point[i] = START_SCALE * weights[i] + START_OFFSET;
    }
    selectLargest(selection, n, range.largestIndex);

    double objective = relaxedObjectiveWith(&index, weights, conflicts, n, point);
    printSolverLine("objf: %f\n", objective);

    int32_t counter = SOLVER_ITERATIONS;
    double change = FIRST_CHANGE_MEASURE;
    while (continueIterating(&counter, change)) {
        findBestResponse(&index, weights, conflicts, n, point, response, direction);
        double score = selectionObjectiveWith(&index, weights, conflicts, n, response);
        // A tie accepts, so equal responses may alternate until the cap.
        if (score >= objective) {
            change = jumpToResponse(response, n, point);
            memcpy(selection, response, count);
            objective = score;
        } else {
            change = searchLine(&index, conflicts, n, response, point, direction);
            objective = relaxedObjectiveWith(&index, weights, conflicts, n, point);
        }
    }

    printSolverLine("objf: %f\n", objective);
    return selection;
}
