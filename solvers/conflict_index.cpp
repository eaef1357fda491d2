// conflict_index.cpp - the per-call indexes of a conflict matrix: its nonzero
// entries for the exact sparse kernels, and the sigmoid solver's conflict sets.
#include "solvers/solver_internal.h"

// The index pays while a row sum over its entries is shorter than the dense
// row kernels' work, which reads several rows at once; above one nonzero entry
// in this many the dense kernels are as fast and need no extra memory.
enum { SPARSE_DENSITY_DIVISOR = 8 };

static bool isNonzero(double entry) {
    // Not-a-number compares unequal to 0, so it counts as nonzero.
    return entry != 0;
}

static bool isConflict(double entry) {
    return entry > 0;
}

// The index's entries, in its vectors; false when memory for them runs out.
static bool fillConflictIndex(ConflictIndex* index, const double* conflicts, int32_t n,
                              size_t nonzero) {
    if (!assignZeroed(&index->rowStart, candidateCount(n) + 1) ||
        !assignZeroed(&index->columns, nonzero) || !assignZeroed(&index->values, nonzero))
        return false;
    size_t at = 0;
    for (int32_t i = 0; i < n; i++) {
        index->rowStart[(size_t)i] = at;
        const double* row = matrixRow(conflicts, n, i);
        for (int32_t j = 0; j < n; j++) {
            if (!isNonzero(row[j])) continue;
            index->columns[at] = j;
            index->values[at] = row[j];
            at++;
        }
    }
    index->rowStart[candidateCount(n)] = at;
    return true;
}

void buildConflictIndex(ConflictIndex* index, const double* conflicts, int32_t n) {
    *index = ConflictIndex();
    size_t count = candidateCount(n);
    size_t entries = count * count;
    if (!allFinite(conflicts, entries)) return;
    size_t nonzero = 0;
    for (size_t k = 0; k < entries; k++)
        nonzero += isNonzero(conflicts[k]);
    if (nonzero > entries / SPARSE_DENSITY_DIVISOR) return;
    index->sparse = fillConflictIndex(index, conflicts, n, nonzero);
    if (!index->sparse) *index = ConflictIndex();
}

bool buildConflictPattern(ConflictPattern* pattern, const double* conflicts, int32_t n) {
    size_t count = candidateCount(n);
    size_t entries = count * count;
    size_t conflictCount = 0;
    for (size_t k = 0; k < entries; k++)
        conflictCount += isConflict(conflicts[k]);
    if (!assignZeroed(&pattern->rowStart, count + 1) ||
        !assignZeroed(&pattern->columns, conflictCount)) {
        *pattern = ConflictPattern();
        return false;
    }
    size_t at = 0;
    for (int32_t i = 0; i < n; i++) {
        pattern->rowStart[(size_t)i] = at;
        const double* row = matrixRow(conflicts, n, i);
        for (int32_t j = 0; j < n; j++)
            if (isConflict(row[j])) pattern->columns[at++] = j;
    }
    pattern->rowStart[count] = at;
    return true;
}
