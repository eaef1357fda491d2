// tracking.h - tracks over a sequence of frames: the selections of consecutive
// frame pairs chained into tracks, a whole sequence solved pair by pair on
// several threads, and the tracks written out.
//
// A track is a number from 1 up given to at most one box of each frame.
// Chaining walks the frames in order: a box of frame k+1 that a selected
// candidate joins to a tracked box of frame k takes that box's track; every
// other box of frame k+1 scoring above BOX_SCORE_CUTOFF starts a new track;
// boxes at or below the cut-off never get a track, even when a candidate joins
// them. Where selected candidates share a box of either frame, the candidate
// of higher weight wins and each other one counts as a conflict; the weights
// are those of the weights file, before a solver rescaled them (a not-a-number
// weight loses to every number), and equal weights go to the lower candidate
// index. New tracks are numbered in order of first appearance: frame, then
// box row.
//
// A whole run: openSequence, solveSequence, chainSequence, linkSequence (links
// across gaps, short tracks taken apart, missed boxes filled in), writeSequence
// (boxes smoothed in the tracks text), releaseSequence. Routines that can fail return a Status
// saying why; nothing here prints.
#ifndef TRACKING_TRACKING_H
#define TRACKING_TRACKING_H

#include "files/files.h"
#include "solvers/solvers.h"
#include "utils/format.h"
#include "utils/parallel.h"
#include "utils/status.h"

#include <cstdint>
#include <string>
#include <vector>

enum { NO_TRACK = -1 };

// ---- Chaining -----------------------------------------------------------------------

// The boxes of one frame, not owned.
struct TrackFrame {
    int32_t frame; // the frame's number in the data directory
    const Box* boxes;
    int32_t count;
};

// The selection of the pair (frame k, frame k + 1) of a sequence, not owned.
struct TrackLink {
    const NodePair* pairs;          // n candidates; those naming a box a frame lacks are ignored
    const unsigned char* selection; // n bytes, nonzero for selected; null: the pair has none
    const double* weights;          // n weights as in the weights file
    int32_t n;
};

// What a chaining found.
struct TrackSummary {
    int32_t pairs;      // links with a selection
    int64_t candidates; // candidates of those links
    int64_t selected;   // selected candidates of those links
    int32_t tracks;     // tracks numbered
    int64_t untracked;  // boxes of all frames left without a track
    int64_t conflicts;  // selected candidates that lost a shared box to a stronger one
};

// Chains frameCount frames joined by frameCount - 1 links: tracks[k] (the
// caller's, frames[k].count entries) receives each box's track or NO_TRACK,
// and summary what was found. Returns 1.
int chainTracks(const TrackFrame* frames, int32_t frameCount, const TrackLink* links,
                int32_t* const* tracks, TrackSummary* summary);

// ---- Linking across gaps -------------------------------------------------------------
// A track that ends before the last frame may go on, after frames in which
// its box was not detected, as a track that starts later. Linking takes as
// candidates the (end, start) pairs whose gap k = start frame - end frame is
// 1 to LinkOptions.gap and whose boxes a candidate match of the pair files
// (end frame, start frame) joins (k = 1: a match the pair's selection left
// out), with the gain weight - minimumWeight - gapPenalty * (k - 1) when that
// is above 0. Two candidates
// that share an end or a start cost LINK_CONFLICT_PENALTY, more than any
// gain, and the chosen solver selects; the conflicts go to it as that rule
// (solveSparse), so that the exact solver forms no matrix over the sequence. Two anchor candidates
// of gain 0 and of the largest gain, which conflict with nothing, pin the solvers' rescaling to a
// division by the largest gain, so that gains are compared as they are and a lone candidate is
// solved too. Where a heuristic selects two candidates sharing an end or a start, the larger gain
// wins (equal gains: the lower candidate index). A linked start's track takes its end's track
// number, and all tracks are then numbered again by first appearance.

const double LINK_CONFLICT_PENALTY = 10; // rescaled gains are at most 1
// The conf of the tracks text: a tracked box carries its detector's confidence
// or its detection's score (stageTrackMot), or UNSCORED_BOX_CONF when its box
// file gives no finite score; a filled box,
// which nothing detected, FILLED_BOX_CONF. Both are confidences a scorer
// keeps (loaders drop rows below -1 by default).
const double UNSCORED_BOX_CONF = 1;
const double FILLED_BOX_CONF = 0;

