// make_sample.cpp - the make-sample program: a sample data directory from a
// synthetic scene, a video or an image sequence, with detected or given boxes.
#include "tools/sample.h"
#include "utils/command_line.h"
#include "utils/exit_status.h"
#include "utils/format.h"
#include "utils/signals.h"
#include "utils/status.h"

#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

static const char PROGRAM_NAME[] = "make-sample";
constexpr int32_t MAX_GAP = 100;
// Every frame of a range is held in memory at once (a 768 x 576 frame takes
// 1.3 MB), so a range is bounded well below what could be asked.
constexpr int64_t MAX_FRAME_COUNT = 100000;

static const char DESCRIPTION[] =
    "  Makes the data directory DIR (its parent must exist): frames A to B\n"
    "  (default 208 to 365) as image_00000{n}_1.png with their box files\n"
    "  BboxPed{n}.bin and the colour descriptors of their boxes in\n"
    "  AppearancePed{n}.bin, and the candidate matches of each consecutive pair in\n"
    "  NodesPed{n}_{n+1}.bin, WeightsPed{n}_{n+1}.bin and\n"
    "  AssociationPed{n}_{n+1}.bin, and the sequence description seqinfo.ini (its\n"
    "  frames, image size, frame rate and the offset of --mot-offset). Files of DIR\n"
    "  are replaced only once all new files are made.\n"
    "  Without --video or --images the frames show a synthetic scene, and\n"
    "  TruthPed{n}.bin holds the true identity of each box (-1 for a spurious box).\n";

namespace {

struct Options {
    const char* video;           // null for none
    const char* images;          // the image pattern; null for none
    int32_t first, last;         // the range asked for
    int32_t frameCount;          // 0: the whole range
    DetectionOptions detections; // path null for the built-in detector
    const char* groundTruth;     // null for none
    int32_t motOffset;
    int32_t gap;
    const char* directory;    // the data directory
    const char* motSequence;  // the benchmark sequence folder; null for none
    MotSequenceFolder folder; // what motSequence holds
    int32_t imageOffset;      // the image of frame n is named with n + imageOffset
};

} // namespace

static Status usageError(const char* message) {
    return Status(StatusCode::invalidArgument, message);
}

static Status takeImagePattern(const char* name, const char* value, void* target) {
    if (!isFramePattern(value))
        return usageError(formatString("%s takes a pattern with exactly one integer conversion "
                                       "such as %%06d, not \"%s\"",
                                       name, value));
    *(const char**)target = value;
    return Status::success();
}

static CommandLineSpec sampleCommandLine(Options* options) {
    return CommandLineSpec{
        PROGRAM_NAME,
        {"DIR"},
        1,
        false,
        DESCRIPTION,
        {
            textOption("--video", "FILE", &options->video,
                       "take those frames (counted from 0) of the video FILE"),
            customOption("--images", "PATTERN", "a pattern", takeImagePattern, &options->images,
                         "take frame n from the image PATTERN names with n, a\n"
                         "printf pattern with one integer, e.g. img1/%06d.jpg"),
            frameOption("--first", "A", &options->first, "the first frame"),
            frameOption("--last", "B", &options->last, "the last frame"),
            wholeNumberOption("--frames", "K", 1, MAX_FRAME_NUMBER, &options->frameCount,
                              "make only the first K frames, from frame A on"),
            textOption("--detections", "FILE", &options->detections.path,
                       "take the boxes of the MOTChallenge detection FILE instead\n"
                       "of detecting people; score conf - C - 1.5, so boxes above\n"
                       "confidence C are those above the cut-off"),
            numberOption("--min-confidence", "C", -DBL_MAX, DBL_MAX, false,
                         &options->detections.minConfidence,
                         "(default: the file's lowest conf - 1, keeping every box)"),
            textOption("--ground-truth", "FILE", &options->groundTruth,
                       "match the MOTChallenge ground truth FILE to the boxes:\n"
                       "TruthPed{n}.bin, identities listed in TruthPed.ids; FILE\n"
                       "itself is kept as it is in gt.txt, for evaluate DIR"),
            frameOffsetOption("--mot-offset", &options->motOffset,
                              "MOTChallenge frame = directory frame + K (default 0)"),
            wholeNumberOption("--gap", "K", 1, MAX_GAP, &options->gap,
                              "also the candidate files of the pairs (n, n+k), k = 2 to K\n"
                              "(default 1)"),
            textOption("--mot-sequence", "SEQ", &options->motSequence,
                       "take the MOTChallenge sequence folder SEQ as it is: its\n"
                       "frames (SEQ/img1/ or --video), SEQ/det/det.txt and\n"
                       "SEQ/gt/gt.txt when there, all frames of SEQ/seqinfo.ini\n"
                       "unless --first or --last, and its offset (frame 1 is\n"
                       "directory frame 0); --detections and --ground-truth\n"
                       "take other files"),
        }};
}

