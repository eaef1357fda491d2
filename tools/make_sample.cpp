// make_sample.cpp - the make-sample program: a sample data directory from a
// synthetic scene, a video or an image sequence, with detected or given boxes.
#include "tools/sample.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

enum ParseResult { PARSED, HELP_SHOWN, USAGE_SHOWN };
// Frame numbers stay far from the int range, so that n + gap always fits.
constexpr int64_t MAX_FRAME_NUMBER = 99999999;
constexpr int64_t MAX_GAP = 100;
// Every frame of a range is held in memory at once (a 768 x 576 frame takes
// 1.3 MB), so a range is bounded well below what could be asked.
constexpr int64_t MAX_FRAME_COUNT = 100000;

// Filled with the default first and last frames.
static const char* const USAGE_FORMAT =
    "usage: make-sample [--video FILE | --images PATTERN] [--first A] [--last B]\n"
    "                   [--frames K] [--detections FILE [--min-confidence C]]\n"
    "                   [--ground-truth FILE] [--mot-offset K] [--gap K] DIR\n"
    "  Makes the data directory DIR (its parent must exist): frames A to B\n"
    "  (default %d to %d) as image_00000{n}_1.png with their box files\n"
    "  BboxPed{n}.bin, and the candidate matches of each consecutive pair in\n"
    "  NodesPed{n}_{n+1}.bin, WeightsPed{n}_{n+1}.bin and\n"
    "  AssociationPed{n}_{n+1}.bin.\n"
    "  Without --video or --images the frames show a synthetic scene, and\n"
    "  TruthPed{n}.bin holds the true identity of each box (-1 for a spurious box).\n"
    "  --video FILE        take those frames (counted from 0) of the video FILE\n"
    "  --images PATTERN    take frame n from the image PATTERN names with n, a\n"
    "                      printf pattern with one integer, e.g. img1/%%06d.jpg\n"
    "  --first A, --last B the first and last frame\n"
    "  --frames K          make only the first K frames, from frame A on\n"
    "  --detections FILE   take the boxes of the MOTChallenge detection FILE instead\n"
    "                      of detecting people; score conf - C - 1.5, so boxes above\n"
    "                      confidence C are those above the cut-off\n"
    "  --min-confidence C  (default: the file's lowest conf - 1, keeping every box)\n"
    "  --ground-truth FILE match the MOTChallenge ground truth FILE to the boxes:\n"
    "                      TruthPed{n}.bin, identities listed in TruthPed.ids\n"
    "  --mot-offset K      MOTChallenge frame = directory frame + K (default 0)\n"
    "  --gap K             also the candidate files of the pairs (n, n+k), k = 2 to K\n"
    "                      (default 1)\n"
    "  Options also take the form --option=value.\n"
    "Files of DIR are replaced only once all new files are made.\n";

struct Options {
    const char* video;           // null for none
    const char* images;          // the image pattern; null for none
    int64_t first, last;         // the range asked for
    int64_t frameCount;          // 0: the whole range
    DetectionOptions detections; // path null for the built-in detector
    const char* groundTruth;     // null for none
    int64_t motOffset;
    int64_t gap;
    const char* directory; // the data directory
};

static void printUsage(FILE* stream) {
    fprintf(stream, USAGE_FORMAT, SAMPLE_FIRST_FRAME, SAMPLE_LAST_FRAME);
}

static ParseResult usageError(const char* format, ...) __attribute__((format(printf, 1, 2)));

static ParseResult usageError(const char* format, ...) {
    fputs("make-sample: ", stderr);
    va_list arguments;
    va_start(arguments, format);
    vfprintf(stderr, format, arguments);
    va_end(arguments);
    fputc('\n', stderr);
    printUsage(stderr);
    return USAGE_SHOWN;
}

// A whole finite number; 0 when text is not one.
static int parseReal(const char* text, double* value) {
    char* end = nullptr;
    double read = strtod(text, &end);
    if (end == text || *end != '\0' || !std::isfinite(read)) return 0;
    *value = read;
    return 1;
}

static const char* const VALUE_OPTIONS[] = {
    "--video",      "--images",         "--first",        "--last",       "--frames",
    "--detections", "--min-confidence", "--ground-truth", "--mot-offset", "--gap"};

