// propagation.cpp - identities proposed for a frame from the association with the frames before
// it.
#include "annotation/annotation.h"

#include "files/files.h"
#include "utils/format.h"

#include <cstdint>
#include <vector>

// 1 when some box of the frame already holds the identity.
static int identityTaken(const Box* boxes, int32_t count, int32_t identity) {
    for (int32_t i = 0; i < count; i++)
        if (boxes[i].id == identity) return 1;
    return 0;
}

int32_t proposeIdentities(const Box* boxes1, int32_t count1, Box* boxes2, int32_t count2,
                          const NodePair* pairs, const unsigned char* selection, int32_t n) {
    int32_t proposed = 0;
    for (int32_t k = 0; k < n; k++) {
        if (!selection[k] || !isMatchInFrames(pairs[k], count1, count2)) continue;
        int32_t identity = boxes1[pairs[k].first].id;
        Box* target = &boxes2[pairs[k].second];
        if (identity < 0 || target->id != NO_IDENTITY) continue;
        // One person is one box of a frame: an identity the user (or an
        // earlier proposal) gave to another box stays that box's alone.
        if (identityTaken(boxes2, count2, identity)) continue;
        target->id = identity;
        proposed++;
    }
    return proposed;
}

// 1 when a frame after the first of frames, the last included, holds the identity.
static int heldAfterFirst(const FrameBoxes* frames, int32_t frameCount, int32_t identity) {
    for (int32_t f = 1; f < frameCount; f++)
        if (identityTaken(frames[f].boxes, frames[f].count, identity)) return 1;
    return 0;
}

// Gives the box of the last frame the identity when no later frame holds it.
static int32_t proposeIfUnseen(const FrameBoxes* frames, int32_t frameCount, Box* target,
                               int32_t identity) {
    if (identity < 0 || target->id != NO_IDENTITY) return 0;
    if (heldAfterFirst(frames, frameCount, identity)) return 0;
    target->id = identity;
    return 1;
}

// The box of the earlier frame that the first selected candidate ending at box
// joins it to, or -1.
static int32_t matchedBefore(const SelectedMatches* link, int32_t count1, int32_t count2,
                             int32_t box) {
    for (int32_t k = 0; k < link->n; k++) {
        if (link->selection[k] && isMatchInFrames(link->pairs[k], count1, count2) &&
            link->pairs[k].second == box)
            return link->pairs[k].first;
    }
    return -1;
}

// The box of frames[0] that box b of the last frame is walked back to over
// boxes without an identity, or -1.
static int32_t walkBack(const FrameBoxes* frames, const SelectedMatches* links, int32_t frameCount,
                        int32_t b) {
    int32_t box = b;
    for (int32_t i = frameCount - 2; i >= 0; i--) {
        box = matchedBefore(&links[i], frames[i].count, frames[i + 1].count, box);
        if (box < 0) return -1;
        // An identity seen in between is a nearer frame's to propose.
        if (i > 0 && frames[i].boxes[box].id != NO_IDENTITY) return -1;
    }
    return box;
}

int32_t proposeThroughChain(const FrameBoxes* frames, const SelectedMatches* links,
                            int32_t frameCount) {
    if (frameCount < 2) return 0;
    const FrameBoxes& current = frames[frameCount - 1];
    int32_t proposed = 0;
    for (int32_t b = 0; b < current.count; b++) {
        if (current.boxes[b].id != NO_IDENTITY) continue;
        int32_t start = walkBack(frames, links, frameCount, b);
        if (start >= 0)
            proposed +=
                proposeIfUnseen(frames, frameCount, &current.boxes[b], frames[0].boxes[start].id);
    }
    return proposed;
}

