// exact.cpp - the exact solver: the pair-cost graph, its components, the
// choice of method for each, and the outcome and console line.
#include "solvers/exact_internal.h"
#include "solvers/solver_internal.h"
#include "solvers/solvers.h"
#include "solvers/sparse_internal.h"

#include <algorithm>
#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The vectors that own the work's arrays; the arrays of ExactWork, its graph
// and its search are views into them.
struct ExactStorage {
    std::vector<size_t> rowStart, cursor, rowSplit;
    std::vector<int32_t> rawNeighbours, neighbours, componentOrder, componentStart, marks;
    std::vector<int32_t> greedyOrder, searchOrder, positionOf;
    std::vector<double> rawCosts, costs, gains, greedyGains, searchCosts, levelGains;
    std::vector<double> rewardSuffix;
    std::vector<unsigned char> unscored, methods, chosen, best;
    std::vector<int64_t> boxes;
};

// Everything the solver allocates, taken before it writes anything, so that
// an allocation failure leaves the caller's weights and output untouched.
struct ExactWork {
    PairGraph graph;
    size_t* cursor;         // n: next free entry of each raw row
    size_t* rowSplit;       // 2n: where each raw row's own entries start and end
    int32_t* rawNeighbours; // the entries of A and of its transpose, row by row
    double* rawCosts;
    int32_t* componentOrder; // n: the candidates, component by component
    int32_t* componentStart; // n + 1 offsets into componentOrder
    int32_t componentCount;
    unsigned char* methods; // n: each component's ComponentMethod
    int32_t* marks;         // n
    int64_t* boxes;         // 2n
    bool boxesNamed;        // the view's rule named every candidate's boxes
    int32_t* greedyOrder;   // n; the twins while the methods are chosen
    double* greedyGains;    // n
    SearchScratch search;
    int32_t undefinedTerms;
    ExactStorage storage;
};

// Where A is read: the rows of a sparse view, or (rows null) the caller's
// dense matrix, which may be null when n is 0.
struct ConflictSource {
    const double* dense;
    const ConflictRows* rows;
};

} // namespace

// Takes count zeroed elements into storage and points view at them; false
// when memory runs out.
template <typename T> static bool takeScratch(std::vector<T>* storage, size_t count, T** view) {
    if (!makeScratch(storage, count)) return false;
    *view = storage->data();
    return true;
}

// Releases the work's memory before the solver returns.
static void releaseWork(ExactWork* work) {
    *work = ExactWork();
}

// ---- Pair-cost graph -------------------------------------------------------------

enum { ZERO_RUN = 8 };

// The first column from `from` on whose entry is not 0 (not-a-number counts as
// not 0), or n. Association matrices are mostly zeros, skipped a run at a time.
static int32_t nextNonzero(const double* row, int32_t from, int32_t n) {
    int32_t j = from;
    while (j + ZERO_RUN <= n) {
        // The bits without the sign are 0 exactly for +0 and -0; integer ORs
        // let the compiler test a run in a few vector instructions.
        uint64_t bits = 0;
        for (int32_t k = 0; k < ZERO_RUN; k++) {
            uint64_t entry;
            memcpy(&entry, row + j + k, sizeof entry);
            bits |= entry << 1;
        }
        if (bits != 0) break;
        j += ZERO_RUN;
    }
    while (j < n && row[j] == 0)
        j++;
    return j;
}

// Calls visit(j, A_ij) for every off-diagonal nonzero of row i, in increasing j.
template <typename Visit>
static void visitRowEntries(const ConflictSource& source, int32_t n, int32_t i, Visit visit) {
    if (!source.rows) {
        const double* row = matrixRow(source.dense, n, i);
        for (int32_t j = nextNonzero(row, 0, n); j < n; j = nextNonzero(row, j + 1, n))
            if (j != i) visit(j, row[j]);
        return;
    }
    const ConflictRows* rows = source.rows;
    for (size_t k = rows->rowStart[(size_t)i]; k < rows->rowStart[(size_t)i + 1]; k++)
        if (rows->columns[k] != i) visit(rows->columns[k], rows->values[k]);
}

static double diagonalEntry(const ConflictSource& source, int32_t n, int32_t i) {
    if (!source.rows) return matrixRow(source.dense, n, i)[i];
    const ConflictRows* rows = source.rows;
    const int32_t* begin = rows->columns.data() + rows->rowStart[(size_t)i];
    const int32_t* end = rows->columns.data() + rows->rowStart[(size_t)i + 1];
    const int32_t* at = std::lower_bound(begin, end, i);
    return at != end && *at == i ? rows->values[(size_t)(at - rows->columns.data())] : 0.0;
}

