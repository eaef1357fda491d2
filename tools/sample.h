// sample.h - the sample data library: synthetic scenes, people detected in a
// real video, candidate matches between consecutive frames, the boxes' colour
// descriptors, and the writing of a complete data directory.
//
// A sample data directory holds, for each frame n made (a range A to B,
// SAMPLE_FIRST_FRAME to SAMPLE_LAST_FRAME by default), the frame image, the
// box file, the appearance file of its boxes and, for a synthetic scene or a given ground truth,
// the identity file of the truth; and for each pair (n, n + k), k from 1 to the gap, the node,
// weights and association files of the candidate matches (names below). Frame index k of a
// SampleFrame array is frame A + k.
//
// Making a directory: beginSampleDirectory (before any slow work, so that an
// unusable directory is reported at once), a std::vector of SampleFrames, then
// makeSceneFrames, or the boxes of takeDetections (the frames' size from the
// first frame a FrameReader reads) or of a pass of a FrameReader with
// detectFramePeople (and matchGroundTruth); writeSampleFiles, which reads the
// images as it writes, each once; modelPlacedBackground and
// writeAppearanceFiles, which read back the images it placed;
// commitSampleDirectory; discardSampleDirectory on any
// failure. A failed run leaves the directory as it was and removes everything
// it made; after stopOnSignals an interrupted run is a failed one.
//
// Routines that can fail return a Status (utils/status.h) whose message names
// the file and what is wrong, and print nothing but their progress. Records
// own their memory. No exception leaves a routine. The long routines show
// their progress on standard error with the utils indicators and must be
// called from one thread at a time.
#ifndef TOOLS_SAMPLE_H
#define TOOLS_SAMPLE_H

#include "files/files.h"
#include "utils/format.h"
#include "utils/status.h"

#include <opencv2/core.hpp>

struct libdeflate_compressor;

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum {
    SAMPLE_FIRST_FRAME = FIRST_FRAME,
    SAMPLE_LAST_FRAME = LAST_FRAME,
    SAMPLE_FRAME_COUNT = SAMPLE_LAST_FRAME - SAMPLE_FIRST_FRAME + 1,
    PERCENT_FULL = 100 // the share of a finished step in the progress lines
};

// One frame of a sample, owning its image and boxes. Filled by
// makeSceneFrames, or by a FrameReader and detectFramePeople or
// takeDetections; the routines below take the frames of a sample as a view
// (first frame and count) of the caller's std::vector<SampleFrame>.
struct SampleFrame {
    cv::Mat image;          // the frame, 8-bit, 3 channels (blue, green, red)
    std::vector<Box> boxes; // within the image
    // Box ids hold the true identity of each box (0 up, NO_IDENTITY for a
    // spurious box) when the frame has a truth; otherwise every id is NO_IDENTITY.

    int32_t boxCount() const {
        return (int32_t)boxes.size();
    }
};

// Empties every frame's image and boxes.
void releaseSampleFrames(SampleFrame* frames, int32_t count);

// After utils' stopOnSignals, stopped routines fail with the reason
// SAMPLE_STOPPED.
const char* const SAMPLE_STOPPED = "stopped by a signal";

// Runs task(index, context) for every index 0 to count - 1 on all cores,
// with utils' runParallel, showing label and the share done on standard error.
// The task must be safe to run on several threads at once. Succeeds when
// every index ran; fails (interrupted, SAMPLE_STOPPED) when a stop signal
// came, and then no index that had not started runs.
typedef void (*IndexTask)(int32_t index, void* context);
Status forEachIndex(int32_t count, const char* label, IndexTask task, void* context);

// ---- Synthetic scene -------------------------------------------------------
// SCENE_FIGURE_COUNT figures of distinct colours and coat patterns walk across
// a textured pavement and bounce off its edges; nearer figures (lower on the
// image) hide farther ones. Each figure gets one box a few pixels off its
// outline with a score above the cut-off; each frame also gets 1 to
// SCENE_MAX_SPURIOUS boxes at random places with scores below it. The rows of
// a frame's boxes are in random order. The same count always gives the same
// frames: the process-wide generator (utils) is seeded with SCENE_SEED.