// Whether name is an option that takes a value.
static bool takesValue(const char* name) {
    for (const char* option : VALUE_OPTIONS)
        if (strcmp(name, option) == 0) return true;
    return false;
}

// Sets one option from its value; a usage error when the value is not one.
static ParseResult setOption(const char* name, const char* value, Options* options) {
    if (strcmp(name, "--video") == 0) {
        options->video = value;
    } else if (strcmp(name, "--images") == 0) {
        if (!isFramePattern(value))
            return usageError("--images takes a pattern with exactly one integer conversion "
                              "such as %%06d, not \"%s\"",
                              value);
        options->images = value;
    } else if (strcmp(name, "--first") == 0 || strcmp(name, "--last") == 0) {
        int64_t* frame = name[2] == 'f' ? &options->first : &options->last;
        if (!parseInteger(value, 0, MAX_FRAME_NUMBER, frame))
            return usageError("%s takes a frame number from 0 to %lld, not \"%s\"", name,
                              (long long)MAX_FRAME_NUMBER, value);
    } else if (strcmp(name, "--frames") == 0) {
        if (!parseInteger(value, 1, MAX_FRAME_NUMBER, &options->frameCount))
            options->frameCount = -1;
    } else if (strcmp(name, "--detections") == 0) {
        options->detections.path = value;
    } else if (strcmp(name, "--min-confidence") == 0) {
        if (!parseReal(value, &options->detections.minConfidence))
            return usageError("--min-confidence takes a finite number, not \"%s\"", value);
        options->detections.hasMinConfidence = 1;
    } else if (strcmp(name, "--ground-truth") == 0) {
        options->groundTruth = value;
    } else if (strcmp(name, "--mot-offset") == 0) {
        if (!parseInteger(value, -MAX_FRAME_NUMBER, MAX_FRAME_NUMBER, &options->motOffset))
            return usageError("--mot-offset takes a whole number from %lld to %lld, not \"%s\"",
                              (long long)-MAX_FRAME_NUMBER, (long long)MAX_FRAME_NUMBER, value);
    } else if (!parseInteger(value, 1, MAX_GAP, &options->gap)) {
        return usageError("--gap takes a frame count from 1 to %lld, not \"%s\"",
                          (long long)MAX_GAP, value);
    }
    return PARSED;
}

// Checks the options against each other once all are read.
static ParseResult checkOptions(Options* options) {
    if (!options->directory) return usageError("no directory given");
    if (options->video && options->images)
        return usageError("--video and --images exclude each other");
    if (options->first > options->last)
        return usageError("the first frame %lld lies after the last frame %lld",
                          (long long)options->first, (long long)options->last);
    int64_t rangeCount = options->last - options->first + 1;
    if (rangeCount > MAX_FRAME_COUNT)
        return usageError("a range holds at most %lld frames, not %lld", (long long)MAX_FRAME_COUNT,
                          (long long)rangeCount);
    if (options->frameCount < 0 || options->frameCount > rangeCount)
        return usageError("--frames takes a count from 1 to %lld", (long long)rangeCount);
    if (options->frameCount == 0) options->frameCount = rangeCount;
    bool ownFrames = options->video || options->images;
    if ((options->detections.path || options->groundTruth) && !ownFrames)
        return usageError("--detections and --ground-truth need --video or --images");
    if (options->detections.hasMinConfidence && !options->detections.path)
        return usageError("--min-confidence needs --detections");
    options->detections.motOffset = (int32_t)options->motOffset;
    return PARSED;
}

// Fills options from the command line, or prints the help or a usage error.
static ParseResult parseOptions(int argc, char** argv, Options* options) {
    *options = Options{nullptr,
                       nullptr,
                       SAMPLE_FIRST_FRAME,
                       SAMPLE_LAST_FRAME,
                       0,
                       DetectionOptions{nullptr, 0.0, 0, 0},
                       nullptr,
                       0,
                       1,
                       nullptr};
    for (int i = 1; i < argc; i++) {
        const char* argument = argv[i];
        if (strcmp(argument, "--help") == 0 || strcmp(argument, "-h") == 0) {
            printUsage(stdout);
            return HELP_SHOWN;
        }
        char name[TEXT_BUFFER_SIZE];
        const char* equals = strchr(argument, '=');
        size_t nameLength =
            equals && argument[0] == '-' ? (size_t)(equals - argument) : strlen(argument);
        snprintf(name, sizeof name, "%.*s", (int)nameLength, argument);
        if (takesValue(name)) {
            const char* value = equals && argument[0] == '-' ? equals + 1 : nullptr;
            if (!value && i + 1 >= argc) return usageError("an option lacks its value");
            if (!value) value = argv[++i];
            if (setOption(name, value, options) != PARSED) return USAGE_SHOWN;
        } else if (argument[0] == '-' && argument[1] != '\0') {
            return usageError("unknown option");
        } else if (options->directory) {
            return usageError("more than one directory given");
        } else {
            options->directory = argument;
        }
    }
    return checkOptions(options);
}

