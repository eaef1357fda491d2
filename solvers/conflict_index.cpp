// conflict_index.cpp - the per-call indexes of a conflict matrix: its nonzero
// entries for the exact sparse kernels, and the sigmoid solver's conflict sets.
#include "solvers/solver_internal.h"

#include <cstdlib>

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

void buildConflictIndex(ConflictIndex* index, const double* conflicts, int32_t n) {
    *index = ConflictIndex{false, nullptr, nullptr, nullptr};
    size_t count = candidateCount(n);
    size_t entries = count * count;
    if (!allFinite(conflicts, entries)) return;
    size_t nonzero = 0;
    for (size_t k = 0; k < entries; k++)
        nonzero += isNonzero(conflicts[k]);
    if (nonzero > entries / SPARSE_DENSITY_DIVISOR) return;
    index->rowStart = (size_t*)malloc((count + 1) * sizeof(size_t));
    index->columns = (int32_t*)malloc((nonzero > 0 ? nonzero : 1) * sizeof(int32_t));
    index->values = (double*)malloc((nonzero > 0 ? nonzero : 1) * sizeof(double));
    if (!index->rowStart || !index->columns || !index->values) {
        releaseConflictIndex(index);
        return;
    }
    size_t at = 0;
    for (int32_t i = 0; i < n; i++) {
        index->rowStart[i] = at;
        const double* row = matrixRow(conflicts, n, i);
        for (int32_t j = 0; j < n; j++) {
            if (!isNonzero(row[j])) continue;
            index->columns[at] = j;
            index->values[at] = row[j];
            at++;
        }
    }
    index->rowStart[count] = at;
    index->sparse = true;
}

void releaseConflictIndex(ConflictIndex* index) {
    free(index->rowStart);
    free(index->columns);
    free(index->values);
    *index = ConflictIndex{false, nullptr, nullptr, nullptr};
}

bool buildConflictPattern(ConflictPattern* pattern, const double* conflicts, int32_t n) {
    size_t count = candidateCount(n);
    size_t entries = count * count;
    size_t conflictCount = 0;
    for (size_t k = 0; k < entries; k++)
        conflictCount += isConflict(conflicts[k]);
    pattern->rowStart = (size_t*)malloc((count + 1) * sizeof(size_t));
    pattern->columns = (int32_t*)malloc((conflictCount > 0 ? conflictCount : 1) * sizeof(int32_t));
    if (!pattern->rowStart || !pattern->columns) {
        releaseConflictPattern(pattern);
        return false;
    }
    size_t at = 0;
    for (int32_t i = 0; i < n; i++) {
        pattern->rowStart[i] = at;
        const double* row = matrixRow(conflicts, n, i);
        for (int32_t j = 0; j < n; j++)
            if (isConflict(row[j])) pattern->columns[at++] = j;
    }
    pattern->rowStart[count] = at;
    return true;
}

void releaseConflictPattern(ConflictPattern* pattern) {
    free(pattern->rowStart);
    free(pattern->columns);
    pattern->rowStart = nullptr;
    pattern->columns = nullptr;
}
