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
// A whole run: openSequence, solveSequence, chainSequence, writeSequence,
// releaseSequence. Routines that can fail return 1 on success and 0 on
// failure, writing a one-line reason (no line end) into the caller's buffer
// of TRACK_REASON_SIZE characters when one is given. Nothing here prints.
#ifndef TRACKING_TRACKING_H
#define TRACKING_TRACKING_H

#include "files/files.h"
#include "solvers/solvers.h"
#include "utils/utils.h"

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

// ---- Tracks as text ---------------------------------------------------------------------

// Replaces path (replaceFileBytes: atomic, not synced) with one line per
// tracked box, "frame,track,left,top,width,height,score,-1,-1,-1", sorted by
// frame, then track; width x2 - x1, height y2 - y1; the score in the fewest
// digits that read back as the same double. Returns 1; 0 when memory runs
// out or the file cannot be written, path as it was.
int writeTrackMot(const char* path, const TrackFrame* frames, int32_t frameCount,
                  const int32_t* const* tracks);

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
    PAIR_SOLVED,     // solved and its selection file written
    PAIR_UNREADABLE, // a file missing or the counts disagree: no selection
    PAIR_NO_MEMORY,  // no memory to solve it: no selection
    PAIR_UNWRITTEN,  // solved, but the selection file could not be written
    PAIR_STOPPED     // a stop signal came before it was solved
};

// What to track.
struct SequenceOptions {
    const char* directory; // prefix of every file name (ends with a separator)
    const char* className;
    int32_t first;          // first frame
    int32_t last;           // last frame, first <= last
    SelectionSolver solve;  // the solver of every pair
    int32_t jobs;           // threads that solve
    int captureSolverLines; // 1: each pair keeps its solver lines in lines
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
    char** trackFiles;         // per frame
    FramePairFiles* pairFiles; // per pair
};

// Forms every name and reads every frame's box file. Fails when a name does
// not fit, memory runs out, or the box file of the first or last frame is
// missing (the range lies outside the files present).
int openSequence(const SequenceOptions* options, TrackedSequence* sequence, char* reason);

// Reads, solves and writes the selection file of every pair on options->jobs
// threads (progress as runParallel's, may be null); each pair's status says
// how it went. A pair that has not started when a stop signal comes is left.
// Returns the number of pairs that have no selection or no selection file.
int32_t solveSequence(const SequenceOptions* options, TrackedSequence* sequence,
                      ParallelProgress progress, void* context);

// Chains the solved pairs into sequence->tracks and sequence->summary; as
// chainTracks.
int chainSequence(TrackedSequence* sequence, char* reason);

// Writes every frame's track file and the tracks text, each atomically, then
// syncs the file system once. Stops before the next file when a stop signal
// comes. Fails naming the first file that could not be written.
int writeSequence(const TrackedSequence* sequence, const char* directory, char* reason);

// Frees everything and zeroes the record.
void releaseSequence(TrackedSequence* sequence);

#endif