enum {
    SCENE_WIDTH = 640,
    SCENE_HEIGHT = 480,
    SCENE_FIGURE_COUNT = 5,
    SCENE_MAX_SPURIOUS = 3,
    SCENE_SEED = 20240,
    SCENE_BOX_JITTER = 3 // largest shift of a box edge, pixels
};

// Makes the first count frames of the scene into frames, ids holding the
// truth. Fails only when memory runs out; frames are then released.
Status makeSceneFrames(int32_t count, SampleFrame* frames);

// ---- People detected in a video ---------------------------------------------
// OpenCV's built-in HOG people detector runs on each frame enlarged
// DETECTION_UPSCALE times, so that people 60 to 110 pixels tall fill its
// 64 x 128 window, with hit threshold DETECTION_HIT_THRESHOLD and no grouping.
// Greedy non-maximum suppression keeps the window of highest weight and drops
// every other whose overlap (IoU) with a kept one exceeds
// DETECTION_SUPPRESSION_OVERLAP, or of which (or of the kept one) more than
// DETECTION_SUPPRESSION_CONTAINMENT lies inside the other. Each kept window is
// shrunk to the person inside it, mapped back to the frame and clipped to it;
// its score is the detector's weight minus DETECTION_SCORE_OFFSET, so that
// the cut-off BOX_SCORE_CUTOFF falls at a weight of 0.5. On the sample video
// the kept weights thin out between 0.25 and 1 (about 1.3 windows a frame in
// that span against 9.7 in the span just below): people lie above it, and
// windows on grass, walls and posts below.

const double DETECTION_UPSCALE = 2.0;
const double DETECTION_PYRAMID_SCALE = 1.15;
const double DETECTION_HIT_THRESHOLD = -1.0;
const double DETECTION_SUPPRESSION_OVERLAP = 0.3;
const double DETECTION_SUPPRESSION_CONTAINMENT = 0.8;
const double DETECTION_SCORE_OFFSET = 2.0;
// The detector weight at the cut-off, as a detection file's C: a box of weight
// w scores w - DETECTION_CONFIDENCE_CUT + BOX_SCORE_CUTOFF.
const double DETECTION_CONFIDENCE_CUT = DETECTION_SCORE_OFFSET + BOX_SCORE_CUTOFF;
enum { DETECTION_STRIDE = 8, DETECTION_PADDING = 16 };

// The people the detector finds in one frame, scored as above, highest score
// first, in *boxes. Fails, with no boxes, when the detector fails.
Status detectFramePeople(const cv::Mat& image, std::vector<Box>* boxes);

// ---- Frames and boxes of your own -------------------------------------------------
// Frames from images: frame n is the image whose name the printf pattern forms
// with n (one integer conversion, e.g. "seq/img1/%06d.jpg"). Boxes from a
// MOTChallenge detection file: the box of MOTChallenge frame f belongs to
// directory frame f - motOffset; its corners are boxOfMotBox's (x1 = floor of
// left, x2 = left + width rounded, clipped to the frame's image), and boxes
// left without area are dropped. A box of confidence conf scores
// conf - C - 1.5, so that exactly the boxes above C lie above the cut-off
// BOX_SCORE_CUTOFF; without a given C, C is the file's lowest conf minus 1,
// which keeps every box above the cut-off (scores conf - lowest - 0.5).

// 1 when pattern holds exactly one integer conversion (%d or %i with optional
// flags 0 - + space and a width; %% is a plain percent sign) and nothing
// else for printf to read; 0 otherwise, and for null.
int isFramePattern(const char* pattern);

// ---- Frames read in order ----------------------------------------------------------
// A video (frames counted from 0) or an image sequence read frame after frame
// from the first frame of a range on, so that a run holds only the frames it
// works on. Images are read as 8-bit colour, video frames converted to it.

class FrameReader;
struct FrameReaderDeleter {
    void operator()(FrameReader* reader) const;
};
typedef std::unique_ptr<FrameReader, FrameReaderDeleter> FrameReaderHandle;

// Opens the video, or the image sequence of pattern (which must pass
// isFramePattern) when pattern is not null, for the frames first to last,
// the next frame being first, into *reader. Fails (no such file, no video,
// fewer frames than first; interrupted, SAMPLE_STOPPED, when a stop signal
// comes while it passes the frames before first), *reader then untouched.
Status openFrameReader(const char* video, const char* pattern, int32_t first, int32_t last,
                       FrameReaderHandle* reader);

