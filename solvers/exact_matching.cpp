// exact_matching.cpp - recognises a component made of candidate matches
// between boxes from its pair costs alone, and solves it as a maximum-weight
// matching with LEMON.
#include "solvers/exact_internal.h"

#include <lemon/list_graph.h>
#include <lemon/matching.h>

#include <algorithm>
#include <vector>

enum { NO_ANCHOR = -1 };

// When every pair cost is positive and at least the larger gain of its pair,
// dropping one end of a chosen conflict never lowers the objective, so some
// optimum chooses no conflict at all and scores the sum of its gains. If the
// conflicts are then exactly "the two candidates share a box", the graph of
// conflicts is the line graph of the graph whose vertices are the boxes and
// whose edges are the candidates, and a conflict-free choice is a matching.
//
// The boxes are found locally. When H has no triangle (boxes of two frames
// never form one), the neighbours of a candidate split into at most two
// cliques, one per box, with no conflict between them. Conversely, when every
// candidate's neighbours split so, the part of j's neighbours holding i is
// exactly i's part holding j (a third candidate in one but not the other
// would join i's two parts), so the cliques are well defined: each candidate
// lies in two, each conflict in one, and two cliques share at most one
// candidate. A clique is named by its two smallest members, or by its single
// member and side.
//
// Two candidates of the same two boxes conflict with each other and with the
// same others: they are twins, with equal closed neighbourhoods, and become
// parallel edges. The check runs on one representative per class of twins
// (the smallest), and the others take its boxes.

static bool isRepresentative(const int32_t* twinOf, int32_t i) {
    return twinOf[i] == i;
}

// True when the closed neighbourhoods of the neighbours i and j are equal.
static bool areTwins(const PairGraph* graph, int32_t i, int32_t j) {
    size_t a = graph->rowStart[i], aEnd = graph->rowStart[i + 1];
    size_t b = graph->rowStart[j], bEnd = graph->rowStart[j + 1];
    if (aEnd - a != bEnd - b) return false;
    for (;;) {
        if (a < aEnd && graph->neighbours[a] == j) a++;
        if (b < bEnd && graph->neighbours[b] == i) b++;
        if (a == aEnd || b == bEnd) return a == aEnd && b == bEnd;
        if (graph->neighbours[a++] != graph->neighbours[b++]) return false;
    }
}

// Every member's smallest twin (itself when it has none): the first twin in
// its increasing neighbour list.
static void findTwins(const PairGraph* graph, const int32_t* members, int32_t count,
                      int32_t* twinOf) {
    for (int32_t k = 0; k < count; k++) {
        int32_t i = members[k];
        twinOf[i] = i;
        for (size_t e = graph->rowStart[i]; e < graph->rowStart[i + 1]; e++) {
            int32_t j = graph->neighbours[e];
            if (j > i) break;
            if (areTwins(graph, i, j)) {
                twinOf[i] = j;
                break;
            }
        }
    }
}

static bool costsAreHard(const PairGraph* graph, int32_t i) {
    for (size_t e = graph->rowStart[i]; e < graph->rowStart[i + 1]; e++) {
        double cost = graph->costs[e];
        if (!(cost > 0) || cost < graph->gains[i] || cost < graph->gains[graph->neighbours[e]])
            return false;
    }
    return true;
}

// The name of the clique {i} and the neighbours of i on the given side.
static int64_t cliqueName(const PairGraph* graph, int32_t i, const int32_t* marks, int32_t side) {
    int32_t smallest[2] = {0, 0};
    int32_t found = 0;
    // Only representatives carry the side marks.
    for (size_t e = graph->rowStart[i]; e < graph->rowStart[i + 1] && found < 2; e++)
        if (marks[graph->neighbours[e]] == side) smallest[found++] = graph->neighbours[e];
    int64_t n = graph->n;
    // A clique of i alone: a negative name of its own for each side.
    if (found == 0) return -1 - (2 * (int64_t)i + (side & 1));
    int32_t first = std::min(i, smallest[0]);
    int32_t second =
        found == 1 ? std::max(i, smallest[0]) : std::min(std::max(i, smallest[0]), smallest[1]);
    return (int64_t)first * n + second;
}