static bool allocateRows(ExactWork* work, int32_t n) {
    size_t count = candidateCount(n);
    PairGraph* graph = &work->graph;
    graph->n = n;
    ExactStorage* storage = &work->storage;
    return takeScratch(&storage->rowStart, count + 1, &graph->rowStart) &&
           takeScratch(&storage->gains, count, &graph->gains) &&
           takeScratch(&storage->unscored, count, &graph->unscored) &&
           takeScratch(&storage->cursor, count, &work->cursor) &&
           takeScratch(&storage->rowSplit, 2 * count, &work->rowSplit);
}

// Counts the off-diagonal nonzeros of every row and column into rowStart's
// offsets; false when memory for the raw entries runs out.
static bool allocateEntries(ExactWork* work, const ConflictSource& source, int32_t n) {
    size_t* rowStart = work->graph.rowStart;
    for (int32_t i = 0; i < n; i++)
        visitRowEntries(source, n, i, [&](int32_t j, double) {
            rowStart[i + 1]++;
            rowStart[j + 1]++;
        });
    for (int32_t i = 0; i < n; i++)
        rowStart[i + 1] += rowStart[i];
    size_t total = rowStart[n];
    ExactStorage* storage = &work->storage;
    return takeScratch(&storage->rawNeighbours, total, &work->rawNeighbours) &&
           takeScratch(&storage->rawCosts, total, &work->rawCosts) &&
           takeScratch(&storage->neighbours, total, &work->graph.neighbours) &&
           takeScratch(&storage->costs, total, &work->graph.costs);
}

static void appendRaw(ExactWork* work, int32_t row, int32_t neighbour, double cost) {
    size_t at = work->cursor[row]++;
    work->rawNeighbours[at] = neighbour;
    work->rawCosts[at] = cost;
}

// Row i of the raw entries holds, in this order, A_ki for k < i, then A_ij
// for all j, then A_ki for k > i: two runs in increasing neighbour order, the
// transpose's split around the row's own.
static void fillRawEntries(ExactWork* work, const ConflictSource& source, int32_t n) {
    for (int32_t i = 0; i < n; i++)
        work->cursor[i] = work->graph.rowStart[i];
    for (int32_t i = 0; i < n; i++) {
        work->rowSplit[2 * (size_t)i] = work->cursor[i];
        visitRowEntries(source, n, i, [&](int32_t j, double entry) {
            appendRaw(work, i, j, entry);
            appendRaw(work, j, i, entry);
        });
        work->rowSplit[2 * (size_t)i + 1] = work->cursor[i];
    }
}

// A pair cost that is not finite is marked with not-a-number until the
// prohibition cost is known.
static void keepPairCost(ExactWork* work, size_t* out, int32_t neighbour, double cost) {
    if (cost == 0) return;
    if (!std::isfinite(cost)) {
        cost = NAN;
        work->undefinedTerms++;
    }
    work->graph.neighbours[*out] = neighbour;
    work->graph.costs[*out] = cost;
    (*out)++;
}

// Merges the row's own run with the transpose's, adding A_ij and A_ji.
static void mergeRow(ExactWork* work, int32_t i, size_t rawStart, size_t rawEnd, size_t* out) {
    const int32_t* neighbours = work->rawNeighbours;
    const double* costs = work->rawCosts;
    size_t ownStart = work->rowSplit[2 * (size_t)i], ownEnd = work->rowSplit[2 * (size_t)i + 1];
    size_t own = ownStart, other = rawStart;
    if (other == ownStart) other = ownEnd;
    while (own < ownEnd || other < rawEnd) {
        // No candidate index reaches INT32_MAX, so it marks a run's end.
        int32_t ownKey = own < ownEnd ? neighbours[own] : INT32_MAX;
        int32_t otherKey = other < rawEnd ? neighbours[other] : INT32_MAX;
        double cost;
        if (ownKey == otherKey)
            cost = costs[own++] + costs[other++];
        else if (ownKey < otherKey)
            cost = costs[own++];
        else
            cost = costs[other++];
        if (other == ownStart) other = ownEnd;
        keepPairCost(work, out, std::min(ownKey, otherKey), cost);
    }
}

