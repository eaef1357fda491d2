// options.cpp - the option kinds the drivers share: solver names, seeds and thread counts, and
// the data directory prefix.
#include "drivers/options.h"

#include "files/files.h"
#include "solvers/solvers.h"
#include "utils/command_line.h"
#include "utils/console.h"
#include "utils/conversion.h"
#include "utils/status.h"

#include <cstdint>
#include <string>

// Builds the option rows that several programs put in their command line tables, and completes the
// data directory prefix. The list of solver names serves the noun of the option row and the error
// for an unknown name, so both follow the solvers that exist. Bad option values come back as a
// Status for the caller to report, while the prefix step reports its own error.
enum { MAXIMUM_JOBS = 1024 };

// "NAME, NAME or NAME": every solver's name.
static std::string solverChoices(void) {
    std::string choices;
    for (int32_t i = 0; solverName(i); i++) {
        // Looks one name ahead to find the last: for A, B and C, i = 1 still sees C and adds a
        // comma, while i = 2 sees null and adds "or". A single name gets no separator.
        const char* separator = i == 0 ? "" : solverName(i + 1) ? ", " : " or ";
        choices += std::string(separator) + solverName(i);
    }
    return choices;
}

// What a missing solver name should have been; lives for the whole run.
static const char* solverNoun(void) {
    // Built on the first call and not changed afterwards, so the returned pointer stays valid for
    // rows that keep it.
    static const std::string noun = "a solver name (choose " + solverChoices() + ")";
    return noun.c_str();
}

Status findNamedSolver(const char* option, const char* name, SelectionSolver* solve) {
    SelectionSolver found = findSolver(name);
    if (!found)
        return Status(StatusCode::invalidArgument,
                      std::string(option) + " takes " + solverNoun() + ", not \"" + name + "\"");
    *solve = found;
    return Status::success();
}

// Fits findNamedSolver to the callback form of customOption; target must be the SelectionSolver
// pointer that solverOption passed.
static Status takeSolver(const char* name, const char* value, void* target) {
    return findNamedSolver(name, value, (SelectionSolver*)target);
}

// The unnamed target is null for this option, since the seed goes to the solvers' shared state.
// Negative seeds are accepted too.
static Status takeSeed(const char* name, const char* value, void*) {
    int64_t seconds = 0;
    if (!parseInteger(value, INT64_MIN, INT64_MAX, &seconds))
        return Status(StatusCode::invalidArgument, std::string(name) +
                                                       " takes a whole number of seconds, not \"" +
                                                       value + "\"");
    setSolverSeed(seconds);
    return Status::success();
}

OptionRow solverOption(const char* name, const char* valueName, SelectionSolver* solve,
                       const char* help) {
    return customOption(name, valueName, solverNoun(), takeSolver, solve, help);
}

OptionRow seedOption(void) {
    return customOption("--seed", "N", "a whole number of seconds", takeSeed, nullptr,
                        "seed the time-seeded solvers with N instead of the clock");
}

OptionRow jobsOption(int32_t* jobs, const char* help) {
    return wholeNumberOption("--jobs", "N", 1, MAXIMUM_JOBS, jobs, help);
}

int takeDirectoryPrefix(const char* program, const char* given, std::string* prefix) {
    bool completed = false;
    Status status = completeDirectoryPrefix(given, prefix, &completed);
    if (!status.ok()) {
        reportLine(program, "%s", status.message().c_str());
        return 0;
    }
    // Told only when the prefix was changed, as when "data/run" is taken as "data/run/".
    if (completed) reportLine(program, "%s is a directory: taken as %s", given, prefix->c_str());
    return 1;
}
