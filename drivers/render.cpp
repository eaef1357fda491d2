// render.cpp - the picture program: the frames of a range drawn with their tracks, identities or
// a solver's matches, written as a video or as a folder of PNGs.
#include "drivers/drivers.h"

#include "display/display.h"
#include "files/files.h"
#include "solvers/solvers.h"
#include "tracking/tracking.h"
#include "utils/utils.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

enum RenderMode { RENDER_TRACKS, RENDER_IDENTITIES, RENDER_SELECTION };

// The footage of the real-video sample runs at this rate.
constexpr double FRAMES_PER_SECOND = 7.0;
constexpr float PERCENT_FULL = 100.0f;

static const char PROGRAM_NAME[] = "render";
static const char USAGE[] =
    "usage: render DIR [--first A] [--last B] [--class C] [--tracks | --ids | --selection SOLVER]\n"
    "              [--seed N] OUT\n"
    "  Draws frames A to B (208 to 365 unless given) of the data directory prefix DIR\n"
    "  with their boxes and writes OUT: a video when it ends in .mp4 or .avi, else a\n"
    "  folder (an existing directory, or a name ending in /) of OUT/frame_N.png.\n"
    "  --tracks             boxes in the colours of their tracks (TrackCN.bin), the default\n"
    "  --ids                boxes in the colours of their identities (IdsCN.bin)\n"
    "  --selection SOLVER   each pair N, N+1 side by side, the matches SOLVER selects\n"
    "                       joined by lines; nothing is written into DIR\n"
    "  --class C            the class of the files, Ped unless given\n"
    "  --seed N             seed the time-seeded solvers with N instead of the clock\n";

struct RenderOptions {
    const char* directory;
    const char* output;
    const char* className;
    int32_t first;
    int32_t last;
    RenderMode mode;
    int modeCount; // mode options given; more than one is a usage error
    SelectionSolver solve;
    const char* solverName;
};

// ---- The command line ---------------------------------------------------------------------

static int takeMode(RenderOptions* options, RenderMode mode) {
    options->mode = mode;
    options->modeCount++;
    return 1;
}

static int takeSolver(RenderOptions* options, const char* name) {
    options->solve = solverNamed(PROGRAM_NAME, name);
    options->solverName = name;
    return options->solve && takeMode(options, RENDER_SELECTION);
}

// Takes the option at argv[*i]; 0 after reporting a bad one.
static int takeOption(int argc, char** argv, int* i, RenderOptions* options) {
    const char* value = nullptr;
    if (strcmp(argv[*i], "--tracks") == 0) return takeMode(options, RENDER_TRACKS);
    if (strcmp(argv[*i], "--ids") == 0) return takeMode(options, RENDER_IDENTITIES);
    if (takeOptionValue(argc, argv, i, "--selection", &value)) return takeSolver(options, value);
    if (takeOptionValue(argc, argv, i, "--first", &value))
        return takeFrameNumber(PROGRAM_NAME, "--first", value, &options->first);
    if (takeOptionValue(argc, argv, i, "--last", &value))
        return takeFrameNumber(PROGRAM_NAME, "--last", value, &options->last);
    if (takeOptionValue(argc, argv, i, "--seed", &value)) return takeSeed(PROGRAM_NAME, value);
    if (takeOptionValue(argc, argv, i, "--class", &value)) {
        options->className = value;
        if (value) return 1;
        reportLine(PROGRAM_NAME, "--class needs a name");
        return 0;
    }
    reportLine(PROGRAM_NAME, "unknown option %s", argv[*i]);
    return 0;
}

static int takePositional(RenderOptions* options, const char* argument) {
    if (!options->directory) {
        options->directory = argument;
    } else if (!options->output) {
        options->output = argument;
    } else {
        reportLine(PROGRAM_NAME, "DIR and OUT only: \"%s\" is one too many", argument);
        return 0;
    }
    return 1;
}

static int checkArguments(const RenderOptions* options) {
    if (!options->output) {
        reportLine(PROGRAM_NAME, "needs a directory DIR and an output OUT");
        return 0;
    }
    if (options->modeCount > 1) {
        reportLine(PROGRAM_NAME, "choose one of --tracks, --ids and --selection");
        return 0;
    }
    if (options->first > options->last ||
        (options->mode == RENDER_SELECTION && options->first == options->last)) {
        reportLine(PROGRAM_NAME, "frames %d to %d hold no %s", options->first, options->last,
                   options->mode == RENDER_SELECTION ? "frame pair" : "frame");
        return 0;
    }
    if (namesFolder(options->output) || isVideoName(options->output)) return 1;
    reportLine(PROGRAM_NAME, "%s: %s", options->output,
               videoStatusMessage(VIDEO_UNKNOWN_EXTENSION));
    return 0;
}

