// console.h - the programs' messages, the Enter prompt, fatal errors, warnings and
// the in-place progress indicators.
//
// Output goes to standard error unless a routine says otherwise; standard
// input is read only by waitForEnter.
#ifndef UTILS_CONSOLE_H
#define UTILS_CONSOLE_H

#include <cstdio>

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

#endif