// The candidate matches of the frame pair (frames[earlier], frames[later]), not owned.
struct GapPair {
    int32_t earlier; // index into the frames
    int32_t later;   // index into the frames, after earlier
    const NodePair* pairs;
    const double* weights; // as in the weights file
    int32_t n;
};

struct LinkOptions {
    int32_t gap;          // the largest gap k; below 1 nothing is linked
    double minimumWeight; // a match of this weight or less links nothing
    double gapPenalty;    // taken off a match's gain for every frame it skips
    SelectionSolver solve;
};

// What a linking found.
struct LinkSummary {
    int32_t ends;       // tracks that end before the last frame
    int32_t starts;     // tracks that start after the first frame
    int32_t candidates; // (end, start) candidates
    int32_t linked;     // links made
    int32_t conflicts;  // selected candidates that lost an end or a start to a stronger one
    int32_t tracks;     // tracks after linking
};

// Links the tracks (tracks[k] holds frames[k].count track numbers, 1 up or
// NO_TRACK, as chainTracks leaves them) across the gap pairs and renumbers
// them in place; summary receives what was found. The solver's lines go where
// the calling thread's solver output goes. Returns 1; 0 when memory runs out
// or the solver fails, tracks then as they were.
int linkTracks(const TrackFrame* frames, int32_t frameCount, const GapPair* gapPairs,
               int32_t gapPairCount, const LinkOptions* options, int32_t* const* tracks,
               LinkSummary* summary);

// The boxes a track misses between two of its boxes k > 1 frames apart, each
// corner moved linearly from the one box to the other, as MOT lines of the
// frames' own numbers with conf FILLED_BOX_CONF and -1 for x, y and z; a box
// that shares some area with a tracked box of its frame is left out. *boxes
// receives them. Fails (outOfMemory) when memory runs out, *boxes then empty.
Status fillTrackGaps(const TrackFrame* frames, int32_t frameCount, const int32_t* const* tracks,
                     std::vector<MotBox>* boxes);

// ---- Short tracks --------------------------------------------------------------------------

// What dropping the short tracks found.
struct ShortTrackSummary {
    int32_t dropped; // tracks of fewer boxes than the minimum
    int64_t boxes;   // their boxes, now without a track
    int32_t tracks;  // tracks kept
};

// Takes every track of fewer than minimumLength boxes apart (its boxes get NO_TRACK) and
// numbers the tracks kept again by first appearance, in place; summary receives what was
// found. Returns 1.
int dropShortTracks(const TrackFrame* frames, int32_t frameCount, int32_t* const* tracks,
                    int32_t minimumLength, ShortTrackSummary* summary);

// ---- Tracks as text ---------------------------------------------------------------------

// Stages (stageMotBoxParts) the text of path, for a commitStagedFile after the
// sync: one line per tracked box, "frame,track,left,top,width,height,conf,-1,-1,-1" (conf the
// box's detector confidence by detectorConfidence of the description, when there is one and it
// records the detector's cut; else its score; a score that is not finite written as
// UNSCORED_BOX_CONF), and the
// extraCount extra lines (null: none), sorted by frame, then track; width
// x2 - x1, height y2 - y1; the lines smoothed by smoothTrackLines with
// centreRadius and sizeRadius (0: as they are), then frameOffset added to every frame number,
// the extra lines' too; values in the fewest digits that read back as the same double. The frames
// in frame order are written a part at a time (stageMotBoxParts), so that only a part's lines are
// held whatever the length.
// Returns 1; 0 when the lines are too many or the file cannot be written, nothing staged.
int stageTrackMot(const char* path, const TrackFrame* frames, int32_t frameCount,
                  const int32_t* const* tracks, int32_t frameOffset, const MotBox* extra,
                  int32_t extraCount, int32_t centreRadius, int32_t sizeRadius,
                  const SequenceInfo* description, StagedFile* staged);

// ---- Smoothed boxes ----------------------------------------------------------------------
// A detector's box jitters around the person; a straight line fitted over a
// few frames follows the walk without the jitter, and does not lag at a
// track's ends as a moving average does.

