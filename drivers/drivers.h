// drivers.h - the entry drivers and what they share.
//
// annotationMain runs the annotation of a range of frames (208 to 365 unless
// told otherwise) of a data directory; associationMain associates the boxes
// of two frames; trackMain tracks the boxes over a range of frames;
// renderMain draws a range's tracks, identities or matches into a video or
// PNGs. Each has the shape of a process entry and its result is the process
// exit status. None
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
// associate DIR F1 F2 [CLASS] [--solver NAME] [--seed N] [--output FILE] [--no-show]
// [--show-matches].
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
// axes, labels and a legend. Fails saying why, path as it was.
Status writeComparisonPlot(const char* path, const Comparison* comparison);

// The picture program: render DIR [--first A] [--last B] [--class C]
// [--tracks | --ids | --selection SOLVER] [--seed N] OUT.
int renderMain(int argc, char** argv);

// Takes the value of a --seed option (null when the option had none): seeds
// the time-seeded solvers with it (setSolverSeed) and returns 1. Returns 0
// after writing on standard error, behind the program's name, what is wrong.
// Call it before any thread solves.
int takeSeed(const char* program, const char* text);

// The solver of that name (the value of a --solver option; null when the
// option had none). Null after writing on standard error, behind the program's
// name, that the name is missing or unknown, with the names to choose from.
SelectionSolver solverNamed(const char* program, const char* name);

// Takes the value of a frame-number option such as --first (text null when the
// option had none) into *frame, 0 to INT32_MAX - 1, and returns 1. Returns 0
// after writing on standard error, behind the program's name, what is wrong.
int takeFrameNumber(const char* program, const char* option, const char* text, int32_t* frame);

// Runs run(context) and returns its status; an exception it lets out becomes
// one error on standard error, behind the program's name, and
// EXIT_STATUS_FAILURE: std::bad_alloc says that memory ran out.
typedef int (*GuardedRun)(void* context);
int runAtEdge(const char* program, GuardedRun run, void* context);

// runAtEdge for a program's main routine.
int runMainAtEdge(const char* program, int (*routine)(int argc, char** argv), int argc,
                  char** argv);

// runAtEdge that also tells the image library's exceptions in its words. In
// the drivers library, which links the image library.
int runGuarded(const char* program, GuardedRun run, void* context);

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
