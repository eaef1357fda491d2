// solver_clock.cpp - the seed source of the time-seeded solvers: the clock, a test's clock or a
// fixed seed.
#include "solvers/solver_internal.h"
#include "solvers/solvers.h"
#include "utils/random.h"

#include <ctime>

static int64_t calendarSeconds(void) {
    return (int64_t)time(nullptr);
}

static SolverClock solverClock = calendarSeconds;
static int64_t fixedSeconds = 0;

static int64_t readFixedSeconds(void) {
    return fixedSeconds;
}

void setSolverClock(SolverClock clock) {
    solverClock = clock ? clock : calendarSeconds;
}

void setSolverSeed(int64_t seconds) {
    fixedSeconds = seconds;
    solverClock = readFixedSeconds;
}

uint32_t solverSeed(void) {
    // The conversion to unsigned keeps the low 32 bits.
    return (uint32_t)solverClock();
}

void seedFromSolverClock(void) {
    seedRandom(solverSeed());
}
