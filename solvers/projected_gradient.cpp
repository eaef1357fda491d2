// projected_gradient.cpp - projected gradient ascent on the relaxed selection
// problem, rounding at every step; the association program's solver.
#include "solvers/solver_internal.h"
#include "solvers/solvers.h"
#include "utils/random.h"

#include <cmath>
#include <cstdio>
#include <vector>

// A coordinate above this counts as selected.
static const double SELECTION_THRESHOLD = 1e-16;
enum { PROJECTED_GRADIENT_VECTORS = 4 };

// The exact maximising step along g when g'Ag > 0; the absolute value keeps it
// non-negative otherwise, and a zero curvature leaves |g|^2 undivided.
static double gradientStep(const ConflictIndex* index, const double* conflicts, int32_t n,
                           const double* gradient) {
    double step = 0;
    for (int32_t i = 0; i < n; i++)
        step += gradient[i] * gradient[i];
    double curvature = quadraticFormWith(index, conflicts, n, gradient);
    if (curvature != 0) step = step / (2 * fabs(curvature));
    return step;
}

// Moves from y along the line toward z by the line-search step; z receives the
// new point.
static void searchLine(const ConflictIndex* index, const double* conflicts, int32_t n,
                       const double* point, const double* gradient, double* direction,
                       double* candidate) {
    for (int32_t i = 0; i < n; i++)
        direction[i] = candidate[i] - point[i];
    double slope = 0;
    for (int32_t i = 0; i < n; i++)
        slope += gradient[i] * direction[i];
    double step = lineSearchStep(slope, quadraticFormWith(index, conflicts, n, direction));
    for (int32_t i = 0; i < n; i++)
        candidate[i] = point[i] + step * direction[i];
}

// The largest |y_i - z_i|; a not-a-number difference replaces the running value.
static double largestMove(const double* point, const double* candidate, int32_t n) {
    double largest = 0;
    for (int32_t i = 0; i < n; i++) {
        double move = fabs(point[i] - candidate[i]);
        if (!(largest > move)) largest = move;
    }
    return largest;
}

unsigned char* solveProjectedGradient(double* weights, const double* conflicts, int32_t n,
                                      unsigned char* output) {
    unsigned char* selection = outputOrNew(output, n);
    size_t count = candidateCount(n);
    ScratchVector<double> scratch;
    if (!selection || !makeScratch(&scratch, PROJECTED_GRADIENT_VECTORS * count)) {
        releaseNewOutput(selection, output);
        return output;
    }
    double* point = scratch.data();
    double* gradient = point + count;
    double* candidate = point + 2 * count;
    double* direction = point + 3 * count;
    ConflictIndex index;
    buildConflictIndex(&index, conflicts, n);

    WeightRange range = findWeightRange(weights, n);
    uint32_t generator = solverSeed();
    for (int32_t i = 0; i < n; i++) {
        weights[i] = rescaleWeight(weights[i], &range);
        point[i] = (drawRandomFrom(&generator) % 2) * weights[i];
    }
    selectLargest(selection, n, range.largestIndex);

    double objective = relaxedObjectiveWith(&index, weights, conflicts, n, point);
    printSolverLine("objf: %f\n", objective);

    int32_t counter = SOLVER_ITERATIONS;
    double change = FIRST_CHANGE_MEASURE;
    double step = 0;
    while (continueIterating(&counter, change)) {
        // The gradient w - 2 A y, formed in place from the product A y.
        conflictProduct(&index, conflicts, n, point, gradient);
        for (int32_t i = 0; i < n; i++)
            gradient[i] = weights[i] - 2 * gradient[i];
        step = gradientStep(&index, conflicts, n, gradient);
        for (int32_t i = 0; i < n; i++) {
            double moved = point[i] + step * gradient[i];
            if (moved > 1) moved = 1;
            if (moved < 0) moved = 0;
            candidate[i] = moved;
            selection[i] = moved > SELECTION_THRESHOLD;
        }
        double rounded = selectionObjectiveWith(&index, weights, conflicts, n, selection);
        double value = relaxedObjectiveWith(&index, weights, conflicts, n, candidate);
        // On a tie the continuous candidate goes on.
        if (value < rounded) {
            for (int32_t i = 0; i < n; i++)
                candidate[i] = selection[i];
            value = rounded;
        }
        if (objective > value) {
            searchLine(&index, conflicts, n, point, gradient, direction, candidate);
            value = relaxedObjectiveWith(&index, weights, conflicts, n, candidate);
        }
        change = largestMove(point, candidate, n);
        objective = value;
        double* previous = point;
        point = candidate;
        candidate = previous;
    }

    // The closing test is >= where the loop's is >: a coordinate exactly at
    // the threshold is selected only at the end.
    for (int32_t i = 0; i < n; i++)
        selection[i] = point[i] >= SELECTION_THRESHOLD;
    printSolverLine("objf: %f norm2: %g dt: %g iter: %d yAy: %g\n", objective, change, step,
                    counter, quadraticFormWith(&index, conflicts, n, point));
    return selection;
}

unsigned char* solveSelection(double* weights, const double* conflicts, int32_t n,
                              unsigned char* output) {
    return solveProjectedGradient(weights, conflicts, n, output);
}
