// utils.h - the module utils, at the bottom of the project, importing nothing of
// it: text formatting, the process-wide random generator and per-call
// generators, number conversion and parsing, exit statuses, command lines,
// console reporting and progress, paths, array growth, timing, file status,
// parallel work over numbered items and the stop signals of batch programs.
//
// The whole public face of the module, one header per concern; the project's
// own files include the header of the concern they use.
#ifndef UTILS_UTILS_H
#define UTILS_UTILS_H

#include "utils/arrays.h"
#include "utils/command_line.h"
#include "utils/console.h"
#include "utils/conversion.h"
#include "utils/exit_status.h"
#include "utils/filesystem.h"
#include "utils/format.h"
#include "utils/parallel.h"
#include "utils/paths.h"
#include "utils/random.h"
#include "utils/signals.h"
#include "utils/status.h"
#include "utils/timing.h"

#endif
