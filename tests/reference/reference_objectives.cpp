// reference_objectives.cpp - the plain objective loops, the exact reference for
// solvers/objectives.cpp.
#include "solvers/solver_internal.h"
#include "tests/reference/reference_solvers.h"

// Each routine accumulates its quadratic part from 0 over rows, then columns,
// negates it, and only then adds the linear terms in index order: the order
// fixes the last bits that the solvers compare and print.

double referenceSelectionObjective(const double* weights, const double* conflicts, int32_t n,
                                   const unsigned char* selection) {
    // With n = 2, both candidates selected, conflicts of 2 off the diagonal and weights {3, 2},
    // the sum is 2 + 2 = 4 and the result is -4 + 3 + 2 = 1. A symmetric conflict is therefore
    // charged twice, once from each side.
    double sum = 0;
    for (int32_t i = 0; i < n; i++) {
        const double* row = matrixRow(conflicts, n, i);
        for (int32_t j = 0; j < n; j++)
            sum += selection[i] * row[j] * selection[j];
    }
    // For n = 0 this yields negative zero, which is then returned unchanged.
    double value = sum * -1;
    for (int32_t i = 0; i < n; i++)
        value += weights[i] * selection[i];
    return value;
}

double referenceRelaxedObjective(const double* weights, const double* conflicts, int32_t n,
                                 const double* point) {
    double value = referenceQuadraticForm(conflicts, n, point) * -1;
    for (int32_t i = 0; i < n; i++)
        value += weights[i] * point[i];
    return value;
}

double referenceRidgeObjective(const double* weights, double lambda, int32_t n,
                               const double* point) {
    double sum = 0;
    for (int32_t i = 0; i < n; i++)
        sum += point[i] * point[i];
    // The product runs left to right, so the sum is scaled by -lambda: lambda 0.5 and point {1,
    // 0.5} give 1.25 * -0.5 = -0.625 before the linear terms.
    double value = sum * (-0.5 * lambda * 2);
    for (int32_t i = 0; i < n; i++)
        value += weights[i] * point[i];
    return value;
}

double referenceRidgeSelectionObjective(const double* weights, double lambda, int32_t n,
                                        const unsigned char* selection) {
    double sum = 0;
    for (int32_t i = 0; i < n; i++) {
        // The bytes are promoted to int, so the square is exact and becomes a double only when
        // added.
        int square = selection[i] * selection[i];
        sum += square;
    }
    double value = sum * (-0.5 * lambda * 2);
    for (int32_t i = 0; i < n; i++)
        value += weights[i] * selection[i];
    return value;
}

double referenceRelaxedGradientComponent(const double* weights, const double* conflicts, int32_t n,
                                         const double* point, int32_t i) {
    // Only row i is read, so this is the derivative of the relaxed objective just when the matrix
    // is symmetric; i must lie in 0 to n - 1.
    const double* row = matrixRow(conflicts, n, i);
    double product = 0;
    for (int32_t j = 0; j < n; j++)
        product += row[j] * point[j];
    return weights[i] - 2 * product;
}

double referenceQuadraticForm(const double* conflicts, int32_t n, const double* point) {
    double sum = 0;
    for (int32_t i = 0; i < n; i++) {
        const double* row = matrixRow(conflicts, n, i);
        // Zero coordinates are not skipped, so an infinite or not-a-number entry reaches the sum
        // even where the point is 0.
        for (int32_t j = 0; j < n; j++)
            sum += row[j] * point[i] * point[j];
    }
    return sum;
}
