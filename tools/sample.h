// sample.h - the sample data library: synthetic scenes, people detected in a
// real video, candidate matches between consecutive frames, and the writing of
// a complete data directory.
//
// A sample data directory holds, for each frame n made (SAMPLE_FIRST_FRAME
// up), the frame image, the box file and, for a synthetic scene, the identity
// file; and for each consecutive pair (n, n + 1) the node, weights and
// association files of the candidate matches (names below). Frame index k of
// a SampleFrame array is frame SAMPLE_FIRST_FRAME + k.
//
// Making a directory: beginSampleDirectory (before any slow work, so that an
// unusable directory is reported at once), makeSceneFrames or
// readVideoFrames and detectPeople, writeSampleFiles, commitSampleDirectory;
// discardSampleDirectory on any failure. A failed run leaves the directory as
// it was and removes everything it made; after stopOnSignals an interrupted
// run is a failed one.
//
// Routines that can fail return 1 on success and 0 on failure; they then
// write a one-line reason into the caller's error buffer of SAMPLE_ERROR_SIZE
// characters when one is given (null: no reason). Arrays handed to a caller
// come from malloc. No exception leaves a routine. The long routines show
// their progress on standard error with the utils indicators and must be
// called from one thread at a time.
#ifndef TOOLS_SAMPLE_H
#define TOOLS_SAMPLE_H

#include "files/files.h"
#include "utils/utils.h"

#include <opencv2/core.hpp>

#include <cstdint>

enum {
    SAMPLE_FIRST_FRAME = FIRST_FRAME,
    SAMPLE_LAST_FRAME = LAST_FRAME,
    SAMPLE_FRAME_COUNT = SAMPLE_LAST_FRAME - SAMPLE_FIRST_FRAME + 1,
    SAMPLE_ERROR_SIZE = TEXT_BUFFER_SIZE
};

// One frame of a sample. Filled by makeSceneFrames or readVideoFrames and
// detectPeople; released by releaseSampleFrames.
struct SampleFrame {
    cv::Mat image;    // the frame, 8-bit, 3 channels (blue, green, red)
    Box* boxes;       // malloc, boxCount entries within the image; null for none
    int32_t boxCount; // entries in boxes
    // Box ids hold the true identity of each box (0 up, NO_IDENTITY for a
    // spurious box) when the frame has a truth; otherwise every id is NO_IDENTITY.
};

// Releases every frame's image and boxes and leaves them empty.
void releaseSampleFrames(SampleFrame* frames, int32_t count);

// After utils' stopOnSignals, stopped routines fail with the reason
// SAMPLE_STOPPED.
const char* const SAMPLE_STOPPED = "stopped by a signal";

// Runs task(index, context) for every index 0 to count - 1 on all cores,
// batch after batch, showing label and the share done on standard error
// between batches. The task must be safe to run on several threads at once.
// Returns 1 when every index ran; 0 when a stop signal came, and then no
// batch after it started.
typedef void (*IndexTask)(int32_t index, void* context);
int forEachIndex(int32_t count, const char* label, IndexTask task, void* context);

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
int makeSceneFrames(int32_t count, SampleFrame* frames, char* error);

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
enum { DETECTION_STRIDE = 8, DETECTION_PADDING = 16 };

// Reads frames SAMPLE_FIRST_FRAME to SAMPLE_FIRST_FRAME + count - 1 (0-based
// frame numbers) of the video into frames, with no boxes. Fails when the file
// cannot be opened as a video or ends before the last frame; frames are then
// released.
int readVideoFrames(const char* path, int32_t count, SampleFrame* frames, char* error);

// The people the detector finds in one frame, scored as above, highest score
// first: stores a malloc array (null for none) in *boxes and its length in
// *count. Returns 0, with no boxes, when the detector fails.
int detectFramePeople(const cv::Mat& image, Box** boxes, int32_t* count);

