// make_sample.cpp - the make-sample program: a sample data directory from a
// synthetic scene, a video or an image sequence, with detected or given boxes.
#include "tools/sample.h"
#include "utils/command_line.h"
#include "utils/exit_status.h"
#include "utils/format.h"
#include "utils/parallel.h"
#include "utils/signals.h"
#include "utils/status.h"

#include <malloc.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

static const char PROGRAM_NAME[] = "make-sample";
constexpr int32_t MAX_GAP = 100;
// The writing threads each free frame-sized buffers (a 1080p frame is 6 MB)
// that the C library would otherwise keep in one arena a thread: with two,
// the peak memory of a 1080p run falls from about 600 to 400 MB at no cost
// in time.
constexpr int MALLOC_ARENAS = 2;
// Every frame's boxes are held in memory at once (images only a few at a
// time), so a range is bounded well below what could be asked.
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

static CommandLineTable sampleCommandLine(Options* options) {
    return CommandLineTable{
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
static Status takeMotSequence(const CommandLineTable& commandLine, const ParsedCommandLine& parsed,
                              Options* options) {
    if (parsed.wasGiven(commandLine, "--mot-offset"))
        return usageError("--mot-sequence takes its offset from its seqinfo.ini: no --mot-offset");
    Status opened = openMotSequenceFolder(options->motSequence, &options->folder);
    if (!opened.ok()) return Status(StatusCode::unreadable, opened.message());
    const SequenceInfo& info = options->folder.info;
    if (!parsed.wasGiven(commandLine, "--first")) options->first = info.firstFrame;
    if (!parsed.wasGiven(commandLine, "--last")) options->last = info.lastFrame;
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

// The video's frames, or the images, named with the frame number plus the
// image offset.
static Status openOwnFrames(const Options& options, int32_t first, int32_t count,
                            FrameReaderHandle* reader) {
    if (!options.images)
        return openFrameReader(options.video, nullptr, first, first + count - 1, reader);
    int32_t named = first + options.imageOffset;
    return openFrameReader(nullptr, options.images, named, named + count - 1, reader);
}

namespace {

// The detection pass over a video or an image sequence: every frame's boxes
// from the built-in detector, keeping no image but the chunk being searched.
struct DetectionPass {
    std::vector<SampleFrame> chunk; // frames waiting for the detector
    std::vector<int32_t> chunkIndices;
    std::vector<Status> chunkDetected; // of each frame of the chunk
    SampleFrame* frames;
    cv::Size frameSize;
};

// The images of the write pass, read in order. The first image, read ahead
// for the frames' size, is handed out before the reader's.
struct ImageSource {
    FrameReaderHandle reader;  // null for the synthetic scene
    cv::Mat firstImage;        // empty once handed out
    const SampleFrame* frames; // the scene's frames, images and all
};

} // namespace

static void detectInChunk(int32_t index, void* context) {
    DetectionPass* pass = (DetectionPass*)context;
    SampleFrame& frame = pass->chunk[(size_t)index];
    pass->chunkDetected[(size_t)index] = detectFramePeople(frame.image, &frame.boxes);
}

// Runs the detector on the chunk's frames in parallel and hands their boxes on.
static Status detectChunk(DetectionPass* pass) {
    pass->chunkDetected.assign(pass->chunk.size(), Status::success());
    runParallel((int32_t)pass->chunk.size(), availableCores(), detectInChunk, nullptr, pass);
    Status detected;
    for (size_t k = 0; k < pass->chunk.size(); k++) {
        if (detected.ok()) detected = pass->chunkDetected[k];
        pass->frames[pass->chunkIndices[k]].boxes.swap(pass->chunk[k].boxes);
    }
    pass->chunk.clear();
    pass->chunkIndices.clear();
    return detected;
}

static Status detectPeople(const Options& options, int32_t first, int32_t count,
                           DetectionPass* pass) {
    FrameReaderHandle reader;
    Status read = openOwnFrames(options, first, count, &reader);
    if (!read.ok()) return read;
    for (int32_t k = 0; k < count; k++) {
        cv::Mat image;
        read = readNextFrame(reader.get(), &image);
        if (!read.ok()) return read;
        if (k == 0) pass->frameSize = image.size();
        pass->chunk.push_back(SampleFrame{image, {}});
        pass->chunkIndices.push_back(k);
        if ((int32_t)pass->chunk.size() == STREAM_CHUNK_FRAMES) read = detectChunk(pass);
        if (!read.ok()) return read;
        if (stopRequested()) return Status(StatusCode::interrupted, SAMPLE_STOPPED);
    }
    return pass->chunk.empty() ? Status::success() : detectChunk(pass);
}

static Status takeFileBoxes(const Options& options, int32_t first, int32_t count,
                            const cv::Size& frameSize, SampleFrame* frames, double* confidenceCut) {
    DetectionSummary summary;
    Status taken = takeDetections(options.detections, first, count, frameSize, frames, &summary);
    if (!taken.ok()) return taken;
    *confidenceCut = summary.minConfidence;
    fprintf(stderr,
            "make-sample: %d boxes of %s in frames %d to %d, %d above the cut-off; %d dropped "
            "as empty or outside the image\n",
            summary.taken, options.detections.path, first, first + count - 1, summary.aboveCutoff,
            summary.dropped);
    return taken;
}

static Status matchTruth(const Options& options, const SampleDirectory* sample, int32_t first,
                         int32_t count, SampleFrame* frames) {
    TruthOptions truth = {options.groundTruth, options.motOffset};
    TruthMatching matching;
    Status matched = matchGroundTruth(truth, first, count, frames, &matching);
    if (!matched.ok()) return matched;
    fprintf(
        stderr, "make-sample: %d of %d ground-truth boxes of %s matched to boxes, %d identities\n",
        matching.matchedBoxes, matching.truthBoxes, options.groundTruth, matching.identityCount());
    matched = writeTruthIdentities(sample->staging, matching);
    return matched.ok() ? keepGroundTruthText(sample, options.groundTruth) : matched;
}

// Every frame's boxes (and truth), the frames' size, the source of the
// write pass's images (for the scene or a detection file, open with its
// first image read), and the detector confidence at the boxes' cut-off (NaN
// for the scene, whose boxes come from no detector).
static Status prepareFrames(const Options& options, const SampleDirectory* sample, int32_t first,
                            int32_t count, SampleFrame* frames, ImageSource* source,
                            cv::Size* frameSize, double* confidenceCut) {
    *confidenceCut = NAN;
    if (!options.video && !options.images) {
        Status made = makeSceneFrames(count, frames);
        if (made.ok()) *frameSize = frames[0].image.size();
        return made;
    }
    *confidenceCut = DETECTION_CONFIDENCE_CUT;
    Status prepared;
    if (!options.detections.path) {
        DetectionPass pass;
        pass.frames = frames;
        prepared = detectPeople(options, first, count, &pass);
        *frameSize = pass.frameSize;
    }
    if (prepared.ok()) prepared = openOwnFrames(options, first, count, &source->reader);
    if (prepared.ok() && options.detections.path) {
        prepared = readNextFrame(source->reader.get(), &source->firstImage);
        *frameSize = source->firstImage.size();
        if (prepared.ok())
            prepared = takeFileBoxes(options, first, count, *frameSize, frames, confidenceCut);
    }
    if (prepared.ok() && options.groundTruth)
        prepared = matchTruth(options, sample, first, count, frames);
    return prepared;
}

static Status feedImages(int32_t index, cv::Mat* image, void* context) {
    ImageSource* source = (ImageSource*)context;
    if (!source->reader) {
        *image = source->frames[index].image;
        return Status::success();
    }
    if (!source->firstImage.empty()) {
        *image = std::move(source->firstImage);
        source->firstImage = cv::Mat();
        return Status::success();
    }
    return readNextFrame(source->reader.get(), image);
}

// The last part of the directory's name; "sample" for a name without one.
static std::string directoryName(const char* target) {
    const char* slash = strrchr(target, '/');
    std::string name = slash ? slash + 1 : target;
    return name.empty() ? "sample" : name;
}

// The description of the frames made, into the staging directory.
static Status describeSample(const Options& options, const SampleDirectory* sample, int32_t count,
                             const cv::Size& frameSize, double confidenceCut) {
    bool fromFolder = options.motSequence != nullptr;
    const SequenceInfo& given = options.folder.info;
    SequenceInfo info = {fromFolder ? given.name : directoryName(sample->target),
                         ".",
                         fromFolder ? given.frameRate : SAMPLE_FRAME_RATE,
                         count,
                         frameSize.width,
                         frameSize.height,
                         ".png",
                         options.first,
                         options.first + count - 1,
                         options.motOffset};
    info.hasMinConfidence = std::isfinite(confidenceCut);
    if (info.hasMinConfidence) info.minConfidence = confidenceCut;
    if (fromFolder &&
        (given.imageWidth != info.imageWidth || given.imageHeight != info.imageHeight))
        fprintf(stderr,
                "make-sample: %s/seqinfo.ini gives frames of %dx%d pixels, but they are %dx%d; "
                "the description keeps what they are\n",
                options.motSequence, given.imageWidth, given.imageHeight, info.imageWidth,
                info.imageHeight);
    return writeSampleDescription(sample, info);
}

// The files of every frame and pair: the write pass, then the background
// and the appearance files from the images it placed.
static Status writeFrames(const Options& options, SampleDirectory* sample, int32_t first,
                          int32_t count, const SampleFrame* frames, ImageSource* source) {
    bool ownFrames = options.video || options.images;
    SampleContent content = {first,
                             options.gap,
                             !ownFrames || options.groundTruth,
                             DEFAULT_CANDIDATE_MODEL,
                             options.images,
                             options.imageOffset};
    source->frames = frames;
    Status written = writeSampleFiles(sample, frames, count, feedImages, source, content);
    source->reader.reset();
    cv::Mat background;
    if (written.ok()) written = modelPlacedBackground(sample, frames, count, content, &background);
    if (written.ok()) written = writeAppearanceFiles(sample, frames, count, background, content);
    return written;
}

static Status makeSample(const Options& options, SampleDirectory* sample) {
    int32_t first = options.first;
    int32_t count = options.frameCount;
    Status made = beginSampleDirectory(options.directory, first, first + count - 1, sample);
    if (!made.ok()) return made;
    std::vector<SampleFrame> frames((size_t)count);
    ImageSource source;
    cv::Size frameSize;
    double confidenceCut = NAN;
    made = prepareFrames(options, sample, first, count, frames.data(), &source, &frameSize,
                         &confidenceCut);
    if (made.ok()) made = describeSample(options, sample, count, frameSize, confidenceCut);
    if (made.ok()) made = writeFrames(options, sample, first, count, frames.data(), &source);
    return made.ok() ? commitSampleDirectory(sample) : made;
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
    CommandLineTable commandLine = sampleCommandLine(&options);
    ParsedCommandLine parsed;
    Status status = parseCommandLine(commandLine, argc, argv, &parsed);
    if (status.ok() && parsed.help) return showUsage(commandLine);
    if (status.ok()) {
        options.directory = parsed.positionals[0];
        options.detections.hasMinConfidence = parsed.wasGiven(commandLine, "--min-confidence");
        if (options.motSequence) status = takeMotSequence(commandLine, parsed, &options);
        if (status.code() == StatusCode::unreadable) {
            fprintf(stderr, "make-sample: %s\n", status.message().c_str());
            return EXIT_STATUS_FAILURE;
        }
        if (status.ok()) status = checkOptions(&options);
    }
    if (!status.ok()) return failWithUsage(commandLine, status);
    stopOnSignals();
    mallopt(M_ARENA_MAX, MALLOC_ARENAS);
    // Every step already runs on all cores, frame by frame: OpenCV's own
    // threads inside each frame's steps would only contend with them.
    cv::setNumThreads(0);
    SampleDirectory sample = {};
    Status made;
    try {
        made = makeSample(options, &sample);
    } catch (const std::bad_alloc&) {
        made = Status(StatusCode::outOfMemory, "not enough memory for the sample");
    } catch (const std::exception& exception) {
        made = Status(StatusCode::writeFailed, exception.what());
    }
    if (!made.ok()) {
        discardSampleDirectory(&sample);
        fprintf(stderr, "make-sample: %s\n", made.message().c_str());
        return EXIT_STATUS_FAILURE;
    }
    printf("made frames %d to %d in %s\n", options.first, options.first + options.frameCount - 1,
           sample.target);
    return EXIT_STATUS_SUCCESS;
}
