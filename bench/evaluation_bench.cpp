// evaluation_bench.cpp - time of evaluateTracking on a sequence of 800 frames of 20 walkers.
#include "evaluation/evaluation.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr int32_t FRAMES = 800;
constexpr int32_t WALKERS = 20;
constexpr double WALKER_WIDTH = 30, WALKER_HEIGHT = 80;

// Walkers crossing a 768 x 576 scene, and a result that misses, moves and
// relabels some of their boxes and adds false ones, from a fixed seed.
void makeSequence(std::vector<MotBox>* truth, std::vector<MotBox>* result) {
    std::mt19937 generator(2009);
    std::uniform_real_distribution<double> position(0, 700), step(-2, 2), jitter(-3, 3), unit(0, 1);
    for (int32_t id = 1; id <= WALKERS; ++id) {
        double left = position(generator), top = position(generator) * 0.7;
        int32_t resultId = id;
        for (int32_t frame = 1; frame <= FRAMES; ++frame) {
            left += step(generator);
            top += step(generator);
            truth->push_back({frame, id, left, top, WALKER_WIDTH, WALKER_HEIGHT, 1, -1, -1, -1});
            if (unit(generator) < 0.002) resultId += 100;
            if (unit(generator) < 0.05) continue;
            result->push_back({frame, resultId, left + jitter(generator), top + jitter(generator),
                               WALKER_WIDTH, WALKER_HEIGHT, 1, -1, -1, -1});
            if (unit(generator) < 0.03)
                result->push_back({frame, 100000 + frame * WALKERS + id, position(generator),
                                   position(generator) * 0.7, WALKER_WIDTH, WALKER_HEIGHT, 1, -1,
                                   -1, -1});
        }
    }
}

void BM_Evaluate800FramesOf20(benchmark::State& state) {
    std::vector<MotBox> truth, result;
    makeSequence(&truth, &result);
    TrackingMetrics metrics;
    for (auto _ : state) {
        evaluateTracking(truth.data(), (int32_t)truth.size(), result.data(), (int32_t)result.size(),
                         DEFAULT_IOU_THRESHOLD, &metrics);
        benchmark::DoNotOptimize(metrics);
    }
    state.counters["HOTA"] = metrics.hota;
    state.counters["IDSW"] = metrics.idsw;
}
BENCHMARK(BM_Evaluate800FramesOf20)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