static CommandLine parseArguments(int argc, char** argv, RenderOptions* options) {
    *options = RenderOptions{nullptr,       nullptr, DEFAULT_CLASS, FIRST_FRAME, LAST_FRAME,
                             RENDER_TRACKS, 0,       nullptr,       nullptr};
    for (int i = 1; i < argc; i++) {
        const char* argument = argv[i];
        if (isHelpOption(argument)) return COMMAND_LINE_HELP;
        int taken = argument[0] == '-' && argument[1] != '\0' ? takeOption(argc, argv, &i, options)
                                                              : takePositional(options, argument);
        if (!taken) return COMMAND_LINE_BAD;
    }
    return checkArguments(options) ? COMMAND_LINE_USABLE : COMMAND_LINE_BAD;
}

// ---- Drawing --------------------------------------------------------------------------------

// A frame or pair that cannot be drawn: named on a line of its own, below the progress.
static void skipWith(const char* what) {
    fputc('\n', stderr);
    reportLine(PROGRAM_NAME, "%s; skipped", what);
}

static void showProgress(int32_t done, int32_t count) {
    progressPercent(0, (float)done * PERCENT_FULL / (float)count);
}

static int loadImage(const RenderOptions* options, int32_t frame, cv::Mat* image) {
    char name[TEXT_BUFFER_SIZE];
    char what[2 * TEXT_BUFFER_SIZE];
    if (!formName(name, TEXT_BUFFER_SIZE, FRAME_IMAGE_PATTERN, options->directory, frame)) {
        snprintf(what, sizeof what, "the image name of frame %d does not fit", frame);
    } else {
        Status read = readFrameImage(name, image);
        if (read.ok()) return 1;
        snprintf(what, sizeof what, "cannot read the frame image %s: %s", name,
                 readFailureText(read.code()));
    }
    skipWith(what);
    return 0;
}

static int writeOnePicture(PictureOutput* output, int32_t frame, const cv::Mat& picture) {
    char reason[PICTURE_REASON_SIZE];
    if (writePicture(output, frame, picture, reason)) return 1;
    fputc('\n', stderr);
    reportLine(PROGRAM_NAME, "%s", reason);
    return 0;
}

// Identities below the band palette's size take its colours, as in the annotation program.
static LabelColours coloursOf(RenderMode mode, int32_t largestLabel) {
    if (mode == RENDER_TRACKS) return LabelColours{LABELS_ARE_TRACKS, 0};
    int32_t identities = largestLabel + 1 > PALETTE_SIZE ? largestLabel + 1 : PALETTE_SIZE;
    return LabelColours{LABELS_ARE_IDENTITIES, identities};
}

// Returns 0 only when the run must stop; a skipped frame counts in *skipped.
static int drawFrame(const RenderOptions* options, const LabelledFrame* frame, LabelColours colours,
                     TrackTrails* trails, PictureOutput* output, int32_t* skipped) {
    cv::Mat image;
    if (!frame->read) skipWith(frame->reason);
    if (!frame->read || !loadImage(options, frame->frame, &image)) {
        (*skipped)++;
        // The trails age over a skipped frame, so that no trail jumps across it.
        return addTrailFrame(trails, nullptr, nullptr, 0);
    }
    if (!drawTrackedFrame(image, frame->boxes, frame->labels, frame->count, trails, colours))
        return 0;
    drawCornerLabel(image, formatString("frame %d", frame->frame));
    return writeOnePicture(output, frame->frame, image);
}

static int renderFrames(const RenderOptions* options, PictureOutput* output, int32_t* skipped) {
    LabelFiles files = options->mode == RENDER_TRACKS ? TRACK_LABEL_FILES : IDENTITY_LABEL_FILES;
    int32_t limit = options->mode == RENDER_TRACKS ? INT32_MAX : MAX_IDENTITIES;
    LabelledRange range = {};
    char reason[TRACK_REASON_SIZE];
    int drawn = readLabelledRange(options->directory, options->className, options->first,
                                  options->last, files, limit, &range, reason);
    if (!drawn) reportLine(PROGRAM_NAME, "%s", reason);
    LabelColours colours = coloursOf(options->mode, range.largestLabel);
    TrackTrails trails = {};
    for (int32_t k = 0; drawn && k < range.frameCount; k++) {
        drawn = drawFrame(options, &range.frames[k], colours, &trails, output, skipped);
        showProgress(k + 1, range.frameCount);
    }
    freeTrackTrails(&trails);
    releaseLabelledRange(&range);
    return drawn;
}

