// make_sample.cpp - the make-sample program: a sample data directory from a
// synthetic scene or from a video.
#include "tools/sample.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

static const char* const PROGRAM_NAME = "make-sample";

// Filled with the first frame, the last frame, the first frame again and the
// frame count, in that order.
static const char* const USAGE_FORMAT =
    "usage: make-sample [--video FILE] [--frames K] DIR\n"
    "  Makes the data directory DIR (its parent must exist): frames %d to %d\n"
    "  as image_00000{n}_1.png with their box files BboxPed{n}.bin, and the\n"
    "  candidate matches of each consecutive pair in NodesPed{n}_{n+1}.bin,\n"
    "  WeightsPed{n}_{n+1}.bin and AssociationPed{n}_{n+1}.bin.\n"
    "  Without --video the frames show a synthetic scene, and TruthPed{n}.bin\n"
    "  holds the true identity of each box (-1 for a spurious box).\n"
    "  --video FILE  take those frames (counted from 0) of the video FILE and\n"
    "                detect the people in them\n"
    "  --frames K    make only the first K frames, from frame %d on (1 to %d)\n"
    "Files of DIR are replaced only once all new files are made.\n";

struct Options {
    const char* video;     // null for the synthetic scene
    int32_t frameCount;    // frames to make, from SAMPLE_FIRST_FRAME
    const char* directory; // the data directory
};

static void printUsage(FILE* stream) {
    fprintf(stream, USAGE_FORMAT, SAMPLE_FIRST_FRAME, SAMPLE_LAST_FRAME, SAMPLE_FIRST_FRAME,
            SAMPLE_FRAME_COUNT);
}

static CommandLine usageError(const char* message) {
    reportLine(PROGRAM_NAME, "%s", message);
    return COMMAND_LINE_BAD;
}

// The frame count given to --frames; 0 when text is not a count from 1 to
// SAMPLE_FRAME_COUNT.
static int32_t frameCountOf(const char* text) {
    char* end = nullptr;
    long value = strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < 1 || value > SAMPLE_FRAME_COUNT) return 0;
    return (int32_t)value;
}

static const char* frameCountError(void) {
    static char message[TEXT_BUFFER_SIZE];
    formName(message, TEXT_BUFFER_SIZE, "--frames takes a count from 1 to %d",
             (int)SAMPLE_FRAME_COUNT);
    return message;
}

// Fills options from the command line, or prints the help or a usage error.
static CommandLine parseOptions(int argc, char** argv, Options* options) {
    *options = Options{nullptr, SAMPLE_FRAME_COUNT, nullptr};
    for (int i = 1; i < argc; i++) {
        const char* argument = argv[i];
        const char* value = nullptr;
        if (isHelpOption(argument)) return COMMAND_LINE_HELP;
        if (takeOptionValue(argc, argv, &i, "--video", &value)) {
            if (!value) return usageError("an option lacks its value");
            options->video = value;
        } else if (takeOptionValue(argc, argv, &i, "--frames", &value)) {
            if (!value) return usageError("an option lacks its value");
            options->frameCount = frameCountOf(value);
            if (!options->frameCount) return usageError(frameCountError());
        } else if (argument[0] == '-' && argument[1] != '\0') {
            return usageError("unknown option");
        } else if (options->directory) {
            return usageError("more than one directory given");
        } else {
            options->directory = argument;
        }
    }
    if (!options->directory) return usageError("no directory given");
    return COMMAND_LINE_USABLE;
}

static int makeFrames(const Options& options, SampleFrame* frames, char* error) {
    if (!options.video) return makeSceneFrames(options.frameCount, frames, error);
    return readVideoFrames(options.video, options.frameCount, frames, error) &&
           detectPeople(frames, options.frameCount, error);
}

static int makeSample(const Options& options, SampleDirectory* sample, char* error) {
    if (!beginSampleDirectory(options.directory, sample, error)) return 0;
    SampleFrame frames[SAMPLE_FRAME_COUNT] = {};
    int made = makeFrames(options, frames, error) &&
               writeSampleFiles(sample, frames, options.frameCount, options.video == nullptr,
                                DEFAULT_CANDIDATE_MODEL, error) &&
               commitSampleDirectory(sample, error);
    releaseSampleFrames(frames, options.frameCount);
    return made;
}

int main(int argc, char** argv) {
    Options options;
    CommandLine parsed = parseOptions(argc, argv, &options);
    if (parsed != COMMAND_LINE_USABLE) {
        printUsage(parsed == COMMAND_LINE_HELP ? stdout : stderr);
        return parsed == COMMAND_LINE_HELP ? EXIT_STATUS_SUCCESS : EXIT_STATUS_USAGE;
    }
    stopOnSignals();
    SampleDirectory sample = {};
    char error[SAMPLE_ERROR_SIZE] = "";
    int made = 0;
    try {
        made = makeSample(options, &sample, error);
    } catch (const std::exception& exception) {
        snprintf(error, sizeof error, "%s", exception.what());
    }
    if (!made) {
        discardSampleDirectory(&sample);
        reportLine(PROGRAM_NAME, "%s", error);
        return EXIT_STATUS_FAILURE;
    }
    printf("made frames %d to %d in %s\n", SAMPLE_FIRST_FRAME,
           SAMPLE_FIRST_FRAME + options.frameCount - 1, sample.target);
    return EXIT_STATUS_SUCCESS;
}
