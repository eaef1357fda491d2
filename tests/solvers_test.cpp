// solvers_test.cpp - tests of the selection problem: the objectives, the
// preamble the solvers share, and the four solvers' results and console lines.
#include "solvers/solver_internal.h"
#include "solvers/solvers.h"
#include "utils/random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

const double NOT_A_NUMBER = std::nan("");

// ---- Helpers -------------------------------------------------------------------

int64_t fixedClockValue = 0;

int64_t fixedClock(void) {
    return fixedClockValue;
}

// The solvers' tests run with a clock that the test sets.
class SolverTest : public testing::Test {
  protected:
    void SetUp() override {
        fixedClockValue = 0;
        setSolverClock(fixedClock);
    }
    void TearDown() override {
        setSolverClock(nullptr);
    }
};

// The first clock value whose draws have the given parities, one per
// candidate in index order: the time-seeded solvers start from them.
int64_t clockWithParities(const std::vector<int>& parities) {
    for (int64_t clock = 0;; clock++) {
        seedRandom((uint32_t)clock);
        size_t matched = 0;
        while (matched < parities.size() && drawRandom() % 2 == parities[matched])
            matched++;
        if (matched == parities.size()) return clock;
    }
}

// The runtime prints a not-a-number with or without a sign; the tests do not care.
std::string withoutNanSigns(std::string text) {
    for (size_t at = text.find("-nan"); at != std::string::npos; at = text.find("-nan"))
        text.erase(at, 1);
    return text;
}

struct SolverRun {
    std::vector<unsigned char> output;
    std::vector<double> weights; // as the solver left them
    std::string lines;
};

SolverRun runSolver(SelectionSolver solver, std::vector<double> weights,
                    const std::vector<double>& conflicts) {
    int32_t n = (int32_t)weights.size();
    CaptureStdout();
    unsigned char* output = solver(weights.data(), conflicts.data(), n, nullptr);
    fflush(stdout);
    SolverRun run;
    run.lines = withoutNanSigns(GetCapturedStdout());
    run.output.assign(output, output + n);
    run.weights = weights;
    free(output);
    return run;
}

std::vector<double> zeroMatrix(size_t n) {
    return std::vector<double>(n * n, 0.0);
}

struct NamedSolver {
    const char* name;
    SelectionSolver solver;
};

const NamedSolver ALL_SOLVERS[] = {
    {"projected gradient", solveProjectedGradient},
    {"selection", solveSelection},
    {"best response", solveBestResponse},
    {"sigmoid", solveSigmoid},
    {"consensus", solveConsensus},
    {"exact", solveExact},
};

// ---- Objectives ------------------------------------------------------------------

