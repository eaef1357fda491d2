// solver_output.cpp - the solvers' console lines, on standard output or in a thread's capture.
#include "solvers/solver_internal.h"
#include "solvers/solvers.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

static thread_local SolverOutput* capture = nullptr;
static thread_local int silenced = 0;

void captureSolverOutput(SolverOutput* output) {
    capture = output;
}

void silenceSolverOutput(int silent) {
    silenced = silent != 0;
}

int solverLinesWanted() {
    return !silenced;
}

void releaseSolverOutput(SolverOutput* output) {
    free(output->text);
    *output = SolverOutput{};
}

// Makes room for needed more characters and the terminator; 0 when memory runs out.
static int reserveText(SolverOutput* output, int32_t needed) {
    int64_t wanted = (int64_t)output->length + needed + 1;
    if (wanted <= output->capacity) return 1;
    int64_t capacity = output->capacity > 0 ? output->capacity : (int64_t)BUFSIZ;
    while (capacity < wanted)
        capacity *= 2;
    if (capacity > INT32_MAX) return 0;
    char* grown = (char*)realloc(output->text, (size_t)capacity);
    if (!grown) return 0;
    output->text = grown;
    output->capacity = (int32_t)capacity;
    return 1;
}

static void appendLine(SolverOutput* output, const char* format, va_list arguments) {
    va_list measuring;
    va_copy(measuring, arguments);
    int length = vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    if (length < 0 || !reserveText(output, length)) {
        output->complete = 0;
        return;
    }
    vsnprintf(output->text + output->length, (size_t)length + 1, format, arguments);
    output->length += length;
}

void printSolverLine(const char* format, ...) {
    va_list arguments;
    if (silenced) return;
    va_start(arguments, format);
    if (!capture)
        vprintf(format, arguments);
    else if (capture->complete)
        appendLine(capture, format, arguments);
    va_end(arguments);
}
