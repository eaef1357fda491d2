// consensus.cpp - the selection problem split among one agent per candidate,
// whose votes move their prices until the averaged vote settles.
#include "solvers/solver_internal.h"
#include "solvers/solvers.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static const double LEARNING_RATE_SCALE = 0.1;
// A candidate is selected when at least this share of the agents votes for it.
static const double SELECTION_SHARE = 0.5;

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

// Terms of an agent's two values formed together; a block whose terms are
// all zero is not added (see addNonzeroBlock).
enum { TERM_BLOCK = 8 };

// Adds the block of terms to the value in order, or leaves the value as it is
// when every term is zero. Adding a zero changes no value but -0 (-0 + +0 is
// +0), so a value of -0 always takes its block. A term is tested after it is
// formed, so a not-a-number term (0 times infinity) is always added.
static double addNonzeroBlock(double value, const double* terms, int32_t count) {
    bool anyNonzero = false;
    for (int32_t k = 0; k < count; k++)
        anyNonzero |= terms[k] != 0;
    if (!anyNonzero && !(value == 0 && std::signbit(value))) return value;
    for (int32_t k = 0; k < count; k++)
        value += terms[k];
    return value;
}

// The agent's two candidates and their terms y_j M_ij and y_j (M_ij - A_ij) for
// count columns from start, in the candidates' rules; the agent's own column
// is set apart afterwards, so that the loop has one rule for every column and
// runs in vector lanes (the arrays never overlap).
static void formBlock(const double* __restrict prices, const double* __restrict row, int32_t start,
                      int32_t count, int32_t agent, unsigned char* __restrict excluding,
                      unsigned char* __restrict including, double* __restrict excludedTerms,
                      double* __restrict includedTerms) {
    for (int32_t k = 0; k < count; k++) {
        int32_t j = start + k;
        double margin = prices[j] - row[j];
        excluding[j] = prices[j] >= 0;
        including[j] = margin >= 0;
        excludedTerms[k] = excluding[j] * prices[j];
        includedTerms[k] = including[j] * margin;
    }
    int32_t own = agent - start;
    if (own < 0 || own >= count) return;
    excluding[agent] = 0;
    including[agent] = 1;
    excludedTerms[own] = excluding[agent] * prices[agent];
    includedTerms[own] = including[agent] * (prices[agent] - row[agent]);
}

// Agent i's choice against its prices: its own candidate out with every other
// one priced at 0 or more, or in with every one whose price covers its
// conflict. A tie or a not-a-number value takes the inclusion. The two values
// are independent sums, each over j in order, so one pass forms both.
static void chooseVote(const double* weights, const double* conflicts, int32_t n, int32_t agent,
                       ConsensusScratch* scratch) {
    const double* prices = scratch->prices + rowOffset(n, agent);
    const double* row = matrixRow(conflicts, n, agent);
    double excludedValue = 0;
    double includedValue = weights[agent];
    double excludedTerms[TERM_BLOCK];
    double includedTerms[TERM_BLOCK];
    int32_t start = 0;
    for (; start + TERM_BLOCK <= n; start += TERM_BLOCK) {
        formBlock(prices, row, start, TERM_BLOCK, agent, scratch->excluding, scratch->including,
                  excludedTerms, includedTerms);
        excludedValue = addNonzeroBlock(excludedValue, excludedTerms, TERM_BLOCK);
        includedValue = addNonzeroBlock(includedValue, includedTerms, TERM_BLOCK);
    }
    formBlock(prices, row, start, n - start, agent, scratch->excluding, scratch->including,
              excludedTerms, includedTerms);
    excludedValue = addNonzeroBlock(excludedValue, excludedTerms, n - start);
    includedValue = addNonzeroBlock(includedValue, includedTerms, n - start);
    const unsigned char* chosen =
        includedValue < excludedValue ? scratch->excluding : scratch->including;
    memcpy(scratch->votes + rowOffset(n, agent), chosen, candidateCount(n));
}

// Lowers agent i's prices by the learning rate where it voted and adds the new
// prices and the votes to the column sums. Agents are taken in order, so each
// column sum is accumulated over the agents in order, and no agent's choice
// reads another agent's prices, so stepping right after the choice is the same
// as stepping after all the choices.
static void stepPrices(int32_t n, int32_t agent, double learningRate, ConsensusScratch* scratch) {
    double* prices = scratch->prices + rowOffset(n, agent);
    const unsigned char* votes = scratch->votes + rowOffset(n, agent);
    for (int32_t j = 0; j < n; j++) {
        prices[j] = prices[j] - learningRate * votes[j];
        scratch->priceMeans[j] += prices[j];
        scratch->newVote[j] += votes[j];
    }
}

// Centres every column of prices on 0.
static void centrePrices(int32_t n, ConsensusScratch* scratch) {
    for (int32_t j = 0; j < n; j++)
        scratch->priceMeans[j] = scratch->priceMeans[j] / n;
    for (int32_t i = 0; i < n; i++) {
        double* prices = scratch->prices + rowOffset(n, i);
        for (int32_t j = 0; j < n; j++)
            prices[j] = prices[j] - scratch->priceMeans[j];
    }
}

// c_j = the share of agents that vote for j, from the vote sums; returns the
// sum of (c_j - b_j)^2 over n, not-a-number for n = 0.
static double averageVotes(int32_t n, ConsensusScratch* scratch) {
    for (int32_t j = 0; j < n; j++)
        scratch->newVote[j] = scratch->newVote[j] / n;
    double sum = 0;
    for (int32_t j = 0; j < n; j++) {
        double difference = scratch->newVote[j] - scratch->previousVote[j];
        sum += difference * difference;
    }
    return sum / n;
}

unsigned char* solveConsensus(double* weights, const double* conflicts, int32_t n,
                              unsigned char* output) {
    unsigned char* selection = outputOrNew(output, n);
    size_t count = candidateCount(n);
    // Votes and the two candidates in one byte block; prices, their means
    // and the two averaged votes in one block of doubles.
    unsigned char* bytes = (unsigned char*)allocateScratch((count + 2) * count, 1);
    double* doubles = (double*)allocateScratch((count + 3) * count, sizeof(double));
    if (!selection || !bytes || !doubles) {
        free(doubles);
        free(bytes);
        releaseNewOutput(selection, output);
        return output;
    }
    ConsensusScratch scratch = {bytes,
                                bytes + count * count,
                                bytes + count * count + count,
                                doubles,
                                doubles + count * count,
                                doubles + count * count + count,
                                doubles + count * count + 2 * count};

    ConflictIndex index;
    buildConflictIndex(&index, conflicts, n);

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
        for (int32_t j = 0; j < n; j++) {
            scratch.priceMeans[j] = 0;
            scratch.newVote[j] = 0;
        }
        for (int32_t i = 0; i < n; i++) {
            chooseVote(weights, conflicts, n, i, &scratch);
            stepPrices(n, i, learningRate, &scratch);
        }
        centrePrices(n, &scratch);
        change = averageVotes(n, &scratch);
        double* previous = scratch.previousVote;
        scratch.previousVote = scratch.newVote;
        scratch.newVote = previous;
        printf("objf: %f norm2: %f\n",
               relaxedObjectiveWith(&index, weights, conflicts, n, scratch.previousVote), change);
    }

    for (int32_t i = 0; i < n; i++)
        selection[i] = scratch.previousVote[i] >= SELECTION_SHARE;
    releaseConflictIndex(&index);
    free(doubles);
    free(bytes);
    return selection;
}
