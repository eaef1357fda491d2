// utils.h - the module utils: text formatting, the process-wide random
// generator and per-call generators, number conversion and parsing, console
// reporting and progress, paths, file status, timing, array growth, parallel
// work over numbered items and the stop signals of batch programs.
//
// The module sits at the bottom of the project and imports nothing of it.
// String routines write into a destination the caller passes, or into one of
// the module-level buffers below when the destination is null, and return the
// one they used. A result in a module buffer lasts until the next routine that
// writes the same buffer, so callers use it at once or copy it. No routine
// writes past a buffer: a text that does not fit is cut at the buffer's end
// and still terminated.
//
// Console output of this module goes to standard error unless a routine says
// otherwise; standard input is read only by waitForEnter.
#ifndef UTILS_UTILS_H
#define UTILS_UTILS_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

// ---- Text formatting -------------------------------------------------------

constexpr int32_t TEXT_BUFFER_SIZE = 1024;
constexpr int32_t NAME_BUFFER_SIZE = 512;
constexpr int32_t PATH_BUFFER_SIZE = 1024;
constexpr int32_t EXTENSION_BUFFER_SIZE = 512;

// Module-level buffer of formatString, toForwardSlashes (without destination)
// and directoryPart; TEXT_BUFFER_SIZE characters, terminator included.
extern char textBuffer[TEXT_BUFFER_SIZE];

