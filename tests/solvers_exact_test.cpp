// solvers_exact_test.cpp - the exact solver against brute force, against an
// independent assignment on association-like problems, at its limit, and
// beside the four heuristics.
#include "solvers/solvers.h"
#include "tests/support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Sums of up to a thousand terms in [0, 1] round far below this.
const double ROUNDING = 1e-9;
// A selected pair pays entry (i, j) and entry (j, i), so sharing a box costs 20 here, while two
// rescaled weights add at most 2. An optimum therefore never takes both, which makes the problem a
// pure matching.
const double SHARED_BOX_PENALTY = 10;

// A selection problem of n candidates. conflicts is an n by n table stored row by row, entry (i,
// j) at i * n + j. It need not be symmetric, and its diagonal is the cost of taking a candidate
// alone.
struct Problem {
    std::vector<double> weights;
    std::vector<double> conflicts;
    int32_t size() const {
        return (int32_t)weights.size();
    }
};

// Everything one call of the exact solver leaves behind. Objectives must be computed from these
// weights and not from the Problem's, since the outcome is on the rescaled scale.
struct ExactRun {
    std::vector<unsigned char> selection;
    std::vector<double> weights; // rescaled by the solver
    ExactOutcome outcome;
    std::string lines;
};

// Works on a copy of the weights, because the solver overwrites them, so the caller can still
// compare with the originals or hand the same problem to another solver.
ExactRun runExact(const Problem& problem) {
    ExactRun run;
    run.weights = problem.weights;
    int32_t n = problem.size();
    CaptureStdout();
    unsigned char* selection =
        solveExactReport(run.weights.data(), problem.conflicts.data(), n, nullptr, &run.outcome);
    // The solver's text may still sit in the C buffer; it is pushed out while the capture is in
    // place.
    fflush(stdout);
    run.lines = GetCapturedStdout();
    // The solver hands over an array that the caller must release with free, so it is copied out
    // first. With n = 0 nothing is copied.
    run.selection.assign(selection, selection + n);
    free(selection);
    return run;
}

// The test's own version of the solver's scaling: the smallest weight becomes 0 and the largest 1,
// so {1, 3, 2} gives {0, 1, 0.5}. It needs at least one weight and two different values, since
// equal ones would divide 0 by 0.
std::vector<double> rescaled(const std::vector<double>& weights) {
    double low = *std::min_element(weights.begin(), weights.end());
    double high = *std::max_element(weights.begin(), weights.end());
    std::vector<double> result;
    for (double w : weights)
        result.push_back((w - low) / (high - low));
    return result;
}

// The largest objective over all 2^n selections, in the fixed order.
double bruteForceOptimum(const std::vector<double>& weights, const std::vector<double>& conflicts) {
    // Bit i of the mask says whether candidate i is taken: with n = 3, mask 5 selects candidates 0
    // and 2. The 32-bit mask needs n below 32, and the time doubles with each candidate, so
    // callers stay at 16 or fewer.
    int32_t n = (int32_t)weights.size();
    std::vector<unsigned char> x(n);
    double best = -INFINITY;
    for (uint32_t mask = 0; mask < (1u << n); mask++) {
        for (int32_t i = 0; i < n; i++)
            x[i] = (mask >> i) & 1;
        best = std::max(best, selectionObjective(weights.data(), conflicts.data(), n, x.data()));
    }
    return best;
}

// ---- Instances -------------------------------------------------------------------

// Candidate matches between the boxes of two frames: each candidate joins a
// box of each frame, no two the same pair, with a penalty between two
// candidates that share a box.
struct Matches {
    // The lists below run parallel to problem.weights: candidate i joins box first[i] of one frame
    // to box second[i] of the other. The solver sees only the problem; the lists let
    // assignmentOptimum solve it from the boxes instead.
    Problem problem;
    std::vector<int32_t> first, second;
    int32_t firstBoxes, secondBoxes;
};

