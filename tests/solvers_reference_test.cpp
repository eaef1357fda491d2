// solvers_reference_test.cpp - the fast objectives and solvers against the plain
// reference loops: every printed line, output byte and rescaled weight must be
// identical, on seeded random instances sparse and dense, with special values.
#include "solvers/solvers.h"
#include "tests/reference/reference_solvers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

const double NOT_A_NUMBER = std::numeric_limits<double>::quiet_NaN();
const double INFINITE = std::numeric_limits<double>::infinity();
const uint32_t INSTANCE_SEED = 20240611;
const int INSTANCE_COUNT = 1000;
// A sanitizer build runs the first REFERENCE_INSTANCE_COUNT instances of the
// same sequence instead (at least one).
const char* const INSTANCE_COUNT_VARIABLE = "REFERENCE_INSTANCE_COUNT";
// Most instances are small, so that a thousand full runs of four solvers and
// their references stay within a minute or so; every tenth is mid-sized and a
// few are large.
const int SMALL_SIZE_LIMIT = 24;
const int MIDDLE_SIZE_LIMIT = 90;
const int LARGE_SIZE_LIMIT = 300;
const int MIDDLE_EVERY = 10;
const int LARGE_EVERY = 125;

int64_t fixedClockValue = 0;

int64_t fixedClock(void) {
    return fixedClockValue;
}

enum InstanceKind {
    ASSOCIATION_LIKE,   // penalties >= 0 only between candidates that share a box
    ASSOCIATION_SPARSE, // the same with about three candidates a box, as a real
                        // pair of frames has: sparse enough for the conflict index
    DENSE_SIGNED,       // every entry random, of both signs
    COARSE_GRID,        // entries and weights on a coarse grid: many ties and exact zeros
    KIND_COUNT
};

struct Instance {
    int32_t n = 0;
    std::vector<double> weights;
    std::vector<double> conflicts;
};

Instance associationLike(std::mt19937& random, int32_t n, int boxes) {
    Instance instance;
    instance.n = n;
    std::vector<int> first(n), second(n);
    for (int32_t i = 0; i < n; i++) {
        first[i] = (int)(random() % boxes);
        second[i] = (int)(random() % boxes);
    }
    std::uniform_real_distribution<double> unit(0, 1);
    instance.weights.resize(n);
    for (double& weight : instance.weights)
        weight = unit(random);
    instance.conflicts.assign((size_t)n * n, 0.0);
    bool penaliseSelf = random() % 4 == 0;
    for (int32_t i = 0; i < n; i++)
        for (int32_t j = 0; j < n; j++) {
            bool sharesBox = first[i] == first[j] || second[i] == second[j];
            if ((i != j || penaliseSelf) && sharesBox)
                instance.conflicts[(size_t)i * n + j] = 0.5 + unit(random);
        }
    return instance;
}

Instance denseSigned(std::mt19937& random, int32_t n) {
    Instance instance;
    instance.n = n;
    std::uniform_real_distribution<double> signedUnit(-1, 1);
    instance.weights.resize(n);
    for (double& weight : instance.weights)
        weight = 10 * signedUnit(random);
    instance.conflicts.resize((size_t)n * n);
    for (double& entry : instance.conflicts)
        entry = signedUnit(random);
    return instance;
}

Instance coarseGrid(std::mt19937& random, int32_t n) {
    Instance instance;
    instance.n = n;
    instance.weights.resize(n);
    for (double& weight : instance.weights)
        weight = (double)(random() % 3);
    instance.conflicts.resize((size_t)n * n);
    for (double& entry : instance.conflicts) {
        int draw = (int)(random() % 8);
        entry = draw < 5 ? 0.0 : (draw - 6) * 0.5;
    }
    return instance;
}

// Scatters a few special values into the instance: not-a-number, infinities,
// negative zeros, equal weights.
void addSpecialValues(std::mt19937& random, Instance* instance) {
    const double specials[] = {NOT_A_NUMBER, INFINITE, -INFINITE, -0.0, 0.0, 1e300, -1e-310};
    const int specialCount = (int)(sizeof specials / sizeof specials[0]);
    if (instance->n == 0) return;
    int choice = (int)(random() % 4);
    if (choice == 0) {
        for (int k = 0; k < 3; k++)
            instance->conflicts[random() % instance->conflicts.size()] =
                specials[random() % specialCount];
    } else if (choice == 1) {
        instance->weights[random() % instance->n] = specials[random() % specialCount];
    } else if (choice == 2) {
        double same = instance->weights[0];
        for (double& weight : instance->weights)
            weight = same;
    } else {
        for (double& entry : instance->conflicts)
            if (entry == 0) entry = -0.0;
    }
}