// Takes what the sequence folder gives and the command line did not. Fails with
// a usage error (invalidArgument) for --mot-offset, which the folder sets, and
// with unreadable when the folder cannot be read.
static Status takeMotSequence(const CommandLineSpec& spec, const ParsedCommandLine& parsed,
                              Options* options) {
    if (parsed.wasGiven(spec, "--mot-offset"))
        return usageError("--mot-sequence takes its offset from its seqinfo.ini: no --mot-offset");
    char error[SAMPLE_ERROR_SIZE];
    if (!openMotSequenceFolder(options->motSequence, &options->folder, error))
        return Status(StatusCode::unreadable, error);
    const SequenceInfo& info = options->folder.info;
    if (!parsed.wasGiven(spec, "--first")) options->first = info.firstFrame;
    if (!parsed.wasGiven(spec, "--last")) options->last = info.lastFrame;
    options->motOffset = info.motOffset;
    if (!options->video && !options->images) {
        options->images = options->folder.imagePattern.c_str();
        options->imageOffset = info.motOffset;
    }
    if (!options->detections.path && !options->folder.detections.empty())
        options->detections.path = options->folder.detections.c_str();
    if (!options->groundTruth && !options->folder.groundTruth.empty())
        options->groundTruth = options->folder.groundTruth.c_str();
    return Status::success();
}

// Checks the options against each other once all are read.
static Status checkOptions(Options* options) {
    if (options->video && options->images)
        return usageError("--video and --images exclude each other");
    if (options->first > options->last)
        return usageError(formatString("the first frame %d comes after the last frame %d",
                                       options->first, options->last));
    int64_t rangeCount = (int64_t)options->last - options->first + 1;
    if (rangeCount > MAX_FRAME_COUNT)
        return usageError(formatString("a range holds at most %lld frames, not %lld",
                                       (long long)MAX_FRAME_COUNT, (long long)rangeCount));
    if (options->frameCount > rangeCount)
        return usageError(
            formatString("--frames takes a count from 1 to %lld", (long long)rangeCount));
    if (options->frameCount == 0) options->frameCount = (int32_t)rangeCount;
    bool ownFrames = options->video || options->images;
    if ((options->detections.path || options->groundTruth) && !ownFrames)
        return usageError("--detections and --ground-truth need --video or --images");
    if (options->detections.hasMinConfidence && !options->detections.path)
        return usageError("--min-confidence needs --detections");
    options->detections.motOffset = options->motOffset;
    return Status::success();
}

static int readFrames(const Options& options, int32_t first, int32_t count, SampleFrame* frames,
                      char* error) {
    if (options.images)
        return readImageFrames(options.images, first + options.imageOffset, count, frames, error);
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
    TruthOptions truth = {options.groundTruth, options.motOffset};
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
    return written && keepGroundTruthText(sample, options.groundTruth, error);
}