// Replaces the centre of each of the count lines (in any order; a track is
// an id) by the value at the line's frame of the least-squares straight line,
// value against frame, through the lines of its track whose frames lie within
// frame - centreRadius to frame + centreRadius, the line itself included, and
// its width and height likewise within sizeRadius; the left and top then
// follow from centre and size. Every fit reads the values as they were. A
// window of one frame keeps the mean of its lines (one line: its own values);
// a radius of 0 or below keeps those values as they are. Returns 1.
int smoothTrackLines(MotBox* lines, int32_t count, int32_t centreRadius, int32_t sizeRadius);

// ---- One-to-one selections -------------------------------------------------------------
// Every association step of the tracker below is the same selection problem:
// candidates that join an end to a start with a gain, two candidates that
// share an end or a start in conflict. The candidates fall apart into groups
// that share no end and no start; each group is solved alone by the exact
// solver, with ONE_TO_ONE_CONFLICT between candidates that share an end or a
// start and two anchor candidates of gain 0 and of the group's largest gain
// that conflict with nothing, so that the solver's rescaling of the weights to
// [0, 1] is a division by the largest gain and the selection maximises the
// sum of the gains as they are. No matrix is ever larger than one group.

const double ONE_TO_ONE_CONFLICT = 10; // more than any rescaled gain, which is at most 1

// A candidate join of end to start (any whole numbers naming them).
struct OneToOneCandidate {
    int32_t end;
    int32_t start;
    double gain; // a candidate whose gain is not above 0 is never selected
};

// selected (resized to the candidates) receives 1 for each selected candidate
// and 0 for the others: no two selected ones share an end or a start, and the
// sum of their gains is the largest there is. Fails (outOfMemory) with
// selected empty when memory runs out.
Status selectOneToOne(const std::vector<OneToOneCandidate>& candidates,
                      std::vector<unsigned char>* selected);

// ---- Tracks from tracklets and linking rounds -----------------------------------------------
// buildTracks follows the boxes above BOX_SCORE_CUTOFF without the pairs'
// selections, in three stages.
//   Tracklets: frame after frame, each track whose last box lies at most
//   trackletGap frames back may take one box of the frame, the pairs chosen
//   by selectOneToOne on the gain overlap - trackletOverlap -
//   trackletAppearanceWeight x the appearance distance (to the track's
//   descriptor over its last trackletAppearanceFrames boxes) - gapCost x
//   (frames skipped). The overlap is the IoU of the box with the track's last
//   box moved on at its velocity (fitted over its last trackletVelocityFrames
//   boxes; none without motion). A chosen pair with a rival for its track or
//   its box of a gain within trackletMargin is not joined (both walks are
//   left to the linking), and a box left over starts a track. Each tracklet
//   is then cut where the appearance distance between its splitFrames boxes
//   before and after a box peaks above splitDistance (1 or more: never).
//   Linking rounds: for each gap G of linkGaps in turn, every track end is
//   offered every track start at most G frames on (and at most linkOverlap
//   frames before its last box, after its first; once linked, its boxes from
//   the start's first frame on are dropped), gain linkGain - motionWeight x
//   the motion error - gapCost x (frames skipped) - appearanceWeight x the
//   appearance distance + overlapWeight x the overlap of the predicted box,
//   kept when above 0; selectOneToOne chooses, linked tracks become one, and
//   the next round sees them whole. The motion error is the distance, in box
//   heights, between each side's box and where the other side's
//   straight-line fit (over its nearest motionFrames boxes) puts it, the mean
//   of the two ways, divided by 1 + gap / motionGapScale when that is above
//   0; without motion it is 0. A start farther than half a box height plus
//   maximumStep box heights a frame from the end is no candidate either way.
//   relinkRounds times, the linked tracks are then cut as the tracklets were
//   and the rounds run again.
//   Finishing: tracks of fewer than minimumLength boxes are dropped, the
//   frames a track misses between two of its boxes at most fillGap apart are
//   filled by boxes moved linearly, and the text's boxes are smoothed
//   (smoothTrackLines, centreRadius and sizeRadius).
// The appearance distance of two box descriptors is that of descriptorDistance; a track's
// descriptor is the mean of those of its nearest appearanceFrames boxes that have one; without
// descriptors on both sides the distance is appearanceUnknown. In both stages a pair whose
// appearance distance is above appearanceGate is no candidate, and the distance, which only
// lowers a gain, is not weighed for a pair whose gain is 0 or less without it. The defaults
// are those that scored best on the first half of the benchmark footage.