int32_t proposeAcrossGap(const FrameBoxes* frames, int32_t frameCount, const SelectedMatches* gap) {
    if (frameCount < 2) return 0;
    const FrameBoxes& current = frames[frameCount - 1];
    int32_t proposed = 0;
    for (int32_t k = 0; k < gap->n; k++) {
        const NodePair& pair = gap->pairs[k];
        if (!gap->selection[k] || !isMatchInFrames(pair, frames[0].count, current.count)) continue;
        proposed += proposeIfUnseen(frames, frameCount, &current.boxes[pair.second],
                                    frames[0].boxes[pair.first].id);
    }
    return proposed;
}

// The stored selection, or the solver's, which is then stored.
static std::vector<unsigned char> pairSelection(const FramePairFiles* files, FramePairData* data,
                                                SelectionSolver solve, PairProposal* outcome) {
    // A selection file is taken only when it holds one 0 or 1 per candidate
    // and nothing else; anything else is solved again.
    std::vector<unsigned char> selection;
    outcome->selectionReused = readSelection(files->selection, data->n, &selection).ok();
    if (outcome->selectionReused) return selection;
    selection = solvedSelection(solve, data->weights.data(), data->conflicts.data(), data->n);
    outcome->selectionWritten = writeSelection(files->selection, selection.data(), data->n);
    return selection;
}

// Reads the candidate files of the pair (f1, f2), whose box files must hold
// count1 and count2 boxes, into data and its selection into *selection.
// outcome may be null. Fails as proposeFromPair.
static Status readSelectedPair(const char* directory, int32_t f1, int32_t f2, int32_t count1,
                               int32_t count2, SelectionSolver solve, FramePairData* data,
                               std::vector<unsigned char>* selection, PairProposal* outcome) {
    PairProposal ignored = {};
    if (!outcome) outcome = &ignored;
    FramePairFiles files;
    Status read = formFramePairNames(directory, DEFAULT_CLASS, f1, f2, &files);
    if (!read.ok()) return read;
    formName(outcome->selectionFile, TEXT_BUFFER_SIZE, "%s", files.selection);
    read = readFramePair(&files, data);
    if (!read.ok()) return read;
    // The candidates count the rows of the box files as they are now.
    if (data->boxCount1 != count1 || data->boxCount2 != count2)
        return Status(StatusCode::malformed, "the box files changed while the frames were open");
    *selection = pairSelection(&files, data, solve, outcome);
    return read;
}

Status proposeFromPair(const char* directory, const FrameBoxes* previous, const FrameBoxes* current,
                       SelectionSolver solve, PairProposal* outcome) {
    *outcome = PairProposal{};
    FramePairData data;
    std::vector<unsigned char> selection;
    Status read = readSelectedPair(directory, previous->frame, current->frame, previous->count,
                                   current->count, solve, &data, &selection, outcome);
    if (!read.ok()) return read;
    outcome->proposed =
        proposeIdentities(previous->boxes, previous->count, current->boxes, current->count,
                          data.pairs.data(), selection.data(), data.n);
    return read;
}

// ---- The look-back over earlier frames -------------------------------------------------

namespace {

// What the look-back read: the frames n - PROPOSAL_LOOKBACK to n (index
// PROPOSAL_LOOKBACK is n) and the pairs between them. A frame or link below
// usableFrom was not read.
struct LookBack {
    FrameBoxes frames[PROPOSAL_LOOKBACK + 1] = {};
    std::vector<Box> ownedBoxes[PROPOSAL_LOOKBACK + 1]; // the frames read from files
    FramePairData links[PROPOSAL_LOOKBACK];
    std::vector<unsigned char> selections[PROPOSAL_LOOKBACK];
    int32_t framesFrom = 0; // the first frame index read
    int32_t linksFrom = 0;  // the first link index read; link i joins frames i and i + 1
};

} // namespace