// Reads the next frame into *image, or only passes over it when image is
// null (an image must still exist). Fails naming the file and frame when the
// video ends before it, the image is missing or cannot be decoded.
Status readNextFrame(FrameReader* reader, cv::Mat* image);

struct DetectionOptions {
    const char* path;     // the MOTChallenge detection file
    double minConfidence; // C, when hasMinConfidence
    int hasMinConfidence; // 0: C is the file's lowest conf minus 1
    int32_t motOffset;    // MOTChallenge frame = directory frame + motOffset
};

struct DetectionSummary {
    int32_t taken;        // boxes put into frames
    int32_t aboveCutoff;  // of those, the ones scoring above the cut-off
    int32_t dropped;      // boxes of the range left without area after clipping
    double minConfidence; // the cut C the scores were taken against; infinite for an empty file
};

// The score of a detection of confidence conf against the cut C:
// conf - C - 1.5, and above BOX_SCORE_CUTOFF exactly when conf > C.
double detectionScore(double conf, double minConfidence);

// Replaces the boxes of frames first to first + count - 1 (images of
// frameSize: they clip the boxes) by the file's detections, in file order, ids
// NO_IDENTITY; detections of other frames are left out. Fails, with the
// reader's message naming the file and line, when the file cannot be read or
// holds a malformed line, or when memory runs out; frames then keep no boxes
// they did not have or hold none.
Status takeDetections(const DetectionOptions& options, int32_t first, int32_t count,
                      const cv::Size& frameSize, SampleFrame* frames, DetectionSummary* summary);

// ---- A given ground truth ------------------------------------------------------
// In each frame the ground-truth boxes (MOTChallenge frame = directory frame +
// motOffset; boxes of flag 0 left out) are matched one to one to the frame's
// boxes above the cut-off: among the pairs of IoU >= 0.5 (evaluation's boxIoU,
// boxes as motBoxOfBox gives them), those of the greatest total IoU
// (evaluation's assignHeaviestPairs). A matched box takes the identity of its
// ground-truth id, identities numbered 0, 1, 2, ... in order of first
// appearance (frame, then box row); every other box NO_IDENTITY. The list of
// identities goes into TRUTH_IDS_PATTERN's file, one "identity,ground_truth_id"
// line each after that header line.

const char* const TRUTH_IDS_PATTERN = "%sTruth%s.ids"; // prefix, class

struct TruthOptions {
    const char* path;  // the MOTChallenge ground-truth file
    int32_t motOffset; // MOTChallenge frame = directory frame + motOffset
};

struct TruthMatching {
    std::vector<int32_t> groundTruthIds; // of each identity, 0 up, its ground-truth id
    int32_t truthBoxes = 0;              // ground-truth boxes of the range that count
    int32_t matchedBoxes = 0;            // of those, the ones matched to a box

    int32_t identityCount() const {
        return (int32_t)groundTruthIds.size();
    }
};

// Sets the id of every box of the frames as above and fills matching. Fails,
// with a message naming the file (and line), when it cannot be read, a line
// is malformed or a frame holds one id twice, or memory runs out; matching is
// then empty.
Status matchGroundTruth(const TruthOptions& options, int32_t first, int32_t count,
                        SampleFrame* frames, TruthMatching* matching);

// Writes the identity list of matching under the prefix of the staging
// directory, unsynced as the run's other files; fails naming the file.
Status writeTruthIdentities(const char* prefix, const TruthMatching& matching);

// ---- Candidate matches ---------------------------------------------------------
// A candidate is a box of the first frame and a box of the second, both above
// BOX_SCORE_CUTOFF, whose centres lie within gateFactor times the larger of
// the two box heights. Its weight, in [0, 1], is
//     overlapShare * IoU + sizeShare * (smaller area / larger area)
//       + colourShare * (1 - Bhattacharyya distance of the colour histograms),
// the shares adding up to 1. The colour histogram of a box counts hue and
// saturation (HSV) over the box's inner part, APPEARANCE_MARGIN of its width
// and height off each side, where a person's clothes are. Two different
// candidates that share a box of either frame conflict by conflictPenalty in
// both orders; every other entry and the diagonal are 0. With a penalty above
// any weight, the best selection is a one-to-one matching of high weight.

