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
// (boxes smoothed in the tracks text), releaseSequence. Routines that can fail return 1 on success
// and 0 on failure, writing a one-line reason (no line end) into the caller's buffer of
// TRACK_REASON_SIZE characters when one is given. Nothing here prints.
#ifndef TRACKING_TRACKING_H
#define TRACKING_TRACKING_H

#include "files/files.h"
#include "solvers/solvers.h"
#include "utils/format.h"
#include "utils/parallel.h"

#include <cstdint>

enum { NO_TRACK = -1, TRACK_REASON_SIZE = 4 * TEXT_BUFFER_SIZE };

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
// and summary what was found. Returns 0 only when memory runs out (tracks
// and summary then unspecified).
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
// gain, and the chosen solver selects. Two anchor candidates of gain 0 and of
// the largest gain, which conflict with nothing, pin the solvers' rescaling
// to a division by the largest gain, so that gains are compared as they are
// and a lone candidate is solved too. Where a heuristic selects two
// candidates sharing an end or a start, the larger gain wins (equal gains:
// the lower candidate index). A linked start's track takes its end's track
// number, and all tracks are then numbered again by first appearance.

const double LINK_CONFLICT_PENALTY = 10; // rescaled gains are at most 1
// The conf of the tracks text: a tracked box carries its detection's score,
// or UNSCORED_BOX_CONF when its box file gives no finite score; a filled box,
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
// (from malloc, the caller frees; null for none) and *count receive them.
// Returns 1; 0 when memory runs out (*boxes null, *count 0).
int fillTrackGaps(const TrackFrame* frames, int32_t frameCount, const int32_t* const* tracks,
                  MotBox** boxes, int32_t* count);

// ---- Short tracks --------------------------------------------------------------------------

// What dropping the short tracks found.
struct ShortTrackSummary {
    int32_t dropped; // tracks of fewer boxes than the minimum
    int64_t boxes;   // their boxes, now without a track
    int32_t tracks;  // tracks kept
};

// Takes every track of fewer than minimumLength boxes apart (its boxes get NO_TRACK) and
// numbers the tracks kept again by first appearance, in place; summary receives what was
// found. Returns 1; 0 when memory runs out, tracks then as they were.
int dropShortTracks(const TrackFrame* frames, int32_t frameCount, int32_t* const* tracks,
                    int32_t minimumLength, ShortTrackSummary* summary);

// ---- Tracks as text ---------------------------------------------------------------------

// Stages (stageMotBoxes) the text of path, for a commitStagedFile after the
// sync: one line per tracked box, "frame,track,left,top,width,height,score,-1,-1,-1" (a score
// that is not finite written as UNSCORED_BOX_CONF), and the
// extraCount extra lines (null: none), sorted by frame, then track; width
// x2 - x1, height y2 - y1; the lines smoothed by smoothTrackLines with
// smoothRadius (0: as they are), then frameOffset added to every frame number,
// the extra lines' too; values in the fewest digits that read back as the same double.
// Returns 1; 0 when memory runs out or the file cannot be written, nothing staged.
int stageTrackMot(const char* path, const TrackFrame* frames, int32_t frameCount,
                  const int32_t* const* tracks, int32_t frameOffset, const MotBox* extra,
                  int32_t extraCount, int32_t smoothRadius, StagedFile* staged);

// ---- Smoothed boxes ----------------------------------------------------------------------
// A detector's box jitters around the person; a straight line fitted over a
// few frames follows the walk without the jitter, and does not lag at a
// track's ends as a moving average does.

// Replaces the left, top, width and height of each of the count lines (in any
// order; a track is an id) by the value at the line's frame of the
// least-squares straight line, value against frame, through the lines of its
// track whose frames lie within frame - radius to frame + radius, the line
// itself included; every fit reads the values as they were. A window of one
// frame keeps the mean of its lines (one line: its own values); radius 0 or
// below changes nothing. Returns 1; 0 when memory runs out, lines as they were.
int smoothTrackLines(MotBox* lines, int32_t count, int32_t radius);

// ---- Labels of a frame range ----------------------------------------------------------
// The boxes of every frame of a range, each with one label per box row: its
// track number from the track files above, or its identity from the identity
// files. A label file holds one whole number per row of the frame's box file,
// NO_TRACK (which is NO_IDENTITY) or 0 up to the caller's limit - 1.

enum LabelFiles { TRACK_LABEL_FILES, IDENTITY_LABEL_FILES };

// One frame of a range; arrays from malloc, owned by the range.
struct LabelledFrame {
    int32_t frame;   // the frame's number in the data directory
    int read;        // 1: boxes and labels read; 0: reason says which file failed and why
    Box* boxes;      // null unless read
    int32_t count;   // boxes, and labels
    int32_t* labels; // count labels; null unless read
    char reason[TRACK_REASON_SIZE];
};

// The frames first to last; zeroed before readLabelledRange.
struct LabelledRange {
    int32_t frameCount;
    LabelledFrame* frames;
    int32_t unread;       // frames whose boxes or labels could not be read
    int32_t largestLabel; // over the frames read; NO_TRACK when none has a label
};

