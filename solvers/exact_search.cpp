// exact_search.cpp - the exact solver's depth-first branch and bound over one
// component, and its greedy answer for components too large to search.
#include "solvers/exact_internal.h"

#include <algorithm>
#include <cstring>

namespace {

// The search decides the members in a fixed order, position by position. At
// depth d the positions below d are decided, and the gain of an undecided
// position p is c_p minus the pair costs to the chosen ones. No choice of the
// undecided positions adds more than sum_p max(0, g_p + r_p / 2), where r_p
// sums the rewards max(0, -q_pk) to the other undecided positions: a pair's
// reward is at most half of each end's share, since x_p x_k <= (x_p + x_k) / 2.
struct Search {
    int32_t m;
    const double* costs;        // m x m
    const double* rewardSuffix; // m x (m + 1); null when no pair cost is negative
    double* levelGains;         // row d: the gains at depth d
    unsigned char* chosen;
    unsigned char* best;
    double bestValue;
    int64_t nodes;
    int64_t nodeLimit;
    bool exhausted;
    double openBound; // the largest bound of the subtrees left unexplored
};

} // namespace

static double rewardAfter(const Search* search, int32_t position, int32_t depth) {
    if (!search->rewardSuffix) return 0;
    return search->rewardSuffix[(size_t)position * (size_t)(search->m + 1) + (size_t)depth];
}

static double nodeBound(const Search* search, int32_t depth, double value) {
    const double* gains = search->levelGains + (size_t)depth * (size_t)search->m;
    double bound = value;
    for (int32_t p = depth; p < search->m; p++) {
        double reach = gains[p] + rewardAfter(search, p, depth) / 2;
        if (reach > 0) bound += reach;
    }
    return bound;
}

static void keepIfBetter(Search* search, double value) {
    if (value <= search->bestValue) return;
    search->bestValue = value;
    memcpy(search->best, search->chosen, (size_t)search->m);
}

static void explore(Search* search, int32_t depth, double value) {
    search->nodes++;
    keepIfBetter(search, value);
    double bound = nodeBound(search, depth, value);
    // A tie cannot improve on the answer held, so it is pruned too.
    if (bound <= search->bestValue) return;
    if (search->nodes >= search->nodeLimit) {
        search->exhausted = true;
        search->openBound = std::max(search->openBound, bound);
        return;
    }
    int32_t m = search->m;
    const double* gains = search->levelGains + (size_t)depth * (size_t)m;
    double* next = search->levelGains + (size_t)(depth + 1) * (size_t)m;
    const double* costs = search->costs + (size_t)depth * (size_t)m;
    // Choosing the position adds at most its gain and all its rewards; when
    // that is not positive, leaving it out is never worse.
    if (gains[depth] + rewardAfter(search, depth, depth + 1) > 0) {
        for (int32_t p = depth + 1; p < m; p++)
            next[p] = gains[p] - costs[p];
        search->chosen[depth] = 1;
        explore(search, depth + 1, value + gains[depth]);
        search->chosen[depth] = 0;
        if (search->exhausted) {
            memcpy(next + depth + 1, gains + depth + 1, (size_t)(m - depth - 1) * sizeof(double));
            search->openBound = std::max(search->openBound, nodeBound(search, depth + 1, value));
            return;
        }
    }
    memcpy(next + depth + 1, gains + depth + 1, (size_t)(m - depth - 1) * sizeof(double));
    explore(search, depth + 1, value);
}

// The scored members by decreasing gain, equal gains by index; the count.
static int32_t orderMembers(const PairGraph* graph, const int32_t* members, int32_t count,
                            int32_t* order) {
    int32_t m = 0;
    for (int32_t k = 0; k < count; k++)
        if (!graph->unscored[members[k]]) order[m++] = members[k];
    const double* gains = graph->gains;
    std::sort(order, order + m, [gains](int32_t a, int32_t b) {
        return gains[a] > gains[b] || (gains[a] == gains[b] && a < b);
    });
    return m;
}

