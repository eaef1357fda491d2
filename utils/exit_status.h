// exit_status.h - the exit statuses of every program of the project.
#ifndef UTILS_EXIT_STATUS_H
#define UTILS_EXIT_STATUS_H

#include <cstdint>

constexpr int32_t EXIT_STATUS_SUCCESS = 0;
constexpr int32_t EXIT_STATUS_FAILURE = 1;    // the work failed: a file, the data, memory
constexpr int32_t EXIT_STATUS_USAGE = 2;      // the command line cannot be used
constexpr int32_t EXIT_STATUS_NOT_PROVEN = 3; // an exact selection written but not proven optimal
// associate given fewer than its directory and two frames; the process sees 253.
constexpr int32_t EXIT_STATUS_MISSING_FRAMES = -3;

#endif