// Formats printf-style into textBuffer and returns textBuffer. Returns null
// when the text does not fit; textBuffer then holds it cut at the buffer's end,
// so a caller that opens files never opens a truncated name.
char* formatString(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Formats printf-style into the caller's destination of size characters
// (terminator included); safe to call from several threads at once. The one
// way to form a file name. Returns 1; 0 when the text does not fit or size is
// below 1, and then destination (when size allows) holds the empty string, so
// that no cut name is ever opened.
int formName(char* destination, int32_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Writes a failure's reason printf-style into the caller's buffer of size
// characters (cut to fit) when reason is not null. Returns 0, the failure
// result of the routines that take a reason buffer.
int failWith(char* reason, int32_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// ---- Process-wide pseudo-random generator ----------------------------------
// A 15-bit linear congruential generator: state = state * 214013 + 2531011
// (mod 2^32), each draw (state >> 16) & 0x7FFF. The same seed gives the same
// draws on every platform. The state starts at 1, as an unseeded C library's.

constexpr int32_t RANDOM_MAX = 32767;

// Sets the generator's state to seed.
void seedRandom(uint32_t seed);

// Advances the generator and returns its next draw, 0 to RANDOM_MAX.
int32_t drawRandom(void);

// The same generator on a state the caller owns (a generator of one call or
// one thread): advances *state and returns its next draw. A state set to seed
// gives the draws that drawRandom gives after seedRandom(seed).
int32_t drawRandomFrom(uint32_t* state);

// ---- Number conversion ------------------------------------------------------

// The double's integer part, the fraction dropped toward zero, as a signed
// 32-bit integer; values beyond the int range saturate and not-a-number gives
// 0. The one double-to-int conversion of the project.
int32_t truncateToInt(double value);

// Reads the whole text as a decimal integer (an optional sign, digits, nothing
// else) from minimum to maximum into *value. Returns 1; 0 for a null, empty,
// partly numeric or out-of-range text, *value then untouched.
int parseInteger(const char* text, int64_t minimum, int64_t maximum, int64_t* value);

// Reads the whole text as a decimal number (an optional sign, digits, a
// fraction or exponent, nothing else) from minimum to maximum into *value.
// Returns 1; 0 for a null, empty, partly numeric or out-of-range text, *value
// then untouched.
int parseNumber(const char* text, double minimum, double maximum, double* value);

// ---- Exit statuses ------------------------------------------------------------
// The statuses of every program of the project.

constexpr int32_t EXIT_STATUS_SUCCESS = 0;
constexpr int32_t EXIT_STATUS_FAILURE = 1;    // the work failed: a file, the data, memory
constexpr int32_t EXIT_STATUS_USAGE = 2;      // the command line cannot be used
constexpr int32_t EXIT_STATUS_NOT_PROVEN = 3; // an exact selection written but not proven optimal
// associate given fewer than its directory and two frames; the process sees 253.
constexpr int32_t EXIT_STATUS_MISSING_FRAMES = -3;

// ---- Console reporting and progress -----------------------------------------

// Writes "program: " and the message with a line end on standard error: the
// one routine for the programs' errors and notes.
void reportLine(const char* program, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Writes "PRESS ENTER TO EXIT\n" to stream, flushes it and waits for one
// character on standard input (a console delivers it once Enter is pressed;
// end of input does not wait).
void waitForEnter(FILE* stream);

// Writes "ERROR " and the message to standard error, then waitForEnter on
// standard error after a line end, and ends the process with
// EXIT_STATUS_FAILURE.
[[noreturn]] void fatalError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Writes "WARNING " and the message to standard error; no line end is added.
void warning(const char* format, ...) __attribute__((format(printf, 1, 2)));

// In-place progress indicators on standard error. Each cycles through four
// frames ("   ", ".  ", ".. ", "...") with a step of its own.
// progressSpinner: 5 backspaces always; with flag 0 also " frame ".
void progressSpinner(int flag);
// progressPercent: with flag 0, 10 backspaces and " %2.2f%frame "; a nonzero
// flag writes nothing.
void progressPercent(int flag, float percentage);
// progressMessage: 64 backspaces and the message (format may be null); with
// flag 0 also " frame ", with a nonzero flag the step is reset instead.
void progressMessage(int flag, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Writes count backspaces to stream, one write each; a count of 0 or less
// writes nothing. The stream is not flushed.
void eraseChars(FILE* stream, int count);

// ---- Paths -------------------------------------------------------------------

// Copies source into destination (textBuffer when null), every backslash
// turned into a forward slash; source and destination may be the same.
char* toForwardSlashes(const char* source, char* destination);

// The file name without directory and extension, into destination
// (nameBuffer when null): text after the last '/' (or, when there is none, the
// last '\'), cut at its last dot.
char* baseName(const char* path, char* destination);

// The text after the last dot of the path, directory names included, or the
// empty string; into destination (extensionBuffer when null).
char* fileExtension(const char* path, char* destination);

// The directory with its trailing separator, in forward slashes, or the empty
// string, into destination (pathBuffer when null). Always overwrites
// textBuffer with its working copy; a longer path is taken as cut there.
char* directoryPart(const char* path, char* destination);

// The path with the text after its last dot replaced by extension (a dot and
// the extension appended when there is none), into destination (pathBuffer
// when null). A caller's destination must hold PATH_BUFFER_SIZE characters;
// all of them are written, zeros after the result. The path may lie in the
// destination.
char* replaceExtension(const char* path, const char* extension, char* destination);

// ---- Arrays -----------------------------------------------------------------

// Grows the caller's block *array to twice capacity elements (1 when capacity
// is 0 or less) of elementSize bytes; contents survive. Returns the new
// capacity. On failure (no memory, an element size below 1, or a capacity or
// byte count that would overflow) it reports the source line and "unable to
// allocate memory" on standard error, releases the old block, stores null and
// returns 0.
int doubleArray(void** array, int capacity, int elementSize);

// As doubleArray, but silent, and on failure the old block stays where it
// was, contents and all: for a caller that can go on with what it had.
int growArray(void** array, int capacity, int elementSize);

// A zeroed malloc block of count elements of size bytes, at least one element,
// so that an empty array is no failure; free releases it. Null when memory
// runs out. The count is 64-bit so that an n x n matrix's fits.
void* allocateZeroed(int64_t count, size_t size);

// Exchanges the integers at a and b; both must point at an int (they may be
// the same one, which then keeps its value).
void swapInts(int* a, int* b);

// ---- Timing -----------------------------------------------------------------

// Clock values are milliseconds of the process clock, as signed 32-bit ticks.

// Spins until ticks milliseconds have passed; nothing sleeps.
void busyWait(int ticks);

// Stores the current clock value as the timer's start.
void startTimer(void);

// Returns the ticks since the start and stores that difference as the new
// start, so each measurement begins with startTimer.
int elapsedTicks(void);

// ---- File status --------------------------------------------------------------

constexpr int32_t FILE_TOO_LARGE = -2;

// 1 when path is a regular file, else 0 (also when the status query fails).
int isRegularFile(const char* path);

// The size in bytes; -1 when the status query fails; FILE_TOO_LARGE (-2), a
// size no file can have, for a file of 2 GiB or more.
int fileSize(const char* path);

// 1 when path is a directory, else 0 (also when the status query fails).
int isDirectory(const char* path);

// Creates the directory (not its parents) and returns isDirectory(path).
int makeDirectory(const char* path);

// ---- Parallel work ---------------------------------------------------------------
// Item i of a batch is handed to work(i, context) exactly once, on one of up to
// jobs threads; items are claimed in increasing order from a shared counter, so
// a work routine that writes only the results of its own index gives the same
// results whatever the thread count and the order in which threads finish.

typedef void (*ParallelWork)(int32_t index, void* context);
// Called on the calling thread only, after each finished item, with the number
// finished so far (1 to count, increasing).
typedef void (*ParallelProgress)(int32_t finished, int32_t count, void* context);

// Runs work for items 0 to count - 1 on min(jobs, count) threads and returns
// when all are done. With jobs 1 (or less) every item runs on the calling
// thread; otherwise the calling thread only reports progress (which may be
// null). When the system refuses a thread, the threads already running do the
// rest (the calling thread when none started). Returns the threads that worked.
int32_t runParallel(int32_t count, int32_t jobs, ParallelWork work, ParallelProgress progress,
                    void* context);

// The number of hardware threads, at least 1.
int32_t availableCores(void);

// ---- Stop signals -------------------------------------------------------------------

// Makes SIGINT, SIGTERM and SIGHUP ask the batch routines to stop rather than
// end the process, so that a stopped run can finish the file in hand and
// remove what it must; a second such signal ends the process at once. Call it
// before any thread starts.
void stopOnSignals(void);

// The number of the first stop signal that came, else 0; any thread may ask.
int stopRequested(void);

#endif