Instance makeInstance(std::mt19937& random, int index) {
    int32_t limit = SMALL_SIZE_LIMIT;
    if (index % MIDDLE_EVERY == 0) limit = MIDDLE_SIZE_LIMIT;
    if (index % LARGE_EVERY == 0) limit = LARGE_SIZE_LIMIT;
    int32_t n = (int32_t)(random() % (limit + 1));
    if (index % LARGE_EVERY == 0) n = LARGE_SIZE_LIMIT - n / 3;
    InstanceKind kind = (InstanceKind)(random() % KIND_COUNT);
    int fewBoxes = 1 + (int)std::sqrt((double)n) + (int)(random() % 4);
    Instance instance = kind == ASSOCIATION_LIKE     ? associationLike(random, n, fewBoxes)
                        : kind == ASSOCIATION_SPARSE ? associationLike(random, n, 1 + n / 3)
                        : kind == DENSE_SIGNED       ? denseSigned(random, n)
                                                     : coarseGrid(random, n);
    if (random() % 5 == 0) addSpecialValues(random, &instance);
    return instance;
}

bool sameBytes(const void* left, const void* right, size_t size) {
    return size == 0 || memcmp(left, right, size) == 0;
}

bool sameDouble(double left, double right) {
    return memcmp(&left, &right, sizeof left) == 0;
}

struct SolverPair {
    const char* name;
    SelectionSolver fast;
    SelectionSolver reference;
};

const SolverPair SOLVERS[] = {
    {"projected gradient", solveProjectedGradient, referenceSolveProjectedGradient},
    {"selection", solveSelection, referenceSolveSelection},
    {"best response", solveBestResponse, referenceSolveBestResponse},
    {"sigmoid", solveSigmoid, referenceSolveSigmoid},
    {"consensus", solveConsensus, referenceSolveConsensus},
};

struct SolverRun {
    std::string printed;
    std::vector<double> weights;
    std::vector<unsigned char> output;
};

SolverRun runSolver(SelectionSolver solver, const Instance& instance, bool callerBuffer) {
    SolverRun run;
    run.weights = instance.weights;
    std::vector<unsigned char> buffer(instance.n + 1, 0xAA);
    CaptureStdout();
    unsigned char* result = solver(run.weights.data(), instance.conflicts.data(), instance.n,
                                   callerBuffer ? buffer.data() : nullptr);
    run.printed = GetCapturedStdout();
    run.output.assign(result, result + instance.n);
    if (callerBuffer)
        EXPECT_EQ(result, buffer.data());
    else
        free(result);
    return run;
}

void expectSameSolverRuns(const Instance& instance, int index, bool callerBuffer) {
    for (const SolverPair& pair : SOLVERS) {
        SCOPED_TRACE(testing::Message()
                     << pair.name << ", instance " << index << ", n " << instance.n);
        SolverRun fast = runSolver(pair.fast, instance, callerBuffer);
        SolverRun reference = runSolver(pair.reference, instance, callerBuffer);
        EXPECT_EQ(fast.printed, reference.printed);
        EXPECT_TRUE(sameBytes(fast.output.data(), reference.output.data(), instance.n));
        EXPECT_TRUE(
            sameBytes(fast.weights.data(), reference.weights.data(), instance.n * sizeof(double)));
    }
}

// Points and selections that the objectives meet: mostly 0, fractional, 0/1,
// bytes of 2 and 255, and now and then a special value.
std::vector<double> randomPoint(std::mt19937& random, int32_t n) {
    std::vector<double> point(n);
    std::uniform_real_distribution<double> unit(0, 1);
    int zeroShare = (int)(random() % 5);
    for (double& value : point)
        value = (int)(random() % 5) < zeroShare ? 0.0 : unit(random);
    if (n > 0 && random() % 6 == 0) {
        const double specials[] = {NOT_A_NUMBER, INFINITE, -0.0, 1e200};
        point[random() % n] = specials[random() % 4];
    }
    return point;
}

std::vector<unsigned char> randomSelection(std::mt19937& random, int32_t n) {
    std::vector<unsigned char> selection(n);
    for (unsigned char& byte : selection) {
        int draw = (int)(random() % 16);
        byte = draw < 10 ? 0 : draw < 14 ? 1 : draw == 14 ? 2 : 255;
    }
    return selection;
}

