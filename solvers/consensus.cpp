// consensus.cpp - the selection problem split among one agent per candidate,
// whose votes move their prices until the averaged vote settles.
#include "solvers/solver_internal.h"
#include "solvers/solvers.h"

#include <cstdio>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

static const double LEARNING_RATE_SCALE = 0.1;
// A candidate is selected when at least this share of the agents votes for it.
static const double SELECTION_SHARE = 0.5;

namespace {

// Views into the scratch memory of one call: n x n votes and prices in one
// vector each, rows by agent.
struct ConsensusScratch {
    unsigned char* votes; // V, row i = agent i's selection
    double* prices;       // M, row i = agent i's prices
    double* priceMeans;   // m, column means of M (sums while they are accumulated)
    double* pendingMeans; // with an index: the last means, not yet taken off the prices
    double* previousVote; // b, the latest averaged vote
    double* newVote;      // c, this iteration's averaged vote
};

} // namespace

// Agents that choose side by side. Each agent's two values are sums over j in
// order that no other agent reads, so advancing several agents together
// changes no bit of any sum; it only lets their add chains overlap in time,
// where one agent alone waits on every add.
enum { AGENT_GROUP = 4 };

// Doubles between the scratch vectors (see solveConsensus).
enum { VECTOR_GAP = 40 };

// While an agent's choice is open, its vote row holds both candidates: the
// exclusion candidate in one bit, the inclusion candidate in the other.
enum { EXCLUSION_BIT = 1, INCLUSION_BIT = 2 };

// Agents first .. first + GROUP - 1 form their two candidates against their
// prices, writing both into their vote rows, and their two values, each term
// formed as y_j * M_ij or y_j * (M_ij - A_ij) exactly as for one agent alone
// (a not-a-number or infinite price or conflict therefore counts as it does
// there). Sets includes[g] when agent first + g takes its inclusion
// candidate: on a tie and on a not-a-number value too.
template <int GROUP>
static void chooseCandidates(const double* weights, const double* conflicts, int32_t n,
                             int32_t first, ConsensusScratch* scratch, bool* includes) {
    const double* prices[GROUP];
    const double* rows[GROUP];
    unsigned char* votes[GROUP];
    double excludedValue[GROUP];
    double includedValue[GROUP];
    for (int g = 0; g < GROUP; g++) {
        prices[g] = scratch->prices + rowOffset(n, first + g);
        rows[g] = matrixRow(conflicts, n, first + g);
        votes[g] = scratch->votes + rowOffset(n, first + g);
        excludedValue[g] = 0;
        includedValue[g] = weights[first + g];
    }
    for (int32_t j = 0; j < n; j++) {
        for (int g = 0; g < GROUP; g++) {
            bool own = j == first + g;
            double price = prices[g][j];
            double margin = price - rows[g][j];
            // Bitwise, not logical: the signs of the prices follow no pattern,
            // so a branch on them would mostly be mispredicted.
            unsigned char excluding = (unsigned char)((price >= 0) & !own);
            unsigned char including = (unsigned char)((margin >= 0) | own);
            excludedValue[g] += excluding * price;
            includedValue[g] += including * margin;
            votes[g][j] = (unsigned char)(excluding * EXCLUSION_BIT + including * INCLUSION_BIT);
        }
    }
    for (int g = 0; g < GROUP; g++)
        includes[g] = !(includedValue[g] < excludedValue[g]);
}

// Lowers agent i's prices by the learning rate where it voted and adds the
// new prices and the votes to the column sums. Agents are taken in order, so
// each column sum is accumulated over the agents in order, and no agent's
// choice reads another agent's prices, so stepping right after the choice is
// the same as stepping after all the choices.
static void stepVotedPrices(int32_t n, int32_t agent, double learningRate,
                            ConsensusScratch* scratch) {
    double* prices = scratch->prices + rowOffset(n, agent);
    const unsigned char* votes = scratch->votes + rowOffset(n, agent);
    for (int32_t j = 0; j < n; j++) {
        prices[j] = prices[j] - learningRate * votes[j];
        scratch->priceMeans[j] += prices[j];
        scratch->newVote[j] += votes[j];
    }
}

