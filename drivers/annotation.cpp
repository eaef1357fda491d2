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
#include "utils/command_line.h"
#include "utils/console.h"
#include "utils/exit_status.h"
#include "utils/format.h"
#include "utils/status.h"

#include <opencv2/core.hpp>

#include <unistd.h>

#include <cstdint>
#include <exception>

static const char* const PROGRAM_NAME = ANNOTATE_PROGRAM_NAME;
static const char* const FIRST_OPTION = "--first";
static const char* const LAST_OPTION = "--last";
static const char* const DESCRIPTION =
    "  Shows frames A to B (208 to 365; the directory's own frames when it lacks one\n"
    "  of those) of the data directory prefix DIR (usually ending in /) with their\n"
    "  boxes and writes each frame's copy DIR/orig_{n}.png.\n";

// ---- Command line and start-up ----------------------------------------------------

static CommandLineTable annotationCommandLine(AnnotationOptions* options) {
    return CommandLineTable{
        PROGRAM_NAME,
        {"DIR"},
        1,
        true,
        DESCRIPTION,
        {
            withAlias(flagOption("--interactive", &options->interactive,
                                 "stay on each frame until space; click a box, then a\n"
                                 "colour, or type its number, to give it an identity;\n"
                                 "u undoes; b goes back a frame; Esc ends"),
                      "-i"),
            flagOption("--no-save", &options->rules.save,
                       "read the identity files but never write them", 0),
            flagOption("--propagate", &options->rules.propagate,
                       "propose identities along the tracks of the range;\n"
                       "a correction carries along its track"),
            frameOption(FIRST_OPTION, "A", &options->first,
                        "the first frame; it must have an image"),
            frameOption(LAST_OPTION, "B", &options->last, "the last frame; it must have an image"),
            frameOption("--start", "F", &options->start,
                        "begin at frame F of the range (default A)"),
            wholeNumberOption("--identities", "N", 1, MAX_IDENTITIES, &options->identities,
                              "identities 0 to N - 1 (default 10)"),
        }};
}

// Fails with why the range or its start cannot be used.
static Status usableRange(AnnotationOptions* options) {
    if (options->first > options->last)
        return Status(StatusCode::invalidArgument,
                      formatString("the first frame %d comes after the last frame %d",
                                   options->first, options->last));
    if (options->start == NO_FRAME) options->start = options->first;
    if (options->start < options->first || options->start > options->last)
        return Status(StatusCode::invalidArgument,
                      formatString("--start %d lies outside the frames %d to %d", options->start,
                                   options->first, options->last));
    return Status::success();
}

static void setDefaults(AnnotationOptions* options) {
    options->rules = SessionRules{PROGRAM_NAME, nullptr, 1, 0};
    options->interactive = 0;
    options->first = FIRST_FRAME;
    options->last = LAST_FRAME;
    options->start = NO_FRAME;
    options->rangeGiven = 0;
    options->identities = PALETTE_SIZE;
}

// Options may stand anywhere; the first other argument is the directory and
// any after it are ignored.
static Status checkOptions(const CommandLineTable& commandLine, const ParsedCommandLine& parsed,
                           AnnotationOptions* options) {
    options->rangeGiven =
        parsed.wasGiven(commandLine, FIRST_OPTION) || parsed.wasGiven(commandLine, LAST_OPTION);
    // Identities are kept and proposed only where a user gives them.
    if (!options->interactive && (!options->rules.save || options->rules.propagate))
        return Status(StatusCode::invalidArgument, "--no-save and --propagate need --interactive");
    return Status::success();
}

static int namesFitOrReport(const char* directory, int32_t last) {
    if (fileNamesFit(directory, last)) return 1;
    reportLine(PROGRAM_NAME,
               "the directory %s is too long: its file names do not fit in %d characters",
               directory, TEXT_BUFFER_SIZE - 1);
    return 0;
}

static int hasFrameImage(const char* directory, int32_t frame) {
    char image[TEXT_BUFFER_SIZE];
    return formName(image, TEXT_BUFFER_SIZE, FRAME_IMAGE_PATTERN, directory, frame) &&
           access(image, F_OK) == 0;
}

// The default range stays while both of its ends have an image; otherwise the
// directory's own range is taken, with a line that says so. A directory
// without frames keeps it, and rangeEndsPresent's rule for it.
static int chooseDefaultRange(AnnotationOptions* options) {
    const char* directory = options->rules.directory;
    if (options->rangeGiven ||
        (hasFrameImage(directory, options->first) && hasFrameImage(directory, options->last)))
        return 1;
    SequenceRange range = {};
    Status found = findSequenceRange(directory, DEFAULT_CLASS, &range);
    if (found.code() == StatusCode::missing) return 1;
    if (!found.ok()) {
        reportLine(PROGRAM_NAME, "%s", found.message().c_str());
        return 0;
    }
    reportLine(PROGRAM_NAME, "%s has no frames %d to %d: annotating its frames %d to %d instead",
               directory, options->first, options->last, range.first, range.last);
    options->first = range.first;
    options->last = range.last;
    return 1;
}

int annotationMain(int argc, char** argv) {
    AnnotationOptions options;
    setDefaults(&options);
    CommandLineTable commandLine = annotationCommandLine(&options);
    ParsedCommandLine parsed;
    Status status = parseCommandLine(commandLine, argc, argv, &parsed);
    if (status.ok() && parsed.help) return showUsage(commandLine);
    if (status.ok()) status = checkOptions(commandLine, parsed, &options);
    if (!status.ok()) return failWithUsage(commandLine, status);
    // Too long a name is told before a missing directory, and checked again once taken.
    const char* given = parsed.positionals[0];
    if (!namesFitOrReport(given, options.last) ||
        !takeDirectoryPrefix(PROGRAM_NAME, given, &options.directory) ||
        !namesFitOrReport(options.directory.c_str(), options.last))
        return EXIT_STATUS_FAILURE;
    options.rules.directory = options.directory.c_str();
    if (!chooseDefaultRange(&options) || !namesFitOrReport(options.rules.directory, options.last))
        return EXIT_STATUS_FAILURE;
    status = usableRange(&options);
    if (!status.ok()) return failWithUsage(commandLine, status);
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