// Reads the box file and the label file of every frame from first to last
// (first <= last) under the directory prefix and class; a label outside
// NO_TRACK to limit - 1 makes its frame unread. Fails for first > last and
// when memory runs out for the range (what was read stays, for
// releaseLabelledRange).
int readLabelledRange(const char* directory, const char* className, int32_t first, int32_t last,
                      LabelFiles files, int32_t limit, LabelledRange* range, char* reason);

// Frees every array of the range and zeroes it.
void releaseLabelledRange(LabelledRange* range);

// ---- A whole sequence ------------------------------------------------------------------

enum PairStatus {
    PAIR_PENDING,    // not solved yet
    PAIR_SOLVED,     // solved and its selection file staged
    PAIR_UNREADABLE, // a file missing or the counts disagree: no selection
    PAIR_NO_MEMORY,  // no memory to solve it: no selection
    PAIR_UNWRITTEN,  // solved, but the selection file could not be staged
    PAIR_STOPPED     // a stop signal came before it was solved
};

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
    int32_t minimumLength; // tracks of fewer boxes are taken apart after linking; 1 or less: none
    int32_t smoothRadius;  // the tracks text's boxes smoothed over frame +- this; 0: as detected
};

// One frame pair (frame, frame + 1); every array from malloc, owned.
struct SequencePair {
    int32_t frame;
    PairStatus status;
    char reason[TRACK_REASON_SIZE]; // why, when it has no selection or no file
    int32_t strayMatches;           // candidates naming a box its frame lacks
    SolverOutput lines;             // the solver's lines, never printed here
    NodePair* pairs;
    double* weights;          // as read, before the solver rescaled its copy
    unsigned char* selection; // null unless solved
    int32_t n;
    char selectionFile[TEXT_BUFFER_SIZE];
    StagedFile stagedSelection; // the selection file's new bytes, until writeSequence
};

// A gap pair whose files could not be used for linking.
struct GapPairFault {
    int32_t first, second; // the pair's frames
    char reason[TRACK_REASON_SIZE];
};

// A sequence and its tracks; zeroed before openSequence, owned arrays from malloc.
struct TrackedSequence {
    int32_t frameCount;
    TrackFrame* frames;  // boxes read from the box files (a missing file: none)
    Box** boxes;         // the frames' box arrays, owned
    int32_t** tracks;    // per frame, after chainSequence
    SequencePair* pairs; // frameCount - 1 pairs
    int32_t pairCount;
    TrackSummary summary;
    char trackText[TEXT_BUFFER_SIZE];
    char** trackFiles;             // per frame
    StagedFile* stagedTracks;      // per frame, the track file's new bytes within writeSequence
    StagedFile stagedText;         // the tracks text's, within writeSequence
    FramePairFiles* pairFiles;     // per pair
    int32_t motOffset;             // options->motOffset
    int32_t smoothRadius;          // options->smoothRadius
    LinkSummary links;             // after linkSequence
    ShortTrackSummary shortChains; // after linkSequence, with options->minimumChainLength above 1
    ShortTrackSummary shortTracks; // after linkSequence, with options->minimumLength above 1
    SolverOutput linkLines;        // the linking solver's lines, never printed here
    GapPairFault* gapFaults;       // gap pairs left out of the linking
    int32_t gapFaultCount;
    MotBox* filled; // boxes filled in by linkSequence, frames as in the directory
    int32_t filledCount;
};

// Forms every name and reads every frame's box file (on options->jobs threads). Fails when a name
// does not fit, memory runs out, or the box file of the first or last frame is missing (the range
// lies outside the files present).
int openSequence(const SequenceOptions* options, TrackedSequence* sequence, char* reason);

// Reads, solves and stages the selection file of every pair on options->jobs
// threads (progress as runParallel's, may be null); each pair's status says
// how it went. A pair that has not started when a stop signal comes is left.
// Returns the number of pairs that have no selection or no selection file.
int32_t solveSequence(const SequenceOptions* options, TrackedSequence* sequence,
                      ParallelProgress progress, void* context);

// Chains the solved pairs into sequence->tracks and sequence->summary; as
// chainTracks.
int chainSequence(TrackedSequence* sequence, char* reason);

// Stages every frame's track file (on jobs threads) and the tracks text, syncs
// the file system once, then puts them and the pairs' staged selection files
// in place and syncs again: a power cut leaves each file old or new. Fails
// naming the first file, in frame order, that could not be staged, or the
// sync, with every file as it was; or the first that could not be put in
// place, after putting all the others; or a stop signal before the sync, with
// every file as it was.
int writeSequence(TrackedSequence* sequence, const char* directory, int32_t jobs, char* reason);

// Links the chained tracks across gaps (options->link; nothing when its gap
// is below 2, so that the default leaves the chaining as it is), reading the
// node and weights files of every frame pair (n, n + k), k = 1 to the gap, where a track ends at n
// and one starts at n + k, on options->jobs threads; a pair without a node file has no candidates,
// one whose files are unreadable or disagree is left out and named in gapFaults. Before that,
// with options->minimumChainLength above 1, drops the short chained tracks (dropShortTracks, into
// shortChains); after it, with options->minimumLength above 1, the short tracks (into
// shortTracks); then with options->fill the boxes the linked tracks kept miss go into filled. Fails
// when memory runs out or a name does not fit.
int linkSequence(const SequenceOptions* options, TrackedSequence* sequence, char* reason);

// Frees everything, removes every file still staged, and zeroes the record.
void releaseSequence(TrackedSequence* sequence);

#endif
