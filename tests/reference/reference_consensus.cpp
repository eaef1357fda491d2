// reference_consensus.cpp - the plain consensus solver, the exact reference
// for solvers/consensus.cpp.
#include "solvers/solver_internal.h"
#include "tests/reference/reference_solvers.h"

#include <cstdio>
#include <cstring>
#include <vector>

static const double LEARNING_RATE_SCALE = 0.1;
// A candidate is selected when at least this share of the agents votes for it.
static const double SELECTION_SHARE = 0.5;

namespace {

// Scratch memory of one call: n x n votes and prices in one block each, rows
// by agent.
struct ConsensusScratch {
    unsigned char* votes;     // V, row i = agent i's selection
    unsigned char* excluding; // agent's selection with its own candidate out
    unsigned char* including; // agent's selection with its own candidate in
    double* prices;           // M, row i = agent i's prices
    double* priceMeans;       // m, column means of M
    double* previousVote;     // b, the latest averaged vote
    double* newVote;          // c, this iteration's averaged vote
};

} // namespace

// Agent i's choice against its prices: its own candidate out with every other
// one priced at 0 or more, or in with every one whose price covers its
// conflict. A tie or a not-a-number value takes the inclusion.
static void chooseVote(const double* weights, const double* conflicts, int32_t n, int32_t agent,
                       ConsensusScratch* scratch) {
    const double* prices = scratch->prices + rowOffset(n, agent);
    const double* row = matrixRow(conflicts, n, agent);
    double excludedValue = 0;
    for (int32_t j = 0; j < n; j++) {
        scratch->excluding[j] = prices[j] >= 0 && j != agent;
        excludedValue += scratch->excluding[j] * prices[j];
    }
    double includedValue = weights[agent];
    for (int32_t j = 0; j < n; j++) {
        double margin = prices[j] - row[j];
        scratch->including[j] = margin >= 0 || j == agent;
        includedValue += scratch->including[j] * margin;
    }
    const unsigned char* chosen =
        includedValue < excludedValue ? scratch->excluding : scratch->including;
    memcpy(scratch->votes + rowOffset(n, agent), chosen, candidateCount(n));
}

// Lowers each price by the learning rate where the agent voted, then centres
// every column on 0, the column sums accumulated over the agents in order.
static void movePrices(int32_t n, double learningRate, ConsensusScratch* scratch) {
    for (int32_t i = 0; i < n; i++) {
        double* prices = scratch->prices + rowOffset(n, i);
        const unsigned char* votes = scratch->votes + rowOffset(n, i);
        for (int32_t j = 0; j < n; j++)
            prices[j] = prices[j] - learningRate * votes[j];
    }
    for (int32_t j = 0; j < n; j++)
        scratch->priceMeans[j] = 0;
    for (int32_t i = 0; i < n; i++) {
        const double* prices = scratch->prices + rowOffset(n, i);
        for (int32_t j = 0; j < n; j++)
            scratch->priceMeans[j] += prices[j];
    }
    for (int32_t j = 0; j < n; j++)
        scratch->priceMeans[j] = scratch->priceMeans[j] / n;
    for (int32_t i = 0; i < n; i++) {
        double* prices = scratch->prices + rowOffset(n, i);
        for (int32_t j = 0; j < n; j++)
            prices[j] = prices[j] - scratch->priceMeans[j];
    }
}

// c_j = the share of agents that vote for j; returns the sum of (c_j - b_j)^2
// over n, not-a-number for n = 0.
static double averageVotes(int32_t n, ConsensusScratch* scratch) {
    for (int32_t j = 0; j < n; j++)
        scratch->newVote[j] = 0;
    for (int32_t i = 0; i < n; i++) {
        const unsigned char* votes = scratch->votes + rowOffset(n, i);
        for (int32_t j = 0; j < n; j++)
            scratch->newVote[j] += votes[j];
    }
    for (int32_t j = 0; j < n; j++)
        scratch->newVote[j] = scratch->newVote[j] / n;
    double sum = 0;
    for (int32_t j = 0; j < n; j++) {
        double difference = scratch->newVote[j] - scratch->previousVote[j];
        sum += difference * difference;
    }
    return sum / n;
}

unsigned char* referenceSolveConsensus(double* weights, const double* conflicts, int32_t n,
                                       unsigned char* output) {
    unsigned char* selection = outputOrNew(output, n);
    size_t count = candidateCount(n);
    // Votes and the two candidates in one byte block; prices, their means
    // and the two averaged votes in one block of doubles.
    std::vector<unsigned char> byteVector;
    std::vector<double> doubleVector;
    if (!selection || !makeScratch(&byteVector, (count + 2) * count) ||
        !makeScratch(&doubleVector, (count + 3) * count)) {
        releaseNewOutput(selection, output);
        return output;
    }
    unsigned char* bytes = byteVector.data();
    double* doubles = doubleVector.data();
    ConsensusScratch scratch = {bytes,
                                bytes + count * count,
                                bytes + count * count + count,
                                doubles,
                                doubles + count * count,
                                doubles + count * count + count,
                                doubles + count * count + 2 * count};

    WeightRange range = findWeightRange(weights, n);
    for (int32_t i = 0; i < n; i++)
        weights[i] = rescaleWeight(weights[i], &range);
    selectLargest(selection, n, range.largestIndex);
    // Prices, their means and the averaged vote start at 0 (the block is
    // zero-filled); the vote then at the unit vector of the largest weight.
    double learningRate = LEARNING_RATE_SCALE * (1 - 1.0 / n);
    if (range.largestIndex != NO_CANDIDATE) scratch.previousVote[range.largestIndex] = 1;

    int32_t counter = SOLVER_ITERATIONS;
    double change = FIRST_CHANGE_MEASURE;
    while (continueIterating(&counter, change)) {
        // Every agent chooses before any price moves.
        for (int32_t i = 0; i < n; i++)
            chooseVote(weights, conflicts, n, i, &scratch);
        movePrices(n, learningRate, &scratch);
        change = averageVotes(n, &scratch);
        double* previous = scratch.previousVote;
        scratch.previousVote = scratch.newVote;
        scratch.newVote = previous;
        printf("objf: %f norm2: %f\n",
               referenceRelaxedObjective(weights, conflicts, n, scratch.previousVote), change);
    }

    for (int32_t i = 0; i < n; i++)
        selection[i] = scratch.previousVote[i] >= SELECTION_SHARE;
    return selection;
}
