// options.cpp - the drivers' command-line pieces: the --solver, --seed and number options
// and the directory prefix check.
#include "drivers/drivers.h"

#include "solvers/solvers.h"

#include <cstdint>
#include <cstdio>

// "NAME, NAME or NAME" into choices, cut at its end when too long.
static const char* solverChoices(char* choices, int32_t size) {
    int32_t used = 0;
    choices[0] = '\0';
    for (int32_t i = 0; solverName(i) && used < size; i++) {
        const char* separator = i == 0 ? "" : solverName(i + 1) ? ", " : " or ";
        int written =
            snprintf(choices + used, (size_t)(size - used), "%s%s", separator, solverName(i));
        if (written < 0) break;
        used += written;
    }
    return choices;
}

SelectionSolver solverNamed(const char* program, const char* name) {
    SelectionSolver solve = findSolver(name);
    if (solve) return solve;
    char choices[TEXT_BUFFER_SIZE];
    solverChoices(choices, TEXT_BUFFER_SIZE);
    if (!name)
        reportLine(program, "--solver needs a name (choose %s)", choices);
    else
        reportLine(program, "unknown solver \"%s\" (choose %s)", name, choices);
    return nullptr;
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

int usableDirectoryPrefix(const char* program, const char* prefix) {
    PrefixStatus status = checkDirectoryPrefix(prefix);
    if (status == PREFIX_NAMES_DIRECTORY)
        reportLine(program, "%s is a directory: did you mean %s/?", prefix, prefix);
    if (status != PREFIX_NO_DIRECTORY) return 1;
    reportLine(program,
               "no directory holds the files of %s: DIR is a prefix of the file names, such as "
               "data/ for data/image_00000208_1.png",
               prefix);
    return 0;
}
