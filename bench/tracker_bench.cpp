// tracker_bench.cpp - time of the tracker itself on a directory already in place: the frames'
// appearance files read and the tracks built (trackSequence), and the tracks built alone
// (buildTracks) from boxes and appearance files read once before;
// TRACKER_BENCH_DIR names the directory (frames TRACKER_BENCH_FIRST to TRACKER_BENCH_LAST,
// default 0 to 794, as make-sample writes the benchmark footage).
#include "tracking/tracking.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const int32_t DEFAULT_FIRST = 0, DEFAULT_LAST = 794;

int32_t frameFromEnvironment(const char* name, int32_t fallback) {
    const char* text = getenv(name);
    return text ? (int32_t)strtol(text, nullptr, 10) : fallback;
}

SequenceOptions benchOptions(const std::string& directory) {
    SequenceOptions options{};
    options.directory = directory.c_str();
    options.className = DEFAULT_CLASS;
    options.first = frameFromEnvironment("TRACKER_BENCH_FIRST", DEFAULT_FIRST);
    options.last = frameFromEnvironment("TRACKER_BENCH_LAST", DEFAULT_LAST);
    options.solve = solveExact;
    options.jobs = availableCores();
    return options;
}

void timeTracker(benchmark::State& state, const std::string& directory, bool reading) {
    SequenceOptions options = benchOptions(directory);
    TrackedSequence sequence = {};
    Status opened = openSequence(&options, &sequence);
    if (!opened.ok()) {
        state.SkipWithError(opened.message().c_str());
        releaseSequence(&sequence);
        return;
    }
    std::vector<FrameAppearance> appearance((size_t)sequence.frameCount);
    for (int32_t k = 0; !reading && k < sequence.frameCount; k++) {
        char path[TEXT_BUFFER_SIZE];
        formName(path, TEXT_BUFFER_SIZE, APPEARANCE_FILE_PATTERN, options.directory,
                 options.className, options.first + k);
        readAppearance(path, sequence.frames[(size_t)k].count, appearance[(size_t)k].values);
    }
    for (auto _ : state) {
        Status status = reading ? trackSequence(&options, &sequence)
                                : buildTracks(sequence.frames.data(), sequence.frameCount,
                                              appearance, APPEARANCE_COLUMNS / APPEARANCE_BINS,
                                              APPEARANCE_BINS, options.tracker, &sequence.tracks,
                                              &sequence.filled, &sequence.tracker);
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
    benchmark::RegisterBenchmark("Tracker/trackSequence", timeTracker, std::string(directory), true)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Tracker/buildTracks", timeTracker, std::string(directory), false)
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