struct TrackerOptions {
    int32_t trackletGap = 2;
    double trackletOverlap = 0.2;
    int32_t trackletVelocityFrames = 5;
    std::vector<int32_t> linkGaps = {5, 10, 30, 60};
    double linkGain = 0.55;
    int motion = 1; // 0: no motion model
    int32_t motionFrames = 20;
    double motionWeight = 0.5;
    double motionGapScale = 0;
    double maximumStep = 0.5;
    double gapCost = 0.002;
    int32_t linkOverlap = 3;
    double overlapWeight = 0;
    int appearance = 1; // 0: no colour cue
    double appearanceWeight = 1;
    double trackletAppearanceWeight = 1;
    int32_t trackletAppearanceFrames = 5;
    double trackletMargin = 0.2;
    double splitDistance = 0.15;
    int32_t splitFrames = 10;
    int32_t relinkRounds = 1;
    double appearanceGate = 0.6;
    double appearanceUnknown = 0.3;
    int32_t appearanceFrames = 20;
    int32_t minimumLength = 30;
    int32_t fillGap = 20;
    int32_t centreRadius = 8;
    int32_t sizeRadius = 10;
};

// The appearance of the boxes of one frame: count x length values, row-major,
// one descriptor per box row; empty when the frame has none.
struct FrameAppearance {
    std::vector<double> values;
};

// What buildTracks found.
struct TrackerSummary {
    int32_t tracklets = 0;           // tracks after the tracklet stage
    std::vector<int32_t> roundLinks; // links made in each round
    int32_t dropped = 0;             // tracks of fewer than minimumLength boxes
    int32_t tracks = 0;              // tracks kept
    int32_t filled = 0;              // boxes filled in
};

// The distance of two descriptors of parts x bins values, each part an
// L1-normalised histogram or all zero: the mean over the parts non-zero in both
// of sqrt(1 - sum_i sqrt(a_i b_i)) (the Bhattacharyya distance, 0 to 1);
// not-a-number when no part is non-zero in both.
double descriptorDistance(const double* a, const double* b, int32_t parts, int32_t bins);

// Tracks the frames' boxes: tracks (resized to frameCount, tracks[k] to
// frames[k].count) receives each box's track, numbered from 1 by first
// appearance (frame, then row), or NO_TRACK; filled the filled-in boxes as MOT
// lines (frames' own numbers, track numbers as in tracks, conf FILLED_BOX_CONF,
// x, y, z -1). appearance is empty (no cue) or holds one entry per frame, each
// with descriptors of descriptorParts x descriptorBins values. Fails
// (invalidArgument) for an appearance of another length, (outOfMemory) when
// memory runs out.
Status buildTracks(const TrackFrame* frames, int32_t frameCount,
                   const std::vector<FrameAppearance>& appearance, int32_t descriptorParts,
                   int32_t descriptorBins, const TrackerOptions& options,
                   std::vector<std::vector<int32_t>>* tracks, std::vector<MotBox>* filled,
                   TrackerSummary* summary);

// Fills values with the descriptors of frame k of a buildTracks run (frames[k].count x
// descriptorParts x descriptorBins values; empty: the frame has none), or fails naming why.
typedef Status (*AppearanceReader)(int32_t k, std::vector<double>* values, void* context);

// Where buildTracks reads the descriptors, a frame at a time as its stages need them: only a
// bounded window of frames is held, so that the memory does not grow with the sequence.
struct AppearanceSource {
    AppearanceReader read;
    void* context;
};

// As above, the descriptors read through appearance (null: no cue). A frame's values of another
// length fail (invalidArgument), as does a failed read (its status).
Status buildTracks(const TrackFrame* frames, int32_t frameCount, const AppearanceSource* appearance,
                   int32_t descriptorParts, int32_t descriptorBins, const TrackerOptions& options,
                   std::vector<std::vector<int32_t>>* tracks, std::vector<MotBox>* filled,
                   TrackerSummary* summary);

// ---- Labels of a frame range ----------------------------------------------------------
// The boxes of every frame of a range, each with one label per box row: its
// track number from the track files above, or its identity from the identity
// files. A label file holds one whole number per row of the frame's box file,
// NO_TRACK (which is NO_IDENTITY) or 0 up to the caller's limit - 1.

