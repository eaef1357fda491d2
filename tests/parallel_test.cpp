// parallel_test.cpp - utils' parallel routine and the solvers on several threads at once.
#include "solvers/solvers.h"
#include "utils/parallel.h"
#include "utils/random.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

// ---- runParallel ------------------------------------------------------------------

struct CountingContext {
    std::vector<std::atomic<int>> calls;
    std::vector<int64_t> results;
    std::vector<int32_t> progress;
    std::thread::id caller;
    bool progressOffCaller = false;
    explicit CountingContext(int32_t count) : calls((size_t)count), results((size_t)count, 0) {}
};

void countingWork(int32_t index, void* context) {
    CountingContext* counting = (CountingContext*)context;
    counting->calls[(size_t)index]++;
    // Enough arithmetic per item that threads overlap; unsigned, because the
    // products wrap. The mask keeps 44 bits, which an int64_t holds.
    uint64_t value = (uint64_t)index;
    for (int i = 0; i < 20000; i++)
        value = (value * 6364136223846793005ULL + 1442695040888963407ULL) & 0xFFFFFFFFFFFULL;
    counting->results[(size_t)index] = (int64_t)value;
}

void recordProgress(int32_t finished, int32_t count, void* context) {
    CountingContext* counting = (CountingContext*)context;
    EXPECT_GE(count, finished);
    if (std::this_thread::get_id() != counting->caller) counting->progressOffCaller = true;
    counting->progress.push_back(finished);
}

TEST(RunParallel, EveryItemOnceSameResultsAndOrderedProgressForAnyThreadCount) {
    const struct {
        int32_t count;
        int32_t jobs;
    } cases[] = {{0, 4}, {1, 8}, {7, 1}, {7, 0}, {7, -3}, {100, 2}, {100, 8}, {5, 64}, {157, 15}};
    std::vector<int64_t> expected;
    for (const auto& c : cases) {
        CountingContext counting(c.count);
        counting.caller = std::this_thread::get_id();
        int32_t threads = runParallel(c.count, c.jobs, countingWork, recordProgress, &counting);
        SCOPED_TRACE("count " + std::to_string(c.count) + " jobs " + std::to_string(c.jobs));
        int32_t wanted = c.jobs < 1 ? 1 : (c.jobs < c.count ? c.jobs : c.count);
        EXPECT_EQ(threads, c.count == 0 ? 0 : wanted);
        ASSERT_EQ(counting.progress.size(), (size_t)c.count);
        for (int32_t i = 0; i < c.count; i++) {
            EXPECT_EQ(counting.calls[(size_t)i].load(), 1) << "item " << i;
            EXPECT_EQ(counting.progress[(size_t)i], i + 1);
        }
        EXPECT_FALSE(counting.progressOffCaller);
        // Results by index equal those of the single-threaded run.
        CountingContext single(c.count);
        single.caller = std::this_thread::get_id();
        runParallel(c.count, 1, countingWork, nullptr, &single);
        EXPECT_EQ(counting.results, single.results);
    }
}

TEST(AvailableCores, IsAtLeastOne) {
    EXPECT_GE(availableCores(), 1);
}

// ---- Solvers on threads -------------------------------------------------------------

// A random association-like problem: weights in [0, 1), conflicts of 10
// between candidates that share an end.
struct Problem {
    std::vector<double> weights;
    std::vector<double> conflicts;
    int32_t n;
};

Problem makeProblem(int32_t n, uint32_t seed) {
    Problem problem{std::vector<double>((size_t)n), std::vector<double>((size_t)n * (size_t)n), n};
    uint32_t state = seed;
    std::vector<int32_t> first((size_t)n), second((size_t)n);
    for (int32_t i = 0; i < n; i++) {
        problem.weights[(size_t)i] = drawRandomFrom(&state) / (double)RANDOM_MAX;
        first[(size_t)i] = drawRandomFrom(&state) % 8;
        second[(size_t)i] = drawRandomFrom(&state) % 8;
    }
    for (int32_t i = 0; i < n; i++)
        for (int32_t j = 0; j < n; j++)
            if (i != j &&
                (first[(size_t)i] == first[(size_t)j] || second[(size_t)i] == second[(size_t)j]))
                problem.conflicts[(size_t)i * (size_t)n + (size_t)j] = 10;
    return problem;
}

struct SolvedProblem {
    std::vector<unsigned char> selection;
    std::string lines;
};

struct SolveContext {
    SelectionSolver solve;
    const std::vector<Problem>* problems;
    std::vector<SolvedProblem> solved;
};

