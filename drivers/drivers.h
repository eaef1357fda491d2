// drivers.h - the two entry drivers and what they share.
//
// annotationMain runs the annotation of frames 208 to 365 of a data
// directory; associationMain associates the boxes of two frames; trackMain
// tracks the boxes over a range of frames. Each has the
// shape of a process entry and its result is the process exit status. Neither
// lets an OpenCV exception out: it becomes a clear error and status 1.
//
// Beneath them: the candidate files of a frame pair and the solver choice
// (candidates.cpp), which both drivers read; the undo history of a frame's
// identities (identity_history.cpp) and the identities proposed from the
// association of two frames (propagation.cpp), which the annotation uses.
#ifndef DRIVERS_DRIVERS_H
#define DRIVERS_DRIVERS_H

#include "files/files.h"
#include "solvers/solvers.h"
#include "utils/utils.h"

#include <cstdint>
#include <cstdio>

// The annotation program:
// annotate [--interactive | -i] [--no-save] [--propagate] [--solver NAME] [--seed N] DIR.
int annotationMain(int argc, char** argv);

// The association program:
// associate DIR F1 F2 [CLASS] [--solver NAME] [--seed N] [--no-show].
int associationMain(int argc, char** argv);

// The tracking program, which reads no image and links no image library:
// track DIR [--first A] [--last B] [--solver NAME] [--class C] [--jobs N]
// [--seed N] [--verbose] [--mot-offset K] [--gap K] [--link-solver NAME]
// [--link-weight W] [--fill].
int trackMain(int argc, char** argv);

// Writes "program: " and the message with a line end on standard error: the
// programs' errors and notes. Warnings go through utils' warning.
void reportLine(const char* program, const char* format, ...) __attribute__((format(printf, 2, 3)));

// ---- Candidate matches of a frame pair -----------------------------------------
// Routines that can fail return 1 on success and 0 on failure, writing a
// one-line reason (no line end) into the caller's buffer of
// CANDIDATE_REASON_SIZE characters when one is given.

enum { CANDIDATE_REASON_SIZE = 4 * TEXT_BUFFER_SIZE };

// The names of the files of the frame pair (f1, f2).
struct FramePairFiles {
    char boxes1[TEXT_BUFFER_SIZE];    // box file of f1
    char boxes2[TEXT_BUFFER_SIZE];    // box file of f2
    char nodes[TEXT_BUFFER_SIZE];     // candidate matches
    char conflicts[TEXT_BUFFER_SIZE]; // association (conflict) matrix
    char weights[TEXT_BUFFER_SIZE];   // weights of the matches
    char selection[TEXT_BUFFER_SIZE]; // the chosen matches
};

// What the candidate files of a pair hold. Every array comes from malloc and
// is null until read; after readFramePair succeeds, pairCount == n and
// conflictCount == n * n.
struct FramePairData {
    Box* boxes1;
    int32_t boxCount1;
    Box* boxes2;
    int32_t boxCount2;
    NodePair* pairs; // may name boxes the frames lack: see isMatchInFrames
    int32_t pairCount;
    double* conflicts;     // row-major n x n
    int32_t conflictCount; // values in the association file
    double* weights;       // rescaled in place by a solver
    int32_t n;             // the weights file's value count
};

// Forms the six names under the directory prefix and class; fails when one
// does not fit in TEXT_BUFFER_SIZE characters.
int formFramePairNames(const char* directory, const char* className, int32_t f1, int32_t f2,
                       FramePairFiles* files, char* reason);

// Reads both box files, the node, association and weights files into data
// (zeroed by the caller) and checks that their counts agree. Fails on a
// missing file or disagreeing counts; what was read stays in data either way,
// for releaseFramePair.
int readFramePair(const FramePairFiles* files, FramePairData* data, char* reason);

// 1 when both boxes of the match lie in their frames' arrays.
int isMatchInFrames(const NodePair& pair, int32_t boxCount1, int32_t boxCount2);

// Frees every array of data and zeroes it.
void releaseFramePair(FramePairData* data);

// Takes the value of a --seed option (null when the option had none): seeds
// the time-seeded solvers with it (setSolverSeed) and returns 1. Returns 0
// after writing on standard error, behind the program's name, what is wrong.
// Call it before any thread solves.
int takeSeed(const char* program, const char* text);

// The solver used when none is named.
SelectionSolver defaultSolver(void);

// The solver of that name (the value of a --solver option; null when the
// option had none). Null after writing on standard error, behind the program's
// name, that the name is missing or unknown, with the names to choose from.
SelectionSolver solverNamed(const char* program, const char* name);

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
// takes it as known; a box given the identity it had is no change. Returns
// the number of changes found. The boxes are the history's boxCount boxes.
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
int proposeFromPair(const char* directory, const FrameBoxes* previous, const FrameBoxes* current,
                    SelectionSolver solve, PairProposal* outcome, char* reason);

#endif
