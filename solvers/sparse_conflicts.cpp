// sparse_conflicts.cpp - conflict matrices given by the share-a-box rule and a
// list of entries: their rows, their dense form, their objective, and solving.
#include "solvers/solvers.h"
#include "solvers/sparse_internal.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

namespace {

BoxGroups groupByBox(const int32_t* boxes, int32_t n) {
    std::vector<std::pair<int32_t, int32_t>> keyed((size_t)n);
    for (int32_t i = 0; i < n; i++)
        keyed[(size_t)i] = {boxes[i], i};
    std::sort(keyed.begin(), keyed.end());
    BoxGroups groups;
    groups.members.resize((size_t)n);
    groups.groupOf.resize((size_t)n);
    for (size_t k = 0; k < keyed.size(); k++) {
        if (k == 0 || keyed[k].first != keyed[k - 1].first) groups.start.push_back(k);
        groups.members[k] = keyed[k].second;
        groups.groupOf[(size_t)keyed[k].second] = groups.start.size() - 1;
    }
    groups.start.push_back(keyed.size());
    return groups;
}

// The columns the rule gives row i, in increasing order: the other members of
// its two groups, a twin (same two boxes) once.
void ruleColumns(const BoxGroups& first, const BoxGroups& second, int32_t i,
                 std::vector<int32_t>& columns) {
    columns.clear();
    size_t a = first.groupOf[(size_t)i], b = second.groupOf[(size_t)i];
    const int32_t* left = first.members.data() + first.start[a];
    const int32_t* leftEnd = first.members.data() + first.start[a + 1];
    const int32_t* right = second.members.data() + second.start[b];
    const int32_t* rightEnd = second.members.data() + second.start[b + 1];
    std::set_union(left, leftEnd, right, rightEnd, std::back_inserter(columns));
    columns.erase(std::find(columns.begin(), columns.end(), i));
}

// Appends the entry unless it is 0: the rows keep nonzeros only.
void keepEntry(ConflictRows* rows, int32_t column, double value) {
    if (value == 0) return;
    rows->columns.push_back(column);
    rows->values.push_back(value);
}

// Row i: the rule's columns merged with the listed entries of the row, which
// replace the rule's value where both name a column.
void appendRow(const SparseConflicts* conflicts, const std::vector<int32_t>& rule, int64_t* entry,
               int32_t i, ConflictRows* rows) {
    double share = conflicts->shareCost;
    size_t r = 0;
    int64_t& e = *entry;
    while (r < rule.size() || (e < conflicts->entryCount && conflicts->entryRows[e] == i)) {
        bool listed = e < conflicts->entryCount && conflicts->entryRows[e] == i;
        int32_t listedColumn = listed ? conflicts->entryColumns[e] : conflicts->n;
        int32_t ruleColumn = r < rule.size() ? rule[r] : conflicts->n;
        if (listed && listedColumn <= ruleColumn) {
            if (listedColumn != i) rows->ruleAlone = false;
            if (listedColumn != ruleColumn && listedColumn != i) rows->withinRule = false;
            keepEntry(rows, listedColumn, conflicts->entryValues[e]);
            e++;
            if (listedColumn == ruleColumn) r++;
        } else {
            keepEntry(rows, ruleColumn, share);
            r++;
        }
    }
}

// No more entries than the listed ones and, for each candidate, the members
// of its two groups: a group of m members gives m * m.
size_t mostEntries(const SparseConflicts* conflicts, const ConflictRows* rows) {
    size_t most = (size_t)conflicts->entryCount;
    for (const BoxGroups* groups : {&rows->firstGroups, &rows->secondGroups})
        for (size_t g = 0; g + 1 < groups->start.size(); g++) {
            size_t members = groups->start[g + 1] - groups->start[g];
            most += members * members;
        }
    return most;
}

void fillRows(const SparseConflicts* conflicts, ConflictRows* rows) {
    int32_t n = conflicts->n;
    rows->n = n;
    rows->rowStart.assign((size_t)n + 1, 0);
    std::vector<int32_t> rule;
    bool byRule = conflicts->shareCost != 0;
    rows->withinRule = byRule;
    rows->ruleAlone = byRule;
    rows->ruleEntries = 0;
    if (byRule) {
        rows->firstGroups = groupByBox(conflicts->firstBoxes, n);
        rows->secondGroups = groupByBox(conflicts->secondBoxes, n);
    }
    size_t most = mostEntries(conflicts, rows);
    rows->columns.reserve(most);
    rows->values.reserve(most);
    int64_t entry = 0;
    for (int32_t i = 0; i < n; i++) {
        rows->rowStart[(size_t)i] = rows->columns.size();
        if (byRule) ruleColumns(rows->firstGroups, rows->secondGroups, i, rule);
        rows->ruleEntries += rule.size();
        appendRow(conflicts, rule, &entry, i, rows);
    }
    rows->rowStart[(size_t)n] = rows->columns.size();
}

} // namespace

bool buildConflictRows(const SparseConflicts* conflicts, ConflictRows* rows) {
    try {
        fillRows(conflicts, rows);
        return true;
    } catch (const std::bad_alloc&) {
        *rows = ConflictRows{};
        return false;
    }
}

bool densifyConflicts(const SparseConflicts* conflicts, std::vector<double>& matrix) {
    ConflictRows rows;
    size_t side = conflicts->n > 0 ? (size_t)conflicts->n : 0;
    try {
        if (!buildConflictRows(conflicts, &rows)) return false;
        matrix.assign(side * side, 0.0);
    } catch (const std::bad_alloc&) {
        matrix = std::vector<double>();
        return false;
    }
    for (size_t i = 0; i < side; i++)
        for (size_t k = rows.rowStart[i]; k < rows.rowStart[i + 1]; k++)
            matrix[i * side + (size_t)rows.columns[k]] = rows.values[k];
    return true;
}

double rowsSelectionObjective(const double* weights, const ConflictRows* rows,
                              const unsigned char* selection) {
    // Every stored entry's term, unselected rows too: the dense sum meets
    // 0 * inf and 0 * NaN as well, so the first entry that is not finite
    // makes the sum the same not-a-number there as here. The entries left out
    // are zeros, whose terms add nothing.
    double sum = 0;
    for (int32_t i = 0; i < rows->n; i++) {
        double left = selection[i];
        for (size_t k = rows->rowStart[(size_t)i]; k < rows->rowStart[(size_t)i + 1]; k++)
            sum += left * rows->values[k] * selection[rows->columns[k]];
    }
    double value = sum * -1;
    for (int32_t i = 0; i < rows->n; i++)
        value += weights[i] * selection[i];
    return value;
}

double sparseSelectionObjective(const double* weights, const SparseConflicts* conflicts,
                                const unsigned char* selection) {
    ConflictRows rows;
    if (!buildConflictRows(conflicts, &rows)) return NAN;
    return rowsSelectionObjective(weights, &rows, selection);
}

unsigned char* solveExactSparse(double* weights, const SparseConflicts* conflicts,
                                unsigned char* output, ExactOutcome* outcome) {
    ConflictRows rows;
    if (!buildConflictRows(conflicts, &rows)) {
        if (outcome) *outcome = ExactOutcome{};
        return output;
    }
    return solveExactRows(weights, &rows, output, outcome);
}

unsigned char* solveSparse(SelectionSolver solver, double* weights,
                           const SparseConflicts* conflicts, unsigned char* output) {
    if (solver == solveExact) return solveExactSparse(weights, conflicts, output, nullptr);
    std::vector<double> matrix;
    if (!densifyConflicts(conflicts, matrix)) return output;
    return solver(weights, matrix.data(), conflicts->n, output);
}