// Reads frame's boxes and identities; a missing identity file leaves none.
static int readEarlierFrame(const char* directory, int32_t frame, int32_t paletteSize,
                            std::vector<Box>* boxes) {
    char boxFile[TEXT_BUFFER_SIZE];
    char identityFile[TEXT_BUFFER_SIZE];
    if (!formName(boxFile, TEXT_BUFFER_SIZE, BOX_FILE_PATTERN, directory, DEFAULT_CLASS, frame) ||
        !formName(identityFile, TEXT_BUFFER_SIZE, IDENTITY_FILE_PATTERN, directory, DEFAULT_CLASS,
                  frame))
        return 0;
    if (!loadBoxes(boxFile, boxes).ok()) return 0;
    Status read =
        loadIdentities(identityFile, boxes->data(), (int32_t)boxes->size(), paletteSize, nullptr);
    return read.ok() || read.code() == StatusCode::missing;
}

static void readLookBack(LookBack* back, const char* directory, int32_t firstFrame,
                         const FrameBoxes* previous, const FrameBoxes* current, int32_t paletteSize,
                         SelectionSolver solve) {
    back->frames[PROPOSAL_LOOKBACK] = *current;
    back->frames[PROPOSAL_LOOKBACK - 1] = *previous;
    back->framesFrom = PROPOSAL_LOOKBACK - 1;
    for (int32_t i = PROPOSAL_LOOKBACK - 2; i >= 0; i--) {
        int32_t frame = current->frame - (PROPOSAL_LOOKBACK - i);
        std::vector<Box>& owned = back->ownedBoxes[i];
        if (frame < firstFrame || !readEarlierFrame(directory, frame, paletteSize, &owned)) break;
        back->frames[i] = FrameBoxes{frame, owned.data(), (int32_t)owned.size()};
        back->framesFrom = i;
    }
    back->linksFrom = PROPOSAL_LOOKBACK;
    for (int32_t i = PROPOSAL_LOOKBACK - 1; i >= back->framesFrom; i--) {
        const FrameBoxes& earlier = back->frames[i];
        const FrameBoxes& later = back->frames[i + 1];
        if (!readSelectedPair(directory, earlier.frame, later.frame, earlier.count, later.count,
                              solve, &back->links[i], &back->selections[i], nullptr)
                 .ok())
            break;
        back->linksFrom = i;
    }
}

// Proposes across the gap from frames[i] to the current frame when that
// pair's candidate files can be read (*read then 1); returns the number proposed.
static int32_t proposeOverGap(LookBack* back, const char* directory, int32_t i,
                              SelectionSolver solve, int* read) {
    const FrameBoxes& earlier = back->frames[i];
    const FrameBoxes& current = back->frames[PROPOSAL_LOOKBACK];
    FramePairData data;
    std::vector<unsigned char> selection;
    *read = readSelectedPair(directory, earlier.frame, current.frame, earlier.count, current.count,
                             solve, &data, &selection, nullptr)
                .ok();
    if (!*read) return 0;
    SelectedMatches gap = {data.pairs.data(), selection.data(), data.n};
    return proposeAcrossGap(&back->frames[i], PROPOSAL_LOOKBACK + 1 - i, &gap);
}

int32_t proposeFromEarlierFrames(const char* directory, int32_t firstFrame,
                                 const FrameBoxes* previous, const FrameBoxes* current,
                                 int32_t paletteSize, SelectionSolver solve) {
    LookBack back;
    readLookBack(&back, directory, firstFrame, previous, current, paletteSize, solve);
    int32_t proposed = 0;
    // Nearest first: an identity seen more recently is the likelier one.
    for (int32_t i = PROPOSAL_LOOKBACK - 2; i >= back.framesFrom; i--) {
        int read = 0;
        proposed += proposeOverGap(&back, directory, i, solve, &read);
        if (read || i < back.linksFrom) continue;
        SelectedMatches links[PROPOSAL_LOOKBACK];
        for (int32_t l = i; l < PROPOSAL_LOOKBACK; l++)
            links[l] = SelectedMatches{back.links[l].pairs.data(), back.selections[l].data(),
                                       back.links[l].n};
        proposed += proposeThroughChain(&back.frames[i], &links[i], PROPOSAL_LOOKBACK + 1 - i);
    }
    return proposed;
}