enum LabelFiles { TRACK_LABEL_FILES, IDENTITY_LABEL_FILES };

// One frame of a range.
struct LabelledFrame {
    int32_t frame;               // the frame's number in the data directory
    Status read;                 // ok: boxes and labels read; else which file failed and why
    std::vector<Box> boxes;      // empty unless read
    int32_t count;               // boxes, and labels
    std::vector<int32_t> labels; // count labels; empty unless read
};

// The frames first to last; empty before readLabelledRange.
struct LabelledRange {
    int32_t frameCount;
    std::vector<LabelledFrame> frames;
    int32_t unread;       // frames whose boxes or labels could not be read
    int32_t largestLabel; // over the frames read; NO_TRACK when none has a label
};

// Reads the box file and the label file of every frame from first to last
// (first <= last) under the directory prefix and class; a label outside
// NO_TRACK to limit - 1 makes its frame unread. Fails (invalidArgument) for first > last.
Status readLabelledRange(const char* directory, const char* className, int32_t first, int32_t last,
                         LabelFiles files, int32_t limit, LabelledRange* range);

// ---- A whole sequence ------------------------------------------------------------------

// What to track.
struct SequenceOptions {
    const char* directory; // prefix of every file name (ends with a separator)
    const char* className;
    int32_t first;              // first frame
    int32_t last;               // last frame, first <= last
    SelectionSolver solve;      // the solver of every pair
    int32_t jobs;               // threads that read, solve and write
    int captureSolverLines;     // 1: each pair keeps its solver lines (and linking its own);
                                // 0: the solvers are silenced and skip the work of their lines
    int32_t motOffset;          // added to every frame number of the tracks text
    LinkOptions link;           // linking across gaps; link.gap below 2: none
    int fill;                   // 1: the tracks text holds the boxes a linked track misses
    int32_t minimumChainLength; // chained tracks of fewer boxes are taken apart before linking
    int32_t minimumLength;   // tracks of fewer boxes are taken apart after linking; 1 or less: none
    int32_t smoothRadius;    // the tracks text's boxes smoothed over frame +- this; 0: as detected
    int chainSelections = 0; // 1: the tracks chain the pairs' selections (chainSequence,
                             // linkSequence); 0: trackSequence builds them from the boxes
    TrackerOptions tracker = {};               // trackSequence's; its radii smooth the tracks text
    const SequenceInfo* description = nullptr; // the directory's, for the tracks text's
                                               // confidences; null: none
    int formPairs = 1; // 0: openSequence forms no pairs (the tracker reads none)
};

// One frame pair (frame, frame + 1).
struct SequencePair {
    int32_t frame = 0;
    // ok: solved and its selection file staged. Otherwise why not: interrupted
    // (a stop signal came before it was solved), outOfMemory, writeFailed
    // (solved, but the selection file could not be staged), or the code of the
    // reading that failed (a file missing, or the counts disagree).
    Status outcome;
    bool solved = false;      // selection holds the solver's choice, its file staged or not
    int32_t strayMatches = 0; // candidates naming a box its frame lacks
    SolverOutput lines;       // the solver's lines, never printed here
    // The selected candidates only (all that chaining reads), in candidate order, with their
    // weights as read, before the solver rescaled its copy; empty unless solved.
    std::vector<NodePair> pairs;
    std::vector<double> weights;
    std::vector<unsigned char> selection; // n bytes once solved
    int32_t n = 0;
    std::string selectionFile;
    StagedFile stagedSelection; // the selection file's new bytes, until writeSequence
};

// A gap pair whose files could not be used for linking.
struct GapPairFault {
    int32_t first, second; // the pair's frames
    Status failure;        // which file and what is wrong
};

