// reference_projected_gradient.cpp - the plain projected-gradient solver, the
// exact reference for solvers/projected_gradient.cpp.
#include "solvers/solver_internal.h"
#include "tests/reference/reference_solvers.h"
#include "utils/random.h"

#include <cmath>
#include <cstdio>
#include <vector>

// A coordinate above this counts as selected.
static const double SELECTION_THRESHOLD = 1e-16;
enum { PROJECTED_GRADIENT_VECTORS = 4 };

// The exact maximising step along g when g'Ag > 0; the absolute value keeps it
// non-negative otherwise, and a zero curvature leaves |g|^2 undivided.
static double gradientStep(const double* conflicts, int32_t n, const double* gradient) {
    double step = 0;
    for (int32_t i = 0; i < n; i++)
        step += gradient[i] * gradient[i];
    double curvature = referenceQuadraticForm(conflicts, n, gradient);
    if (curvature != 0) step = step / (2 * fabs(curvature));
    return step;
}

// Moves from y along the line toward z by the line-search step; z receives the
// new point.
static void searchLine(const double* conflicts, int32_t n, const double* point,
                       const double* gradient, double* direction, double* candidate) {
    for (int32_t i = 0; i < n; i++)
        direction[i] = candidate[i] - point[i];
    double slope = 0;
    for (int32_t i = 0; i < n; i++)
        slope += gradient[i] * direction[i];
    double step = lineSearchStep(slope, referenceQuadraticForm(conflicts, n, direction));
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

unsigned char* referenceSolveProjectedGradient(double* weights, const double* conflicts, int32_t n,
                                               unsigned char* output) {
    unsigned char* selection = outputOrNew(output, n);
    size_t count = candidateCount(n);
    std::vector<double> scratchVector;
    if (!selection || !makeScratch(&scratchVector, PROJECTED_GRADIENT_VECTORS * count)) {
        releaseNewOutput(selection, output);
        return output;
    }
    double* point = scratchVector.data();
    double* gradient = point + count;
    double* candidate = point + 2 * count;
    double* direction = point + 3 * count;

    WeightRange range = findWeightRange(weights, n);
    seedFromSolverClock();
    for (int32_t i = 0; i < n; i++) {
        weights[i] = rescaleWeight(weights[i], &range);
        point[i] = (drawRandom() % 2) * weights[i];
    }
    selectLargest(selection, n, range.largestIndex);

    double objective = referenceRelaxedObjective(weights, conflicts, n, point);
    printf("objf: %f\n", objective);

    int32_t counter = SOLVER_ITERATIONS;
    double change = FIRST_CHANGE_MEASURE;
    double step = 0;
    while (continueIterating(&counter, change)) {
        for (int32_t i = 0; i < n; i++)
            gradient[i] = referenceRelaxedGradientComponent(weights, conflicts, n, point, i);
        step = gradientStep(conflicts, n, gradient);
        for (int32_t i = 0; i < n; i++) {
            double moved = point[i] + step * gradient[i];
            if (moved > 1) moved = 1;
            if (moved < 0) moved = 0;
            candidate[i] = moved;
            selection[i] = moved > SELECTION_THRESHOLD;
        }
        double rounded = referenceSelectionObjective(weights, conflicts, n, selection);
        double value = referenceRelaxedObjective(weights, conflicts, n, candidate);
        // On a tie the continuous candidate goes on.
        if (value < rounded) {
            for (int32_t i = 0; i < n; i++)
                candidate[i] = selection[i];
            value = rounded;
        }
        if (objective > value) {
            searchLine(conflicts, n, point, gradient, direction, candidate);
            value = referenceRelaxedObjective(weights, conflicts, n, candidate);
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
    printf("objf: %f norm2: %g dt: %g iter: %d yAy: %g\n", objective, change, step, counter,
           referenceQuadraticForm(conflicts, n, point));
    return selection;
}

unsigned char* referenceSolveSelection(double* weights, const double* conflicts, int32_t n,
                                       unsigned char* output) {
    return referenceSolveProjectedGradient(weights, conflicts, n, output);
}
