// annotation.cpp - the annotation driver: the command line of annotate, the
// checks before the first window, and the run of the annotation windows.
#include "drivers/annotation.h"

#include "annotation/annotation.h"
#include "annotation_window/annotation_window.h"
#include "display/identity_colours.h"
#include "display/identity_table.h"
#include "display/window_system.h"
#include "drivers/options.h"
#include "files/files.h"
#include "solvers/solvers.h"
#include "utils/command_line.h"
#include "utils/console.h"
#include "utils/exit_status.h"
#include "utils/format.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <cstring>
#include <exception>

enum {
    LAST_FRAME_NUMBER = INT32_MAX - 1 // so that the walk's frame + 1 cannot overflow
};

static const char* const PROGRAM_NAME = ANNOTATE_PROGRAM_NAME;
static const char* const SOLVER_OPTION = "--solver";
static const char* const FIRST_OPTION = "--first";
static const char* const LAST_OPTION = "--last";
static const char* const START_OPTION = "--start";
static const char* const IDENTITIES_OPTION = "--identities";
static const char* const USAGE =
    "usage: annotate [--interactive | -i] [--no-save] [--propagate] [--solver NAME] [--seed N]\n"
    "                [--first A] [--last B] [--start F] [--identities N] DIR\n"
    "  Shows frames A to B (208 to 365) of the data directory prefix DIR (usually\n"
    "  ending in /) with their boxes and writes each frame's copy DIR/orig_{n}.png.\n"
    "  --interactive, -i  stay on each frame until space; click a box, then a\n"
    "                     colour, or type its number, to give it an identity;\n"
    "                     u undoes; b goes back a frame; Esc ends\n"
    "  --no-save          read the identity files but never write them\n"
    "  --propagate        propose identities from the frames just left\n"
    "  --solver NAME      the solver of the proposals\n"
    "  --seed N           seed the time-seeded solvers with N instead of the clock\n"
    "  --first A, --last B  the range of frames; both must have an image\n"
    "  --start F          begin at frame F of the range (default A)\n"
    "  --identities N     identities 0 to N - 1, N from 1 to 100 (default 10)\n";

// ---- Command line and start-up ----------------------------------------------------

// Takes one option; 0 after reporting an unknown or incomplete one.
static int takeOption(int argc, char** argv, int* i, AnnotationOptions* options) {
    const char* argument = argv[*i];
    const char* solverName = nullptr;
    const char* seed = nullptr;
    const char* value = nullptr;
    if (strcmp(argument, "--interactive") == 0 || strcmp(argument, "-i") == 0) {
        options->interactive = 1;
    } else if (strcmp(argument, "--no-save") == 0) {
        options->rules.save = 0;
    } else if (strcmp(argument, "--propagate") == 0) {
        options->rules.propagate = 1;
    } else if (takeOptionValue(argc, argv, i, SOLVER_OPTION, &solverName)) {
        options->rules.solve = solverNamed(PROGRAM_NAME, solverName);
        return options->rules.solve != nullptr;
    } else if (takeOptionValue(argc, argv, i, "--seed", &seed)) {
        return takeSeed(PROGRAM_NAME, seed);
    } else if (takeOptionValue(argc, argv, i, FIRST_OPTION, &value)) {
        options->rangeGiven = 1;
        return takeWholeNumber(PROGRAM_NAME, FIRST_OPTION, value, 0, LAST_FRAME_NUMBER,
                               &options->first);
    } else if (takeOptionValue(argc, argv, i, LAST_OPTION, &value)) {
        options->rangeGiven = 1;
        return takeWholeNumber(PROGRAM_NAME, LAST_OPTION, value, 0, LAST_FRAME_NUMBER,
                               &options->last);
    } else if (takeOptionValue(argc, argv, i, START_OPTION, &value)) {
        return takeWholeNumber(PROGRAM_NAME, START_OPTION, value, 0, LAST_FRAME_NUMBER,
                               &options->start);
    } else if (takeOptionValue(argc, argv, i, IDENTITIES_OPTION, &value)) {
        return takeWholeNumber(PROGRAM_NAME, IDENTITIES_OPTION, value, 1, MAX_IDENTITIES,
                               &options->identities);
    } else {
        reportLine(PROGRAM_NAME, "unknown option %s", argument);
        return 0;
    }
    return 1;
}

// 0 after saying why the range or its start cannot be used.
static int usableRange(AnnotationOptions* options) {
    if (options->first > options->last) {
        reportLine(PROGRAM_NAME, "the first frame %d comes after the last frame %d", options->first,
                   options->last);
        return 0;
    }
    if (options->start == NO_FRAME) options->start = options->first;
    if (options->start < options->first || options->start > options->last) {
        reportLine(PROGRAM_NAME, "--start %d lies outside the frames %d to %d", options->start,
                   options->first, options->last);
        return 0;
    }
    options->rules.firstFrame = options->first;
    return 1;
}

// Options may stand anywhere; the first other argument is the directory.
static CommandLine parseArguments(int argc, char** argv, AnnotationOptions* options) {
    *options = AnnotationOptions{};
    options->rules = SessionRules{PROGRAM_NAME, nullptr, 1, 0, defaultSolver(), FIRST_FRAME};
    options->first = FIRST_FRAME;
    options->last = LAST_FRAME;
    options->start = NO_FRAME;
    options->identities = PALETTE_SIZE;
    for (int i = 1; i < argc; i++) {
        const char* argument = argv[i];
        if (isHelpOption(argument)) return COMMAND_LINE_HELP;
        if (argument[0] == '-' && argument[1] != '\0') {
            if (!takeOption(argc, argv, &i, options)) return COMMAND_LINE_BAD;
        } else if (!options->rules.directory) {
            options->rules.directory = argument;
        }
    }
    // Identities are kept and proposed only where a user gives them.
    if (!options->interactive && (!options->rules.save || options->rules.propagate)) {
        reportLine(PROGRAM_NAME, "--no-save and --propagate need --interactive");
        return COMMAND_LINE_BAD;
    }
    if (!usableRange(options)) return COMMAND_LINE_BAD;
    return options->rules.directory ? COMMAND_LINE_USABLE : COMMAND_LINE_BAD;
}

int annotationMain(int argc, char** argv) {
    AnnotationOptions options;
    CommandLine parsed = parseArguments(argc, argv, &options);
    if (parsed != COMMAND_LINE_USABLE) return endWithUsage(parsed, USAGE);
    const char* directory = options.rules.directory;
    if (!fileNamesFit(directory, options.last)) {
        reportLine(PROGRAM_NAME,
                   "the directory %s is too long: its file names do not fit in %d characters",
                   directory, TEXT_BUFFER_SIZE - 1);
        return EXIT_STATUS_FAILURE;
    }
    if (!usableDirectoryPrefix(PROGRAM_NAME, directory)) return EXIT_STATUS_FAILURE;
    if (!rangeEndsPresent(&options)) return EXIT_STATUS_FAILURE;
    quietWindowSystem();
    if (!prepareDisplay(&options)) return EXIT_STATUS_USAGE;
    if (options.interactive && options.rules.save) removeIdentityLeftovers(&options);
    try {
        return runAnnotation(&options);
    } catch (const cv::Exception& exception) {
        reportLine(PROGRAM_NAME, "the image library failed: %s", exception.what());
    } catch (const std::exception& exception) {
        reportLine(PROGRAM_NAME, "%s", exception.what());
    }
    return EXIT_STATUS_FAILURE;
}
