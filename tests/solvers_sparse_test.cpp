// solvers_sparse_test.cpp - conflicts given by the share-a-box rule and a list
// of entries: every solver's answer on the view equals its answer on the
// dense matrix built here entry by entry, and the exact solver handles a pair
// far past the size whose dense matrix would fit in memory.
#include "solvers/solvers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

int64_t fixedClock() {
    return 7;
}

// A view together with the arrays it points into.
struct SparseProblem {
    std::vector<int32_t> firstBoxes, secondBoxes;
    std::vector<int32_t> rows, columns;
    std::vector<double> values;
    std::vector<double> weights;
    double shareCost = 0;
    SparseConflicts view() const {
        return SparseConflicts{
            (int32_t)weights.size(), firstBoxes.data(), secondBoxes.data(), shareCost,
            (int64_t)rows.size(),    rows.data(),       columns.data(),     values.data()};
    }
};

const int32_t RULE_ENTRY_DRAWS = 20;

struct Shape {
    int32_t boxes1, boxes2; // boxes of each frame
    double keep;            // chance that a box pair is a candidate
    double twins;           // chance that a candidate has a twin
    double shareCost;
    int32_t extraEntries; // listed entries, anywhere, the diagonal included
    bool unknownEntry;    // the first listed entry is not a number
    int32_t levels;       // weights of so many equal steps (ties); 0: any weights
    int32_t ruleEntries;  // listed entries between candidates that share a box
    double ruleValue;     // their value
};

// Weights in (0, 1]: any, or one of levels steps, so that many tie.
double drawWeight(const Shape& shape, double unit) {
    if (shape.levels == 0) return unit;
    return (1 + std::floor(unit * shape.levels)) / shape.levels;
}

bool shareBox(const SparseProblem& problem, size_t i, size_t j) {
    return problem.firstBoxes[i] == problem.firstBoxes[j] ||
           problem.secondBoxes[i] == problem.secondBoxes[j];
}

SparseProblem makeProblem(const Shape& shape, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    SparseProblem problem;
    problem.shareCost = shape.shareCost;
    for (int32_t a = 0; a < shape.boxes1; a++)
        for (int32_t b = 0; b < shape.boxes2; b++) {
            if (unit(random) >= shape.keep) continue;
            int32_t copies = unit(random) < shape.twins ? 2 : 1;
            for (int32_t c = 0; c < copies; c++) {
                problem.firstBoxes.push_back(a);
                problem.secondBoxes.push_back(b);
                problem.weights.push_back(drawWeight(shape, unit(random)));
            }
        }
    uint32_t n = (uint32_t)problem.weights.size();
    std::vector<std::pair<int32_t, int32_t>> cells;
    for (int32_t k = 0; n > 0 && k < shape.extraEntries; k++)
        cells.push_back({(int32_t)(random() % n), (int32_t)(random() % n)});
    std::vector<std::pair<int32_t, int32_t>> shared;
    // Draws pairs until so many share a box, or gives up after many draws.
    for (int32_t k = 0; n > 1 && k < RULE_ENTRY_DRAWS * shape.ruleEntries; k++) {
        uint32_t i = (uint32_t)(random() % n), j = (uint32_t)(random() % n);
        if (i != j && shareBox(problem, i, j)) shared.push_back({(int32_t)i, (int32_t)j});
        if (shared.size() == (size_t)shape.ruleEntries) break;
    }
    cells.insert(cells.end(), shared.begin(), shared.end());
    std::sort(cells.begin(), cells.end());
    cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
    for (const auto& cell : cells) {
        problem.rows.push_back(cell.first);
        problem.columns.push_back(cell.second);
        bool onRule = std::find(shared.begin(), shared.end(), cell) != shared.end();
        problem.values.push_back(onRule ? shape.ruleValue : unit(random) * 2 - 1);
    }
    if (shape.unknownEntry && !problem.values.empty()) problem.values[0] = NAN;
    return problem;
}

// The dense matrix, entry by entry from the rule's wording: the list wins.
std::vector<double> denseMatrix(const SparseProblem& problem) {
    size_t n = problem.weights.size();
    std::vector<double> matrix(n * n, 0.0);
    for (size_t i = 0; i < n; i++)
        for (size_t j = 0; j < n; j++)
            if (i != j && shareBox(problem, i, j)) matrix[i * n + j] = problem.shareCost;
    for (size_t k = 0; k < problem.rows.size(); k++)
        matrix[(size_t)problem.rows[k] * n + (size_t)problem.columns[k]] = problem.values[k];
    return matrix;
}

