// solver_bench.cpp - time per call of every objective and solver, each beside
// the plain reference loops on the same instance, on association-like and
// dense instances of 64 to 2048 candidates.
#include "bench/instances.h"
#include "files/files.h"
#include "solvers/solvers.h"
#include "tests/reference/reference_solvers.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const uint32_t INSTANCE_SEED = 1234;
const int32_t SIZES[] = {64, 256, 1024, 2048};
// A reference solver run at this size or above takes seconds: it is timed once.
const int32_t SINGLE_RUN_SIZE = 1024;
const double MINIMUM_SECONDS = 0.2;
// Share of candidates at 1 in the association-like points and selections: a
// solver's points there are mostly 0.
enum { SELECTED_EVERY = 8 };

struct Variant {
    const char* name;
    bool reference;
};
const Variant VARIANTS[] = {{"Fast", false}, {"Reference", true}};

struct Kind {
    const char* name;
    InstanceKind kind;
};
const Kind KINDS[] = {{"association", ASSOCIATION_LIKE}, {"dense", DENSE_RANDOM}};

// One instance with a point and a selection such as the solvers meet.
struct Problem {
    Instance instance;
    std::vector<double> point;
    std::vector<unsigned char> selection;
};

Problem makeProblem(InstanceKind kind, int32_t n) {
    Problem problem;
    if (!makeInstance(kind, n, INSTANCE_SEED, &problem.instance)) abort();
    problem.point.resize(n);
    problem.selection.resize(n);
    for (int32_t i = 0; i < n; i++) {
        bool selected = kind == DENSE_RANDOM ? i % 2 == 0 : i % SELECTED_EVERY == 0;
        problem.selection[i] = selected;
        if (kind == DENSE_RANDOM)
            problem.point[i] = (double)(i % 7 + 1) / 8;
        else
            problem.point[i] = selected ? 1.0 : 0.0;
    }
    return problem;
}

// Solvers print progress lines; while timing they go to /dev/null so that the
// table stays readable.
class SilencedOutput {
  public:
    SilencedOutput() {
        fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        close(null);
    }
    ~SilencedOutput() {
        fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
    }

  private:
    int saved_;
};

typedef double (*ObjectiveCall)(const Problem& problem, bool reference);

double callSelectionObjective(const Problem& p, bool reference) {
    const Instance& in = p.instance;
    return reference
               ? referenceSelectionObjective(in.weights, in.conflicts, in.n, p.selection.data())
               : selectionObjective(in.weights, in.conflicts, in.n, p.selection.data());
}

double callRelaxedObjective(const Problem& p, bool reference) {
    const Instance& in = p.instance;
    return reference ? referenceRelaxedObjective(in.weights, in.conflicts, in.n, p.point.data())
                     : relaxedObjective(in.weights, in.conflicts, in.n, p.point.data());
}

double callQuadraticForm(const Problem& p, bool reference) {
    const Instance& in = p.instance;
    return reference ? referenceQuadraticForm(in.conflicts, in.n, p.point.data())
                     : quadraticForm(in.conflicts, in.n, p.point.data());
}

const double RIDGE_LAMBDA = 0.5;

double callRidgeObjective(const Problem& p, bool reference) {
    const Instance& in = p.instance;
    return reference ? referenceRidgeObjective(in.weights, RIDGE_LAMBDA, in.n, p.point.data())
                     : ridgeObjective(in.weights, RIDGE_LAMBDA, in.n, p.point.data());
}

double callRidgeSelectionObjective(const Problem& p, bool reference) {
    const Instance& in = p.instance;
    return reference ? referenceRidgeSelectionObjective(in.weights, RIDGE_LAMBDA, in.n,
                                                        p.selection.data())
                     : ridgeSelectionObjective(in.weights, RIDGE_LAMBDA, in.n, p.selection.data());
}

struct ObjectiveEntry {
    const char* name;
    ObjectiveCall call;
};
const ObjectiveEntry OBJECTIVES[] = {
    {"selectionObjective", callSelectionObjective},
    {"relaxedObjective", callRelaxedObjective},
    {"quadraticForm", callQuadraticForm},
    {"ridgeObjective", callRidgeObjective},
    {"ridgeSelectionObjective", callRidgeSelectionObjective},
};

struct SolverEntry {
    const char* name;
    SelectionSolver fast;
    SelectionSolver reference;
};
const SolverEntry SOLVERS[] = {
    {"solveProjectedGradient", solveProjectedGradient, referenceSolveProjectedGradient},
    {"solveBestResponse", solveBestResponse, referenceSolveBestResponse},
    {"solveSigmoid", solveSigmoid, referenceSolveSigmoid},
    {"solveConsensus", solveConsensus, referenceSolveConsensus},
};

int64_t fixedClock(void) {
    return INSTANCE_SEED;
}

void timeObjective(benchmark::State& state, ObjectiveCall call, InstanceKind kind, int32_t n,
                   bool reference) {
    Problem problem = makeProblem(kind, n);
    for (auto _ : state)
        benchmark::DoNotOptimize(call(problem, reference));
    releaseInstance(&problem.instance);
}

