// solver_names.cpp - the solvers by the names the programs' --solver option takes.
#include "solvers/solvers.h"

#include <cstdint>
#include <cstring>

namespace {

// Keeps solver names and functions paired in one constant table, which the default, the lookup by
// name and the listing by index all read, so the order of its entries decides both the default
// solver and the index of each name.
struct SolverChoice {
    const char* name;
    SelectionSolver solve;
};

} // namespace

// The first entry is the default.
static const SolverChoice SOLVER_CHOICES[] = {{"projected-gradient", solveSelection},
                                              {"best-response", solveBestResponse},
                                              {"sigmoid", solveSigmoid},
                                              {"consensus", solveConsensus},
                                              {"exact", solveExact}};
// Derived from the table, so an added entry is found and listed without another edit.
static const int32_t SOLVER_CHOICE_COUNT =
    (int32_t)(sizeof SOLVER_CHOICES / sizeof SOLVER_CHOICES[0]);

SelectionSolver defaultSolver(void) {
    return SOLVER_CHOICES[0].solve;
}

SelectionSolver findSolver(const char* name) {
    if (!name) return nullptr;
    for (int32_t i = 0; i < SOLVER_CHOICE_COUNT; i++)
        if (strcmp(SOLVER_CHOICES[i].name, name) == 0) return SOLVER_CHOICES[i].solve;
    return nullptr;
}

const char* solverName(int32_t index) {
    // With five entries, 0 to 4 give names and 5 gives null.
    if (index < 0 || index >= SOLVER_CHOICE_COUNT) return nullptr;
    return SOLVER_CHOICES[index].name;
}
