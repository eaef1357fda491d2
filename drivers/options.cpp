// options.cpp - the drivers' command-line pieces: the --solver and --seed options, whole-number
// and frame-number option values and the directory prefix check.
#include "drivers/options.h"

#include "files/files.h"
#include "solvers/solvers.h"
#include "utils/console.h"
#include "utils/conversion.h"
#include "utils/format.h"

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

int takeFrameNumber(const char* program, const char* option, const char* text, int32_t* frame) {
    int64_t value = 0;
    if (!text) {
        reportLine(program, "%s needs a frame number", option);
        return 0;
    }
    if (!parseInteger(text, 0, INT32_MAX - 1, &value)) {
        reportLine(program, "%s takes a frame number from 0 to %d, not \"%s\"", option,
                   INT32_MAX - 1, text);
        return 0;
    }
    *frame = (int32_t)value;
    return 1;
}

int takeWholeNumber(const char* program, const char* option, const char* text, int32_t minimum,
                    int32_t maximum, int32_t* value) {
    int64_t number = 0;
    if (!text) {
        reportLine(program, "%s needs a whole number", option);
        return 0;
    }
    if (!parseInteger(text, minimum, maximum, &number)) {
        reportLine(program, "%s takes a whole number from %d to %d, not \"%s\"", option, minimum,
                   maximum, text);
        return 0;
    }
    *value = (int32_t)number;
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
