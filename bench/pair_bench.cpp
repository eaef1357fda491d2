// pair_bench.cpp - time per frame pair of the exact solver as track --chain runs it: the pair's
// node, weights and conflict files read once, then in each timed call the sparse view formed
// from the candidates and solved (solveSparse with solveExact) on a fresh copy of the weights.
// PAIR_BENCH_DIR names the directory, pairs (n, n+1) for n from PAIR_BENCH_FIRST to
// PAIR_BENCH_LAST - 1 (default 0 to 10). Each benchmark also reports the candidates, the
// selected ones and the sum of their weights rescaled as the solver rescales them, so that
// another solver's answer on the same pair can be checked against it.
#include "files/files.h"
#include "solvers/solvers.h"
#include "utils/format.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const int32_t DEFAULT_FIRST = 0, DEFAULT_LAST = 10;
const double MINIMUM_SECONDS = 0.2;

struct SparsePair {
    std::vector<NodePair> pairs;
    std::vector<double> weights;
    ConflictList conflicts;
};

int32_t frameFromEnvironment(const char* name, int32_t fallback) {
    const char* text = getenv(name);
    return text ? (int32_t)strtol(text, nullptr, 10) : fallback;
}

Status readSparsePair(const char* directory, int32_t frame, SparsePair* pair) {
    FramePairFiles files;
    Status named = formFramePairNames(directory, DEFAULT_CLASS, frame, frame + 1, &files);
    if (!named.ok()) return named;
    char conflictFile[TEXT_BUFFER_SIZE];
    if (!formName(conflictFile, TEXT_BUFFER_SIZE, CONFLICT_FILE_PATTERN, directory, DEFAULT_CLASS,
                  frame, frame + 1))
        return Status(StatusCode::invalidArgument, "the conflict file's name is too long");
    FramePairData data;
    Status read = readSparsePairCandidates(&files, conflictFile, &data, &pair->conflicts);
    pair->pairs = data.pairs;
    pair->weights = data.weights;
    return read;
}

// The view over the pair's candidates, formed as track does it for each pair.
unsigned char* solvePair(const SparsePair& pair, double* weights) {
    size_t n = pair.weights.size();
    std::vector<int32_t> firstBoxes(n), secondBoxes(n);
    for (size_t k = 0; k < n; k++) {
        firstBoxes[k] = pair.pairs[k].first;
        secondBoxes[k] = pair.pairs[k].second;
    }
    SparseConflicts view = {(int32_t)n,
                            firstBoxes.data(),
                            secondBoxes.data(),
                            pair.conflicts.shareCost,
                            (int64_t)pair.conflicts.rows.size(),
                            pair.conflicts.rows.data(),
                            pair.conflicts.columns.data(),
                            pair.conflicts.values.data()};
    return solveSparse(solveExact, weights, &view, nullptr);
}

void timePair(benchmark::State& state, const SparsePair& pair) {
    std::vector<double> weights;
    unsigned char* selection = nullptr;
    for (auto _ : state) {
        weights = pair.weights;
        free(selection);
        selection = solvePair(pair, weights.data());
        benchmark::DoNotOptimize(selection);
    }
    if (!selection) {
        state.SkipWithError("the solver ran out of memory");
        return;
    }
    // weights holds the last call's rescaled weights.
    double selectedWeight = 0;
    int32_t selected = 0;
    for (size_t k = 0; k < weights.size(); k++) {
        if (!selection[k]) continue;
        selected++;
        selectedWeight += weights[k];
    }
    free(selection);
    state.counters["candidates"] = (double)weights.size();
    state.counters["selected"] = selected;
    state.counters["selected_weight"] = selectedWeight;
}

} // namespace

int main(int argc, char** argv) {
    const char* directory = getenv("PAIR_BENCH_DIR");
    if (!directory) {
        fprintf(stderr, "pair_bench: PAIR_BENCH_DIR names no directory; nothing timed\n");
        return 0;
    }
    int32_t first = frameFromEnvironment("PAIR_BENCH_FIRST", DEFAULT_FIRST);
    int32_t last = frameFromEnvironment("PAIR_BENCH_LAST", DEFAULT_LAST);
    for (int32_t frame = first; frame < last; frame++) {
        SparsePair pair;
        Status read = readSparsePair(directory, frame, &pair);
        if (!read.ok()) {
            fprintf(stderr, "pair_bench: %s\n", read.message().c_str());
            return 1;
        }
        std::string name = "pair/" + std::to_string(frame) + "_" + std::to_string(frame + 1);
        benchmark::RegisterBenchmark(name.c_str(), timePair, pair)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(MINIMUM_SECONDS);
    }
    // The solver's line would go to standard output on every call.
    silenceSolverOutput(1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