static void mergeRows(ExactWork* work, int32_t n) {
    size_t out = 0;
    size_t rawStart = 0;
    for (int32_t i = 0; i < n; i++) {
        // The merged rows are never longer than the raw ones, so the offsets
        // can be rewritten as the rows are merged.
        size_t rawEnd = work->graph.rowStart[i + 1];
        work->graph.rowStart[i] = out;
        mergeRow(work, i, rawStart, rawEnd, &out);
        rawStart = rawEnd;
    }
    work->graph.rowStart[n] = out;
}

// For rows of the rule alone every entry off the diagonal is the same in both
// triangles, so row i of the pair costs is row i of A with each entry doubled:
// neither the transpose nor the merge is needed.
static bool copyRuleRows(ExactWork* work, const ConflictRows* rows, int32_t n) {
    ExactStorage* storage = &work->storage;
    if (!takeScratch(&storage->neighbours, rows->columns.size(), &work->graph.neighbours) ||
        !takeScratch(&storage->costs, rows->columns.size(), &work->graph.costs))
        return false;
    size_t out = 0;
    for (int32_t i = 0; i < n; i++) {
        work->graph.rowStart[i] = out;
        visitRowEntries(ConflictSource{nullptr, rows}, n, i, [&](int32_t j, double entry) {
            keepPairCost(work, &out, j, entry + entry);
        });
    }
    work->graph.rowStart[n] = out;
    return true;
}

// The pair costs: A_ij + A_ji row by row, the nonzero ones.
static bool findPairCosts(ExactWork* work, const ConflictSource& source, int32_t n) {
    if (source.rows && source.rows->ruleAlone) return copyRuleRows(work, source.rows, n);
    if (!allocateEntries(work, source, n)) return false;
    fillRawEntries(work, source, n);
    mergeRows(work, n);
    return true;
}

// c_i = w_i - A_ii on the rescaled weight, which is not written yet; a gain
// that is not finite leaves the candidate unscored.
static void findGains(ExactWork* work, const double* weights, const ConflictSource& source,
                      int32_t n, const WeightRange* range) {
    PairGraph* graph = &work->graph;
    for (int32_t i = 0; i < n; i++) {
        double gain = rescaleWeight(weights[i], range) - diagonalEntry(source, n, i);
        graph->unscored[i] = !std::isfinite(gain);
        graph->gains[i] = graph->unscored[i] ? 0 : gain;
        if (graph->unscored[i]) work->undefinedTerms++;
    }
}

// A finite cost above everything a selection can gain stands for a pair cost
// that is not finite: a selection holding that pair scores below the empty one.
static void replaceUndefinedCosts(PairGraph* graph) {
    double total = 1;
    for (int32_t i = 0; i < graph->n; i++)
        if (graph->gains[i] > 0) total += graph->gains[i];
    size_t entries = graph->rowStart[graph->n];
    for (size_t e = 0; e < entries; e++)
        if (graph->costs[e] < 0) total -= graph->costs[e];
    for (size_t e = 0; e < entries; e++)
        if (std::isnan(graph->costs[e])) graph->costs[e] = total;
}

// ---- Components --------------------------------------------------------------------

static bool allocateComponents(ExactWork* work, int32_t n) {
    size_t count = candidateCount(n);
    ExactStorage* storage = &work->storage;
    return takeScratch(&storage->componentOrder, count, &work->componentOrder) &&
           takeScratch(&storage->componentStart, count + 1, &work->componentStart) &&
           takeScratch(&storage->methods, count, &work->methods) &&
           takeScratch(&storage->marks, count, &work->marks) &&
           takeScratch(&storage->boxes, 2 * count, &work->boxes) &&
           takeScratch(&storage->greedyOrder, count, &work->greedyOrder) &&
           takeScratch(&storage->greedyGains, count, &work->greedyGains);
}

// Breadth-first from each unvisited candidate in index order; marks ends all -1.
static void findComponents(ExactWork* work, int32_t n) {
    const PairGraph* graph = &work->graph;
    int32_t* order = work->componentOrder;
    int32_t* visited = work->marks;
    int32_t filled = 0;
    work->componentCount = 0;
    for (int32_t seed = 0; seed < n; seed++) {
        if (visited[seed]) continue;
        work->componentStart[work->componentCount++] = filled;
        visited[seed] = 1;
        order[filled++] = seed;
        for (int32_t head = filled - 1; head < filled; head++) {
            int32_t i = order[head];
            for (size_t e = graph->rowStart[i]; e < graph->rowStart[i + 1]; e++)
                if (!visited[graph->neighbours[e]]) {
                    visited[graph->neighbours[e]] = 1;
                    order[filled++] = graph->neighbours[e];
                }
        }
    }
    work->componentStart[work->componentCount] = filled;
    for (int32_t i = 0; i < n; i++)
        visited[i] = -1;
}