// Fills the dense costs in search order and the reward suffixes; false when
// no pair cost is negative (the suffixes are then all 0 and not read).
static bool fillCosts(const PairGraph* graph, const int32_t* order, int32_t m,
                      SearchScratch* scratch) {
    size_t side = (size_t)m;
    memset(scratch->costs, 0, side * side * sizeof(double));
    for (int32_t p = 0; p < m; p++)
        scratch->positionOf[order[p]] = p;
    bool anyReward = false;
    for (int32_t p = 0; p < m; p++) {
        int32_t i = order[p];
        for (size_t e = graph->rowStart[i]; e < graph->rowStart[i + 1]; e++) {
            int32_t position = scratch->positionOf[graph->neighbours[e]];
            if (position == NOT_IN_SEARCH) continue;
            double cost = graph->costs[e];
            scratch->costs[(size_t)p * side + (size_t)position] = cost;
            if (cost < 0) anyReward = true;
        }
    }
    for (int32_t p = 0; p < m; p++)
        scratch->positionOf[order[p]] = NOT_IN_SEARCH;
    if (!anyReward) return false;
    size_t stride = side + 1;
    for (int32_t p = 0; p < m; p++) {
        double* suffix = scratch->rewardSuffix + (size_t)p * stride;
        suffix[m] = 0;
        // Summed from the end, so no sum is ever undone by a subtraction.
        for (int32_t d = m - 1; d >= 0; d--) {
            double cost = scratch->costs[(size_t)p * side + (size_t)d];
            suffix[d] = suffix[d + 1] + (d != p && cost < 0 ? -cost : 0);
        }
    }
    return true;
}

ComponentResult searchComponent(const PairGraph* graph, const int32_t* members, int32_t count,
                                int64_t nodeLimit, SearchScratch* scratch,
                                unsigned char* selection) {
    for (int32_t k = 0; k < count; k++)
        selection[members[k]] = 0;
    int32_t m = orderMembers(graph, members, count, scratch->order);
    bool rewards = fillCosts(graph, scratch->order, m, scratch);
    Search search = {m,
                     scratch->costs,
                     rewards ? scratch->rewardSuffix : nullptr,
                     scratch->levelGains,
                     scratch->chosen,
                     scratch->best,
                     0,
                     0,
                     nodeLimit,
                     false,
                     0};
    for (int32_t p = 0; p < m; p++) {
        scratch->levelGains[p] = graph->gains[scratch->order[p]];
        scratch->chosen[p] = 0;
        scratch->best[p] = 0;
    }
    explore(&search, 0, 0);
    for (int32_t p = 0; p < m; p++)
        selection[scratch->order[p]] = scratch->best[p];
    ComponentResult result;
    result.value = search.bestValue;
    result.proven = !search.exhausted;
    result.bound = result.proven ? search.bestValue : std::max(search.bestValue, search.openBound);
    result.nodes = search.nodes;
    return result;
}

ComponentResult chooseGreedily(const PairGraph* graph, const int32_t* members, int32_t count,
                               int32_t* order, double* gains, unsigned char* selection) {
    int32_t m = orderMembers(graph, members, count, order);
    ComponentResult result = {0, 0, 0, false};
    for (int32_t k = 0; k < count; k++)
        selection[members[k]] = 0;
    for (int32_t p = 0; p < m; p++) {
        int32_t i = order[p];
        gains[i] = graph->gains[i];
        double rewards = 0;
        for (size_t e = graph->rowStart[i]; e < graph->rowStart[i + 1]; e++)
            if (graph->costs[e] < 0 && !graph->unscored[graph->neighbours[e]])
                rewards -= graph->costs[e];
        double reach = graph->gains[i] + rewards / 2;
        if (reach > 0) result.bound += reach;
    }
    for (int32_t p = 0; p < m; p++) {
        int32_t i = order[p];
        if (gains[i] <= 0) continue;
        selection[i] = 1;
        result.value += gains[i];
        for (size_t e = graph->rowStart[i]; e < graph->rowStart[i + 1]; e++)
            gains[graph->neighbours[e]] -= graph->costs[e];
    }
    result.bound = std::max(result.bound, result.value);
    return result;
}
