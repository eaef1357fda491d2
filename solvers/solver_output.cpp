// solver_output.cpp - the solvers' console lines, on standard output or in a thread's capture.
#include "solvers/solver_internal.h"
#include "solvers/solvers.h"

#include <cstdarg>
#include <cstdio>
#include <new>
#include <string>

// Sends each solver line by two per-thread settings: silence is tested first and drops the line,
// then a set capture takes it, and otherwise it goes to standard output. Once a capture is marked
// incomplete, later lines for it are dropped, not printed.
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
    *output = SolverOutput();
}

// A line that memory runs out for ends the capture: the solver goes on.
static void appendLine(SolverOutput* output, const char* format, va_list arguments) {
    va_list measuring;
    // Measuring uses up its argument list, so it gets a copy and the second vsnprintf still has
    // the original.
    va_copy(measuring, arguments);
    int length = vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    if (length < 0) {
        output->complete = false;
        return;
    }
    size_t start = output->text.size();
    try {
        // The extra byte holds vsnprintf's terminating null: 3 characters after 10 grow the text
        // to 14, then it is cut to 13.
        output->text.resize(start + (size_t)length + 1);
    } catch (const std::bad_alloc&) {
        output->complete = false;
        return;
    }
    vsnprintf(&output->text[start], (size_t)length + 1, format, arguments);
    output->text.resize(start + (size_t)length);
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
