// options.h - the option kinds the drivers' tables of options share (solver
// names, seeds, thread counts), the data directory prefix and its default
// range. They read no image, so the batch programs that show nothing link
// them without the image library.
#ifndef DRIVERS_OPTIONS_H
#define DRIVERS_OPTIONS_H

#include "files/files.h"
#include "solvers/solvers.h"
#include "utils/command_line.h"
#include "utils/status.h"

#include <cstdint>
#include <string>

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
// against commandLine) from findSequenceRange of the directory prefix; reads nothing
// when all were given. Returns 1; 0 after one error on standard error, behind
// the program's name, with the range as it was.
int takeDefaultRange(const CommandLineTable& commandLine, const ParsedCommandLine& parsed,
                     const char* prefix, const char* className, FrameRange range);

// Reads the sequence description of the directory prefix into *info and sets
// *described; a directory without one leaves *described false. Returns 1; 0
// after one error, behind the program's name, when it cannot be read or is
// malformed.
int takeSequenceDescription(const char* program, const char* prefix, SequenceInfo* info,
                            bool* described);

#endif