// Lists the pairs whose box numbers differ by at most gate and keeps a random choice of them. The
// result can be smaller than wanted: 4 and 5 boxes with gate 2 offer 3 + 4 + 5 + 4 = 16 pairs,
// however many are asked for. Callers must take the size from the problem.
Matches makeMatches(std::mt19937& random, int32_t firstBoxes, int32_t secondBoxes, int32_t gate,
                    int32_t wanted, bool randomPenalty) {
    Matches matches;
    matches.firstBoxes = firstBoxes;
    matches.secondBoxes = secondBoxes;
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<std::pair<int32_t, int32_t>> pairs;
    for (int32_t a = 0; a < firstBoxes; a++)
        for (int32_t b = 0; b < secondBoxes; b++)
            if (std::abs(a - b) <= gate) pairs.push_back({a, b});
    // Shuffled before the cut, as the list is in order of the first box and cutting it directly
    // would drop every candidate of the last boxes.
    std::shuffle(pairs.begin(), pairs.end(), random);
    if ((int32_t)pairs.size() > wanted) pairs.resize(wanted);
    int32_t n = (int32_t)pairs.size();
    matches.problem.conflicts.assign((size_t)n * n, 0.0);
    for (int32_t i = 0; i < n; i++) {
        matches.first.push_back(pairs[i].first);
        matches.second.push_back(pairs[i].second);
        matches.problem.weights.push_back(unit(random));
    }
    for (int32_t i = 0; i < n; i++)
        for (int32_t j = i + 1; j < n; j++) {
            // Candidates with no box in common can be taken together, so their entry stays 0.
            if (pairs[i].first != pairs[j].first && pairs[i].second != pairs[j].second) continue;
            // The random penalty lies between 1 and 2 and is paid twice, so dropping one of two
            // clashing candidates saves at least 2 and loses a rescaled weight of at most 1. The
            // optimum is still a matching, though the penalties differ.
            double penalty = randomPenalty ? 1 + unit(random) : SHARED_BOX_PENALTY;
            matches.problem.conflicts[(size_t)i * n + j] = penalty;
            matches.problem.conflicts[(size_t)j * n + i] = penalty;
        }
    return matches;
}

// The shapes of problem the solver has to cope with: clean matchings, matchings blurred by noise,
// full symmetric and full asymmetric tables of mixed signs, and small whole numbers for which
// several selections can tie.
enum Kind { MATCHES, NOISY_MATCHES, DENSE_SYMMETRIC, ASYMMETRIC_DIAGONAL, INTEGER_TIES };

// The same kind, n and seed give the same problem, as all draws come from one generator in a fixed
// order; adding or moving a draw changes every instance. For the two matching kinds n is only an
// upper limit, and an even seed picks random penalties.
Problem makeProblem(Kind kind, int32_t n, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> signedUnit(-1, 1);
    if (kind == MATCHES || kind == NOISY_MATCHES) {
        Problem problem = makeMatches(random, 4, 5, 2, n, seed % 2 == 0).problem;
        // The noise falls on every entry, diagonal included, and differs between (i, j) and (j,
        // i), so no entry can be relied on to be exactly 0 and the clean matching structure is
        // gone.
        if (kind == NOISY_MATCHES)
            for (double& entry : problem.conflicts)
                entry += 0.05 * signedUnit(random);
        return problem;
    }
    Problem problem;
    problem.weights.resize(n);
    problem.conflicts.assign((size_t)n * n, 0.0);
    std::uniform_int_distribution<int> small(0, 3);
    for (int32_t i = 0; i < n; i++) {
        problem.weights[i] = kind == INTEGER_TIES ? small(random) : signedUnit(random);
        for (int32_t j = 0; j < n; j++) {
            double& entry = problem.conflicts[(size_t)i * n + j];
            // Both directions and the diagonal are drawn separately here, so a solver that read
            // only one triangle or skipped the self-costs would miss the optimum.
            if (kind == ASYMMETRIC_DIAGONAL) entry = signedUnit(random);
            // Entries run from -1 to 2; a negative one rewards taking the two candidates together.
            if (kind == INTEGER_TIES) entry = small(random) - 1;
            // Only the lower triangle is drawn and then mirrored; the diagonal keeps its 0.
            if (kind == DENSE_SYMMETRIC && j < i) {
                entry = signedUnit(random);
                problem.conflicts[(size_t)j * n + i] = entry;
            }
        }
    }
    // Equal weights everywhere would make every weight not a number.
    if (kind == INTEGER_TIES) problem.weights[0] = 0, problem.weights[n - 1] = 3;
    return problem;
}

