// guard.h - running an image-using program's work so that no exception leaves it.
#ifndef DRIVERS_GUARD_H
#define DRIVERS_GUARD_H

#include "drivers/edge.h"

// runAtEdge that also tells the image library's exceptions in its words. In
// the drivers library, which links the image library.
int runGuarded(const char* program, GuardedRun run, void* context);

#endif