// Solves the pair with the chosen solver and draws its matches; 0 when the run must stop.
static int drawSolvedPair(const RenderOptions* options, FramePairData* data, int32_t frame,
                          const cv::Mat& first, const cv::Mat& second, PictureOutput* output) {
    // The pictures are this program's output: the solver's lines are not printed.
    silenceSolverOutput(1);
    std::vector<unsigned char> selection =
        solvedSelection(options->solve, data->weights.data(), data->conflicts.data(), data->n);
    silenceSolverOutput(0);
    cv::Mat picture = drawMatchesSideBySide(first, data->boxes1.data(), data->boxCount1, second,
                                            data->boxes2.data(), data->boxCount2,
                                            data->pairs.data(), selection.data(), data->n);
    if (picture.empty()) {
        reportLine(PROGRAM_NAME, "no memory to draw frames %d and %d", frame, frame + 1);
        return 0;
    }
    drawCornerLabel(picture,
                    formatString("frames %d and %d, %s", frame, frame + 1, options->solverName));
    return writeOnePicture(output, frame, picture);
}

static int drawPair(const RenderOptions* options, int32_t frame, PictureOutput* output,
                    int32_t* skipped) {
    FramePairFiles files;
    FramePairData data;
    Status readPair =
        formFramePairNames(options->directory, options->className, frame, frame + 1, &files);
    if (readPair.ok()) readPair = readFramePair(&files, &data);
    int read = readPair.ok();
    if (!read) skipWith(readPair.message().c_str());
    cv::Mat first, second;
    read = read && loadImage(options, frame, &first) && loadImage(options, frame + 1, &second);
    int drawn = 1;
    if (read)
        drawn = drawSolvedPair(options, &data, frame, first, second, output);
    else
        (*skipped)++;
    return drawn;
}

static int renderPairs(const RenderOptions* options, PictureOutput* output, int32_t* skipped) {
    int32_t pairCount = options->last - options->first;
    for (int32_t k = 0; k < pairCount; k++) {
        if (!drawPair(options, options->first + k, output, skipped)) return 0;
        showProgress(k + 1, pairCount);
    }
    return 1;
}

// ---- The run --------------------------------------------------------------------------------

static int finish(const RenderOptions* options, PictureOutput* output, int drawn, int32_t skipped) {
    fputc('\n', stderr);
    int32_t written = picturesWritten(output);
    char reason[PICTURE_REASON_SIZE];
    if (!closePictureOutput(output, reason)) {
        if (drawn) reportLine(PROGRAM_NAME, "%s", reason);
        return EXIT_STATUS_FAILURE;
    }
    if (!drawn) return EXIT_STATUS_FAILURE;
    if (written == 0) {
        reportLine(PROGRAM_NAME, "no frame could be drawn, so nothing was written to %s",
                   options->output);
        return EXIT_STATUS_FAILURE;
    }
    reportLine(PROGRAM_NAME, "%d pictures written to %s, %d skipped", written, options->output,
               skipped);
    return skipped > 0 ? EXIT_STATUS_FAILURE : EXIT_STATUS_SUCCESS;
}

static int render(const RenderOptions* options) {
    if (!usableDirectoryPrefix(PROGRAM_NAME, options->directory)) return EXIT_STATUS_FAILURE;
    char reason[PICTURE_REASON_SIZE];
    PictureOutput* output = openPictureOutput(options->output, FRAMES_PER_SECOND, reason);
    if (!output) {
        reportLine(PROGRAM_NAME, "%s", reason);
        return EXIT_STATUS_FAILURE;
    }
    fprintf(stderr, "%s: drawing frames %d to %d", PROGRAM_NAME, options->first, options->last);
    int32_t skipped = 0;
    int drawn = options->mode == RENDER_SELECTION ? renderPairs(options, output, &skipped)
                                                  : renderFrames(options, output, &skipped);
    return finish(options, output, drawn, skipped);
}

static int runRender(void* options) {
    return render((const RenderOptions*)options);
}

int renderMain(int argc, char** argv) {
    RenderOptions options;
    CommandLine parsed = parseArguments(argc, argv, &options);
    if (parsed != COMMAND_LINE_USABLE) return endWithUsage(parsed, USAGE);
    return runGuarded(PROGRAM_NAME, runRender, &options);
}