// A sequence and its tracks; empty before openSequence. Every member owns
// what it holds; frames[k].boxes points into boxes[k] (null when frame k has
// no box file).
struct TrackedSequence {
    int32_t frameCount = 0;
    std::vector<TrackFrame> frames;      // boxes read from the box files (a missing file: none)
    std::vector<std::vector<Box>> boxes; // the frames' boxes
    std::vector<std::vector<int32_t>> tracks; // per frame and box row, after the tracking
    std::vector<SequencePair> pairs;          // frameCount - 1 pairs, none without formPairs
    int32_t pairCount = 0;
    TrackSummary summary = {};
    char trackText[TEXT_BUFFER_SIZE] = {};
    std::vector<std::string> trackFiles; // per frame
    std::vector<StagedFile>
        stagedTracks;                 // per frame, the track file's new bytes within writeSequence
    StagedFile stagedText = {};       // the tracks text's, within writeSequence
    std::string directory, className; // options->directory and className
    int32_t motOffset = 0;            // options->motOffset
    bool described = false;           // options->description was given,
    SequenceInfo description;         // and this is a copy of it
    int32_t centreRadius = 0;         // the tracks text's smoothing: options->smoothRadius when
    int32_t sizeRadius = 0;           // chaining, else the tracker's radii
    TrackerSummary tracker;           // after trackSequence
    LinkSummary links = {};           // after linkSequence
    ShortTrackSummary shortChains =
        {}; // after linkSequence, with options->minimumChainLength above 1
    ShortTrackSummary shortTracks = {};  // after linkSequence, with options->minimumLength above 1
    SolverOutput linkLines = {};         // the linking solver's lines, never printed here
    std::vector<GapPairFault> gapFaults; // gap pairs left out of the linking
    std::vector<MotBox> filled;          // boxes filled in, frames as in the directory

    // The frames' track rows as the routines above take them: one pointer per frame.
    std::vector<int32_t*> trackRows();
};

// Forms every name and reads every frame's box file (on options->jobs threads); the pairs (their
// records take over a kilobyte a frame) only with options->formPairs. Fails when a name
// does not fit or the range is too long (invalidArgument), memory runs out (outOfMemory), or the
// box file of the first or last frame is missing (missing: the range lies outside the files
// present).
Status openSequence(const SequenceOptions* options, TrackedSequence* sequence);

// The file names of the pair (frame index, index + 1) of an opened sequence, formed when needed
// (any thread) so that a long sequence keeps none of them; openSequence made sure they fit.
void formSequencePairFiles(const TrackedSequence* sequence, int32_t index, FramePairFiles* files);

// Reads, solves and stages the selection file of every pair on options->jobs
// threads (progress as runParallel's, may be null); each pair's outcome says
// how it went. A pair that has not started when a stop signal comes is left.
// Returns the number of pairs that have no selection or no selection file.
int32_t solveSequence(const SequenceOptions* options, TrackedSequence* sequence,
                      ParallelProgress progress, void* context);

// Chains the solved pairs into sequence->tracks and sequence->summary; as
// chainTracks. Fails (outOfMemory) only when memory runs out.
Status chainSequence(TrackedSequence* sequence);

// Stages every frame's track file (on jobs threads) and the tracks text, syncs
// the file systems of the directory and the tracks text, then puts them and
// the pairs' staged selection files in place and syncs again: a power cut
// leaves each file old or new. Fails naming the first file, in frame order,
// that could not be staged, or the sync, with every file as it was; or the
// first that could not be put in place, after putting all the others; or a
// stop signal before the sync (interrupted), with every file as it was.
Status writeSequence(TrackedSequence* sequence, const char* directory, int32_t jobs);

// Links the chained tracks across gaps (options->link; nothing when its gap
// is below 2, so that the default leaves the chaining as it is), reading the
// node and weights files of every frame pair (n, n + k), k = 1 to the gap, where a track ends at n
// and one starts at n + k, on options->jobs threads a window of pairs at a time (only the matches
// that join an end to a start are kept); a pair without a node file has no candidates,
// one whose files are unreadable or disagree is left out and named in gapFaults. Before that,
// with options->minimumChainLength above 1, drops the short chained tracks (dropShortTracks, into
// shortChains); after it, with options->minimumLength above 1, the short tracks (into
// shortTracks); then with options->fill the boxes the linked tracks kept miss go into filled. Fails
// when memory runs out (outOfMemory) or a name does not fit (invalidArgument).
Status linkSequence(const SequenceOptions* options, TrackedSequence* sequence);

// Builds the tracks from the frames' boxes (buildTracks with options->tracker) into
// sequence->tracks and sequence->filled, instead of chainSequence and linkSequence. Fails when
// memory runs out, tracks then unspecified.
Status trackSequence(const SequenceOptions* options, TrackedSequence* sequence);

// Frees everything, removes every file still staged, and empties the record.
void releaseSequence(TrackedSequence* sequence);

#endif