// Settles agent i's vote row on the candidate it chose and steps its prices.
static void stepPrices(int32_t n, int32_t agent, bool includes, double learningRate,
                       ConsensusScratch* scratch) {
    unsigned char* votes = scratch->votes + rowOffset(n, agent);
    unsigned char chosenBit = includes ? INCLUSION_BIT : EXCLUSION_BIT;
    for (int32_t j = 0; j < n; j++)
        votes[j] = (votes[j] & chosenBit) != 0;
    stepVotedPrices(n, agent, learningRate, scratch);
}

// Every agent chooses and steps its prices, a group of agents at a time.
static void chooseAndStep(const double* weights, const double* conflicts, int32_t n,
                          double learningRate, ConsensusScratch* scratch) {
    bool includes[AGENT_GROUP];
    int32_t first = 0;
    for (; first + AGENT_GROUP <= n; first += AGENT_GROUP) {
        chooseCandidates<AGENT_GROUP>(weights, conflicts, n, first, scratch, includes);
        for (int g = 0; g < AGENT_GROUP; g++)
            stepPrices(n, first + g, includes[g], learningRate, scratch);
    }
    for (; first < n; first++) {
        chooseCandidates<1>(weights, conflicts, n, first, scratch, includes);
        stepPrices(n, first, includes[0], learningRate, scratch);
    }
}

// ---- With a conflict index ------------------------------------------------------
// An agent's two values matter only through the test S+ < S-, so a term needs
// the right value, not the right sign of a zero. Prices are always finite: they
// start at 0 and move by finite steps. With a finite matrix every margin is
// finite too, so a term y_j * t_j is t_j or a zero, and a zero of either sign
// leaves a sum's value as it is. Off the index the margin M_ij - A_ij is M_ij
// itself (A_ij is a zero), so an agent reads only its prices and its few
// conflicts. Centring is put off until the next iteration's pass over each
// row, so that one pass over the prices serves the centring, the choice and
// the price step; it is the same subtraction, so it gives the same prices.

namespace {

// The columns of one agent's row where its candidates' rules differ from
// "price 0 or more": its conflicts and its own column.
struct SpecialColumns {
    const int32_t* columns; // the agent's conflict columns, increasing
    const double* values;   // their conflicts
    size_t count;
    size_t at;    // the next conflict column
    int32_t own;  // the agent's own column
    bool ownDone; // the own column lies behind
};

} // namespace

static SpecialColumns specialColumnsOf(const ConflictIndex* index, int32_t agent) {
    size_t start = index->rowStart[(size_t)agent];
    return SpecialColumns{index->columns.data() + start,
                          index->values.data() + start,
                          index->rowStart[(size_t)agent + 1] - start,
                          0,
                          agent,
                          false};
}

// The next special column, or INT32_MAX when none is left.
static int32_t nextSpecial(const SpecialColumns* special) {
    int32_t conflict = special->at < special->count ? special->columns[special->at] : INT32_MAX;
    if (special->ownDone || conflict < special->own) return conflict;
    return special->own;
}

// The terms of special column j of the two values, from its price; moves past
// the column.
static void specialTerms(SpecialColumns* special, int32_t j, double price, double* excludedTerm,
                         double* includedTerm) {
    double conflict = 0;
    if (special->at < special->count && special->columns[special->at] == j)
        conflict = special->values[special->at++];
    double margin = price - conflict;
    if (j != special->own) {
        *includedTerm = margin >= 0 ? margin : 0.0;
        return;
    }
    // The own candidate is always in the inclusion, never in the exclusion.
    special->ownDone = true;
    *excludedTerm = 0;
    *includedTerm = margin;
}

