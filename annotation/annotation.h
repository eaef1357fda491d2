// annotation.h - the rules of an interactive annotation session, without a
// window: what is saved when, the held save of a refused identity file, undo,
// and identities proposed from a stored or solved selection.
//
// The annotation driver owns the windows and the key loop; for each frame it
// calls beginFrameSession once the boxes are read, noteIdentityChanges after
// every key wait in which the palette handler wrote an identity,
// undoLastChange on the undo key, saveFrameIdentities when the frame is left,
// and releaseFrameSession at the end. The session routines print their notes
// ("saved FILE", "loaded FILE: ...", undo lines) behind the program's name
// and their warnings with utils' warning, on standard error. Every array comes
// from malloc.
#ifndef ANNOTATION_ANNOTATION_H
#define ANNOTATION_ANNOTATION_H

#include "files/files.h"
#include "solvers/solvers.h"
#include "utils/format.h"

#include <cstdint>

// ---- Undo history of a frame's identities ----------------------------------------
// The driver starts a history when a frame is loaded, takes the changes after
// each key wait in which the palette handler wrote an identity, and undoes
// them newest first, back to the identities the frame was loaded with.

struct IdentityChange {
    int32_t box;        // index into the frame's boxes
    int32_t previousId; // the box's identity before the change
};

// Zero-initialised before first use; every array from malloc.
struct IdentityHistory {
    int32_t* knownIds;       // boxCount entries: each box's identity at the last look
    int32_t boxCount;        // boxes of the frame
    IdentityChange* changes; // changeCount changes, oldest first
    int32_t changeCount;
    int32_t changeCapacity;
};

// Empties the history and takes the boxes' identities as the known ones.
// Returns 0 when memory runs out (the history is then empty of boxes too).
int startIdentityHistory(IdentityHistory* history, const Box* boxes, int32_t count);

// Records, box by box, every identity that differs from the known one, and
// takes it as known; a box given the identity it had is no change. When
// memory runs out, a change is taken as known but cannot be undone; the
// earlier changes stay. Returns the number of changes found. The boxes are the history's boxCount
// boxes.
int32_t takeIdentityChanges(IdentityHistory* history, const Box* boxes);

// Gives the box of the newest change its previous identity back and drops the
// change, copying it to *undone when not null. Returns 0 when nothing is left.
int undoIdentityChange(IdentityHistory* history, Box* boxes, IdentityChange* undone);

// Frees the arrays and zeroes the history.
void releaseIdentityHistory(IdentityHistory* history);

// ---- Identities proposed from the association ------------------------------------

// The boxes of one frame, not owned.
struct FrameBoxes {
    int32_t frame;
    Box* boxes;
    int32_t count;
};

// What proposeFromPair did.
struct PairProposal {
    int32_t proposed;         // boxes of the later frame given an identity
    int32_t selectionReused;  // 1: the stored selection file was taken
    int32_t selectionWritten; // 1: a solved selection was stored
    char selectionFile[TEXT_BUFFER_SIZE];
};

// For each selected candidate k (selection[k] nonzero) joining box a of the
// first frame, which has an identity, to box b of the second, which has none:
// box b takes a's identity, unless a box of the second frame holds it already.
// Candidates are taken in index order; matches outside the frames are
// skipped. Returns the number of boxes given an identity.
int32_t proposeIdentities(const Box* boxes1, int32_t count1, Box* boxes2, int32_t count2,
                          const NodePair* pairs, const unsigned char* selection, int32_t n);

// Reads the candidate files of the pair (previous, current) under the
// directory prefix (class "Ped"), takes the stored selection file when it
// holds one 0 or 1 per candidate or else solves with solve and stores the
// result atomically, and applies proposeIdentities to current's boxes. The
// box files must still hold as many boxes as the frames. Fails, changing no
// box, when a file is missing or inconsistent; outcome says what was done.
Status proposeFromPair(const char* directory, const FrameBoxes* previous, const FrameBoxes* current,
                       SelectionSolver solve, PairProposal* outcome);

// ---- Identities followed back over frames that missed them -----------------------
// A person the detector missed for a frame or two (or whose box there was left
// without an identity) gets no proposal from the frame just before. Such an
// identity is followed back up to PROPOSAL_LOOKBACK frames: from frame n - k
// (k = 2 to PROPOSAL_LOOKBACK, nearest first) it reaches a box of frame n
// without an identity either across the gap, through a selected candidate of
// the pair (n - k, n) when that pair has candidate files, or else through the
// selected candidates of the pairs (n - k, n - k + 1), ..., (n - 1, n), over
// boxes that have no identity. It is taken only when no frame after n - k,
// frame n included, holds it: it was last seen in n - k.