// ---- Brute force ---------------------------------------------------------------------

TEST(ExactSolver, EqualsBruteForceOnEveryKind) {
    const Kind kinds[] = {MATCHES, NOISY_MATCHES, DENSE_SYMMETRIC, ASYMMETRIC_DIAGONAL,
                          INTEGER_TIES};
    // The smallest size is 2 because INTEGER_TIES sets its first and last weight to different
    // values. The largest, 16, means 65536 selections for the brute force.
    const int32_t sizes[] = {2, 5, 9, 12, 16};
    // Summed over all runs, so the last check asks for the matching path somewhere and not in each
    // small instance.
    int32_t matched = 0;
    for (Kind kind : kinds)
        for (int32_t n : sizes)
            for (uint32_t seed = 1; seed <= 3; seed++) {
                // The seed has the parity of n, so the matching kinds get random penalties at
                // sizes 2, 12 and 16 and the fixed one at 5 and 9.
                Problem problem = makeProblem(kind, n, 100 * seed + (uint32_t)n);
                SCOPED_TRACE(testing::Message()
                             << "kind " << kind << " n " << n << " seed " << seed);
                ExactRun run = runExact(problem);
                int32_t size = problem.size();
                // Compared without tolerance: the solver must scale with the same arithmetic as
                // rescaled, down to the last bit.
                EXPECT_EQ(run.weights, rescaled(problem.weights));
                double found = selectionObjective(run.weights.data(), problem.conflicts.data(),
                                                  size, run.selection.data());
                // Only objectives are compared, never selections, since ties allow several optimal
                // ones. The checks below are exact because the reported objective must be the
                // fixed-order value of the reported selection, and a proven bound must meet it.
                EXPECT_NEAR(found, bruteForceOptimum(run.weights, problem.conflicts), ROUNDING);
                EXPECT_TRUE(run.outcome.proven);
                EXPECT_EQ(run.outcome.objective, found);
                EXPECT_EQ(run.outcome.bound, found);
                if (kind == MATCHES) matched += run.outcome.matchedComponents;
            }
    // The candidate matches take the matching path, not only the search.
    EXPECT_GT(matched, 0);
}

TEST(ExactSolver, PrintsOneLine) {
    Problem problem = makeProblem(MATCHES, 12, 7);
    ExactRun run = runExact(problem);
    char expected[256];
    // The line is built from the outcome itself, so the printed figures must agree with the
    // returned ones. Comparing the whole capture also rules out any further output.
    snprintf(expected, sizeof expected,
             "exact: objective %f, bound %f, %d components (%d matched), %lld nodes, proven\n",
             run.outcome.objective, run.outcome.bound, run.outcome.components,
             run.outcome.matchedComponents, (long long)run.outcome.nodes);
    EXPECT_EQ(run.lines, expected);
}

// ---- Association-like problems and an independent assignment ------------------------