TEST(Objectives, IdentitiesHoldOnRandomInstances) {
    enum { INSTANCES = 300, LARGEST_N = 7 };
    std::mt19937 generator(20240611u);
    std::uniform_real_distribution<double> value(-2.0, 2.0);
    std::uniform_int_distribution<int> bit(0, 1);
    for (int instance = 0; instance < INSTANCES; instance++) {
        int32_t n = 1 + instance % LARGEST_N;
        std::vector<double> w(n), a(n * n), symmetric(n * n), point(n), y(n);
        std::vector<unsigned char> x(n), zero(n, 0);
        for (double& entry : w)
            entry = value(generator);
        for (double& entry : a)
            entry = value(generator);
        for (int32_t i = 0; i < n; i++) {
            point[i] = value(generator);
            x[i] = (unsigned char)bit(generator);
            y[i] = x[i];
            for (int32_t j = 0; j < n; j++)
                symmetric[i * n + j] = (a[i * n + j] + a[j * n + i]) / 2;
        }
        SCOPED_TRACE(instance);

        // A 0/1 point gives every product the same value in both routines.
        EXPECT_EQ(selectionObjective(w.data(), a.data(), n, x.data()),
                  relaxedObjective(w.data(), a.data(), n, y.data()));
        EXPECT_EQ(ridgeSelectionObjective(w.data(), 0.75, n, x.data()),
                  ridgeObjective(w.data(), 0.75, n, y.data()));

        // The negated form first, then the linear terms in index order: exact.
        double relaxed = relaxedObjective(w.data(), a.data(), n, point.data());
        double rebuilt = quadraticForm(a.data(), n, point.data()) * -1;
        double linear = 0;
        for (int32_t i = 0; i < n; i++) {
            rebuilt += w[i] * point[i];
            linear += w[i] * point[i];
        }
        EXPECT_EQ(relaxed, rebuilt);
        const double ROUNDING = 1e-12;
        EXPECT_NEAR(relaxed, linear - quadraticForm(a.data(), n, point.data()), ROUNDING);
        EXPECT_NEAR(relaxed, relaxedObjective(w.data(), symmetric.data(), n, point.data()),
                    ROUNDING);
        EXPECT_NEAR(selectionObjective(w.data(), a.data(), n, x.data()),
                    selectionObjective(w.data(), symmetric.data(), n, x.data()), ROUNDING);

        EXPECT_EQ(selectionObjective(w.data(), a.data(), n, zero.data()), 0.0);
        int32_t chosen = instance % n;
        std::vector<unsigned char> single(n, 0);
        single[chosen] = 1;
        EXPECT_EQ(selectionObjective(w.data(), a.data(), n, single.data()),
                  w[chosen] - a[chosen * n + chosen]);
        // Bytes count with their value: 2 counts twice on the line, four times
        // on the diagonal.
        single[chosen] = 2;
        EXPECT_EQ(selectionObjective(w.data(), a.data(), n, single.data()),
                  2 * w[chosen] - 4 * a[chosen * n + chosen]);
        EXPECT_EQ(ridgeSelectionObjective(w.data(), 0.75, n, single.data()), 2 * w[chosen] - 3.0);
    }
}

TEST(Objectives, SmallExactValues) {
    const double w[] = {0.5, -1.25, 2.0};
    const double a[] = {1, 2, 0, -1, 0.5, 4, 0, 0, 3};
    const double y[] = {1.0, 0.5, -2.0};
    // A_ij y_i y_j summed: 1 + 1 + 0 - 0.5 + 0.125 - 4 + 0 + 0 + 12.
    EXPECT_EQ(quadraticForm(a, 3, y), 9.625);
    EXPECT_EQ(relaxedObjective(w, a, 3, y), 0.5 - 0.625 - 4.0 - 9.625);
    // With lambda 0 the ridge objective is the dot product.
    EXPECT_EQ(ridgeObjective(w, 0.0, 3, y), 0.5 - 0.625 - 4.0);
    EXPECT_EQ(ridgeObjective(w, 2.0, 3, y), 0.5 - 0.625 - 4.0 - 2.0 * 5.25);
    EXPECT_EQ(quadraticForm(a, 0, y), 0.0);
}

// ---- Preamble --------------------------------------------------------------------

TEST(Preamble, FindsTheRangeAndSelectsTheFirstLargest) {
    struct Case {
        std::vector<double> weights;
        double minimum;
        double range;
        int32_t largestIndex;
        std::vector<unsigned char> output;
    };
    const Case cases[] = {
        {{3, 7, 7}, 3, 4, 1, {0, 1, 0}},
        {{-2, 0, 2}, -2, 4, 2, {0, 0, 1}},
        {{NOT_A_NUMBER, 2, NOT_A_NUMBER}, 2, 0, 1, {0, 1, 0}},
        // Nothing exceeds the running maximum's start: nothing is selected.
        {{-1e20, -1e30}, -1e30, -1e20 + 1e30, NO_CANDIDATE, {0, 0}},
        {{}, 1e20, -1e20 - 1e20, NO_CANDIDATE, {}},
    };
    for (const Case& c : cases) {
        int32_t n = (int32_t)c.weights.size();
        SCOPED_TRACE(n);
        WeightRange range = findWeightRange(c.weights.data(), n);
        EXPECT_EQ(range.minimum, c.minimum);
        EXPECT_EQ(range.range, c.range);
        EXPECT_EQ(range.largestIndex, c.largestIndex);
        std::vector<unsigned char> output(n, 9);
        selectLargest(output.data(), n, range.largestIndex);
        EXPECT_EQ(output, c.output);
    }

    const double weights[] = {3, 7, 7};
    WeightRange range = findWeightRange(weights, 3);
    EXPECT_EQ(rescaleWeight(3, &range), 0.0);
    EXPECT_EQ(rescaleWeight(7, &range), 1.0);
    const double equal[] = {5};
    range = findWeightRange(equal, 1);
    EXPECT_TRUE(std::isnan(rescaleWeight(5, &range)));
}

