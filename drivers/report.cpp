// report.cpp - the programs' one-line messages on standard error.
#include "drivers/drivers.h"

#include <cstdarg>
#include <cstdio>

void reportLine(const char* program, const char* format, ...) {
    fprintf(stderr, "%s: ", program);
    va_list arguments;
    va_start(arguments, format);
    vfprintf(stderr, format, arguments);
    va_end(arguments);
    fputc('\n', stderr);
}
