// objectives.cpp - the objective of the selection problem and its relatives.
#include "solvers/solver_internal.h"
#include "solvers/solvers.h"

// Each routine accumulates its quadratic part from 0 over rows, then columns,
// negates it, and only then adds the linear terms in index order: the order
// fixes the last bits that the solvers compare and print. The linear terms are
// all added, zeros included: the negated sum may be -0, and -0 + 0 is +0.

double selectionObjectiveWith(const ConflictIndex* index, const double* weights,
                              const double* conflicts, int32_t n, const unsigned char* selection) {
    double value = selectionQuadraticWith(index, conflicts, n, selection) * -1;
    for (int32_t i = 0; i < n; i++)
        value += weights[i] * selection[i];
    return value;
}

double relaxedObjectiveWith(const ConflictIndex* index, const double* weights,
                            const double* conflicts, int32_t n, const double* point) {
    double value = quadraticFormWith(index, conflicts, n, point) * -1;
    for (int32_t i = 0; i < n; i++)
        value += weights[i] * point[i];
    return value;
}

double selectionObjective(const double* weights, const double* conflicts, int32_t n,
                          const unsigned char* selection) {
    return selectionObjectiveWith(nullptr, weights, conflicts, n, selection);
}

double relaxedObjective(const double* weights, const double* conflicts, int32_t n,
                        const double* point) {
    return relaxedObjectiveWith(nullptr, weights, conflicts, n, point);
}

double ridgeObjective(const double* weights, double lambda, int32_t n, const double* point) {
    double sum = 0;
    for (int32_t i = 0; i < n; i++)
        sum += point[i] * point[i];
    double value = sum * (-0.5 * lambda * 2);
    for (int32_t i = 0; i < n; i++)
        value += weights[i] * point[i];
    return value;
}

double ridgeSelectionObjective(const double* weights, double lambda, int32_t n,
                               const unsigned char* selection) {
    double sum = 0;
    for (int32_t i = 0; i < n; i++) {
        int square = selection[i] * selection[i];
        sum += square;
    }
    double value = sum * (-0.5 * lambda * 2);
    for (int32_t i = 0; i < n; i++)
        value += weights[i] * selection[i];
    return value;
}

double quadraticForm(const double* conflicts, int32_t n, const double* point) {
    return quadraticFormWith(nullptr, conflicts, n, point);
}