void expectSameObjectives(std::mt19937& random, const Instance& instance, int index) {
    SCOPED_TRACE(testing::Message() << "objectives, instance " << index << ", n " << instance.n);
    const double* w = instance.weights.data();
    const double* a = instance.conflicts.data();
    int32_t n = instance.n;
    std::vector<double> point = randomPoint(random, n);
    std::vector<unsigned char> selection = randomSelection(random, n);
    const double lambdas[] = {0.0, 0.75, -2.0, NOT_A_NUMBER};
    double lambda = lambdas[random() % 4];
    EXPECT_TRUE(sameDouble(selectionObjective(w, a, n, selection.data()),
                           referenceSelectionObjective(w, a, n, selection.data())));
    EXPECT_TRUE(sameDouble(relaxedObjective(w, a, n, point.data()),
                           referenceRelaxedObjective(w, a, n, point.data())));
    EXPECT_TRUE(
        sameDouble(quadraticForm(a, n, point.data()), referenceQuadraticForm(a, n, point.data())));
    EXPECT_TRUE(sameDouble(ridgeObjective(w, lambda, n, point.data()),
                           referenceRidgeObjective(w, lambda, n, point.data())));
    EXPECT_TRUE(sameDouble(ridgeSelectionObjective(w, lambda, n, selection.data()),
                           referenceRidgeSelectionObjective(w, lambda, n, selection.data())));
}

class SolversMatchReference : public testing::Test {
  protected:
    void SetUp() override {
        setSolverClock(fixedClock);
    }
    void TearDown() override {
        setSolverClock(nullptr);
    }
};

int instanceCount(void) {
    const char* value = getenv(INSTANCE_COUNT_VARIABLE);
    if (!value || !*value) return INSTANCE_COUNT;
    int count = atoi(value);
    return count < 1 ? 1 : count;
}

TEST_F(SolversMatchReference, OnSeededRandomInstances) {
    std::mt19937 random(INSTANCE_SEED);
    const int count = instanceCount();
    for (int index = 0; index < count; index++) {
        Instance instance = makeInstance(random, index);
        fixedClockValue = (int64_t)random();
        expectSameObjectives(random, instance, index);
        expectSameSolverRuns(instance, index, index % 2 == 0);
        if (HasFailure()) return;
    }
}

// Small fixed cases where skipping a zero term would be wrong if done on the
// wrong factor: 0 times infinity is not-a-number, and -0 must survive.
TEST(ObjectivesMatchReference, ZerosBesideSpecialValues) {
    struct Case {
        const char* name;
        double conflicts[4];
        double point[2];
        unsigned char selection[2];
    };
    const Case cases[] = {
        {"infinite entry in an unselected row", {0, 0, INFINITE, 0}, {0.5, 0}, {1, 0}},
        {"not-a-number entry beside a zero", {0, NOT_A_NUMBER, 0, 0}, {1, 0}, {1, 0}},
        {"infinite point beside a zero entry", {0, 0, 0, 1}, {INFINITE, 0.5}, {0, 1}},
        {"negative zeros only", {-0.0, -0.0, -0.0, -0.0}, {-0.0, 0.5}, {0, 0}},
        {"negative zero weights", {0, 0, 0, 0}, {-0.0, -0.0}, {0, 0}},
    };
    const double weights[2] = {-0.0, -0.0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(sameDouble(quadraticForm(c.conflicts, 2, c.point),
                               referenceQuadraticForm(c.conflicts, 2, c.point)));
        EXPECT_TRUE(sameDouble(relaxedObjective(weights, c.conflicts, 2, c.point),
                               referenceRelaxedObjective(weights, c.conflicts, 2, c.point)));
        EXPECT_TRUE(sameDouble(selectionObjective(weights, c.conflicts, 2, c.selection),
                               referenceSelectionObjective(weights, c.conflicts, 2, c.selection)));
    }
}

// A sum that meets a not-a-number entry and then 0 times infinity, whose
// not-a-number has the other sign, keeps the first, as the plain loops do
// (the printed objective shows the sign).
TEST(ObjectivesMatchReference, FirstNotANumberOfASumStays) {
    const int32_t n = 9;
    std::vector<double> conflicts((size_t)n * n, 0.0);
    conflicts[0] = NOT_A_NUMBER;
    conflicts[(size_t)n] = INFINITE;
    std::vector<double> weights(n, 0.5);
    std::vector<double> point(n, 0.0);
    point[0] = 1;
    std::vector<unsigned char> selection(n, 0);
    selection[0] = 1;
    EXPECT_TRUE(sameDouble(quadraticForm(conflicts.data(), n, point.data()),
                           referenceQuadraticForm(conflicts.data(), n, point.data())));
    EXPECT_TRUE(
        sameDouble(relaxedObjective(weights.data(), conflicts.data(), n, point.data()),
                   referenceRelaxedObjective(weights.data(), conflicts.data(), n, point.data())));
    EXPECT_TRUE(sameDouble(
        selectionObjective(weights.data(), conflicts.data(), n, selection.data()),
        referenceSelectionObjective(weights.data(), conflicts.data(), n, selection.data())));
}

} // namespace