// The largest total weight of a matching of the candidates, by the Hungarian
// method on the boxes' square weight table (0 where no candidate joins them,
// which an optimum can always take, since no weight is negative).
double assignmentOptimum(const Matches& matches, const std::vector<double>& weights) {
    // The table is made square so that every row gets a column. With 30 and 33 boxes the side is
    // 33, and the three extra rows cost 0, which stands for a box left unmatched.
    int32_t side = std::max(matches.firstBoxes, matches.secondBoxes);
    std::vector<double> cost((size_t)(side + 1) * (side + 1), 0.0);
    for (size_t i = 0; i < weights.size(); i++) {
        // Shifted by one because row and column 0 are kept for the method's own use. Weights are
        // negated, as the method looks for the least cost.
        double& entry = cost[(size_t)(matches.first[i] + 1) * (side + 1) + matches.second[i] + 1];
        entry = std::min(entry, -weights[i]);
    }
    // The textbook potentials form, rows and columns counted from 1.
    std::vector<double> u(side + 1, 0), v(side + 1, 0);
    // rowOf[c] is the row now holding column c, 0 if it is free. way[c] is the column from which
    // the search reached c.
    std::vector<int32_t> rowOf(side + 1, 0), way(side + 1, 0);
    for (int32_t row = 1; row <= side; row++) {
        // The new row is parked on the imaginary column 0, from which the search for a free column
        // starts.
        rowOf[0] = row;
        int32_t column = 0;
        std::vector<double> least(side + 1, INFINITY);
        std::vector<bool> used(side + 1, false);
        do {
            used[column] = true;
            int32_t r = rowOf[column], next = 0;
            double delta = INFINITY;
            for (int32_t c = 1; c <= side; c++) {
                if (used[c]) continue;
                double reduced = cost[(size_t)r * (side + 1) + c] - u[r] - v[c];
                if (reduced < least[c]) least[c] = reduced, way[c] = column;
                if (least[c] < delta) delta = least[c], next = c;
            }
            // Moving the potentials by delta keeps the reduced cost of matched cells at 0 and
            // brings that of the next column down to 0, so the path can be extended through it.
            for (int32_t c = 0; c <= side; c++)
                if (used[c])
                    u[rowOf[c]] += delta, v[c] -= delta;
                else
                    least[c] -= delta;
            column = next;
        } while (rowOf[column] != 0);
        // Walks the path back, each column taking the row of the one before it. For a path 0, 1,
        // 3, column 3 gets the row of column 1, and column 1 gets the new row.
        do {
            int32_t previous = way[column];
            rowOf[column] = rowOf[previous];
            column = previous;
        } while (column);
    }
    double total = 0;
    for (int32_t c = 1; c <= side; c++)
        total -= cost[(size_t)rowOf[c] * (side + 1) + c];
    return total;
}

TEST(ExactSolver, EqualsTheAssignmentOnAssociationProblems) {
    struct Case {
        int32_t boxes;
        int32_t candidates;
        bool randomPenalty;
    };
    const Case cases[] = {{30, 100, false}, {80, 300, true}, {250, 1000, false}, {260, 1000, true}};
    // One generator serves all cases in turn, so changing or reordering a case alters the
    // instances after it.
    std::mt19937 random(424242);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.candidates);
        // Gate 3 offers 7 * boxes - 6 pairs, 204 for 30 boxes, so each case has enough to be cut
        // to exactly the number of candidates it names.
        Matches matches =
            makeMatches(random, c.boxes, c.boxes + 3, 3, c.candidates, c.randomPenalty);
        ExactRun run = runExact(matches.problem);
        EXPECT_TRUE(run.outcome.proven);
        // The assignment is given the rescaled weights: they are on the scale of the objective and
        // not negative, as its zero entries require.
        EXPECT_NEAR(run.outcome.objective, assignmentOptimum(matches, run.weights), ROUNDING);
        EXPECT_GT(run.outcome.matchedComponents, 0);
        EXPECT_EQ(run.outcome.nodes, 0) << "every large component is a matching";
    }
}

// ---- Limit, degenerate weights ---------------------------------------------------------

TEST(ExactSolver, StopsAtTheNodeLimitWithAValidBound) {
    // Dense mixed signs with no structure: far more than the node limit.
    Problem problem = makeProblem(DENSE_SYMMETRIC, 90, 5);
    ExactRun run = runExact(problem);
    EXPECT_FALSE(run.outcome.proven);
    EXPECT_EQ(run.outcome.unprovenComponents, 1);
    EXPECT_GE(run.outcome.nodes, EXACT_NODE_LIMIT);
    EXPECT_GT(run.outcome.bound, run.outcome.objective);
    EXPECT_NE(run.lines.find(", not proven\n"), std::string::npos) << run.lines;
    // The bound holds over a sample of selections.
    std::mt19937 random(9);
    // Trying all 2^90 selections is out of reach. Random ones can only catch a bound that is too
    // low; they do not prove it right.
    std::vector<unsigned char> x(problem.size());
    for (int trial = 0; trial < 2000; trial++) {
        for (unsigned char& bit : x)
            bit = (unsigned char)(random() % 2);
        EXPECT_LE(selectionObjective(run.weights.data(), problem.conflicts.data(), problem.size(),
                                     x.data()),
                  run.outcome.bound);
    }
}

struct AssociateRun {
    ProgramResult result;
    std::vector<double> selection; // the xPed file associate wrote
};