static int readFrames(const Options& options, int32_t first, int32_t count, SampleFrame* frames,
                      char* error) {
    if (options.images) return readImageFrames(options.images, first, count, frames, error);
    return readVideoFrames(options.video, first, count, frames, error);
}

// The boxes of the frames: detected, or taken from the detection file.
static int findBoxes(const Options& options, int32_t first, int32_t count, SampleFrame* frames,
                     char* error) {
    if (!options.detections.path) return detectPeople(frames, count, error);
    DetectionSummary summary;
    if (!takeDetections(options.detections, first, count, frames, &summary, error)) return 0;
    fprintf(stderr,
            "make-sample: %d boxes of %s in frames %d to %d, %d above the cut-off; %d dropped "
            "as empty or outside the image\n",
            summary.taken, options.detections.path, first, first + count - 1, summary.aboveCutoff,
            summary.dropped);
    return 1;
}

static int matchTruth(const Options& options, const SampleDirectory* sample, int32_t first,
                      int32_t count, SampleFrame* frames, char* error) {
    TruthOptions truth = {options.groundTruth, (int32_t)options.motOffset};
    TruthMatching matching;
    if (!matchGroundTruth(truth, first, count, frames, &matching, error)) return 0;
    fprintf(
        stderr, "make-sample: %d of %d ground-truth boxes of %s matched to boxes, %d identities\n",
        matching.matchedBoxes, matching.truthBoxes, options.groundTruth, matching.identityCount);
    int written = writeTruthIdentities(sample->staging, &matching);
    if (!written)
        snprintf(error, SAMPLE_ERROR_SIZE, "cannot write the identity list of %s",
                 options.groundTruth);
    releaseTruthMatching(&matching);
    return written;
}

static int makeFrames(const Options& options, const SampleDirectory* sample, int32_t first,
                      int32_t count, SampleFrame* frames, char* error) {
    if (!options.video && !options.images) return makeSceneFrames(count, frames, error);
    if (!readFrames(options, first, count, frames, error) ||
        !findBoxes(options, first, count, frames, error))
        return 0;
    return !options.groundTruth || matchTruth(options, sample, first, count, frames, error);
}

static int makeSample(const Options& options, SampleDirectory* sample, char* error) {
    if (!beginSampleDirectory(options.directory, sample, error)) return 0;
    int32_t first = (int32_t)options.first;
    int32_t count = (int32_t)options.frameCount;
    std::vector<SampleFrame> sampleFrames((size_t)count);
    SampleFrame* frames = sampleFrames.data();
    bool ownFrames = options.video || options.images;
    SampleContent content = {first, (int32_t)options.gap, !ownFrames || options.groundTruth,
                             DEFAULT_CANDIDATE_MODEL};
    int made = makeFrames(options, sample, first, count, frames, error) &&
               writeSampleFiles(sample, frames, count, content, error) &&
               commitSampleDirectory(sample, error);
    return made;
}

int main(int argc, char** argv) {
    Options options;
    ParseResult parsed = parseOptions(argc, argv, &options);
    if (parsed == HELP_SHOWN) return EXIT_STATUS_SUCCESS;
    if (parsed == USAGE_SHOWN) return EXIT_STATUS_USAGE;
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
        fprintf(stderr, "make-sample: %s\n", error);
        return EXIT_STATUS_FAILURE;
    }
    printf("made frames %lld to %lld in %s\n", (long long)options.first,
           (long long)(options.first + options.frameCount - 1), sample.target);
    return EXIT_STATUS_SUCCESS;
}
