// compare.h - the solver comparison program and the chart it draws.
#ifndef DRIVERS_COMPARE_H
#define DRIVERS_COMPARE_H

// The solver comparison program: compare-solvers DIR [options].
int compareMain(int argc, char** argv);

#include "utils/status.h"

struct Comparison; // comparison/comparison.h

// Writes the comparison's chart as a PNG file, atomically: the gap of each
// solver on each pair over the frames, each solver in its own colour, with
// axes, labels and a legend. Fails saying why, path as it was.
Status writeComparisonPlot(const char* path, const Comparison* comparison);

#endif
