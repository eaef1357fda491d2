// solver_option.cpp - the value of the programs' --solver option, with the error a bad one gives.
#include "drivers/drivers.h"

#include "solvers/solvers.h"

#include <cstdint>
#include <cstdio>

// Ends a line on standard error with " (choose NAME, NAME or NAME)".
static void listSolverChoices(void) {
    fputs(" (choose ", stderr);
    for (int32_t i = 0; solverName(i); i++) {
        const char* separator = i == 0 ? "" : solverName(i + 1) ? ", " : " or ";
        fprintf(stderr, "%s%s", separator, solverName(i));
    }
    fputs(")\n", stderr);
}

SelectionSolver solverNamed(const char* program, const char* name) {
    if (!name) {
        fprintf(stderr, "%s: --solver needs a name", program);
        listSolverChoices();
        return nullptr;
    }
    SelectionSolver solve = findSolver(name);
    if (solve) return solve;
    fprintf(stderr, "%s: unknown solver \"%s\"", program, name);
    listSolverChoices();
    return nullptr;
}