// The parameters of the candidate model.
struct CandidateModel {
    double gateFactor;      // centre distance limit, times the larger box height
    double overlapShare;    // share of the IoU in the weight
    double sizeShare;       // share of the area ratio
    double colourShare;     // share of the colour similarity
    double conflictPenalty; // conflict between candidates sharing a box
};
const CandidateModel DEFAULT_CANDIDATE_MODEL = {0.5, 0.3, 0.2, 0.5, 10.0};

enum { HUE_BINS = 16, SATURATION_BINS = 8, CANDIDATE_COLOUR_BINS = HUE_BINS * SATURATION_BINS };
const double APPEARANCE_MARGIN = 0.2;

// The colour histogram of one box's content (counts of pixels, not scaled);
// all zero for a box that holds no pixel of the image.
struct BoxAppearance {
    float histogram[CANDIDATE_COLOUR_BINS]; // hue-major: bin h * SATURATION_BINS + s
};

// The candidates between two frames.
struct CandidateMatches {
    std::vector<NodePair> pairs;   // ordered by first, then second
    std::vector<double> weights;   // one per pair
    std::vector<double> conflicts; // pairs² entries, row-major; empty across a gap
    double shareCost = 0.0;        // the conflict of two candidates sharing a box

    int32_t count() const {
        return (int32_t)pairs.size();
    }
};

// The colour histograms of the boxes of an 8-bit, 3-channel image into
// *looks, one per box. Fails (outOfMemory, or invalidArgument for an image of
// another format) with *looks empty.
Status describeBoxes(const cv::Mat& image, const Box* boxes, int32_t count,
                     std::vector<BoxAppearance>* looks);

// The weight of matching box a (appearance lookA) with box b (lookB).
double candidateWeight(const Box& a, const BoxAppearance& lookA, const Box& b,
                       const BoxAppearance& lookB, const CandidateModel& model);

// Fills matches with the candidates between the boxes of two frames, their
// weights and their conflict matrix; looks1 and looks2 are the boxes'
// appearances (null for no boxes). Fails (outOfMemory), matches then empty,
// when memory runs out or the matrix would pass INT32_MAX entries.
Status findCandidates(const Box* boxes1, const BoxAppearance* looks1, int32_t count1,
                      const Box* boxes2, const BoxAppearance* looks2, int32_t count2,
                      const CandidateModel& model, CandidateMatches* matches);

// Candidates across a gap: the pair (n, n + k), k from 2 up, follows the
// model above applied to the centre offset of the two boxes divided by k. A
// person walking on at the same speed is k times as far off after k frames as
// after one, so the gate grows to k * gateFactor times the larger box height,
// and the overlap term is the IoU of the two boxes with the second moved
// toward the first until their centre offset is 1/k of what it is (the same
// as the IoU of both boxes enlarged k times about their centres). The size and
// colour terms and the conflicts are as above. At k = 1 this is the model above,
// value for value.

// The weight of box a with box b gap frames later; candidateWeight at gap 1.
double gapCandidateWeight(const Box& a, const BoxAppearance& lookA, const Box& b,
                          const BoxAppearance& lookB, int32_t gap, const CandidateModel& model);

// findCandidates for boxes2 gap frames after boxes1 (findCandidates is gap
// 1); as it, and invalidArgument (matches empty) for a gap below 1. Across a
// gap (k > 1) no dense matrix is formed (conflicts stays empty) and the count
// has no cap but memory: the conflicts are the share-a-box rule alone.
Status findGapCandidates(const Box* boxes1, const BoxAppearance* looks1, int32_t count1,
                         const Box* boxes2, const BoxAppearance* looks2, int32_t count2,
                         int32_t gap, const CandidateModel& model, CandidateMatches* matches);

// The names (no prefix) of the candidate files writeCandidateFiles writes for
// the pair (frame1, frame2).
std::vector<std::string> candidateFileNames(int32_t frame1, int32_t frame2);

