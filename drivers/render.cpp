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
#include <exception>
#include <string>
#include <vector>

namespace {

enum RenderMode { RENDER_TRACKS, RENDER_IDENTITIES, RENDER_SELECTION };

} // namespace

// A video's rate when the directory has no sequence description; the
// footage of the real-video sample runs at it.
constexpr double DEFAULT_FRAMES_PER_SECOND = 7.0;
constexpr float PERCENT_FULL = 100.0f;
enum { FRAMES_PER_JOB = 4, MAXIMUM_BATCH = 64 };

static const char PROGRAM_NAME[] = "render";
static const char DESCRIPTION[] =
    "  Draws frames A to B (unless given: those of DIR/seqinfo.ini, else the first and\n"
    "  last with a box file) of the data directory prefix DIR with their boxes and\n"
    "  writes OUT: a video when it ends in .mp4 or .avi, else a folder of\n"
    "  OUT/frame_N.png, made when missing.\n";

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
    int32_t jobs;           // threads that read, draw and write
    double framesPerSecond; // a video's rate
};

} // namespace

// ---- The command line ---------------------------------------------------------------------

static const char MODE_GROUP[] = "mode";

static const char SELECTION_OPTION[] = "--selection";

static CommandLineTable renderCommandLine(RenderOptions* options) {
    return CommandLineTable{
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
            jobsOption(&options->jobs, "read, draw and write on N threads (default: every core);\n"
                                       "the pictures are the same for every N"),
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

// ---- The frames in hand --------------------------------------------------------------------
// The frames (or pairs) are taken a batch at a time: their images read, or their pairs solved
// and drawn, on the jobs' threads; the track trails fed in frame order on this thread; the
// pictures of a folder written on the threads again, a video's in order. So every picture
// depends on its frame and the frames before it alone, whatever the number of threads, and
// what is said about the frames comes in frame order.

enum SlotState { SLOT_DRAWN, SLOT_SKIPPED, SLOT_STOPS, SLOT_WRITTEN, SLOT_UNWRITTEN };

// One frame or pair in hand.
struct PictureSlot {
    int32_t frame;
    cv::Mat picture; // the image read, then the picture drawn; released once written
    SlotState state;
    Status note; // why it is skipped, stops the run or was not written
};

struct Batch {
    const RenderOptions* options;
    const LabelledFrame* frames; // the labelled frames of the batch; null for pairs
    LabelColours colours;        // of the labelled frames
    PictureOutput* output;
    std::vector<PictureSlot> slots;
    int32_t base;  // index in the run of slots[0]
    int32_t total; // frames or pairs of the run
};

static void showProgress(int32_t done, int32_t count) {
    progressPercent(0, (float)done * PERCENT_FULL / (float)count);
}

static void showBatchProgress(int32_t finished, int32_t, void* context) {
    const Batch* batch = (const Batch*)context;
    showProgress(batch->base + finished, batch->total);
}

// Frames in hand: enough for every thread to have several, few enough to bound the memory.
static int32_t batchSize(int32_t jobs) {
    return jobs < MAXIMUM_BATCH / FRAMES_PER_JOB ? jobs * FRAMES_PER_JOB : MAXIMUM_BATCH;
}

// Any thread.
static Status loadImage(const RenderOptions* options, int32_t frame, cv::Mat* image) {
    char name[TEXT_BUFFER_SIZE];
    if (!formName(name, TEXT_BUFFER_SIZE, FRAME_IMAGE_PATTERN, options->directory.c_str(), frame))
        return failure(StatusCode::invalidArgument, "the image name of frame %d does not fit",
                       frame);
    Status read = readFrameImage(name, image);
    if (read.ok()) return read;
    return failure(read.code(), "cannot read the frame image %s: %s", name,
                   readFailureText(read.code()));
}

static void settle(PictureSlot* slot, SlotState state) {
    slot->state = state;
    if (state != SLOT_DRAWN) slot->picture.release();
}

// Settles the slot as drawn when the status is ok, else as skipped with its message.
static void settleLoaded(PictureSlot* slot, const Status& loaded) {
    if (!loaded.ok()) slot->note = loaded;
    settle(slot, loaded.ok() ? SLOT_DRAWN : SLOT_SKIPPED);
}

static void writeSlot(int32_t index, void* context) {
    Batch* batch = (Batch*)context;
    PictureSlot* slot = &batch->slots[(size_t)index];
    if (slot->state != SLOT_DRAWN) return;
    Status written = writePicture(batch->output, slot->frame, slot->picture);
    if (!written.ok()) slot->note = written;
    settle(slot, written.ok() ? SLOT_WRITTEN : SLOT_UNWRITTEN);
}

// Says in frame order which slots are skipped (counting them) and which stops the run.
// Returns the slots before the one that stops it, all when none does.
static int32_t sayWhatIsSkipped(Batch* batch, int32_t count, int32_t* skipped) {
    for (int32_t i = 0; i < count; i++) {
        const PictureSlot& slot = batch->slots[(size_t)i];
        if (slot.state == SLOT_STOPS) {
            fputc('\n', stderr);
            reportLine(PROGRAM_NAME, "%s", slot.note.message().c_str());
            return i;
        }
        if (slot.state != SLOT_SKIPPED) continue;
        fputc('\n', stderr);
        reportLine(PROGRAM_NAME, "%s; skipped", slot.note.message().c_str());
        (*skipped)++;
    }
    return count;
}

// Writes the pictures of the first count slots; 0, after naming the first picture that could
// not be written, when the run must stop.
static int writeBatch(Batch* batch, int32_t count) {
    if (isVideoName(batch->options->output.c_str())) {
        for (int32_t i = 0; i < count; i++) {
            writeSlot(i, batch);
            showBatchProgress(i + 1, count, batch);
        }
    } else {
        runParallel(count, batch->options->jobs, writeSlot, showBatchProgress, batch);
    }
    for (int32_t i = 0; i < count; i++) {
        const PictureSlot& slot = batch->slots[(size_t)i];
        if (slot.state != SLOT_UNWRITTEN) continue;
        fputc('\n', stderr);
        reportLine(PROGRAM_NAME, "%s", slot.note.message().c_str());
        return 0;
    }
    return 1;
}

// Takes the count items from base of the run: prepare on the threads, finish (which may be
// null) in order, then the writes. Returns 0 when the run must stop.
static int renderBatch(Batch* batch, int32_t base, int32_t count, ParallelWork prepare,
                       int (*finish)(Batch*, int32_t, TrackTrails*), TrackTrails* trails,
                       int32_t* skipped) {
    batch->base = base;
    batch->slots.assign((size_t)count, PictureSlot{});
    runParallel(count, batch->options->jobs, prepare, nullptr, batch);
    int finished = 1;
    for (int32_t i = 0; finish && finished && i < count; i++)
        finished = finish(batch, i, trails);
    int32_t ready = sayWhatIsSkipped(batch, count, skipped);
    return writeBatch(batch, ready) && ready == count;
}

// ---- Frames with their labels ---------------------------------------------------------------

// Any thread: reads the image of a frame whose labels were read.
static void loadLabelledFrame(int32_t index, void* context) {
    Batch* batch = (Batch*)context;
    const LabelledFrame& frame = batch->frames[index];
    PictureSlot* slot = &batch->slots[(size_t)index];
    slot->frame = frame.frame;
    settleLoaded(slot, frame.read.ok() ? loadImage(batch->options, frame.frame, &slot->picture)
                                       : frame.read);
}

// Identities below the band palette's size take its colours, as in the annotation program.
static LabelColours coloursOf(int mode, int32_t largestLabel) {
    if (mode == RENDER_TRACKS) return LabelColours{LABELS_ARE_TRACKS, 0};
    int32_t identities = largestLabel + 1 > PALETTE_SIZE ? largestLabel + 1 : PALETTE_SIZE;
    return LabelColours{LABELS_ARE_IDENTITIES, identities};
}

// In frame order: feeds the frame to the trails and draws it. Returns 0 when it stops the run.
static int drawLabelledFrame(Batch* batch, int32_t index, TrackTrails* trails) {
    const LabelledFrame& frame = batch->frames[index];
    PictureSlot* slot = &batch->slots[(size_t)index];
    int fed = 1;
    if (slot->state != SLOT_DRAWN) {
        // The trails age over a skipped frame, so that no trail jumps across it.
        fed = addTrailFrame(trails, nullptr, nullptr, 0);
    } else {
        fed = drawTrackedFrame(slot->picture, frame.boxes.data(), frame.labels.data(), frame.count,
                               trails, batch->colours);
        drawCornerLabel(slot->picture, formatString("frame %d", frame.frame));
    }
    if (fed) return 1;
    slot->note =
        failure(StatusCode::outOfMemory, "no memory for the trails of frame %d", frame.frame);
    settle(slot, SLOT_STOPS);
    return 0;
}

static int renderFrames(const RenderOptions* options, PictureOutput* output, int32_t* skipped) {
    LabelFiles files = options->mode == RENDER_TRACKS ? TRACK_LABEL_FILES : IDENTITY_LABEL_FILES;
    int32_t limit = options->mode == RENDER_TRACKS ? INT32_MAX : MAX_IDENTITIES;
    LabelledRange range = {};
    Status read = readLabelledRange(options->directory.c_str(), options->className, options->first,
                                    options->last, files, limit, &range);
    if (!read.ok()) reportLine(PROGRAM_NAME, "%s", read.message().c_str());
    int drawn = read.ok();
    Batch batch = {options,         nullptr, coloursOf(options->mode, range.largestLabel),
                   output,          {},      0,
                   range.frameCount};
    TrackTrails trails = {};
    int32_t size = batchSize(options->jobs);
    for (int32_t base = 0; drawn && base < range.frameCount; base += size) {
        int32_t count = range.frameCount - base < size ? range.frameCount - base : size;
        batch.frames = range.frames.data() + base;
        drawn = renderBatch(&batch, base, count, loadLabelledFrame, drawLabelledFrame, &trails,
                            skipped);
    }
    return drawn;
}

// ---- Pairs with a solver's matches ----------------------------------------------------------

// Solves the pair with the chosen solver and draws its matches into the slot.
static void drawSolvedPair(const RenderOptions* options, FramePairData* data, const cv::Mat& first,
                           const cv::Mat& second, PictureSlot* slot) {
    int32_t frame = slot->frame;
    // The pictures are this program's output: the solver's lines are not printed.
    silenceSolverOutput(1);
    // Memory running out throws, and drawPair tells it.
    std::vector<unsigned char> selection =
        solvedSelection(options->solve, data->weights.data(), data->conflicts.data(), data->n);
    silenceSolverOutput(0);
    slot->picture = drawMatchesSideBySide(first, data->boxes1.data(), data->boxCount1, second,
                                          data->boxes2.data(), data->boxCount2, data->pairs.data(),
                                          selection.data(), data->n);
    if (slot->picture.empty()) {
        slot->note = failure(StatusCode::outOfMemory, "no memory to draw frames %d and %d", frame,
                             frame + 1);
        settle(slot, SLOT_STOPS);
        return;
    }
    char label[TEXT_BUFFER_SIZE];
    formName(label, TEXT_BUFFER_SIZE, "frames %d and %d, %s", frame, frame + 1,
             options->solverName);
    drawCornerLabel(slot->picture, label);
    settle(slot, SLOT_DRAWN);
}

static void readSolveAndDraw(const RenderOptions* options, int32_t frame, PictureSlot* slot) {
    FramePairFiles files;
    FramePairData data;
    Status readPair = formFramePairNames(options->directory.c_str(), options->className, frame,
                                         frame + 1, &files);
    if (readPair.ok()) readPair = readFramePair(&files, &data);
    cv::Mat first, second;
    if (readPair.ok()) readPair = loadImage(options, frame, &first);
    if (readPair.ok()) readPair = loadImage(options, frame + 1, &second);
    if (readPair.ok())
        drawSolvedPair(options, &data, first, second, slot);
    else
        settleLoaded(slot, readPair);
}

// Any thread: reads, solves and draws pair base + index. Nothing may leave a worker thread.
static void drawPair(int32_t index, void* context) {
    Batch* batch = (Batch*)context;
    PictureSlot* slot = &batch->slots[(size_t)index];
    slot->frame = batch->options->first + batch->base + index;
    try {
        readSolveAndDraw(batch->options, slot->frame, slot);
    } catch (const std::exception&) {
        // std::bad_alloc, or the image library out of memory.
        slot->note = failure(StatusCode::outOfMemory, "no memory to draw frames %d and %d",
                             slot->frame, slot->frame + 1);
        settle(slot, SLOT_STOPS);
    }
}

static int renderPairs(const RenderOptions* options, PictureOutput* output, int32_t* skipped) {
    int32_t pairCount = options->last - options->first;
    Batch batch = {options, nullptr, LabelColours{}, output, {}, 0, pairCount};
    int32_t size = batchSize(options->jobs);
    for (int32_t base = 0; base < pairCount; base += size) {
        int32_t count = pairCount - base < size ? pairCount - base : size;
        if (!renderBatch(&batch, base, count, drawPair, nullptr, nullptr, skipped)) return 0;
    }
    return 1;
}

// ---- The run --------------------------------------------------------------------------------

static int finish(const RenderOptions* options, PictureOutput* output, int drawn, int32_t skipped) {
    fputc('\n', stderr);
    int32_t written = picturesWritten(output);
    Status closed = closePictureOutput(output);
    if (!closed.ok()) {
        if (drawn) reportLine(PROGRAM_NAME, "%s", closed.message().c_str());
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
    PictureOutput* output = nullptr;
    Status opened = openPictureOutput(options->output.c_str(), options->framesPerSecond, &output);
    if (!opened.ok()) {
        reportLine(PROGRAM_NAME, "%s", opened.message().c_str());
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
    RenderOptions options = {"",
                             "",
                             DEFAULT_CLASS,
                             FIRST_FRAME,
                             LAST_FRAME,
                             RENDER_TRACKS,
                             nullptr,
                             nullptr,
                             availableCores(),
                             DEFAULT_FRAMES_PER_SECOND};
    CommandLineTable commandLine = renderCommandLine(&options);
    ParsedCommandLine parsed;
    Status status = parseCommandLine(commandLine, argc, argv, &parsed);
    if (status.ok() && parsed.help) return showUsage(commandLine);
    if (parsed.wasGiven(commandLine, SELECTION_OPTION)) options.mode = RENDER_SELECTION;
    if (!status.ok()) return failWithUsage(commandLine, status);
    if (!takeDirectoryPrefix(PROGRAM_NAME, parsed.positionals[0], &options.directory) ||
        !takeDefaultRange(commandLine, parsed, options.directory.c_str(), options.className,
                          FrameRange{&options.first, &options.last, nullptr}))
        return EXIT_STATUS_FAILURE;
    status = checkRange(&options);
    if (!status.ok()) return failWithUsage(commandLine, status);
    options.output = outputName(parsed.positionals[1]);
    SequenceInfo description;
    bool described = false;
    if (!takeSequenceDescription(PROGRAM_NAME, options.directory.c_str(), &description, &described))
        return EXIT_STATUS_FAILURE;
    if (described) options.framesPerSecond = description.frameRate;
    options.solverName = nameOfSolver(options.solve);
    return runGuarded(PROGRAM_NAME, runRender, &options);
}
