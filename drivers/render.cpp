// render.cpp - the picture program: the frames of a range drawn with their tracks, identities or
// a solver's matches, written as a video or as a folder of PNGs.
#include "drivers/render.h"

#include "drivers/guard.h"
#include "drivers/options.h"

#include "display/annotation_overlay.h"
#include "display/frame_image.h"
#include "display/identity_colours.h"
#include "display/identity_table.h"
#include "display/match_drawing.h"
#include "display/picture_output.h"
#include "display/track_drawing.h"
#include "display/video_output.h"
#include "files/files.h"
#include "solvers/solvers.h"
#include "tracking/tracking.h"
#include "utils/command_line.h"
#include "utils/console.h"
#include "utils/exit_status.h"
#include "utils/format.h"
#include "utils/status.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

enum RenderMode { RENDER_TRACKS, RENDER_IDENTITIES, RENDER_SELECTION };

} // namespace

// The footage of the real-video sample runs at this rate.
constexpr double FRAMES_PER_SECOND = 7.0;
constexpr float PERCENT_FULL = 100.0f;

static const char PROGRAM_NAME[] = "render";
static const char DESCRIPTION[] =
    "  Draws frames A to B (208 to 365 unless given) of the data directory prefix DIR\n"
    "  with their boxes and writes OUT: a video when it ends in .mp4 or .avi, else a\n"
    "  folder of OUT/frame_N.png, made when missing.\n";

namespace {

struct RenderOptions {
    std::string directory; // the prefix as taken
    std::string output;    // a video's name, or a folder's with its trailing '/'
    const char* className;
    int32_t first;
    int32_t last;
    int mode; // a RenderMode
    SelectionSolver solve;
    const char* solverName; // the name of solve, for the pictures' labels
};

} // namespace

// ---- The command line ---------------------------------------------------------------------

static const char MODE_GROUP[] = "mode";

static const char SELECTION_OPTION[] = "--selection";

static CommandLineSpec renderCommandLine(RenderOptions* options) {
    return CommandLineSpec{
        PROGRAM_NAME,
        {"DIR", "OUT"},
        2,
        false,
        DESCRIPTION,
        {
            frameOption("--first", "A", &options->first, "the first frame"),
            frameOption("--last", "B", &options->last, "the last frame"),
            textOption("--class", "C", &options->className,
                       "the class of the files, Ped unless given"),
            inGroup(flagOption("--tracks", &options->mode,
                               "boxes in the colours of their tracks (TrackCN.bin), the default",
                               RENDER_TRACKS),
                    MODE_GROUP),
            inGroup(flagOption("--ids", &options->mode,
                               "boxes in the colours of their identities (IdsCN.bin)",
                               RENDER_IDENTITIES),
                    MODE_GROUP),
            inGroup(solverOption(SELECTION_OPTION, "SOLVER", &options->solve,
                                 "each pair N, N+1 side by side, the matches SOLVER selects\n"
                                 "joined by lines; nothing is written into DIR"),
                    MODE_GROUP),
            seedOption(),
        }};
}

static Status checkRange(const RenderOptions* options) {
    if (options->first <= options->last &&
        (options->mode != RENDER_SELECTION || options->first < options->last))
        return Status::success();
    return Status(StatusCode::invalidArgument,
                  formatString("frames %d to %d hold no %s", options->first, options->last,
                               options->mode == RENDER_SELECTION ? "frame pair" : "frame"));
}

// The name under which findSolver finds solve; null for none.
static const char* nameOfSolver(SelectionSolver solve) {
    for (int32_t i = 0; solverName(i); i++)
        if (findSolver(solverName(i)) == solve) return solverName(i);
    return nullptr;
}

// A name that is no video names a folder, made when missing.
static std::string outputName(const char* given) {
    if (isVideoName(given) || namesFolder(given)) return given;
    return std::string(given) + "/";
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
    if (!formName(name, TEXT_BUFFER_SIZE, FRAME_IMAGE_PATTERN, options->directory.c_str(), frame)) {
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
static LabelColours coloursOf(int mode, int32_t largestLabel) {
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
    int drawn = readLabelledRange(options->directory.c_str(), options->className, options->first,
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
    Status readPair = formFramePairNames(options->directory.c_str(), options->className, frame,
                                         frame + 1, &files);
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
                   options->output.c_str());
        return EXIT_STATUS_FAILURE;
    }
    reportLine(PROGRAM_NAME, "%d pictures written to %s, %d skipped", written,
               options->output.c_str(), skipped);
    return skipped > 0 ? EXIT_STATUS_FAILURE : EXIT_STATUS_SUCCESS;
}

static int render(const RenderOptions* options) {
    char reason[PICTURE_REASON_SIZE];
    PictureOutput* output = openPictureOutput(options->output.c_str(), FRAMES_PER_SECOND, reason);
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
    RenderOptions options = {"",      "",     DEFAULT_CLASS, FIRST_FRAME, LAST_FRAME, RENDER_TRACKS,
                             nullptr, nullptr};
    CommandLineSpec spec = renderCommandLine(&options);
    ParsedCommandLine parsed;
    Status status = parseCommandLine(spec, argc, argv, &parsed);
    if (status.ok() && parsed.help) return showUsage(spec);
    if (parsed.wasGiven(spec, SELECTION_OPTION)) options.mode = RENDER_SELECTION;
    if (status.ok()) status = checkRange(&options);
    if (!status.ok()) return failWithUsage(spec, status);
    if (!takeDirectoryPrefix(PROGRAM_NAME, parsed.positionals[0], &options.directory))
        return EXIT_STATUS_FAILURE;
    options.output = outputName(parsed.positionals[1]);
    options.solverName = nameOfSolver(options.solve);
    return runGuarded(PROGRAM_NAME, runRender, &options);
}