// Writes the node file (1-based box rows, column first then column second),
// the weights file, the conflict file (the share cost alone) and, for a
// consecutive pair, the association file of the pair (frame1, frame2) under
// the directory prefix. Fails (writeFailed) naming the file that cannot be
// written.
Status writeCandidateFiles(const char* prefix, int32_t frame1, int32_t frame2,
                           const CandidateMatches& matches);

// ---- Appearance descriptors ------------------------------------------------------
// The descriptors of the appearance files (files.h). The background of a
// sequence is the per-pixel, per-channel median of BACKGROUND_SAMPLES frames
// spread evenly over it (of every frame when it has fewer; the upper median of
// an even count). A pixel of a frame is foreground when one of its channels
// differs from the background by more than APPEARANCE_FOREGROUND_THRESHOLD.
// A box's upper part (the torso) is its rows from APPEARANCE_UPPER_TOP to
// APPEARANCE_LOWER_TOP of its height down from its top edge (above lies the
// head, whose hair and skin tell people apart little), its lower part (the
// legs) the rows from there to its bottom edge; both span the box's width and
// are clipped to the image. Each part's histogram counts its foreground pixels
// in HSV (OpenCV's 8-bit ranges: hue 0-179, saturation and value 0-255): a
// pixel of saturation below APPEARANCE_GREY_SATURATION or value below
// APPEARANCE_DARK_VALUE has no reliable hue and falls into one of
// APPEARANCE_GREY_BINS bins of equal value ranges (black to white), after the
// colour bins; any other into hue bin h * APPEARANCE_HUE_BINS / 180, rounded to
// the nearest (so bin 0 is centred on red and holds both ends of the range),
// times saturation bin (s - APPEARANCE_GREY_SATURATION) * APPEARANCE_SATURATION_BINS
// / (256 - APPEARANCE_GREY_SATURATION), stored hue-major. Counts are divided by
// the part's foreground pixels; a part without any stays all zeros.
//
// The values were chosen on the first 397 frames of a public pedestrian
// benchmark video (people 40 to 110 pixels tall, dull clothes), for how often
// a person's descriptor lies nearer to its own 1 to 30 frames later than to
// another person's: many grey bins and low grey limits (most clothes there are
// dark or pale, so their faint hues and their brightness tell them apart),
// whole-width parts (the foreground mask already drops the background beside
// a person) and a threshold above the noise of the video.

enum {
    BACKGROUND_SAMPLES = 50,
    APPEARANCE_FOREGROUND_THRESHOLD = 45,
    APPEARANCE_HUE_BINS = 8,
    APPEARANCE_SATURATION_BINS = 3,
    APPEARANCE_GREY_BINS = 8,
    APPEARANCE_GREY_SATURATION = 20,
    APPEARANCE_DARK_VALUE = 10
};
const double APPEARANCE_UPPER_TOP = 0.1;
const double APPEARANCE_LOWER_TOP = 0.5;

// The indices, increasing, of the frames of a range of count frames that its
// background is the median of: all of them, or BACKGROUND_SAMPLES spread
// evenly over it. A run reading frames in order may keep just these.
std::vector<int32_t> backgroundSamples(int32_t count);

// The background of the count frames (all of one size, 8-bit colour) into
// *background, rows in parallel. Fails when the frames differ in size or
// format (invalidArgument), memory runs out or a stop signal came (interrupted).
Status modelBackground(const SampleFrame* frames, int32_t count, cv::Mat* background);

// The bin, 0 to APPEARANCE_BINS - 1, of one HSV pixel, as above.
int32_t appearanceBin(int32_t hue, int32_t saturation, int32_t value);

// The row-major descriptors (APPEARANCE_COLUMNS a box) of the count boxes of
// an 8-bit colour image against the background into *descriptors. Fails,
// descriptors as they were, when the image and the background differ in size
// or format (invalidArgument) or memory runs out.
Status describeAppearance(const cv::Mat& image, const cv::Mat& background, const Box* boxes,
                          int32_t count, std::vector<double>* descriptors);

// ---- The data directory ----------------------------------------------------------

