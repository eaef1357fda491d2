// guard.h - running a program's work so that no exception leaves it.
#ifndef DRIVERS_GUARD_H
#define DRIVERS_GUARD_H

// Runs run(context) and returns its status; an exception it lets out (the
// image library's included) becomes one error on standard error, behind the
// program's name, and EXIT_STATUS_FAILURE. In the drivers library, which links
// the image library.
typedef int (*GuardedRun)(void* context);
int runGuarded(const char* program, GuardedRun run, void* context);

#endif
