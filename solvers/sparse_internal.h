// sparse_internal.h - the rows of a sparse conflict view, formed once per
// call, that the exact solver and the view's objective read.
#ifndef SOLVERS_SPARSE_INTERNAL_H
#define SOLVERS_SPARSE_INTERNAL_H

#include "solvers/solvers.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The candidates grouped by a box: members[start[g]..start[g + 1]) in index
// order, and groupOf[i] the group of candidate i.
struct BoxGroups {
    std::vector<int32_t> members;
    std::vector<size_t> start;
    std::vector<size_t> groupOf;
};

// The nonzero entries of the view's matrix row by row, in increasing column
// order, the diagonal among them; not-a-number counts as nonzero. When the
// view has a rule, its groups by first and by second box are kept too.
struct ConflictRows {
    int32_t n = 0;
    std::vector<size_t> rowStart; // n + 1 offsets into columns and values
    std::vector<int32_t> columns;
    std::vector<double> values;
    BoxGroups firstGroups, secondGroups; // empty when shareCost is 0
    // True when the rule is on and no listed entry off the diagonal joins two
    // candidates that share no box: the conflicts lie within the rule's.
    bool withinRule = false;
    // True when besides the rule's entries the list holds diagonal ones only:
    // every entry off the diagonal is shareCost, the same in both triangles.
    bool ruleAlone = false;
    size_t ruleEntries = 0; // the off-diagonal entries the rule gives, all rows
};

// Forms the rows of the view; false when memory runs out.
bool buildConflictRows(const SparseConflicts* conflicts, ConflictRows* rows);

// selectionObjective over the rows, in its order of summation.
double rowsSelectionObjective(const double* weights, const ConflictRows* rows,
                              const unsigned char* selection);

// solveExactReport reading A from the rows instead of a dense matrix.
unsigned char* solveExactRows(double* weights, const ConflictRows* rows, unsigned char* output,
                              ExactOutcome* outcome);

#endif
