// format.h - formatString and textBuffer, the module's shared text buffer, and
// formName into a caller's buffer.
//
// A routine that writes a text into a destination the caller passes, or into
// a module-level buffer when the destination is null, returns the one it used.
// A result in a module buffer lasts until the next routine that writes the
// same buffer, so callers use it at once or copy it. No routine writes past a
// buffer: a text that does not fit is cut at the buffer's end and still
// terminated.
#ifndef UTILS_FORMAT_H
#define UTILS_FORMAT_H

#include <cstdint>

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

#endif