void timeSolver(benchmark::State& state, SelectionSolver solver, InstanceKind kind, int32_t n) {
    Problem problem = makeProblem(kind, n);
    std::vector<double> weights(n);
    std::vector<unsigned char> output(n + 1);
    setSolverClock(fixedClock);
    {
        SilencedOutput silenced;
        for (auto _ : state) {
            // Each call rescales the weights in place: start every call afresh.
            memcpy(weights.data(), problem.instance.weights, n * sizeof(double));
            benchmark::DoNotOptimize(
                solver(weights.data(), problem.instance.conflicts, n, output.data()));
        }
    }
    setSolverClock(nullptr);
    releaseInstance(&problem.instance);
}

std::string benchmarkName(const char* routine, const Kind& kind, const Variant& variant,
                          int32_t n) {
    return std::string(routine) + "/" + kind.name + "/" + std::to_string(n) + "/" + variant.name;
}

void registerAll(void) {
    for (const ObjectiveEntry& objective : OBJECTIVES)
        for (const Kind& kind : KINDS)
            for (int32_t n : SIZES)
                for (const Variant& variant : VARIANTS)
                    benchmark::RegisterBenchmark(
                        benchmarkName(objective.name, kind, variant, n).c_str(), timeObjective,
                        objective.call, kind.kind, n, variant.reference)
                        ->Unit(benchmark::kMicrosecond)
                        ->MinTime(MINIMUM_SECONDS);
    for (const SolverEntry& solver : SOLVERS)
        for (const Kind& kind : KINDS)
            for (int32_t n : SIZES)
                for (const Variant& variant : VARIANTS) {
                    benchmark::internal::Benchmark* entry = benchmark::RegisterBenchmark(
                        benchmarkName(solver.name, kind, variant, n).c_str(), timeSolver,
                        variant.reference ? solver.reference : solver.fast, kind.kind, n);
                    entry->Unit(benchmark::kMillisecond);
                    if (variant.reference && n >= SINGLE_RUN_SIZE)
                        entry->Iterations(1);
                    else
                        entry->MinTime(MINIMUM_SECONDS);
                }
}

// ---- Exact solver ------------------------------------------------------------
// solveExact beside solveProjectedGradient on association-like instances, and
// on every frame pair of a data directory (EXACT_BENCH_SAMPLE, by default the
// real-video sample that ./run demo makes), one benchmark per pair.

const int32_t EXACT_SIZES[] = {64, 256, 1024};
const char DEFAULT_SAMPLE[] = "build/sample-video/";
enum { FIRST_SAMPLE_FRAME = 208, LAST_SAMPLE_FRAME = 365 };

struct SamplePair {
    std::vector<double> weights;
    std::vector<double> conflicts;
};

bool readSamplePair(const char* directory, int32_t frame, SamplePair* pair) {
    std::string prefix = std::string(directory);
    std::string suffix = "Ped" + std::to_string(frame) + "_" + std::to_string(frame + 1) + ".bin";
    int32_t n = 0, entries = 0;
    double* weights = readDoubles((prefix + "Weights" + suffix).c_str(), nullptr, &n);
    double* conflicts = readDoubles((prefix + "Association" + suffix).c_str(), nullptr, &entries);
    bool usable = weights && conflicts && n > 0 && (int64_t)entries == (int64_t)n * n;
    if (usable) {
        pair->weights.assign(weights, weights + n);
        pair->conflicts.assign(conflicts, conflicts + entries);
    }
    free(weights);
    free(conflicts);
    return usable;
}

void timeSamplePair(benchmark::State& state, SamplePair pair) {
    int32_t n = (int32_t)pair.weights.size();
    std::vector<double> weights(n);
    std::vector<unsigned char> output(n);
    SilencedOutput silenced;
    for (auto _ : state) {
        memcpy(weights.data(), pair.weights.data(), n * sizeof(double));
        benchmark::DoNotOptimize(
            solveExact(weights.data(), pair.conflicts.data(), n, output.data()));
    }
}

void registerExact(void) {
    const SolverEntry compared[] = {{"solveExact", solveExact, nullptr},
                                    {"solveProjectedGradient", solveProjectedGradient, nullptr}};
    for (const SolverEntry& solver : compared)
        for (int32_t n : EXACT_SIZES)
            benchmark::RegisterBenchmark(
                (std::string("exact/") + solver.name + "/association/" + std::to_string(n)).c_str(),
                timeSolver, solver.fast, ASSOCIATION_LIKE, n)
                ->Unit(benchmark::kMicrosecond)
                ->MinTime(MINIMUM_SECONDS);
    const char* directory = getenv("EXACT_BENCH_SAMPLE");
    if (!directory) directory = DEFAULT_SAMPLE;
    for (int32_t frame = FIRST_SAMPLE_FRAME; frame < LAST_SAMPLE_FRAME; frame++) {
        SamplePair pair;
        if (!readSamplePair(directory, frame, &pair)) continue;
        std::string name = "exact/solveExact/sample/" + std::to_string(frame) + "_" +
                           std::to_string(frame + 1) + "/" + std::to_string(pair.weights.size());
        benchmark::RegisterBenchmark(name.c_str(), timeSamplePair, pair)
            ->Unit(benchmark::kMicrosecond)
            ->MinTime(MINIMUM_SECONDS / 4);
    }
}

} // namespace

int main(int argc, char** argv) {
    registerAll();
    registerExact();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
