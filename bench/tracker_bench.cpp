// tracker_bench.cpp - time of the tracker itself on a directory already in place: the frames'
// appearance files read and the tracks built (trackSequence), the box files read once before;
// TRACKER_BENCH_DIR names the directory (frames TRACKER_BENCH_FIRST to TRACKER_BENCH_LAST,
// default 0 to 794, as make-sample writes the benchmark footage).
#include "tracking/tracking.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const int32_t DEFAULT_FIRST = 0, DEFAULT_LAST = 794;

int32_t frameFromEnvironment(const char* name, int32_t fallback) {
    const char* text = getenv(name);
    return text ? (int32_t)strtol(text, nullptr, 10) : fallback;
}

void timeTracker(benchmark::State& state, const std::string& directory) {
    SequenceOptions options{};
    options.directory = directory.c_str();
    options.className = DEFAULT_CLASS;
    options.first = frameFromEnvironment("TRACKER_BENCH_FIRST", DEFAULT_FIRST);
    options.last = frameFromEnvironment("TRACKER_BENCH_LAST", DEFAULT_LAST);
    options.solve = solveExact;
    options.jobs = availableCores();
    TrackedSequence sequence = {};
    char reason[TRACK_REASON_SIZE];
    if (!openSequence(&options, &sequence, reason)) {
        state.SkipWithError(reason);
        releaseSequence(&sequence);
        return;
    }
    for (auto _ : state) {
        Status status = trackSequence(&options, &sequence);
        if (!status.ok()) state.SkipWithError(status.message().c_str());
    }
    state.counters["tracks"] = sequence.tracker.tracks;
    releaseSequence(&sequence);
}

} // namespace

int main(int argc, char** argv) {
    const char* directory = getenv("TRACKER_BENCH_DIR");
    if (!directory) {
        fprintf(stderr, "tracker_bench: TRACKER_BENCH_DIR names no directory; nothing timed\n");
        return 0;
    }
    benchmark::RegisterBenchmark("Tracker/trackSequence", timeTracker, std::string(directory))
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