// Replaces each frame's boxes by detectFramePeople's, frames in parallel.
// Fails when the detector fails on a frame or a stop signal came.
int detectPeople(SampleFrame* frames, int32_t count, char* error);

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

enum { HUE_BINS = 16, SATURATION_BINS = 8, APPEARANCE_BINS = HUE_BINS * SATURATION_BINS };
const double APPEARANCE_MARGIN = 0.2;

// The colour histogram of one box's content (counts of pixels, not scaled);
// all zero for a box that holds no pixel of the image.
struct BoxAppearance {
    float histogram[APPEARANCE_BINS]; // hue-major: bin h * SATURATION_BINS + s
};

// The candidates between two frames, all malloc arrays owned by the record.
struct CandidateMatches {
    NodePair* pairs;   // count pairs, ordered by first, then second
    double* weights;   // count weights
    double* conflicts; // count * count, row-major
    int32_t count;
};

// The colour histograms of the boxes of an 8-bit, 3-channel image. Returns a
// malloc array of count entries; null when count is 0, memory runs out or the
// image has another format.
BoxAppearance* describeBoxes(const cv::Mat& image, const Box* boxes, int32_t count);

// The weight of matching box a (appearance lookA) with box b (lookB).
double candidateWeight(const Box& a, const BoxAppearance& lookA, const Box& b,
                       const BoxAppearance& lookB, const CandidateModel& model);

// Fills matches with the candidates between the boxes of two frames, their
// weights and their conflict matrix; looks1 and looks2 are the boxes'
// appearances (null for no boxes). Returns 0, matches then empty, when memory
// runs out or the matrix would pass INT32_MAX entries. Release with
// releaseCandidates.
int findCandidates(const Box* boxes1, const BoxAppearance* looks1, int32_t count1,
                   const Box* boxes2, const BoxAppearance* looks2, int32_t count2,
                   const CandidateModel& model, CandidateMatches* matches);

// Frees the arrays of matches and empties it.
void releaseCandidates(CandidateMatches* matches);

// Writes the node file (1-based box rows, column first then column second),
// the weights file and the association file of the pair (frame1, frame2)
// under the directory prefix. 1 when all three were written, else 0.
int writeCandidateFiles(const char* prefix, int32_t frame1, int32_t frame2,
                        const CandidateMatches* matches);

// ---- The data directory ----------------------------------------------------------

// A directory being made: the files go into a fresh staging directory beside
// the target (same parent, so on the same file system) and are moved into the
// target only when all were written.
struct SampleDirectory {
    char target[PATH_BUFFER_SIZE];  // the directory asked for, no trailing '/'
    char staging[PATH_BUFFER_SIZE]; // "<target>.tmp-XXXXXX", ends with '/'
    int32_t targetExisted;          // 1 when the target was there at the start
};

// Checks that directory (with or without a trailing '/') is a directory that
// can be written, or does not exist and its parent does; creates the staging
// directory. The target's parent is not created.
int beginSampleDirectory(const char* directory, SampleDirectory* sample, char* error);

// Writes the frames' images, box files, identity files (when withTruth) and
// the candidate files of each consecutive pair into the staging directory,
// in parallel. Nothing is written into the target. Fails when a file cannot
// be written or a stop signal came.
int writeSampleFiles(const SampleDirectory* sample, const SampleFrame* frames, int32_t count,
                     int withTruth, const CandidateModel& model, char* error);

// Moves the staged files into the target (the whole staging directory when
// the target did not exist), then removes the target's files of the sample
// kinds, frames SAMPLE_FIRST_FRAME to SAMPLE_LAST_FRAME, that this run did
// not make, so that no file from an earlier sample stays beside the new ones.
// On failure the staging directory is removed.
int commitSampleDirectory(SampleDirectory* sample, char* error);

// Removes the staging directory and everything in it.
void discardSampleDirectory(SampleDirectory* sample);

#endif