// Agents first .. first + GROUP - 1 take the pending centring off their
// prices and find whether each takes its inclusion candidate (on a tie and
// on a not-a-number value too).
template <int GROUP>
static void chooseIndexed(const ConflictIndex* index, const double* weights, int32_t n,
                          int32_t first, ConsensusScratch* scratch, bool* includes) {
    double* prices[GROUP];
    SpecialColumns special[GROUP];
    int32_t next[GROUP];
    double excludedValue[GROUP];
    double includedValue[GROUP];
    for (int g = 0; g < GROUP; g++) {
        prices[g] = scratch->prices + rowOffset(n, first + g);
        special[g] = specialColumnsOf(index, first + g);
        next[g] = nextSpecial(&special[g]);
        excludedValue[g] = 0;
        includedValue[g] = weights[first + g];
    }
    const double* means = scratch->pendingMeans;
    for (int32_t j = 0; j < n; j++) {
        for (int g = 0; g < GROUP; g++) {
            double price = prices[g][j] - means[j];
            prices[g][j] = price;
            double excludedTerm = price >= 0 ? price : 0.0;
            double includedTerm = excludedTerm;
            if (j == next[g]) {
                specialTerms(&special[g], j, price, &excludedTerm, &includedTerm);
                next[g] = nextSpecial(&special[g]);
            }
            excludedValue[g] += excludedTerm;
            includedValue[g] += includedTerm;
        }
    }
    for (int g = 0; g < GROUP; g++)
        includes[g] = !(includedValue[g] < excludedValue[g]);
}

// The vote of agent i for special column j, from its centred price; moves past
// the column.
static double specialVote(SpecialColumns* special, int32_t j, double price, bool includes) {
    double conflict = 0;
    if (special->at < special->count && special->columns[special->at] == j)
        conflict = special->values[special->at++];
    if (j == special->own) {
        special->ownDone = true;
        return includes ? 1.0 : 0.0;
    }
    double margin = includes ? price - conflict : price;
    return margin >= 0 ? 1.0 : 0.0;
}

// Steps one price by its vote, 0.0 or 1.0, and adds the new price and the vote
// to their column sums.
static void stepPrice(double* prices, int32_t j, double vote, double learningRate,
                      ConsensusScratch* scratch) {
    prices[j] = prices[j] - learningRate * vote;
    scratch->priceMeans[j] += prices[j];
    scratch->newVote[j] += vote;
}

// stepPrice for agents first .. first + GROUP - 1 in columns start .. stop - 1,
// each voted by "price 0 or more": per column the agents in order, so that
// each column sum takes them in order; two columns at a time in vector lanes,
// the same operations on each column, so the same doubles.
template <int GROUP>
static void stepRun(double* const* rows, double* priceSums, double* voteSums, int32_t start,
                    int32_t stop, double learningRate) {
    int32_t j = start;
#ifdef __SSE2__
    const __m128d zero = _mm_setzero_pd();
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d rate = _mm_set1_pd(learningRate);
    for (; j + 2 <= stop; j += 2) {
        __m128d sums = _mm_loadu_pd(priceSums + j);
        __m128d votes = _mm_loadu_pd(voteSums + j);
        for (int g = 0; g < GROUP; g++) {
            __m128d price = _mm_loadu_pd(rows[g] + j);
            __m128d vote = _mm_and_pd(_mm_cmpge_pd(price, zero), one);
            price = _mm_sub_pd(price, _mm_mul_pd(rate, vote));
            _mm_storeu_pd(rows[g] + j, price);
            sums = _mm_add_pd(sums, price);
            votes = _mm_add_pd(votes, vote);
        }
        _mm_storeu_pd(priceSums + j, sums);
        _mm_storeu_pd(voteSums + j, votes);
    }
#endif
    for (; j < stop; j++) {
        for (int g = 0; g < GROUP; g++) {
            double vote = rows[g][j] >= 0 ? 1.0 : 0.0;
            rows[g][j] = rows[g][j] - learningRate * vote;
            priceSums[j] += rows[g][j];
            voteSums[j] += vote;
        }
    }
}