constexpr int32_t PROPOSAL_LOOKBACK = 3;

// The selected candidates of one frame pair, not owned: n candidates and one
// byte per candidate (nonzero: selected).
struct SelectedMatches {
    const NodePair* pairs;
    const unsigned char* selection;
    int32_t n;
};

// frames holds frameCount frames in order, oldest first, the last the one
// given identities; links[i] joins frames[i] to frames[i + 1]. Each box of the
// last frame without an identity, in index order, is walked back through the
// first selected candidate ending at it in each link while the boxes reached
// have none; a walk that reaches a box of frames[0] with an identity gives it
// that identity under the rule above. Returns the number of boxes given one.
int32_t proposeThroughChain(const FrameBoxes* frames, const SelectedMatches* links,
                            int32_t frameCount);

// The same for the selected candidates of gap, which joins frames[0] directly
// to the last frame, in candidate order. Returns the number of boxes given one.
int32_t proposeAcrossGap(const FrameBoxes* frames, int32_t frameCount, const SelectedMatches* gap);

// Reads the frames before previous (their box and identity files, frames
// before firstFrame left out) and the candidate files of their pairs under the
// directory prefix (class "Ped"), taking each stored selection or solving and
// storing it as proposeFromPair does, and applies the two rules above to
// current's boxes; previous is the frame just before current, with the
// identities it was left with. What cannot be read cuts the look-back there,
// silently. Returns the number of boxes given an identity.
int32_t proposeFromEarlierFrames(const char* directory, int32_t firstFrame,
                                 const FrameBoxes* previous, const FrameBoxes* current,
                                 int32_t paletteSize, SelectionSolver solve);

// ---- The session of one frame -----------------------------------------------------

// What the run asked for; fixed for the whole run.
struct SessionRules {
    const char* program;   // name written before every note
    const char* directory; // prefix of every file name; ends with a separator
    int32_t save;          // 0: identity files are read but never written
    int32_t propagate;     // 1: identities are proposed from the frames just left
    SelectionSolver solve; // the solver of the proposals
    int32_t firstFrame;    // the range's first frame: proposals look back no further
};

// The frame on screen. Zero-initialised before first use; beginFrameSession
// fills it and the session routines keep it.
struct FrameSession {
    int32_t frame;
    char identityFile[TEXT_BUFFER_SIZE]; // empty when the name did not fit
    Box* boxes;                          // the frame's boxes, not owned
    int32_t boxCount;
    int32_t paletteSize; // identities run from 0 to paletteSize - 1
    IdentityHistory history;
    // 1 while the frame's identity file was refused and the user has changed
    // nothing: the file is then left as it is.
    int32_t saveHeld;
    // 1 once an identity of the frame was given, changed, undone or proposed.
    // Only such a frame is saved: a frame nobody annotated must not become
    // ground truth. A frame whose identities were all removed again is still
    // touched, and its file then says so (every value -1), replacing what an
    // earlier session saved.
    int32_t touched;
};

// Starts the session of frame: applies its identity file (a refused one is
// named and held), proposes identities from previous when the rules ask and
// previous is the frame just before, starts the undo history from there, and
// saves at once when something was proposed. Returns the number proposed.
int32_t beginFrameSession(FrameSession* session, const SessionRules* rules, int32_t frame,
                          Box* boxes, int32_t boxCount, int32_t paletteSize,
                          const FrameBoxes* previous);

// Saves the boxes' identities when the frame is touched, unless the rules
// forbid it or the save is held; a failure is warned about every time, since
// the work is then not kept. An untouched frame writes nothing.
void saveFrameIdentities(const FrameSession* session, const SessionRules* rules);

// Takes the identity changes since the last look into the history; when there
// are any, releases a held save and saves. Returns the number of changes.
int32_t noteIdentityChanges(FrameSession* session, const SessionRules* rules);

// Undoes the newest change, says which, and saves. Returns 0 (after saying
// there is nothing to undo) when the history is empty.
int32_t undoLastChange(FrameSession* session, const SessionRules* rules);

// Frees the history; the boxes stay the caller's.
void releaseFrameSession(FrameSession* session);

#endif
