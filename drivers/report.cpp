// report.cpp - the programs' one-line messages on standard error, their number options and
// their --seed option.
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

int takeWholeNumber(const char* program, const char* option, const char* text, int64_t minimum,
                    int64_t maximum, int64_t* value) {
    if (!text) return 0;
    if (parseInteger(text, minimum, maximum, value)) return 1;
    reportLine(program, "%s takes a whole number from %lld to %lld, not \"%s\"", option,
               (long long)minimum, (long long)maximum, text);
    return 0;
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