// A directory being made: the files go into a fresh staging directory beside
// the target (same parent, so on the same file system) and are moved into the
// target only when all were written.
struct SampleDirectory {
    char target[PATH_BUFFER_SIZE];  // the directory asked for, no trailing '/'
    char staging[PATH_BUFFER_SIZE]; // "<target>.tmp-XXXXXX", ends with '/'
    int32_t targetExisted;          // 1 when the target was there at the start
    int32_t firstFrame, lastFrame;  // the range the run makes
    // Files of the target that already hold what the run would stage: made
    // by the run, but left in place.
    std::vector<std::string> keptFiles;
};

// Checks that directory (with or without a trailing '/') is a directory that
// can be written, or does not exist and its parent does; creates the staging
// directory for the frames firstFrame to lastFrame. The target's parent is
// not created. Fails naming the directory and the system's reason.
Status beginSampleDirectory(const char* directory, int32_t firstFrame, int32_t lastFrame,
                            SampleDirectory* sample);

// What writeSampleFiles writes of a range of frames.
struct SampleContent {
    int32_t firstFrame;   // the number of frames[0], 0 up
    int32_t gap;          // pairs (n, n + k) for k = 1 to gap; 1 for consecutive pairs only
    int withTruth;        // 1: each frame's box ids are written as its truth file
    CandidateModel model; // the candidate model, for every gap
    // The image of frame n is the file this printf pattern names with n +
    // imageOffset; null when the frames come from no image files. A given
    // image that is a PNG file is linked into the directory (copied where the
    // file system has no links) instead of being encoded again.
    const char* imagePattern;
    int32_t imageOffset;
};

// Hands the image of frame index of the range into *image (8-bit colour);
// asked for in order, each frame once, from one thread. Fails with the reason.
typedef Status (*ImageFeed)(int32_t index, cv::Mat* image, void* context);

// Frames the first pass hands to the people detector at a time.
enum { STREAM_CHUNK_FRAMES = 16 };