// associate --solver exact on the problem as the files of frames 1 and 2.
AssociateRun runAssociate(const Problem& problem) {
    TempDir directory;
    std::vector<double> nodes(2 * (size_t)problem.size(), 1.0);
    // The box and node files are filler of a suitable size. What the test varies travels in the
    // weights and association files alone.
    writeDoubleFile(directory.file("BboxPed1.bin"), {0, 0, 10, 10, 1});
    writeDoubleFile(directory.file("BboxPed2.bin"), {0, 0, 10, 10, 1});
    writeDoubleFile(directory.file("NodesPed1_2.bin"), nodes);
    writeDoubleFile(directory.file("WeightsPed1_2.bin"), problem.weights);
    writeDoubleFile(directory.file("AssociationPed1_2.bin"), problem.conflicts);
    AssociateRun run;
    run.result =
        runProgram({ASSOCIATE_PATH, directory.path(), "1", "2", "--solver", "exact", "--no-show"});
    run.selection = readDoubleFile(directory.file("xPed1_2.bin"));
    return run;
}

// associate writes the selection, says it is not proven, and exits 3; a
// proven pair exits 0 without the note.
TEST(ExactSolver, AssociateReportsAnUnprovenSelection) {
    const int NOT_PROVEN_STATUS = 3;
    struct Case {
        Problem problem;
        int status;
    };
    // The first problem is the one that stops at the node limit in the test above, so the program
    // is known to meet an unproven result.
    const Case cases[] = {{makeProblem(DENSE_SYMMETRIC, 90, 5), NOT_PROVEN_STATUS},
                          {makeProblem(MATCHES, 12, 3), 0}};
    for (const Case& c : cases) {
        AssociateRun run = runAssociate(c.problem);
        const ProgramResult& result = run.result;
        SCOPED_TRACE(result.err);
        EXPECT_EQ(result.status, c.status);
        // A full selection, one value per candidate, is written even when it is not proven.
        EXPECT_EQ(run.selection.size(), (size_t)c.problem.size());
        bool noted = result.err.find("not proven optimal: objective ") != std::string::npos;
        EXPECT_EQ(noted, c.status == NOT_PROVEN_STATUS);
        EXPECT_EQ(count(result.out, "exact: objective "), 1);
    }
}

