// report.cpp - the programs' one-line messages on standard error and their --seed option.
#include "drivers/drivers.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>

void reportLine(const char* program, const char* format, ...) {
    fprintf(stderr, "%s: ", program);
    va_list arguments;
    va_start(arguments, format);
    vfprintf(stderr, format, arguments);
    va_end(arguments);
    fputc('\n', stderr);
}

int takeSeed(const char* program, const char* text) {
    int64_t seconds = 0;
    if (!text) {
        reportLine(program, "--seed needs a number of seconds");
        return 0;
    }
    if (!parseInteger(text, INT64_MIN, INT64_MAX, &seconds)) {
        reportLine(program, "--seed takes a whole number of seconds, not \"%s\"", text);
        return 0;
    }
    setSolverSeed(seconds);
    return 1;
}