static int makeFrames(const Options& options, const SampleDirectory* sample, int32_t first,
                      int32_t count, SampleFrame* frames, char* error) {
    if (!options.video && !options.images) return makeSceneFrames(count, frames, error);
    if (!readFrames(options, first, count, frames, error) ||
        !findBoxes(options, first, count, frames, error))
        return 0;
    return !options.groundTruth || matchTruth(options, sample, first, count, frames, error);
}

// The last part of the directory's name; "sample" for a name without one.
static std::string directoryName(const char* target) {
    const char* slash = strrchr(target, '/');
    std::string name = slash ? slash + 1 : target;
    return name.empty() ? "sample" : name;
}

// The description of the frames made, into the staging directory.
static int describeSample(const Options& options, const SampleDirectory* sample,
                          const SampleFrame* frames, int32_t count, char* error) {
    bool fromFolder = options.motSequence != nullptr;
    const SequenceInfo& given = options.folder.info;
    SequenceInfo info = {fromFolder ? given.name : directoryName(sample->target),
                         ".",
                         fromFolder ? given.frameRate : SAMPLE_FRAME_RATE,
                         count,
                         frames[0].image.cols,
                         frames[0].image.rows,
                         ".png",
                         options.first,
                         options.first + count - 1,
                         options.motOffset};
    if (fromFolder &&
        (given.imageWidth != info.imageWidth || given.imageHeight != info.imageHeight))
        fprintf(stderr,
                "make-sample: %s/seqinfo.ini gives frames of %dx%d pixels, but they are %dx%d; "
                "the description keeps what they are\n",
                options.motSequence, given.imageWidth, given.imageHeight, info.imageWidth,
                info.imageHeight);
    return writeSampleDescription(sample, info, error);
}

static int makeSample(const Options& options, SampleDirectory* sample, char* error) {
    if (!beginSampleDirectory(options.directory, sample, error)) return 0;
    int32_t first = options.first;
    int32_t count = options.frameCount;
    std::vector<SampleFrame> sampleFrames((size_t)count);
    SampleFrame* frames = sampleFrames.data();
    bool ownFrames = options.video || options.images;
    SampleContent content = {first, options.gap, !ownFrames || options.groundTruth,
                             DEFAULT_CANDIDATE_MODEL};
    int made = makeFrames(options, sample, first, count, frames, error) &&
               describeSample(options, sample, frames, count, error) &&
               writeSampleFiles(sample, frames, count, content, error) &&
               commitSampleDirectory(sample, error);
    return made;
}

int main(int argc, char** argv) {
    Options options = {nullptr,
                       nullptr,
                       SAMPLE_FIRST_FRAME,
                       SAMPLE_LAST_FRAME,
                       0,
                       DetectionOptions{nullptr, 0.0, 0, 0},
                       nullptr,
                       0,
                       1,
                       nullptr,
                       nullptr,
                       MotSequenceFolder{},
                       0};
    CommandLineSpec spec = sampleCommandLine(&options);
    ParsedCommandLine parsed;
    Status status = parseCommandLine(spec, argc, argv, &parsed);
    if (status.ok() && parsed.help) return showUsage(spec);
    if (status.ok()) {
        options.directory = parsed.positionals[0];
        options.detections.hasMinConfidence = parsed.wasGiven(spec, "--min-confidence");
        if (options.motSequence) status = takeMotSequence(spec, parsed, &options);
        if (status.code() == StatusCode::unreadable) {
            fprintf(stderr, "make-sample: %s\n", status.message().c_str());
            return EXIT_STATUS_FAILURE;
        }
        if (status.ok()) status = checkOptions(&options);
    }
    if (!status.ok()) return failWithUsage(spec, status);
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
    printf("made frames %d to %d in %s\n", options.first, options.first + options.frameCount - 1,
           sample.target);
    return EXIT_STATUS_SUCCESS;
}