// Marks i's representative neighbours with side 2i (those joined to its first
// one) or 2i + 1, and checks that each side is a clique with no conflict across.
static bool splitsIntoTwoCliques(const PairGraph* graph, const int32_t* twinOf, int32_t i,
                                 int32_t* marks) {
    size_t start = graph->rowStart[i], end = graph->rowStart[i + 1];
    int32_t firstSide = 2 * i, secondSide = 2 * i + 1;
    int32_t anchor = NO_ANCHOR, total = 0;
    for (size_t e = start; e < end; e++) {
        int32_t v = graph->neighbours[e];
        if (!isRepresentative(twinOf, v)) continue;
        marks[v] = secondSide;
        if (anchor == NO_ANCHOR) anchor = v;
        total++;
    }
    if (anchor == NO_ANCHOR) return true;
    marks[anchor] = firstSide;
    int32_t firstSize = 1;
    for (size_t e = graph->rowStart[anchor]; e < graph->rowStart[anchor + 1]; e++)
        if (marks[graph->neighbours[e]] == secondSide) {
            marks[graph->neighbours[e]] = firstSide;
            firstSize++;
        }
    int32_t sizes[2] = {firstSize, total - firstSize};
    for (size_t e = start; e < end; e++) {
        int32_t v = graph->neighbours[e];
        if (!isRepresentative(twinOf, v)) continue;
        int32_t inNeighbourhood = 0;
        for (size_t f = graph->rowStart[v]; f < graph->rowStart[v + 1]; f++) {
            int32_t mark = marks[graph->neighbours[f]];
            if (mark != firstSide && mark != secondSide) continue;
            if (mark != marks[v]) return false;
            inNeighbourhood++;
        }
        if (inNeighbourhood != sizes[marks[v] - firstSide] - 1) return false;
    }
    return true;
}

bool componentCostsAreHard(const PairGraph* graph, const int32_t* members, int32_t count) {
    for (int32_t k = 0; k < count; k++)
        if (!costsAreHard(graph, members[k])) return false;
    return true;
}

bool isMatchingComponent(const PairGraph* graph, const int32_t* members, int32_t count,
                         int32_t* marks, int32_t* twinOf, int64_t* boxes) {
    if (!componentCostsAreHard(graph, members, count)) return false;
    findTwins(graph, members, count, twinOf);
    for (int32_t k = 0; k < count; k++) {
        int32_t i = members[k];
        if (!isRepresentative(twinOf, i)) continue;
        if (!splitsIntoTwoCliques(graph, twinOf, i, marks)) return false;
        boxes[2 * (size_t)i] = cliqueName(graph, i, marks, 2 * i);
        boxes[2 * (size_t)i + 1] = cliqueName(graph, i, marks, 2 * i + 1);
    }
    for (int32_t k = 0; k < count; k++) {
        int32_t i = members[k];
        boxes[2 * (size_t)i] = boxes[2 * (size_t)twinOf[i]];
        boxes[2 * (size_t)i + 1] = boxes[2 * (size_t)twinOf[i] + 1];
    }
    return true;
}

typedef lemon::ListGraph BoxGraph;
typedef BoxGraph::EdgeMap<double> GainMap;

static void matchBoxes(const PairGraph* graph, const int32_t* members, int32_t count,
                       const int64_t* boxes, unsigned char* selection, double* value) {
    std::vector<int64_t> names;
    names.reserve(2 * (size_t)count);
    for (int32_t k = 0; k < count; k++) {
        names.push_back(boxes[2 * (size_t)members[k]]);
        names.push_back(boxes[2 * (size_t)members[k] + 1]);
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    BoxGraph boxGraph;
    boxGraph.reserveNode((int)names.size());
    boxGraph.reserveEdge(count);
    std::vector<BoxGraph::Node> nodes(names.size());
    for (BoxGraph::Node& node : nodes)
        node = boxGraph.addNode();
    GainMap gains(boxGraph);
    std::vector<BoxGraph::Edge> edges((size_t)count, lemon::INVALID);
    for (int32_t k = 0; k < count; k++) {
        int32_t i = members[k];
        // A member that cannot gain is never matched: it needs no edge.
        if (graph->unscored[i] || !(graph->gains[i] > 0)) continue;
        size_t a = (size_t)(std::lower_bound(names.begin(), names.end(), boxes[2 * (size_t)i]) -
                            names.begin());
        size_t b = (size_t)(std::lower_bound(names.begin(), names.end(), boxes[2 * (size_t)i + 1]) -
                            names.begin());
        edges[(size_t)k] = boxGraph.addEdge(nodes[a], nodes[b]);
        gains[edges[(size_t)k]] = graph->gains[i];
    }
    lemon::MaxWeightedMatching<BoxGraph, GainMap> matching(boxGraph, gains);
    matching.run();
    *value = 0;
    for (int32_t k = 0; k < count; k++) {
        int32_t i = members[k];
        bool matched = edges[(size_t)k] != lemon::INVALID && matching.matching(edges[(size_t)k]);
        selection[i] = matched;
        if (matched) *value += graph->gains[i];
    }
}

bool solveByMatching(const PairGraph* graph, const int32_t* members, int32_t count,
                     const int64_t* boxes, unsigned char* selection, ComponentResult* result) {
    double value = 0;
    try {
        matchBoxes(graph, members, count, boxes, selection, &value);
    } catch (...) {
        // Nothing is selected yet when the library fails, since selection is
        // written only after the matching is complete.
        return false;
    }
    result->value = value;
    result->bound = value;
    result->nodes = 0;
    result->proven = true;
    return true;
}