TEST(ExactSolver, LeavesOutWeightsThatAreNotNumbers) {
    struct Case {
        const char* name;
        std::vector<double> weights;
        std::vector<unsigned char> selection;
    };
    const Case cases[] = {
        {"a not-a-number weight", {1, NAN, 3, 2}, {0, 0, 1, 1}},
        {"equal weights beside a not-a-number one", {2, NAN, 2}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With no conflicts the weights alone decide the selection. Scaling 1, 3 and 2 without the
        // undefined weight gives 0, 1 and 0.5, and the two candidates above 0 are taken.
        Problem problem{c.weights, std::vector<double>(c.weights.size() * c.weights.size(), 0.0)};
        ExactRun run = runExact(problem);
        EXPECT_EQ(run.selection, c.selection);
        EXPECT_FALSE(run.outcome.proven);
        EXPECT_GT(run.outcome.undefinedTerms, 0);
        // The bracket sets this line apart from that of the node limit, which ends right after
        // "not proven".
        EXPECT_NE(run.lines.find("not proven ("), std::string::npos) << run.lines;
    }
    // An infinite conflict forbids the pair; the rest is still chosen well.
    Problem infinite{{0, 1, 0.5}, {0, INFINITY, 0, 0, 0, 0, 0, 0, 0}};
    // The weights already span 0 to 1, so scaling leaves them alone. The infinite entry stands in
    // one direction only, (0, 1), and must still keep candidates 0 and 1 apart.
    ExactRun run = runExact(infinite);
    EXPECT_EQ(run.selection, (std::vector<unsigned char>{0, 1, 1}));
    EXPECT_FALSE(run.outcome.proven);
}

// Equal weights are all taken as 1, so f(x) = sum_i x_i - x'Ax, solved and
// proven, and associate accepts the answer.
TEST(ExactSolver, DecidesEqualWeightsAsAllOnes) {
    struct Case {
        const char* name;
        Problem problem;
        std::vector<unsigned char> selection;
        double objective;
    };
    const Case cases[] = {
        // f(1) = 1 - 0.5 against f(0) = 0.
        {"one candidate, self-cost below 1", {{4}, {0.5}}, {1}, 0.5},
        // f(1) = 1 - 1.5 < 0: nothing.
        {"one candidate, self-cost above 1", {{-7}, {1.5}}, {0}, 0},
        // q_12 = 1.5, q_23 = 0.3: {1,3} gives 2, {2,3} 1.7, {1,2,3} 1.2, {1,2} 0.5.
        {"three equal weights", {{2, 2, 2}, {0, 0.75, 0, 0.75, 0, 0.3, 0, 0, 0}}, {1, 0, 1}, 2},
        {"three zero weights", {{0, 0, 0}, {0, 0.75, 0, 0.75, 0, 0.3, 0, 0, 0}}, {1, 0, 1}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExactRun run = runExact(c.problem);
        // The selection itself can be compared here because each case has a single best one; for
        // the three candidates the runner-up reaches 1.7 against 2.
        EXPECT_EQ(run.selection, c.selection);
        EXPECT_EQ(run.weights, std::vector<double>(c.selection.size(), 1.0));
        EXPECT_TRUE(run.outcome.proven);
        EXPECT_EQ(run.outcome.undefinedTerms, 0);
        EXPECT_NEAR(run.outcome.objective, c.objective, ROUNDING);
        EXPECT_NE(run.lines.find(", proven\n"), std::string::npos) << run.lines;
        // The program receives the original weights, not those the solver already set to 1, so it
        // has to reach the same answer from the files by itself.
        AssociateRun associated = runAssociate(c.problem);
        EXPECT_EQ(associated.result.status, 0) << associated.result.err;
        EXPECT_EQ(associated.selection,
                  std::vector<double>(c.selection.begin(), c.selection.end()));
    }
}

TEST(ExactSolver, EmptyProblemIsProven) {
    // Both tables are empty, so the solver must accept n = 0 without reading either.
    ExactRun run = runExact(Problem{});
    EXPECT_TRUE(run.outcome.proven);
    EXPECT_EQ(run.outcome.components, 0);
    EXPECT_EQ(run.outcome.objective, 0.0);
}

// ---- Beside the heuristics ---------------------------------------------------------------

int64_t fixedClock(void) {
    // A constant reading, so that whatever a solver takes from the clock is the same in every run.
    return 11;
}

TEST(ExactSolver, NeverWorseThanAHeuristic) {
    const SelectionSolver heuristics[] = {solveProjectedGradient, solveBestResponse, solveSigmoid,
                                          solveConsensus};
    const Kind kinds[] = {MATCHES, NOISY_MATCHES, DENSE_SYMMETRIC, ASYMMETRIC_DIAGONAL};
    setSolverClock(fixedClock);
    for (uint32_t seed = 1; seed <= 12; seed++)
        for (Kind kind : kinds) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << " seed " << seed);
            // Sizes run from 21 to 32 for the dense kinds, beyond the brute force above, while the
            // matching kinds stay at their 16 pairs.
            Problem problem = makeProblem(kind, 20 + (int32_t)seed, seed);
            ExactRun run = runExact(problem);
            ASSERT_TRUE(run.outcome.proven);
            for (SelectionSolver heuristic : heuristics) {
                // Each heuristic starts from its own copy of the original weights, so nothing it
                // writes there reaches the next one.
                std::vector<double> weights = problem.weights;
                std::vector<unsigned char> x(problem.size());
                CaptureStdout();
                heuristic(weights.data(), problem.conflicts.data(), problem.size(), x.data());
                GetCapturedStdout();
                // Both selections are scored on the exact run's rescaled weights, as objectives on
                // different scales could not be compared.
                EXPECT_GE(run.outcome.objective + ROUNDING,
                          selectionObjective(run.weights.data(), problem.conflicts.data(),
                                             problem.size(), x.data()));
            }
        }
    // The clock is shared by the whole process, so the fixed one is taken out again before other
    // tests run.
    setSolverClock(nullptr);
}

} // namespace
