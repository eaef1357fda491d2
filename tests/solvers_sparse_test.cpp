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

struct Shape {
    int32_t boxes1, boxes2; // boxes of each frame
    double keep;            // chance that a box pair is a candidate
    double twins;           // chance that a candidate has a twin
    double shareCost;
    int32_t extraEntries; // listed entries, anywhere, the diagonal included
    bool unknownEntry;    // the first listed entry is not a number
};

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
                problem.weights.push_back(unit(random));
            }
        }
    int32_t n = (int32_t)problem.weights.size();
    std::vector<std::pair<int32_t, int32_t>> cells;
    for (int32_t k = 0; n > 0 && k < shape.extraEntries; k++)
        cells.push_back({(int32_t)(random() % (uint32_t)n), (int32_t)(random() % (uint32_t)n)});
    std::sort(cells.begin(), cells.end());
    cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
    for (const auto& cell : cells) {
        problem.rows.push_back(cell.first);
        problem.columns.push_back(cell.second);
        problem.values.push_back(unit(random) * 2 - 1);
    }
    if (shape.unknownEntry && !problem.values.empty()) problem.values[0] = NAN;
    return problem;
}

// The dense matrix, entry by entry from the rule's wording: the list wins.
std::vector<double> denseMatrix(const SparseProblem& problem) {
    size_t n = problem.weights.size();
    std::vector<double> matrix(n * n, 0.0);
    for (size_t i = 0; i < n; i++)
        for (size_t j = 0; j < n; j++) {
            bool share = problem.firstBoxes[i] == problem.firstBoxes[j] ||
                         problem.secondBoxes[i] == problem.secondBoxes[j];
            if (i != j && share) matrix[i * n + j] = problem.shareCost;
        }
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

TEST(SparseConflicts, EverySolverAnswersAsOnTheDenseMatrix) {
    const Shape shapes[] = {
        {6, 6, 0.6, 0.0, 10.0, 0, false},  // share-a-box only: the matching path
        {8, 7, 0.5, 0.3, 10.0, 0, false},  // with twins
        {7, 7, 0.5, 0.0, 0.3, 0, false},   // a conflict below the gains: searched
        {6, 8, 0.6, 0.2, 10.0, 12, false}, // listed entries over the rule, diagonal too
        {5, 5, 0.7, 0.0, 0.0, 20, false},  // the list alone
        {6, 6, 0.6, 0.0, 10.0, 5, true},   // an entry that is not a number
        {1, 1, 1.0, 0.0, 10.0, 0, false},  // one candidate
        {3, 3, 0.0, 0.0, 10.0, 0, false},  // none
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
                SelectionSolver solver = findSolver(solverName(s));
                Answer expected = answer(problem, [&](double* w, unsigned char* x) {
                    return solver(w, dense.data(), n, x);
                });
                Answer got = answer(problem, [&](double* w, unsigned char* x) {
                    return solveSparse(solver, w, &view, x);
                });
                EXPECT_EQ(got.selection, expected.selection);
                EXPECT_EQ(got.lines, expected.lines);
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
