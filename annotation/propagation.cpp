// propagation.cpp - identities proposed for a frame from the association with the frame before it.
#include "annotation/annotation.h"

#include "files/files.h"
#include "utils/utils.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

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

// The stored selection, or the solver's, which is then stored.
static unsigned char* pairSelection(const FramePairFiles* files, FramePairData* data,
                                    SelectionSolver solve, PairProposal* outcome) {
    // A selection file is taken only when it holds one 0 or 1 per candidate
    // and nothing else; anything else is solved again.
    unsigned char* selection = nullptr;
    outcome->selectionReused = readSelection(files->selection, data->n, &selection) == FILE_READ;
    if (selection) return selection;
    selection = solve(data->weights, data->conflicts, data->n, nullptr);
    if (selection) outcome->selectionWritten = writeSelection(files->selection, selection, data->n);
    return selection;
}

int proposeFromPair(const char* directory, const FrameBoxes* previous, const FrameBoxes* current,
                    SelectionSolver solve, PairProposal* outcome, char* reason) {
    *outcome = PairProposal{};
    FramePairFiles files;
    if (!formFramePairNames(directory, DEFAULT_CLASS, previous->frame, current->frame, &files,
                            reason))
        return 0;
    formName(outcome->selectionFile, TEXT_BUFFER_SIZE, "%s", files.selection);
    FramePairData data = {};
    if (!readFramePair(&files, &data, reason)) {
        releaseFramePair(&data);
        return 0;
    }
    // The candidates count the rows of the box files as they are now.
    if (data.boxCount1 != previous->count || data.boxCount2 != current->count) {
        releaseFramePair(&data);
        return failWith(reason, CANDIDATE_REASON_SIZE,
                        "the box files changed while the frames were open");
    }
    unsigned char* selection = pairSelection(&files, &data, solve, outcome);
    if (!selection && data.n > 0) {
        releaseFramePair(&data);
        return failWith(reason, CANDIDATE_REASON_SIZE, "no memory for the selection");
    }
    outcome->proposed = proposeIdentities(previous->boxes, previous->count, current->boxes,
                                          current->count, data.pairs, selection, data.n);
    free(selection);
    releaseFramePair(&data);
    return 1;
}
