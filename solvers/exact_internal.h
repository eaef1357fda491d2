// exact_internal.h - what the exact solver's files share: the pair-cost graph,
// the components, and the two ways a component is solved.
//
// The objective over 0/1 vectors is sum_i c_i x_i - sum_{i<j} q_ij x_i x_j with
// the gain c_i = w_i - A_ii and the pair cost q_ij = A_ij + A_ji. Candidates
// with no nonzero pair cost between them do not interact, so each connected
// component of the graph of nonzero pair costs is solved on its own.
#ifndef SOLVERS_EXACT_INTERNAL_H
#define SOLVERS_EXACT_INTERNAL_H

#include <cstddef>
#include <cstdint>

// The nonzero pair costs, row by row in increasing neighbour order; every pair
// appears in both rows. A pair cost that is not finite is replaced by
// prohibitionCost, a finite cost larger than anything a selection can gain.
struct PairGraph {
    int32_t n;
    size_t* rowStart;        // n + 1 offsets
    int32_t* neighbours;     // up to twice the off-diagonal nonzeros of A
    double* costs;           // q_ij beside each neighbour
    double* gains;           // n gains c_i; 0 for an unscored candidate
    unsigned char* unscored; // 1: the gain is not a number, never selected
};

// A component's answer: its members' choices are written into the selection.
struct ComponentResult {
    double value; // the members' objective, in the order the search summed it
    double bound; // no choice of the members scores above it
    int64_t nodes;
    bool proven;
};

// The branch-and-bound scratch of a component of up to capacity members.
struct SearchScratch {
    int32_t capacity;
    int32_t* order;        // members by decreasing gain
    double* costs;         // capacity x capacity pair costs in that order
    double* levelGains;    // (capacity + 1) x capacity gains, one row per depth
    double* rewardSuffix;  // capacity x (capacity + 1): sum over later k of max(0, -q_jk)
    unsigned char* chosen; // capacity flags along the current path
    unsigned char* best;   // capacity flags of the best choice found
    int32_t* positionOf;   // n entries, each NOT_IN_SEARCH between searches
};

enum { NOT_IN_SEARCH = -1 };

// Solves the component's members exactly by depth-first branch and bound,
// stopping after nodeLimit nodes (then proven is false and bound is the
// largest bound of the subtrees left). members has count <= scratch capacity.
ComponentResult searchComponent(const PairGraph* graph, const int32_t* members, int32_t count,
                                int64_t nodeLimit, SearchScratch* scratch,
                                unsigned char* selection);

// The component's choice made by adding members in decreasing gain while each
// adds; bound is the component's root bound. Never proven. order and gains
// are scratch of graph->n entries.
ComponentResult chooseGreedily(const PairGraph* graph, const int32_t* members, int32_t count,
                               int32_t* order, double* gains, unsigned char* selection);

// True when every pair cost in the component is positive and at least the
// larger gain of its pair: a chosen conflict never pays.
bool componentCostsAreHard(const PairGraph* graph, const int32_t* members, int32_t count);

// True when componentCostsAreHard holds and the conflicts
// are exactly "share a box": the graph is the line graph of a graph of boxes.
// Candidates of the same two boxes (twins) are allowed. The boxes are written
// into boxes (two per member, 2 * graph->n entries). marks and twinOf hold
// graph->n entries; marks is set to -1 by the caller before the first call.
bool isMatchingComponent(const PairGraph* graph, const int32_t* members, int32_t count,
                         int32_t* marks, int32_t* twinOf, int64_t* boxes);

struct ConflictRows;

// True when the pair-cost graph's edges are exactly the pairs that share a box
// in the view the rows were formed from (no listed entry adds or removes one).
bool conflictsFollowRule(const ConflictRows* rows, const PairGraph* graph);

// For a view whose conflicts follow its rule, every candidate's two boxes
// named as isMatchingComponent names them (2 * n entries), taken from the
// view's box groups instead of the pair costs; false when memory runs out.
bool nameRuleBoxes(const ConflictRows* rows, int64_t* boxes);

// The maximum-weight matching of the component's boxes, the members being the
// edges; false when the matching library fails (nothing is then written).
bool solveByMatching(const PairGraph* graph, const int32_t* members, int32_t count,
                     const int64_t* boxes, unsigned char* selection, ComponentResult* result);

#endif
