// drivers.h - the entry drivers and what they share.
//
// annotationMain runs the annotation of a range of frames (208 to 365 unless
// told otherwise) of a data directory; associationMain associates the boxes
// of two frames; trackMain tracks the boxes over a range of frames;
// renderMain draws a range's tracks, identities or matches into a video or
// PNGs. Each has the shape of a process entry and its result is the process
// exit status; each reads its command line against its own table of options
// (utils/command_line.h), which --help shows. None lets an OpenCV exception
// out: it becomes a clear error and status 1.
//
// Beneath them: the option kinds every program's table of options shares.
// The rules of an annotation session live in annotation/.
#ifndef DRIVERS_DRIVERS_H
#define DRIVERS_DRIVERS_H

#include "files/files.h"
#include "solvers/solvers.h"
#include "utils/command_line.h"
#include "utils/utils.h"

#include <cstdint>
#include <cstdio>
#include <string>

// The annotation program: annotate DIR [options].
int annotationMain(int argc, char** argv);

// The association program: associate DIR F1 F2 [CLASS] [options].
int associationMain(int argc, char** argv);

// The tracking program, which reads no image and links no image library:
// track DIR [options].
int trackMain(int argc, char** argv);

// The solver comparison program: compare-solvers DIR [options].
int compareMain(int argc, char** argv);

struct Comparison; // comparison/comparison.h

// Writes the comparison's chart as a PNG file, atomically: the gap of each
// solver on each pair over the frames, each solver in its own colour, with
// axes, labels and a legend. Fails with a one-line reason in the caller's
// buffer of CANDIDATE_REASON_SIZE characters, path as it was.
int writeComparisonPlot(const char* path, const Comparison* comparison, char* reason);

// The picture program: render DIR OUT [options].
int renderMain(int argc, char** argv);

// Runs run(context) and returns its status; an exception it lets out (the
// image library's included) becomes one error on standard error, behind the
// program's name, and EXIT_STATUS_FAILURE. In the drivers library, which links
// the image library.
typedef int (*GuardedRun)(void* context);
int runGuarded(const char* program, GuardedRun run, void* context);

// ---- The option kinds the programs share ----------------------------------------

// --NAME SOLVER: the solver of that name into *solve; an unknown name fails
// with the names to choose from.
OptionRow solverOption(const char* name, const char* valueName, SelectionSolver* solve,
                       const char* help);

// The solver named name, the value of option, into *solve; fails
// (invalidArgument) naming the option and the names to choose from, *solve
// then unchanged.
Status findNamedSolver(const char* option, const char* name, SelectionSolver* solve);

// --seed N: seeds the time-seeded solvers with N (setSolverSeed) as it is
// read, so a table with it is parsed before any thread solves.
OptionRow seedOption(void);

// --jobs N: threads, 1 to 1024.
OptionRow jobsOption(int32_t* jobs, const char* help);

// Takes the data directory prefix given on the command line into *prefix and
// returns 1. A prefix that names a directory and matches no file lacks its
// trailing '/': it is taken with one, after one line on standard error, behind
// the program's name, that says so. Returns 0 after one error when no
// directory holds its files.
int takeDirectoryPrefix(const char* program, const char* given, std::string* prefix);

// The frames a program works on and the offset of their benchmark numbers.
struct FrameRange {
    int32_t* first;     // --first
    int32_t* last;      // --last
    int32_t* motOffset; // --mot-offset; null for a program without one
};

// Sets the ends and the offset that the command line did not give (parsed
// against spec) from findSequenceRange of the directory prefix; reads nothing
// when all were given. Returns 1; 0 after one error on standard error, behind
// the program's name, with the range as it was.
int takeDefaultRange(const CommandLineSpec& spec, const ParsedCommandLine& parsed,
                     const char* prefix, const char* className, FrameRange range);

#endif
