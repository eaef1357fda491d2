// timing.h - the process clock in milliseconds, a busy wait and a one-slot timer.
#ifndef UTILS_TIMING_H
#define UTILS_TIMING_H

// Clock values are milliseconds of the process clock, as signed 32-bit ticks.

// Spins until ticks milliseconds have passed; nothing sleeps.
void busyWait(int ticks);

// Stores the current clock value as the timer's start.
void startTimer(void);

// Returns the ticks since the start and stores that difference as the new
// start, so each measurement begins with startTimer.
int elapsedTicks(void);

#endif
