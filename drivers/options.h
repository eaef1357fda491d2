// options.h - the command-line pieces the drivers share: the --seed and --solver
// options, frame-number and whole-number option values and the directory prefix
// check. They read no image, so the batch programs that show nothing link them
// without the image library.
#ifndef DRIVERS_OPTIONS_H
#define DRIVERS_OPTIONS_H

#include "solvers/solvers.h"

#include <cstdint>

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