TEST(Preamble, LineSearchStepIsClampedOnOneSide) {
    const double INFINITE = INFINITY;
    struct Case {
        double slope;
        double curvature;
        double step;
    };
    const Case cases[] = {
        {3, 0.5, 3},      {-3, 0.5, 0},   {0, 0.5, 0},  // no upper bound when b > 0
        {-3, -0.5, 1},    {1, -0.5, -1},  {1, 0.25, 2}, // no lower bound when b <= 0
        {0.5, -1, -0.25}, {-1, 0, 1},     {0, 0, 1},    // -inf and 0/0 both become 1
        {1, 0, 1},        {1, 1e-320, 1}, // an overflowing quotient is not finite either
        {INFINITE, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.slope << " " << c.curvature);
        EXPECT_EQ(lineSearchStep(c.slope, c.curvature), c.step);
    }
}

// ---- The contract all solvers share ---------------------------------------------

TEST_F(SolverTest, EverySolverFillsTheOutputAndRescalesTheWeights) {
    const std::vector<double> conflicts = zeroMatrix(3);
    for (const NamedSolver& named : ALL_SOLVERS) {
        SCOPED_TRACE(named.name);
        double weights[] = {-2, 0, 2};
        unsigned char buffer[] = {7, 7, 7};
        CaptureStdout();
        unsigned char* output = named.solver(weights, conflicts.data(), 3, buffer);
        GetCapturedStdout();
        EXPECT_EQ(output, buffer);
        for (unsigned char byte : buffer)
            EXPECT_LE(byte, 1);
        EXPECT_EQ(weights[0], 0.0);
        EXPECT_EQ(weights[1], 0.5);
        EXPECT_EQ(weights[2], 1.0);

        SolverRun run = runSolver(named.solver, {-2, 0, 2}, conflicts);
        EXPECT_EQ(run.output, std::vector<unsigned char>(buffer, buffer + 3));
        EXPECT_EQ(run.weights, (std::vector<double>{0, 0.5, 1}));
    }
}

// Every allocation a solver makes is made to fail in turn, with and without a
// caller's output: the solver then prints nothing, leaves the weights and the
// caller's bytes alone and returns the caller's output (null for none).
TEST_F(SolverTest, EverySolverKeepsItsContractWhenAnAllocationFails) {
    const std::vector<double> conflicts = {0, 1, 0, 1, 0, 0, 0, 0, 0};
    const std::vector<double> original = {0.5, -1, 2};
    const int32_t MOST_ALLOCATIONS = 8;
    for (const NamedSolver& named : ALL_SOLVERS) {
        for (bool callersOutput : {false, true}) {
            int32_t failures = 0;
            for (int32_t allowed = 0; allowed < MOST_ALLOCATIONS; allowed++) {
                SCOPED_TRACE(std::string(named.name) + (callersOutput ? ", caller's output" : "") +
                             ", allocations allowed: " + std::to_string(allowed));
                std::vector<double> weights = original;
                unsigned char buffer[] = {7, 7, 7};
                unsigned char* given = callersOutput ? buffer : nullptr;
                failSolverAllocationAfter(allowed);
                CaptureStdout();
                unsigned char* output = named.solver(weights.data(), conflicts.data(), 3, given);
                fflush(stdout);
                std::string printed = GetCapturedStdout();
                bool refused = failSolverAllocationAfter(-1);
                if (output != given) free(output);
                if (!refused) continue;
                failures++;
                EXPECT_EQ(output, given);
                EXPECT_EQ(printed, "");
                EXPECT_EQ(weights, original);
                EXPECT_EQ(std::vector<unsigned char>(buffer, buffer + 3),
                          (std::vector<unsigned char>{7, 7, 7}));
            }
            EXPECT_GT(failures, 0) << named.name << ": no allocation was made to fail";
        }
    }
}

