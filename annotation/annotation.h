// annotation.h - the rules of an interactive annotation session, without a
// window: what is saved when, the held save of a refused identity file, undo,
// and identities proposed along the tracks of a range.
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
#include "tracking/tracking.h"
#include "utils/format.h"
#include "utils/status.h"

#include <cstdint>
#include <map>
#include <set>
#include <vector>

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

// ---- The session of one frame -----------------------------------------------------

// What the run asked for; fixed for the whole run.
struct SessionRules {
    const char* program;   // name written before every note
    const char* directory; // prefix of every file name; ends with a separator
    int32_t save;          // 0: identity files are read but never written
    int32_t propagate;     // 1: identities are proposed along the tracks of the range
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
// named and held) and starts the undo history from there.
void beginFrameSession(FrameSession* session, const SessionRules* rules, int32_t frame, Box* boxes,
                       int32_t boxCount, int32_t paletteSize);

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

// ---- Identities proposed along the tracks of a whole range -------------------------
// A session over every frame of a range, with each box's track from the tracker.
// Each box holds an identity (or none) that is either a person's (given by a
// correction, or accepted with its frame) or a proposal:
// - A box whose track a person gave an identity in an earlier frame is
//   proposed the identity last given; a box of a track that has none yet is
//   proposed the track's own identity, the lowest that no saved frame and no
//   earlier track holds (none when the identities run out); a box the tracker
//   dropped (no track, or a track too short to keep: an unproposed track) is
//   proposed none. A proposal that a box of its frame
//   holds already gives none instead, so no frame holds one identity twice.
// - Giving box b of frame f identity Y (NO_IDENTITY removes it) takes Y from
//   the box of f that held it, which takes b's old identity in exchange. The
//   correction carries along b's track through the frames after f, up to the
//   first where a person's identity stands on the track, or on the box that
//   holds Y: there the track's box takes Y the same way, and the box that gave
//   Y up in f goes on giving it up along its own track for the old identity,
//   as fixing a swap of two people wants.
// - Every correction is one undo step, which restores every frame it touched.
// - Accepting a frame (the driver does it when the frame is left) makes all
//   its boxes' identities a person's.
// Frames are the directory's numbers, boxes the rows of their box files from 0.

// A box of a track: the frame's index in the session and the box's row.
struct TrackCell {
    int32_t frame;
    int32_t box;
};

// One cell as it was before a correction changed it.
struct TrackCellChange {
    int32_t frame; // index in the session
    int32_t box;
    int32_t previousId;
    unsigned char previouslyGiven;
};

// One correction: the box a person gave an identity, and every cell it changed.
struct TrackStep {
    int32_t frame; // the directory's number
    int32_t box;
    std::vector<TrackCellChange> cells; // in the order they were changed
};

// Filled by startTrackSession; indexed [frame - firstFrame][box].
struct TrackSession {
    int32_t firstFrame = 0;
    int32_t identityCount = 0;                     // identities run from 0 to identityCount - 1
    std::vector<std::vector<int32_t>> tracks;      // track numbers from 1, or NO_TRACK
    std::vector<std::vector<int32_t>> identities;  // identity or NO_IDENTITY
    std::vector<std::vector<unsigned char>> given; // 1: the identity is a person's
    std::map<int32_t, std::vector<TrackCell>> trackCells; // each track's boxes, frame order
    std::set<int32_t> unproposed; // tracks that get no identity of their own
    std::vector<TrackStep> steps; // undo steps, oldest first
};

// Starts a session over the frames firstFrame to firstFrame + tracks.size() - 1:
// tracks[k] holds each box's track; saved[k] (as many entries as tracks) is
// empty, or holds the identities a person left frame k with, one per box,
// which stand as a person's; the unproposed tracks get no identity of their
// own. Every other box gets its proposal. Fails
// (invalidArgument) for saved identities that do not fit the frames or the
// identities, or a frame that holds one track twice; the session is then
// unchanged.
Status startTrackSession(int32_t firstFrame, const std::vector<std::vector<int32_t>>& tracks,
                         const std::vector<std::vector<int32_t>>& saved, int32_t identityCount,
                         TrackSession* session, const std::vector<int32_t>& unproposed = {});

// Gives box of frame identity as a person's, with the exchange and the carry
// above, as one undo step; touched (when not null) receives the frames whose
// identities changed, ascending. Fails (invalidArgument), changing nothing,
// for a frame, a box or an identity the session does not have.
Status giveTrackIdentity(TrackSession* session, int32_t frame, int32_t box, int32_t identity,
                         std::vector<int32_t>* touched);

// Undoes the newest correction, wherever it was made; touched (when not null)
// receives the frames it restored. Returns false when there is none.
// session->steps.back() is the one it would undo.
bool undoTrackStep(TrackSession* session, std::vector<int32_t>* touched);

// Makes every identity of frame a person's; a frame outside the session is ignored.
void acceptTrackFrame(TrackSession* session, int32_t frame);

// The identity of box in frame (NO_IDENTITY for a cell the session lacks),
// and whether it is a person's.
int32_t trackFrameIdentity(const TrackSession& session, int32_t frame, int32_t box);
bool trackIdentityGiven(const TrackSession& session, int32_t frame, int32_t box);

// Where the tracks of a range came from.
enum class TrackSource {
    trackFiles, // the directory's track files, which the track program wrote
    tracker     // the tracker with its default settings, run at once
};

// tracks receives, for each frame from first to last, each box's track: from
// the directory's track files (class "Ped") when every frame has one that is
// no older than its box and appearance files and holds a track per box, else
// from the tracker with its default settings on jobs threads, whose tracks
// are written nowhere. The tracker's tracks include those it drops as too
// short, whose numbers go to shortTracks (empty for the track files). Fails
// (tracks then empty) when first > last, when the box file of the first or
// the last frame is missing, or when the tracker fails.
Status tracksOfRange(const char* directory, int32_t first, int32_t last, int32_t jobs,
                     std::vector<std::vector<int32_t>>* tracks, std::vector<int32_t>* shortTracks,
                     TrackSource* source);

// ---- The track session in an annotation run -----------------------------------------
// With --propagate the driver starts one track session for the run, shows each
// frame's identities from it once the frame session has begun, takes the
// user's changes into it after every key wait in which an identity was
// written, undoes through it, and accepts each frame as it is left. A frame
// the track session does not hold (its box file changed since the start) is
// left to the frame session alone.

// Starts session over the frames first to last of rules->directory: the tracks
// of the frames from the first to the last that have a box file (tracksOfRange
// on jobs threads) and, as a person's, every identity file that holds one
// identity per box. On failure the session holds no frame.
Status startRunProposals(const SessionRules* rules, int32_t first, int32_t last,
                         int32_t identityCount, int32_t jobs, TrackSession* session,
                         TrackSource* source);

// Gives the frame session's boxes their identities from tracks (a frame whose
// identities that changes is touched, so saved when left) and starts the
// frame's undo history from there.
void showTrackIdentities(const TrackSession& tracks, FrameSession* session);

// Gives tracks, as a correction each, every box whose identity the user
// changed, then gives the boxes the identities that follow (the exchanges).
// Returns the number of corrections.
int32_t takeTrackCorrections(TrackSession* tracks, FrameSession* session);

// Undoes the newest correction when it was made in the frame on screen, says
// which, and saves the other frames it restored that have an identity file;
// the caller saves the frame on screen. A frame that tracks does not hold
// undoes with undoLastChange. Returns 0 (after saying there is nothing to
// undo) otherwise.
int32_t undoTrackCorrection(TrackSession* tracks, FrameSession* session, const SessionRules* rules);

#endif
