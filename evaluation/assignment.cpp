// assignment.cpp - maximum-cardinality and maximum-weight bipartite assignments with LEMON.
#include "evaluation/evaluation.h"

#include <lemon/network_simplex.h>
#include <lemon/preflow.h>
#include <lemon/smart_graph.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <vector>

namespace {

typedef lemon::SmartDigraph Graph;
typedef Graph::ArcMap<int64_t> ArcValues;

// The assignment as a flow network: source -> row -> column -> sink, every
// arc of capacity 1, a pair's arc costing minus its weight.
struct AssignmentNetwork {
    Graph graph;
    Graph::Node source, sink;
    std::vector<Graph::Arc> pairArcs;
    ArcValues capacity{graph};
    ArcValues cost{graph};

    int64_t rowCount, columnCount;

    AssignmentNetwork(const WeightedPair* pairs, int32_t pairCount, int32_t rows, int32_t columns)
        : rowCount(rows), columnCount(columns) {
        source = graph.addNode();
        sink = graph.addNode();
        std::vector<Graph::Node> rowNodes((size_t)rows), columnNodes((size_t)columns);
        for (Graph::Node& row : rowNodes)
            addUnitArc(source, row = graph.addNode(), 0);
        for (Graph::Node& column : columnNodes)
            addUnitArc(column = graph.addNode(), sink, 0);
        pairArcs.reserve((size_t)pairCount);
        for (int32_t k = 0; k < pairCount; ++k)
            pairArcs.push_back(addUnitArc(rowNodes[(size_t)pairs[k].row],
                                          columnNodes[(size_t)pairs[k].column], -pairs[k].weight));
    }

    Graph::Arc addUnitArc(Graph::Node from, Graph::Node to, int64_t arcCost) {
        Graph::Arc arc = graph.addArc(from, to);
        capacity[arc] = 1;
        cost[arc] = arcCost;
        return arc;
    }
};

// The most pairs that can be chosen at once: the network's maximum flow.
int64_t mostPairs(AssignmentNetwork* network) {
    lemon::Preflow<Graph, ArcValues> preflow(network->graph, network->capacity, network->source,
                                             network->sink);
    preflow.runMinCut();
    return preflow.flowValue();
}

// Adds a free arc past the pairs, so that every unit of flow that gains
// nothing goes straight to the sink and the flow uses as few pairs as it
// likes; returns the flow that fills every row or every column.
int64_t openBypass(AssignmentNetwork* network) {
    int64_t most = std::min(network->rowCount, network->columnCount);
    Graph::Arc bypass = network->graph.addArc(network->source, network->sink);
    network->capacity[bypass] = most;
    network->cost[bypass] = 0;
    return most;
}

// Sends exactly flow units at least cost and marks the pairs that carry one.
int32_t sendFlow(const AssignmentNetwork& network, int64_t flow, unsigned char* chosen) {
    lemon::NetworkSimplex<Graph, int64_t, int64_t> simplex(network.graph);
    simplex.upperMap(network.capacity).costMap(network.cost);
    simplex.stSupply(network.source, network.sink, flow);
    if (simplex.run() != lemon::NetworkSimplex<Graph, int64_t, int64_t>::OPTIMAL) return -1;
    int32_t count = 0;
    for (size_t k = 0; k < network.pairArcs.size(); ++k) {
        chosen[k] = simplex.flow(network.pairArcs[k]) > 0 ? 1 : 0;
        count += chosen[k];
    }
    return count;
}

int validPairs(const WeightedPair* pairs, int32_t pairCount, int32_t rowCount,
               int32_t columnCount) {
    for (int32_t k = 0; k < pairCount; ++k) {
        const WeightedPair& pair = pairs[k];
        if (pair.row < 0 || pair.row >= rowCount || pair.column < 0 || pair.column >= columnCount ||
            pair.weight < 0)
            return 0;
    }
    return 1;
}

int32_t failed(unsigned char* chosen, int32_t pairCount) {
    if (pairCount > 0) memset(chosen, 0, (size_t)pairCount);
    return -1;
}

// Builds the network, lets shapeFlow set the flow to send and sends it.
int32_t assign(const WeightedPair* pairs, int32_t pairCount, int32_t rowCount, int32_t columnCount,
               unsigned char* chosen, int64_t (*shapeFlow)(AssignmentNetwork*)) {
    if (pairCount <= 0) return 0;
    if (!validPairs(pairs, pairCount, rowCount, columnCount)) return failed(chosen, pairCount);
    try {
        AssignmentNetwork network(pairs, pairCount, rowCount, columnCount);
        int32_t count = sendFlow(network, shapeFlow(&network), chosen);
        return count < 0 ? failed(chosen, pairCount) : count;
    } catch (const std::exception&) {
        return failed(chosen, pairCount);
    }
}

} // namespace

int32_t assignMostPairs(const WeightedPair* pairs, int32_t pairCount, int32_t rowCount,
                        int32_t columnCount, unsigned char* chosen) {
    return assign(pairs, pairCount, rowCount, columnCount, chosen, mostPairs);
}

int32_t assignHeaviestPairs(const WeightedPair* pairs, int32_t pairCount, int32_t rowCount,
                            int32_t columnCount, unsigned char* chosen) {
    return assign(pairs, pairCount, rowCount, columnCount, chosen, openBypass);
}
