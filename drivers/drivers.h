// drivers.h - the two entry drivers and what they share.
//
// annotationMain runs the annotation of a range of frames (208 to 365 unless
// told otherwise) of a data directory; associationMain associates the boxes of two frames; trackMain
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
// annotate [--interactive | -i] [--no-save] [--propagate] [--solver NAME] [--seed N]
// [--first A] [--last B] [--start F] [--identities N] DIR.
int annotationMain(int argc, char** argv);

// The association program:
// associate DIR F1 F2 [CLASS] [--solver NAME] [--seed N] [--no-show].
int associationMain(int argc, char** argv);

// The tracking program, which reads no image and links no image library:
// track DIR [--first A] [--last B] [--solver NAME] [--class C] [--jobs N]
// [--seed N] [--verbose].
int trackMain(int argc, char** argv);

// Takes the value of a --seed option (null when the option had none): seeds
// the time-seeded solvers with it (setSolverSeed) and returns 1. Returns 0
// after writing on standard error, behind the program's name, what is wrong.
// Call it before any thread solves.
int takeSeed(const char* program, const char* text);

// The solver of that name (the value of a --solver option; null when the
// option had none). Null after writing on standard error, behind the program's
// name, that the name is missing or unknown, with the names to choose from.
SelectionSolver solverNamed(const char* program, const char* name);

// Takes the value of a whole-number option (null when the option had none)
// into *value and returns 1 when it lies from minimum to maximum. Returns 0
// after writing on standard error, behind the program's name, what is wrong.
int takeWholeNumber(const char* program, const char* option, const char* text, int32_t minimum,
                    int32_t maximum, int32_t* value);

// Checks the directory prefix of a data directory. Prints the hint "DIR is a
// directory: did you mean DIR/?" (once) when the prefix names a directory and
// returns 1; returns 0 after one error when no directory holds its files.
int usableDirectoryPrefix(const char* program, const char* prefix);

#endif