struct Answer {
    std::vector<unsigned char> selection;
    std::vector<double> weights;
    std::string lines;
};

template <typename Solve> Answer answer(const SparseProblem& problem, Solve solve) {
    Answer result;
    result.weights = problem.weights;
    result.selection.assign(problem.weights.size(), 0);
    CaptureStdout();
    // With no candidate the selection's data may be null, and a solver then
    // hands back a block of its own.
    unsigned char* made = solve(result.weights.data(), result.selection.data());
    if (made != result.selection.data()) free(made);
    fflush(stdout);
    result.lines = GetCapturedStdout();
    return result;
}

// On a view whose conflicts are the rule's the exact solver takes the boxes
// from the view, on the dense matrix it recognises them from the pair costs:
// the shapes with ties and with boxes of a single candidate check that both
// build the same matching, and those with entries on shared boxes check the
// entries that keep the rule's conflicts and those that cancel one.
// The solver's answers on the dense matrix and on the view; expects the same
// selection and console line.
std::pair<Answer, Answer> expectSameAnswers(const SparseProblem& problem,
                                            const std::vector<double>& dense,
                                            SelectionSolver solver) {
    SparseConflicts view = problem.view();
    Answer expected = answer(
        problem, [&](double* w, unsigned char* x) { return solver(w, dense.data(), view.n, x); });
    Answer got = answer(
        problem, [&](double* w, unsigned char* x) { return solveSparse(solver, w, &view, x); });
    EXPECT_EQ(got.selection, expected.selection);
    EXPECT_EQ(got.lines, expected.lines);
    return {expected, got};
}

TEST(SparseConflicts, EverySolverAnswersAsOnTheDenseMatrix) {
    const Shape shapes[] = {
        {6, 6, 0.6, 0.0, 10.0, 0, false, 0, 0, 0},     // share-a-box only: the matching path
        {8, 7, 0.5, 0.3, 10.0, 0, false, 0, 0, 0},     // with twins
        {7, 7, 0.5, 0.0, 0.3, 0, false, 0, 0, 0},      // a conflict below the gains: searched
        {6, 8, 0.6, 0.2, 10.0, 12, false, 0, 0, 0},    // listed entries over the rule, diagonal too
        {5, 5, 0.7, 0.0, 0.0, 20, false, 0, 0, 0},     // the list alone
        {6, 6, 0.6, 0.0, 10.0, 5, true, 0, 0, 0},      // an entry that is not a number
        {1, 1, 1.0, 0.0, 10.0, 0, false, 0, 0, 0},     // one candidate
        {3, 3, 0.0, 0.0, 10.0, 0, false, 0, 0, 0},     // none
        {7, 7, 0.6, 0.3, 10.0, 0, false, 2, 0, 0},     // ties among the weights
        {12, 12, 0.12, 0.4, 10.0, 0, false, 2, 0, 0},  // boxes of a single candidate, ties
        {4, 9, 0.3, 0.3, 10.0, 0, false, 3, 0, 0},     // boxes of a single candidate pair
        {7, 6, 0.6, 0.2, 10.0, 0, false, 2, 6, 4.0},   // entries that keep the conflicts
        {7, 6, 0.6, 0.2, 10.0, 0, false, 2, 6, 0.0},   // zeros: the transposed entry keeps them
        {7, 6, 0.6, 0.2, 10.0, 0, false, 2, 3, -10.0}, // entries that cancel the rule's
        {7, 6, 0.6, 0.2, 10.0, 2, false, 2, 3, 4.0},   // and entries off the rule's pairs
    };
    setSolverClock(fixedClock);
    for (uint32_t seed = 1; seed <= 6; seed++)
        for (const Shape& shape : shapes) {
            SparseProblem problem = makeProblem(shape, seed);
            std::vector<double> dense = denseMatrix(problem);
            SparseConflicts view = problem.view();
            int32_t n = view.n;
            for (int32_t s = 0; solverName(s); s++) {
                SCOPED_TRACE(testing::Message() << solverName(s) << " seed " << seed << " n " << n
                                                << " share " << shape.shareCost);
                auto [expected, got] = expectSameAnswers(problem, dense, findSolver(solverName(s)));
                for (const unsigned char* x : {expected.selection.data(), got.selection.data()}) {
                    double denseValue =
                        selectionObjective(expected.weights.data(), dense.data(), n, x);
                    double sparseValue =
                        sparseSelectionObjective(expected.weights.data(), &view, x);
                    EXPECT_TRUE(denseValue == sparseValue ||
                                (denseValue != denseValue && sparseValue != sparseValue))
                        << denseValue << " " << sparseValue;
                }
            }
        }
    setSolverClock(nullptr);
}

