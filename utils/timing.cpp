// timing.cpp - the process clock in milliseconds, a busy wait and a one-slot timer.
#include "utils/timing.h"

#include <chrono>

static int32_t timerStart = 0;

// Milliseconds since the first call in the process, on a clock that never
// goes back. The count is taken modulo 2^32, so it turns negative after
// about 24.8 days; differences between two readings stay right.
static int32_t clockTicks(void) {
    static const std::chrono::steady_clock::time_point processStart =
        std::chrono::steady_clock::now();
    long long milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - processStart)
                                 .count();
    return (int32_t)(uint32_t)milliseconds;
}

// later - earlier in ticks; unsigned arithmetic keeps it right across the wrap.
static int32_t ticksBetween(int32_t earlier, int32_t later) {
    return (int32_t)((uint32_t)later - (uint32_t)earlier);
}

void busyWait(int ticks) {
    int32_t start = clockTicks();
    while (ticksBetween(start, clockTicks()) < ticks) {
    }
}

void startTimer(void) {
    timerStart = clockTicks();
}

int elapsedTicks(void) {
    int32_t elapsed = ticksBetween(timerStart, clockTicks());
    timerStart = elapsed;
    return elapsed;
}
