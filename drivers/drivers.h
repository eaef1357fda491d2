// drivers.h - the two entry drivers and what they share.
//
// annotationMain runs the annotation of frames 208 to 365 of a data
// directory; associationMain associates the boxes of two frames; trackMain
// tracks the boxes over a range of frames. Each has the
// shape of a process entry and its result is the process exit status. Neither
// lets an OpenCV exception out: it becomes a clear error and status 1.
//
// Beneath them: the --solver option and the other command-line pieces both
// drivers read. The rules of an annotation session live in annotation/.
#ifndef DRIVERS_DRIVERS_H
#define DRIVERS_DRIVERS_H

#include "files/files.h"
#include "solvers/solvers.h"
#include "utils/utils.h"

#include <cstdint>
#include <cstdio>

// The annotation program:
// annotate [--interactive | -i] [--no-save] [--propagate] [--solver NAME] [--seed N] DIR.
int annotationMain(int argc, char** argv);

// The association program:
// associate DIR F1 F2 [CLASS] [--solver NAME] [--seed N] [--no-show].
int associationMain(int argc, char** argv);

// The tracking program, which reads no image and links no image library:
// track DIR [--first A] [--last B] [--solver NAME] [--class C] [--jobs N]
// [--seed N] [--verbose] [--mot-offset K] [--gap K] [--link-solver NAME]
// [--link-weight W] [--fill].
int trackMain(int argc, char** argv);

// The solver comparison program: compare-solvers DIR [--first A] [--last B]
// [--solvers a,b,...] [--class C] [--jobs N] [--seed N] [--csv FILE]
// [--plot FILE.png].
int compareMain(int argc, char** argv);

struct Comparison; // comparison/comparison.h

// Writes the comparison's chart as a PNG file, atomically: the gap of each
// solver on each pair over the frames, each solver in its own colour, with
// axes, labels and a legend. Fails with a one-line reason in the caller's
// buffer of CANDIDATE_REASON_SIZE characters, path as it was.
int writeComparisonPlot(const char* path, const Comparison* comparison, char* reason);

// Reads the option's value (null when the option had none) as a whole number
// from minimum to maximum into *value and returns 1. Returns 0 after writing on
// standard error, behind the program's name, what is wrong.
int takeWholeNumber(const char* program, const char* option, const char* text, int64_t minimum,
                    int64_t maximum, int64_t* value);

// Takes the value of a --seed option (null when the option had none): seeds
// the time-seeded solvers with it (setSolverSeed) and returns 1. Returns 0
// after writing on standard error, behind the program's name, what is wrong.
// Call it before any thread solves.
int takeSeed(const char* program, const char* text);

// The solver of that name (the value of a --solver option; null when the
// option had none). Null after writing on standard error, behind the program's
// name, that the name is missing or unknown, with the names to choose from.
SelectionSolver solverNamed(const char* program, const char* name);

// Checks the directory prefix of a data directory. Prints the hint "DIR is a
// directory: did you mean DIR/?" (once) when the prefix names a directory and
// returns 1; returns 0 after one error when no directory holds its files.
int usableDirectoryPrefix(const char* program, const char* prefix);

#endif
