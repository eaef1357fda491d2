// solver_clock.cpp - the seed source of the time-seeded solvers, replaceable by tests.
#include "solvers/solver_internal.h"
#include "solvers/solvers.h"
#include "utils/utils.h"

#include <ctime>

static int64_t calendarSeconds(void) {
    return (int64_t)time(nullptr);
}

static SolverClock solverClock = calendarSeconds;

void setSolverClock(SolverClock clock) {
    solverClock = clock ? clock : calendarSeconds;
}

void seedFromSolverClock(void) {
    // The conversion to unsigned keeps the low 32 bits.
    seedRandom((uint32_t)solverClock());
}
