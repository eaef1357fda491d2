// sample_common.cpp - what the sample routines share: the frame array and
// the parallel runner with its progress.
#include "tools/sample.h"

#include "utils/console.h"
#include "utils/parallel.h"
#include "utils/signals.h"

#include <chrono>
#include <cstdio>

// The shortest time between two progress lines: each line costs a write per
// character erased, and a step may finish thousands of items a second.
constexpr std::chrono::milliseconds PROGRESS_INTERVAL(250);

void releaseSampleFrames(SampleFrame* frames, int32_t count) {
    for (int32_t k = 0; k < count; k++)
        frames[k] = SampleFrame();
}

namespace {

// The task of forEachIndex and what it needs, for the shared parallel routine.
struct IndexRun {
    IndexTask task;
    void* context;
    const char* label;
    std::chrono::steady_clock::time_point lastShown; // when the last progress line went out
};

} // namespace

// Items that had not started when a stop signal came are left.
static void runIndex(int32_t index, void* context) {
    const IndexRun* run = (const IndexRun*)context;
    if (!stopRequested()) run->task(index, run->context);
}

// On the calling thread only, so the indicators, which are not thread-safe, stay there.
static void showIndexProgress(int32_t finished, int32_t count, void* context) {
    IndexRun* run = (IndexRun*)context;
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
    if (now - run->lastShown < PROGRESS_INTERVAL) return;
    run->lastShown = now;
    progressMessage(0, "%s %3d%%", run->label, (int)((int64_t)finished * PERCENT_FULL / count));
}

Status forEachIndex(int32_t count, const char* label, IndexTask task, void* context) {
    IndexRun run = {task, context, label, std::chrono::steady_clock::now()};
    progressMessage(0, "%s %3d%%", label, 0);
    runParallel(count, availableCores(), runIndex, showIndexProgress, &run);
    if (stopRequested()) {
        progressMessage(1, "%s stopped\n", label);
        return Status(StatusCode::interrupted, SAMPLE_STOPPED);
    }
    progressMessage(1, "%s %3d%%\n", label, (int)PERCENT_FULL);
    return Status::success();
}