// Ties show where two matching graphs of the same boxes differ, and a box of
// a single candidate makes twins of the candidates it hangs on; many seeds of
// such instances for the exact solver alone.
TEST(SparseConflicts, ExactBreaksTiesAsOnTheDenseMatrix) {
    const Shape shapes[] = {
        {12, 12, 0.12, 0.4, 10.0, 0, false, 2, 0, 0}, // most boxes of a single candidate
        {10, 10, 0.2, 0.3, 10.0, 0, false, 1, 0, 0},  // every weight equal
        {9, 5, 0.3, 0.3, 10.0, 0, false, 3, 0, 0},    // more boxes in the first frame
        {5, 9, 0.3, 0.3, 10.0, 0, false, 3, 0, 0},    // more boxes in the second frame
        {8, 8, 0.3, 0.2, 10.0, 0, false, 2, 4, 3.0},  // entries that keep the conflicts
    };
    const uint32_t seeds = 100;
    for (uint32_t seed = 1; seed <= seeds; seed++)
        for (const Shape& shape : shapes) {
            SparseProblem problem = makeProblem(shape, seed);
            SCOPED_TRACE(testing::Message() << "seed " << seed << " n " << problem.weights.size());
            expectSameAnswers(problem, denseMatrix(problem), solveExact);
        }
}

TEST(SparseConflicts, DensifiesAsTheRuleAndListSay) {
    // Candidates (box1, box2): 0 = (0, 0), 1 = (0, 1), 2 = (1, 1), 3 = (1, 1).
    SparseProblem problem;
    problem.firstBoxes = {0, 0, 1, 1};
    problem.secondBoxes = {0, 1, 1, 1};
    problem.weights = {0.1, 0.2, 0.3, 0.4};
    problem.shareCost = 5;
    problem.rows = {0, 1, 3};
    problem.columns = {0, 0, 2};
    problem.values = {-1, 0, 2};
    SparseConflicts view = problem.view();
    std::vector<double> matrix;
    ASSERT_TRUE(densifyConflicts(&view, matrix));
    const std::vector<double> expected = {-1, 5, 0, 0, //
                                          0,  0, 5, 5, //
                                          0,  5, 0, 5, //
                                          0,  5, 2, 0};
    EXPECT_EQ(matrix, expected);
}

// Blocks of B boxes in each frame, every box pair of a block a candidate: the
// blocks do not interact, and each block's optimum is its best permutation
// (positive weights: a fuller matching never scores less).
TEST(SparseConflicts, ExactSolvesPastTheDenseSize) {
    const int32_t side = 5, blocks = 2100; // 52,500 candidates: a dense matrix of 22 GB
    SparseProblem problem;
    problem.shareCost = 10;
    std::mt19937 random(3);
    std::uniform_real_distribution<double> unit(0.001, 1.0);
    for (int32_t b = 0; b < blocks; b++)
        for (int32_t i = 0; i < side; i++)
            for (int32_t j = 0; j < side; j++) {
                problem.firstBoxes.push_back(b * side + i);
                problem.secondBoxes.push_back(b * side + j);
                problem.weights.push_back(unit(random));
            }
    problem.weights[0] = 0; // fixes the rescaling: min 0, max below 1
    double largest = *std::max_element(problem.weights.begin(), problem.weights.end());
    SparseConflicts view = problem.view();
    std::vector<double> weights = problem.weights;
    ExactOutcome outcome;
    CaptureStdout();
    unsigned char* selection = solveExactSparse(weights.data(), &view, nullptr, &outcome);
    GetCapturedStdout();
    ASSERT_NE(selection, nullptr);
    EXPECT_TRUE(outcome.proven);
    EXPECT_EQ(outcome.components, blocks);
    double total = 0;
    const int32_t perBlock = side * side;
    for (int32_t b = 0; b < blocks; b++) {
        std::vector<int32_t> permutation(side);
        std::iota(permutation.begin(), permutation.end(), 0);
        double best = 0;
        do {
            double value = 0;
            for (int32_t i = 0; i < side; i++)
                value += problem.weights[(size_t)(b * perBlock + i * side + permutation[i])];
            best = std::max(best, value);
        } while (std::next_permutation(permutation.begin(), permutation.end()));
        total += best / largest;
        int32_t chosen = 0;
        for (int32_t k = 0; k < perBlock; k++)
            chosen += selection[b * perBlock + k];
        EXPECT_EQ(chosen, side) << "block " << b;
    }
    free(selection);
    EXPECT_NEAR(outcome.objective, total, 1e-6);
}

} // namespace
