// signals.h - SIGINT, SIGTERM and SIGHUP turned into a request that batch routines
// check.
#ifndef UTILS_SIGNALS_H
#define UTILS_SIGNALS_H

// Makes SIGINT, SIGTERM and SIGHUP ask the batch routines to stop rather than
// end the process, so that a stopped run can finish the file in hand and
// remove what it must; a second such signal ends the process at once. Call it
// before any thread starts.
void stopOnSignals(void);

// The number of the first stop signal that came, else 0; any thread may ask.
int stopRequested(void);

#endif