// The frame images are PNG files, 8-bit RGB, every row filtered with Sub and
// compressed by libdeflate at level FRAME_PNG_LEVEL, its fastest: on a
// 768 x 576 camera frame about 13 ms and 600 KB, against 35 ms and 670 KB
// for OpenCV's fastest PNG settings (bench/frame_png_bench).
enum { FRAME_PNG_LEVEL = 1 };
// The eight bytes every PNG file begins with.
constexpr unsigned char PNG_SIGNATURE[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// Encodes frame images as such PNG files, keeping its compressor and
// buffers from one image to the next. One encoder for each thread.
class FramePngEncoder {
  public:
    // The PNG file of an 8-bit, 3-channel image (blue, green, red) into *png.
    // The same image always gives the same bytes. Fails (invalidArgument for
    // another format, outOfMemory) with *png unspecified.
    Status encode(const cv::Mat& image, std::vector<unsigned char>* png);

  private:
    struct CompressorDeleter {
        void operator()(libdeflate_compressor* compressor) const;
    };
    Status encodeInto(const cv::Mat& image, std::vector<unsigned char>* png);

    std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor_;
    cv::Mat rgb_; // the image in the file's channel order
    std::vector<unsigned char> rows_, packed_;
};

// Reads a frame image file as 8-bit colour (blue, green, red) into *image,
// the same pixels as OpenCV's reader gives with IMREAD_COLOR: a PNG file of
// 8-bit RGB rows and no chunk but its header, data and end (as the encoder
// writes them) is inflated by libdeflate, in about 5 ms for a 768 x 576
// frame against OpenCV's 11 ms (bench/frame_png_bench); any other file goes to
// OpenCV. Fails naming the file when it cannot be read or
// decoded.
Status readFrameImage(const char* path, cv::Mat* image);

// Writes the frames' images, box files, identity files (when withTruth) and
// the candidate files of every pair within the gap into the staging
// directory, without syncing them one by one; the appearance files, which
// need the background of the whole range, come after from
// writeAppearanceFiles. frames holds every frame's boxes (their images are not used);
// the images come from feed, read on a thread of their own while the frames
// read before are written on every core, and are released once written: at
// most twice as many images as cores are held, whatever the range. A frame
// image that the existing target already holds byte for byte is not staged,
// and another file equal to the target's is unstaged once written (see
// unstageIfUnchanged): both are named in sample->keptFiles. Nothing is
// written into the target. Fails
// when feed fails, a file cannot be written or a stop signal came
// (interrupted, SAMPLE_STOPPED).
Status writeSampleFiles(SampleDirectory* sample, const SampleFrame* frames, int32_t count,
                        ImageFeed feed, void* feedContext, const SampleContent& content);

// For a target that existed: whether its file of this name (no prefix) holds
// the bytes of the staged file of the name, which is then removed, so that
// the caller names it in keptFiles instead. Done by the writers right after
// each file is written: a file removed before the disk took it costs little,
// and the target's equal file stays as it is, times and all.
bool unstageIfUnchanged(const SampleDirectory* sample, const std::string& name);

// After writeSampleFiles: the image of frame index as it placed it, into
// *image: frames[index].image when the frames hold their images (a synthetic
// scene), else its image file read back (the staged file, or the target's
// left in place), which holds the same pixels as the image fed. Safe to call
// on several threads at once. Fails naming the file.
Status placedFrameImage(const SampleDirectory* sample, const SampleFrame* frames, int32_t index,
                        const SampleContent& content, cv::Mat* image);

// After writeSampleFiles: the background of the count frames (as
// modelBackground) from the placed images of its sample frames, read on
// every core.
Status modelPlacedBackground(const SampleDirectory* sample, const SampleFrame* frames,
                             int32_t count, const SampleContent& content, cv::Mat* background);

// After writeSampleFiles: the appearance file of every frame's boxes against
// the background into the staging directory, unsynced, frames on every core,
// each from its placed image; one that the target already holds byte for byte
// is named in sample->keptFiles instead. Fails naming the file, or interrupted
// (SAMPLE_STOPPED) after a stop signal.
Status writeAppearanceFiles(SampleDirectory* sample, const SampleFrame* frames, int32_t count,
                            const cv::Mat& background, const SampleContent& content);

// Syncs the staged files to disk once, moves them into the target (the whole
// staging directory when the target did not exist) and syncs the names once.
// A file of the target that already holds a staged file's bytes is left as it
// is. Then removes the target's sample files that name a frame of the run's
// range and that this run did not make, so that no file of an earlier sample
// of these frames stays beside the new ones, and, when no sample file of
// other frames is left, the sequence's files (truth lists, description) it
// did not make. Files of other frames (another range's sample) and other
// files, such as a user's identity files, stay. On failure the staging
// directory is removed.
Status commitSampleDirectory(SampleDirectory* sample);

// Removes the staging directory and everything in it.
void discardSampleDirectory(SampleDirectory* sample);

// ---- The sequence description and a benchmark sequence folder ------------------------
// Every sample directory holds the sequence description of files.h, imDir "."
// and imExt ".png" (its frame images), and, when made from a given ground
// truth, that file's bytes as they are in TRUTH_TEXT_PATTERN's file. A
// benchmark sequence folder SEQ holds SEQ/seqinfo.ini, the images
// SEQ/{imDir}/{n}{imExt} of its frames n from 1 (n in six digits), and when
// present the detections SEQ/det/det.txt and the ground truth SEQ/gt/gt.txt.

// The frame rate of a description when the frames come without one.
const double SAMPLE_FRAME_RATE = 7.0;

// What a benchmark sequence folder holds.
struct MotSequenceFolder {
    SequenceInfo info;        // its seqinfo.ini: frames 0 to seqLength - 1, offset 1 as a rule
    std::string imagePattern; // the printf pattern of the image of benchmark frame n
    std::string detections;   // the detection file; empty when the folder has none
    std::string groundTruth;  // the ground-truth file; empty when the folder has none
};

// Reads the folder's description and finds its files. Fails when the folder
// is no directory or its description is missing or malformed (the reason
// names the file and line); *sequence is then untouched.
Status openMotSequenceFolder(const char* folder, MotSequenceFolder* sequence);

// Writes the description into the staging directory; fails naming it.
Status writeSampleDescription(const SampleDirectory* sample, const SequenceInfo& info);

// Copies the ground-truth file's bytes into the staging directory's
// TRUTH_TEXT_PATTERN file; fails naming the file that cannot be read or written.
Status keepGroundTruthText(const SampleDirectory* sample, const char* path);

#endif