// ---- Methods ------------------------------------------------------------------------

namespace {

enum ComponentMethod { BY_MATCHING, BY_SEARCH, BY_GREEDY };

} // namespace

// Whether the component is a matching of boxes: from the view's rule when it
// named the boxes, otherwise recognised from the pair costs.
static bool isMatching(ExactWork* work, const int32_t* members, int32_t count) {
    if (work->boxesNamed) return componentCostsAreHard(&work->graph, members, count);
    return isMatchingComponent(&work->graph, members, count, work->marks, work->greedyOrder,
                               work->boxes);
}

static ComponentMethod chooseMethod(ExactWork* work, const int32_t* members, int32_t count) {
    if (count >= EXACT_MATCHING_SMALLEST && isMatching(work, members, count)) return BY_MATCHING;
    return count <= EXACT_SEARCH_LIMIT ? BY_SEARCH : BY_GREEDY;
}

static bool allocateSearch(ExactWork* work, int32_t capacity, int32_t n) {
    size_t side = candidateCount(capacity);
    SearchScratch* search = &work->search;
    ExactStorage* storage = &work->storage;
    search->capacity = capacity;
    if (!takeScratch(&storage->searchOrder, side, &search->order) ||
        !takeScratch(&storage->searchCosts, side * side, &search->costs) ||
        !takeScratch(&storage->levelGains, (side + 1) * side, &search->levelGains) ||
        !takeScratch(&storage->rewardSuffix, side * (side + 1), &search->rewardSuffix) ||
        !takeScratch(&storage->chosen, side, &search->chosen) ||
        !takeScratch(&storage->best, side, &search->best) ||
        !takeScratch(&storage->positionOf, candidateCount(n), &search->positionOf))
        return false;
    for (int32_t i = 0; i < n; i++)
        search->positionOf[i] = NOT_IN_SEARCH;
    return true;
}

// Chooses every component's method, before anything is written; the largest
// component that branch and bound will search. marks is left all -1.
static int32_t chooseMethods(ExactWork* work) {
    int32_t largest = 0;
    for (int32_t c = 0; c < work->componentCount; c++) {
        const int32_t* members = work->componentOrder + work->componentStart[c];
        int32_t count = work->componentStart[c + 1] - work->componentStart[c];
        ComponentMethod method = chooseMethod(work, members, count);
        work->methods[c] = (unsigned char)method;
        if (method == BY_SEARCH) largest = std::max(largest, count);
    }
    for (int32_t i = 0; i < work->graph.n; i++)
        work->marks[i] = -1;
    return largest;
}

static bool prepare(ExactWork* work, const double* weights, const ConflictSource& source, int32_t n,
                    const WeightRange* range) {
    if (!allocateRows(work, n) || !findPairCosts(work, source, n)) return false;
    findGains(work, weights, source, n, range);
    replaceUndefinedCosts(&work->graph);
    if (!allocateComponents(work, n)) return false;
    findComponents(work, n);
    // The names are the recognition's, so either way the same matchings are
    // built; without memory for the rule's the recognition still finds them.
    work->boxesNamed = source.rows && conflictsFollowRule(source.rows, &work->graph) &&
                       nameRuleBoxes(source.rows, work->boxes);
    return allocateSearch(work, chooseMethods(work), n);
}

// ---- Solving ---------------------------------------------------------------------------

static ComponentResult solveComponent(ExactWork* work, ComponentMethod method,
                                      const int32_t* members, int32_t count,
                                      unsigned char* selection) {
    ComponentResult result;
    if (method == BY_MATCHING &&
        solveByMatching(&work->graph, members, count, work->boxes, selection, &result))
        return result;
    if (count <= work->search.capacity)
        return searchComponent(&work->graph, members, count, EXACT_NODE_LIMIT, &work->search,
                               selection);
    // Only a component above the search limit, or a matching component the
    // library failed on that is larger than every searched one, comes here.
    return chooseGreedily(&work->graph, members, count, work->greedyOrder, work->greedyGains,
                          selection);
}