TEST_F(SolverTest, EmptyProblemsAndEqualWeights) {
    struct Case {
        const char* name;
        SelectionSolver solver;
        std::vector<double> weights;
        std::vector<double> conflicts;
        const char* lines;
        std::vector<unsigned char> output;
    };
    // The empty sums are negated, so the objectives of an empty problem print
    // as -0; the sigmoid score is a plain sum from 0.
    const Case cases[] = {
        {"projected gradient, n = 0",
         solveProjectedGradient,
         {},
         {},
         "objf: -0.000000\nobjf: -0.000000 norm2: 0 dt: 0 iter: 998 yAy: 0\n",
         {}},
        {"projected gradient, equal",
         solveProjectedGradient,
         {5, 5, 5},
         zeroMatrix(3),
         "objf: nan\nobjf: nan norm2: nan dt: nan iter: 998 yAy: nan\n",
         {0, 0, 0}},
        {"best response, n = 0",
         solveBestResponse,
         {},
         {},
         "objf: -0.000000\nobjf: -0.000000\n",
         {}},
        // No response is accepted: the preamble's first largest weight stays.
        {"best response, equal",
         solveBestResponse,
         {5, 5, 5},
         zeroMatrix(3),
         "objf: nan\nobjf: nan\n",
         {1, 0, 0}},
        {"sigmoid, n = 0",
         solveSigmoid,
         {},
         {},
         "objf: 0.000000\nobjf: 0.000000 norm2: nan dt: 1.000000\nobjf: 0.000000\n",
         {}},
        {"sigmoid, equal",
         solveSigmoid,
         {5, 5, 5},
         zeroMatrix(3),
         "objf: nan\nobjf: 0.000000 norm2: nan dt: 1.000000\nobjf: 0.000000\n",
         {0, 0, 0}},
        {"consensus, n = 0", solveConsensus, {}, {}, "objf: -0.000000 norm2: nan\n", {}},
        {"consensus, n = 1", solveConsensus, {4}, {0.5}, "objf: nan norm2: 0.000000\n", {1}},
        // Each agent votes for itself alone: half the votes, which selects.
        {"consensus, equal",
         solveConsensus,
         {5, 5},
         {0, 1, 1, 0},
         "objf: nan norm2: 0.250000\nobjf: nan norm2: 0.000000\n",
         {1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SolverRun run = runSolver(c.solver, c.weights, c.conflicts);
        EXPECT_EQ(run.lines, c.lines);
        EXPECT_EQ(run.output, c.output);
    }
}

// ---- Projected gradient ------------------------------------------------------------

TEST_F(SolverTest, ProjectedGradientSmallRuns) {
    struct Case {
        const char* name;
        std::vector<int> parities; // of the start draws, one per candidate
        std::vector<double> weights;
        std::vector<double> conflicts;
        const char* lines;
        std::vector<unsigned char> output;
    };
    const std::vector<double> negativeDiagonal = {-1, 0, 0, 0, -1, 0, 0, 0, -1};
    const Case cases[] = {
        // A zero matrix: the gradient is w, the step |w|^2 = 1.25 undivided;
        // the start (parity times weight) shows only in the first line, and
        // every start moves to 0, 1, 1 and stays there.
        {"zero, start 0 0 0",
         {0, 0, 0},
         {1, 2, 3},
         zeroMatrix(3),
         "objf: 0.000000\nobjf: 1.500000 norm2: 0 dt: 1.25 iter: 997 yAy: 0\n",
         {0, 1, 1}},
        {"zero, start 0 0.5 0",
         {0, 1, 0},
         {1, 2, 3},
         zeroMatrix(3),
         "objf: 0.250000\nobjf: 1.500000 norm2: 0 dt: 1.25 iter: 997 yAy: 0\n",
         {0, 1, 1}},
        {"zero, start 0 0 1",
         {0, 0, 1},
         {1, 2, 3},
         zeroMatrix(3),
         "objf: 1.000000\nobjf: 1.500000 norm2: 0 dt: 1.25 iter: 997 yAy: 0\n",
         {0, 1, 1}},
        {"zero, start 0 0.5 1",
         {1, 1, 1},
         {1, 2, 3},
         zeroMatrix(3),
         "objf: 1.250000\nobjf: 1.500000 norm2: 0 dt: 1.25 iter: 997 yAy: 0\n",
         {0, 1, 1}},
        // g'Ag = -|g|^2 < 0: the step is |g|^2 / (2 |g'Ag|) = 0.5, not negative.
        {"negative curvature",
         {0, 0, 0},
         {1, 2, 3},
         negativeDiagonal,
         "objf: 0.000000\nobjf: 3.500000 norm2: 0 dt: 0.5 iter: 997 yAy: -2\n",
         {0, 1, 1}},
        // Candidate 1 moves from 0 by its weight to exactly the threshold and
        // the run ends there: in the loop it rounds to 0, at the end to 1.
        {"threshold",
         {0, 0, 1},
         {0, 1e-16, 1},
         zeroMatrix(3),
         "objf: 1.000000\nobjf: 1.000000 norm2: 1e-16 dt: 1 iter: 998 yAy: 0\n",
         {0, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fixedClockValue = clockWithParities(c.parities);
        SolverRun run = runSolver(solveProjectedGradient, c.weights, c.conflicts);
        EXPECT_EQ(run.lines, c.lines);
        EXPECT_EQ(run.output, c.output);
    }
}

TEST_F(SolverTest, ProjectedGradientCyclingOnAnAsymmetricMatrixRunsAllIterations) {
    // w - 2Ay is not the gradient of this objective, and the steps cycle from
    // every start: the counter ends at -1.
    const std::vector<double> conflicts = {2, -3, -1, 2, 1, 3, 0, -1, 2};
    for (int64_t clock = 0; clock < 4; clock++) {
        fixedClockValue = clock;
        SolverRun run = runSolver(solveProjectedGradient, {3, 2, 0}, conflicts);
        SCOPED_TRACE(run.lines);
        size_t secondLine = run.lines.find('\n') + 1;
        EXPECT_NE(run.lines.find(" iter: -1 yAy: ", secondLine), std::string::npos);
        EXPECT_EQ(run.lines.find('\n', secondLine), run.lines.size() - 1);
    }
}

TEST_F(SolverTest, TimeSeededSolversRepeatWithTheSameClock) {
    enum { INSTANCES = 20, N = 6 };
    std::mt19937 generator(7u);
    std::uniform_real_distribution<double> value(0.0, 1.0);
    for (int instance = 0; instance < INSTANCES; instance++) {
        SCOPED_TRACE(instance);
        std::vector<double> weights(N), conflicts(N * N);
        for (double& w : weights)
            w = value(generator);
        for (int32_t i = 0; i < N; i++)
            for (int32_t j = 0; j <= i; j++)
                conflicts[i * N + j] = conflicts[j * N + i] = value(generator) - 0.3;
        fixedClockValue = 1000 + instance;
        for (SelectionSolver solver : {solveProjectedGradient, solveSigmoid}) {
            SolverRun first = runSolver(solver, weights, conflicts);
            SolverRun second = runSolver(solver, weights, conflicts);
            EXPECT_EQ(first.lines, second.lines);
            EXPECT_EQ(first.output, second.output);
        }
        // With no negative conflict, the smallest weight's gradient is never
        // positive, so the projected-gradient solver never selects it.
        for (double& entry : conflicts)
            entry = entry < 0 ? 0 : entry;
        size_t smallest = 0;
        for (size_t i = 0; i < weights.size(); i++)
            if (weights[i] < weights[smallest]) smallest = i;
        EXPECT_EQ(runSolver(solveProjectedGradient, weights, conflicts).output[smallest], 0);
    }
}

// ---- Best response ------------------------------------------------------------------

TEST_F(SolverTest, BestResponseCases) {
    struct Case {
        const char* name;
        std::vector<double> weights;
        std::vector<double> conflicts;
        const char* lines;
        std::vector<unsigned char> output;
    };
    const Case cases[] = {
        // The start 0.01, 0.26, 0.51 scores 0.64; every component is w_i >= 0,
        // so the first response takes all and the second repeats it.
        {"zero matrix", {1, 2, 3}, zeroMatrix(3), "objf: 0.640000\nobjf: 1.500000\n", {1, 1, 1}},
        // Candidates 1 and 2 each conflict with themselves only; at either
        // one the other's component is 1 and its own -1, and both score 0, so
        // the responses alternate for all 1000 iterations and end on 2.
        {"alternating",
         {0, 1, 1},
         {1e5, 1, 1, 0, 1, 0, 0, 0, 1},
         "objf: -9.510400\nobjf: 0.000000\n",
         {0, 0, 1}},
        // Every component is negative, the response {1} scores below the
        // start and its slope is negative: the step is 0 and the run ends
        // with the preamble's selection.
        {"no accept", {1, 0}, {1, 0, 0, 0.75}, "objf: 0.249825\nobjf: 0.249825\n", {1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SolverRun run = runSolver(solveBestResponse, c.weights, c.conflicts);
        EXPECT_EQ(run.lines, c.lines);
        EXPECT_EQ(run.output, c.output);
    }
}

// ---- Sigmoid --------------------------------------------------------------------------

// Replaces every printed change measure in (0, 1e-16] by "tiny": the run ends
// on such a value, whose digits come from the last bits of exp.
std::string withTinyChanges(std::string lines) {
    const std::string label = "norm2: ";
    for (size_t at = lines.find(label); at != std::string::npos; at = lines.find(label, at + 1)) {
        size_t start = at + label.size();
        size_t end = lines.find(' ', start);
        double change = atof(lines.substr(start, end - start).c_str());
        if (change > 0 && change <= SOLVER_TOLERANCE) lines.replace(start, end - start, "tiny");
    }
    return lines;
}

TEST_F(SolverTest, SigmoidSmallRuns) {
    struct Case {
        const char* name;
        std::vector<int> parities; // of the start draws, one per candidate
        std::vector<double> conflicts;
        const char* lines;
        std::vector<unsigned char> output;
    };
    std::vector<double> selfConflict = zeroMatrix(3);
    selfConflict[1 * 3 + 1] = 1;
    // Weights 1, 2, 3 throughout, rescaled 0, 0.5, 1; candidate 0 has weight
    // 0 and stays at u = 0, level 1.4e-11.
    const Case cases[] = {
        // Levels 0.5 and nearly 1: the first iteration takes the smallest
        // step, 6.4, that lifts level 1 to exactly 1 (u_1 moves by 0.125 s);
        // larger ones change the score by less than its last bit. Then no
        // step changes the score, the first, 0.1, is kept, and the run ends.
        {"saturating",
         {0, 1, 1},
         zeroMatrix(3),
         "objf: 1.250000\n"
         "objf: 1.500000 norm2: 0.00520833 dt: 6.400000\n"
         "objf: 1.500000 norm2: tiny dt: 0.100000\n"
         "objf: 1.500000\n",
         {0, 1, 1}},
        // Every level starts near 0, where the score rises with the step: the
        // largest step on the ladder wins and moves u by about 1e-8.
        {"near zero",
         {0, 0, 0},
         zeroMatrix(3),
         "objf: 0.000000\n"
         "objf: 0.000000 norm2: tiny dt: 819.200000\n"
         "objf: 0.000000\n",
         {0, 0, 0}},
        // Candidate 1, its own conflict, starts at u = 0.5, level 0.5: its
        // gain and its own penalty cancel exactly, and level 0.5 selects.
        {"self conflict",
         {0, 1, 1},
         selfConflict,
         "objf: 1.125000\n"
         "objf: 1.125000 norm2: tiny dt: 0.100000\n"
         "objf: 1.125000\n",
         {0, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fixedClockValue = clockWithParities(c.parities);
        SolverRun run = runSolver(solveSigmoid, {1, 2, 3}, c.conflicts);
        EXPECT_EQ(withTinyChanges(run.lines), c.lines);
        EXPECT_EQ(run.output, c.output);
    }
}

TEST_F(SolverTest, SigmoidReadsOnlyThePatternOfTheMatrix) {
    const std::vector<double> weights = {0.3, 0.9, 0.1, 0.7, 0.5};
    const std::vector<double> conflicts = {
        0.2, 0.8, 0,    -1,  0,    //
        0.8, 0,   0.4,  0,   0,    //
        0,   0.4, 0,    0.6, -0.5, //
        -1,  0,   0.6,  0.1, 0.3,  //
        0,   0,   -0.5, 0.3, 0,    //
    };
    std::vector<double> pattern(conflicts.size());
    for (size_t e = 0; e < conflicts.size(); e++)
        pattern[e] = conflicts[e] > 0 ? conflicts[e] * 37.5 : (e % 2 ? -4.0 : 0.0);
    fixedClockValue = 12345;
    SolverRun original = runSolver(solveSigmoid, weights, conflicts);
    SolverRun again = runSolver(solveSigmoid, weights, conflicts);
    SolverRun scaled = runSolver(solveSigmoid, weights, pattern);
    EXPECT_EQ(again.lines, original.lines);
    EXPECT_EQ(scaled.lines, original.lines);
    EXPECT_EQ(scaled.output, original.output);
    EXPECT_EQ(again.output, original.output);
}

// ---- Consensus ------------------------------------------------------------------------

TEST_F(SolverTest, ConsensusFirstLines) {
    struct Case {
        const char* name;
        std::vector<double> weights;
        std::vector<double> conflicts;
        const char* firstLine;
    };
    const Case cases[] = {
        // Every agent takes everyone, a zero price margin counting as covered;
        // the vote moves from the unit vector at candidate 2 to all ones.
        {"zero matrix", {1, 2, 3}, zeroMatrix(3), "objf: 1.500000 norm2: 0.666667\n"},
        // Agent 0 scores -1 with itself in, so it votes for every other
        // candidate whose price is 0; agent 1 takes both.
        {"exclusion", {0, 1}, {1, 0, 0, 0}, "objf: 0.750000 norm2: 0.125000\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SolverRun run = runSolver(solveConsensus, c.weights, c.conflicts);
        EXPECT_EQ(run.lines.substr(0, run.lines.find('\n') + 1), c.firstLine);
    }
}

TEST_F(SolverTest, ConsensusIsDeterministicAndLeavesTheGenerator) {
    const std::vector<double> weights = {0.4, 0.1, 0.9, 0.6};
    const std::vector<double> conflicts = {0,   0.5, 0.2, 0,   0.5, 0,   0,   0.7,
                                           0.2, 0,   0.1, 0.9, 0,   0.7, 0.9, 0};
    seedRandom(77);
    int32_t expectedDraw = drawRandom();
    seedRandom(77);
    SolverRun first = runSolver(solveConsensus, weights, conflicts);
    EXPECT_EQ(drawRandom(), expectedDraw);
    fixedClockValue = 999;
    SolverRun second = runSolver(solveConsensus, weights, conflicts);
    EXPECT_EQ(second.lines, first.lines);
    EXPECT_EQ(second.output, first.output);
}

} // namespace