// The votes of agents first .. first + GROUP - 1 from their centred prices,
// each used at once for the price step and the column sums: by the rule
// "price 0 or more" between special columns, by their own rules on them. The
// votes are not stored: nothing reads them after the step.
template <int GROUP>
static void stepIndexed(const ConflictIndex* index, int32_t n, int32_t first, const bool* includes,
                        double learningRate, ConsensusScratch* scratch) {
    double* rows[GROUP];
    SpecialColumns special[GROUP];
    int32_t next[GROUP];
    for (int g = 0; g < GROUP; g++) {
        rows[g] = scratch->prices + rowOffset(n, first + g);
        special[g] = specialColumnsOf(index, first + g);
        next[g] = nextSpecial(&special[g]);
    }
    for (int32_t j = 0;; j++) {
        int32_t stop = n;
        for (int g = 0; g < GROUP; g++)
            if (next[g] < stop) stop = next[g];
        stepRun<GROUP>(rows, scratch->priceMeans, scratch->newVote, j, stop, learningRate);
        j = stop;
        if (j == n) return;
        for (int g = 0; g < GROUP; g++) {
            double vote = rows[g][j] >= 0 ? 1.0 : 0.0;
            if (j == next[g]) {
                vote = specialVote(&special[g], j, rows[g][j], includes[g]);
                next[g] = nextSpecial(&special[g]);
            }
            stepPrice(rows[g], j, vote, learningRate, scratch);
        }
    }
}

// Every agent chooses and steps its prices, a group at a time; then the
// column sums become the means that the next iteration takes off.
static void chooseAndStepIndexed(const ConflictIndex* index, const double* weights, int32_t n,
                                 double learningRate, ConsensusScratch* scratch) {
    bool includes[AGENT_GROUP];
    int32_t first = 0;
    for (; first + AGENT_GROUP <= n; first += AGENT_GROUP) {
        chooseIndexed<AGENT_GROUP>(index, weights, n, first, scratch, includes);
        stepIndexed<AGENT_GROUP>(index, n, first, includes, learningRate, scratch);
    }
    for (; first < n; first++) {
        chooseIndexed<1>(index, weights, n, first, scratch, includes);
        stepIndexed<1>(index, n, first, includes, learningRate, scratch);
    }
    for (int32_t j = 0; j < n; j++)
        scratch->pendingMeans[j] = scratch->priceMeans[j] / n;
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
    // Votes in one byte block (they also hold the two candidates while an
    // agent chooses); prices, their means and the two averaged votes in one
    // block of doubles.
    ScratchVector<unsigned char> bytes;
    // The four vectors stand VECTOR_GAP doubles apart from the prices and
    // from each other: with n a power of two they would otherwise share their
    // offsets modulo 4 KiB with every price row, and the processor then takes
    // a load from one for a read of a store to another and waits.
    size_t vectors = count * count + VECTOR_GAP;
    size_t stride = count + VECTOR_GAP;
    ScratchVector<double> doubleVector;
    if (!selection || !makeScratch(&bytes, count * count) ||
        !makeScratch(&doubleVector, vectors + 4 * stride)) {
        releaseNewOutput(selection, output);
        return output;
    }
    double* doubles = doubleVector.data();
    ConsensusScratch scratch = {bytes.data(),
                                doubles,
                                doubles + vectors,
                                doubles + vectors + stride,
                                doubles + vectors + 2 * stride,
                                doubles + vectors + 3 * stride};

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
        if (index.sparse) {
            chooseAndStepIndexed(&index, weights, n, learningRate, &scratch);
        } else {
            chooseAndStep(weights, conflicts, n, learningRate, &scratch);
            centrePrices(n, &scratch);
        }
        change = averageVotes(n, &scratch);
        double* previous = scratch.previousVote;
        scratch.previousVote = scratch.newVote;
        scratch.newVote = previous;
        if (solverLinesWanted())
            printSolverLine(
                "objf: %f norm2: %f\n",
                relaxedObjectiveWith(&index, weights, conflicts, n, scratch.previousVote), change);
    }

    for (int32_t i = 0; i < n; i++)
        selection[i] = scratch.previousVote[i] >= SELECTION_SHARE;
    return selection;
}