static void solveComponents(ExactWork* work, unsigned char* selection, ExactOutcome* outcome) {
    double openGap = 0;
    for (int32_t c = 0; c < work->componentCount; c++) {
        const int32_t* members = work->componentOrder + work->componentStart[c];
        int32_t count = work->componentStart[c + 1] - work->componentStart[c];
        ComponentMethod method = (ComponentMethod)work->methods[c];
        ComponentResult result = solveComponent(work, method, members, count, selection);
        outcome->nodes += result.nodes;
        if (method == BY_MATCHING && result.proven && result.nodes == 0)
            outcome->matchedComponents++;
        if (result.proven) continue;
        outcome->unprovenComponents++;
        openGap += result.bound - result.value;
    }
    outcome->bound = openGap;
}

enum { UNDEFINED_TEXT_SIZE = 64 };

// One call, so that a thread's capture takes the line as the other solvers' lines.
static void printOutcome(const ExactOutcome* outcome) {
    char undefined[UNDEFINED_TEXT_SIZE] = "";
    if (outcome->undefinedTerms > 0)
        snprintf(undefined, sizeof undefined, " (%" PRId32 " terms not finite)",
                 outcome->undefinedTerms);
    printSolverLine("exact: objective %f, bound %f, %" PRId32 " components (%" PRId32
                    " matched), %" PRId64 " nodes, %s%s\n",
                    outcome->objective, outcome->bound, outcome->components,
                    outcome->matchedComponents, outcome->nodes,
                    outcome->proven ? "proven" : "not proven", undefined);
}

// True when there is a weight and every weight equals the first: the range
// is then 0 and rescaling would make every weight not a number.
static bool weightsAllEqual(const double* weights, int32_t n, const WeightRange* range) {
    if (n == 0 || range->range != 0) return false;
    for (int32_t i = 0; i < n; i++)
        if (!(weights[i] == range->minimum)) return false;
    return true;
}

// The rescaling, except that equal weights (one candidate among them) all
// become 1: every candidate is as good as the best, the largest weight the
// rescaling gives, so the problem stays one that can be solved and proven.
// A not-a-number weight among others is no such case and keeps its range.
static WeightRange exactWeightRange(const double* weights, int32_t n) {
    WeightRange range = findWeightRange(weights, n);
    if (!weightsAllEqual(weights, n, &range)) return range;
    // (w - 0) / w is exactly 1 for any finite w but 0, and (0 + 1) / 1 too.
    bool zero = range.minimum == 0;
    range.range = zero ? 1 : range.minimum;
    range.minimum = zero ? -1 : 0;
    return range;
}

static double sourceObjective(const double* weights, const ConflictSource& source, int32_t n,
                              const unsigned char* selection) {
    if (!source.rows) return selectionObjective(weights, source.dense, n, selection);
    return rowsSelectionObjective(weights, source.rows, selection);
}

static unsigned char* solveExactFrom(double* weights, const ConflictSource& source, int32_t n,
                                     unsigned char* output, ExactOutcome* outcome) {
    ExactOutcome found = {};
    if (outcome) *outcome = found;
    unsigned char* selection = outputOrNew(output, n);
    ExactWork work = {};
    WeightRange range = exactWeightRange(weights, n);
    if (!selection || !prepare(&work, weights, source, n, &range)) {
        releaseWork(&work);
        releaseNewOutput(selection, output);
        return output;
    }
    for (int32_t i = 0; i < n; i++)
        weights[i] = rescaleWeight(weights[i], &range);
    memset(selection, 0, candidateCount(n));
    found.components = work.componentCount;
    solveComponents(&work, selection, &found);
    found.undefinedTerms = work.undefinedTerms;
    found.proven = found.unprovenComponents == 0 && found.undefinedTerms == 0;
    found.objective = sourceObjective(weights, source, n, selection);
    found.bound += found.objective;
    printOutcome(&found);
    releaseWork(&work);
    if (outcome) *outcome = found;
    return selection;
}

unsigned char* solveExactReport(double* weights, const double* conflicts, int32_t n,
                                unsigned char* output, ExactOutcome* outcome) {
    return solveExactFrom(weights, ConflictSource{conflicts, nullptr}, n, output, outcome);
}

unsigned char* solveExactRows(double* weights, const ConflictRows* rows, unsigned char* output,
                              ExactOutcome* outcome) {
    return solveExactFrom(weights, ConflictSource{nullptr, rows}, rows->n, output, outcome);
}

unsigned char* solveExact(double* weights, const double* conflicts, int32_t n,
                          unsigned char* output) {
    return solveExactReport(weights, conflicts, n, output, nullptr);
}