void solveCaptured(int32_t index, void* context) {
    SolveContext* solving = (SolveContext*)context;
    Problem problem = (*solving->problems)[(size_t)index];
    SolverOutput output;
    captureSolverOutput(&output);
    unsigned char* selection =
        solving->solve(problem.weights.data(), problem.conflicts.data(), problem.n, nullptr);
    captureSolverOutput(nullptr);
    SolvedProblem& solved = solving->solved[(size_t)index];
    solved.selection.assign(selection, selection + problem.n);
    solved.lines = output.text;
    EXPECT_TRUE(output.complete);
    free(selection);
}

TEST(SolversOnThreads, GiveWhatOneThreadGivesAndCaptureTheirOwnLines) {
    const SelectionSolver solvers[] = {solveProjectedGradient, solveBestResponse, solveSigmoid,
                                       solveConsensus};
    std::vector<Problem> problems;
    for (int32_t k = 0; k < 24; k++)
        problems.push_back(makeProblem(12 + k, 100u + (uint32_t)k));
    setSolverSeed(1700000123);
    for (SelectionSolver solve : solvers) {
        SolveContext single{solve, &problems, std::vector<SolvedProblem>(problems.size())};
        runParallel((int32_t)problems.size(), 1, solveCaptured, nullptr, &single);
        SolveContext parallel{solve, &problems, std::vector<SolvedProblem>(problems.size())};
        runParallel((int32_t)problems.size(), 8, solveCaptured, nullptr, &parallel);
        // Captured lines are the lines the solver prints when nothing captures.
        std::vector<double> weights = problems[0].weights;
        testing::internal::CaptureStdout();
        free(solve(weights.data(), problems[0].conflicts.data(), problems[0].n, nullptr));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), single.solved[0].lines);
        for (size_t k = 0; k < problems.size(); k++) {
            EXPECT_EQ(parallel.solved[k].selection, single.solved[k].selection) << "problem " << k;
            EXPECT_EQ(parallel.solved[k].lines, single.solved[k].lines) << "problem " << k;
            EXPECT_FALSE(single.solved[k].lines.empty());
        }
    }
    setSolverClock(nullptr);
}

// Silenced, every solver selects what it selects when printing, and prints
// nothing, neither on standard output nor into a capture.
TEST(SolverSilence, KeepsTheSelectionAndDropsTheLines) {
    const SelectionSolver solvers[] = {solveProjectedGradient, solveBestResponse, solveSigmoid,
                                       solveConsensus, solveExact};
    Problem problem = makeProblem(20, 11u);
    setSolverSeed(1700000123);
    for (SelectionSolver solve : solvers) {
        std::vector<double> weights = problem.weights;
        testing::internal::CaptureStdout();
        unsigned char* printed =
            solve(weights.data(), problem.conflicts.data(), problem.n, nullptr);
        EXPECT_FALSE(testing::internal::GetCapturedStdout().empty());
        weights = problem.weights;
        SolverOutput output;
        captureSolverOutput(&output);
        silenceSolverOutput(1);
        testing::internal::CaptureStdout();
        unsigned char* silent = solve(weights.data(), problem.conflicts.data(), problem.n, nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        silenceSolverOutput(0);
        captureSolverOutput(nullptr);
        EXPECT_TRUE(output.text.empty());
        ASSERT_TRUE(printed && silent);
        EXPECT_EQ(std::vector<unsigned char>(silent, silent + problem.n),
                  std::vector<unsigned char>(printed, printed + problem.n));
        free(printed);
        free(silent);
    }
    setSolverClock(nullptr);
}

// The seed override is the clock reading those seconds; an uncaptured thread
// prints on standard output.
TEST(SolverSeed, IsTheClockReadingThatManySeconds) {
    Problem problem = makeProblem(30, 7u);
    std::vector<std::string> printed;
    std::vector<std::vector<unsigned char>> chosen;
    for (int run = 0; run < 2; run++) {
        if (run == 0) setSolverSeed(4000000001LL);
        if (run == 1) setSolverClock([]() -> int64_t { return 4000000001LL; });
        std::vector<double> weights = problem.weights;
        testing::internal::CaptureStdout();
        unsigned char* selection =
            solveProjectedGradient(weights.data(), problem.conflicts.data(), problem.n, nullptr);
        printed.push_back(testing::internal::GetCapturedStdout());
        chosen.emplace_back(selection, selection + problem.n);
        free(selection);
    }
    setSolverClock(nullptr);
    EXPECT_EQ(printed[0], printed[1]);
    EXPECT_EQ(chosen[0], chosen[1]);
    EXPECT_NE(printed[0].find("objf: "), std::string::npos);
}

} // namespace
