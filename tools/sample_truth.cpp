// sample_truth.cpp - a MOTChallenge ground truth matched to the boxes of
// each frame, and the list of its identities.
#include "tools/sample.h"

#include "evaluation/evaluation.h"
#include "utils/format.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <map>
#include <string>
#include <vector>

// IoUs enter the assignment as whole multiples of 2^-30: finer than any
// difference that matters, and far inside the assignment's weight budget.
constexpr double IOU_WEIGHT_SCALE = 1073741824.0;
// In a ground-truth file the conf field serves as a flag, and a box with this value is left out of
// the matching.
constexpr double IGNORED_FLAG = 0.0;

// The ground-truth boxes of one frame that count (flag not 0).
static std::vector<const MotBox*> truthOfFrame(const std::vector<const MotBox*>& all) {
    // Holds pointers to the caller's boxes, not copies, so those must outlive the result.
    std::vector<const MotBox*> kept;
    for (const MotBox* box : all)
        if (box->conf != IGNORED_FLAG) kept.push_back(box);
    return kept;
}

// For each box row of the frame, the ground-truth id matched to it, or -1
// with matched[r] 0. Returns 0 when the assignment fails.
static int matchFrame(const SampleFrame& frame, int32_t motFrame,
                      const std::vector<const MotBox*>& truth, std::vector<int32_t>* ids,
                      std::vector<unsigned char>* matched) {
    // Both lists get one entry per box row, so a row that finds no partner stays at -1 and 0.
    ids->assign((size_t)frame.boxCount(), -1);
    matched->assign((size_t)frame.boxCount(), 0);
    std::vector<WeightedPair> pairs;
    for (int32_t g = 0; g < (int32_t)truth.size(); g++)
        for (int32_t r = 0; r < frame.boxCount(); r++) {
            // A box at or below the cut-off takes no part and stays unmatched. Written as a
            // negation, the test also skips a score that is not a number.
            if (!(frame.boxes[(size_t)r].score > BOX_SCORE_CUTOFF)) continue;
            double iou =
                boxIoU(*truth[(size_t)g], motBoxOfBox(frame.boxes[(size_t)r], motFrame, 0));
            // Only pairs that overlap enough are offered, with the truth box as row and the
            // frame's box as column. An IoU of 0.75 becomes the weight 805306368.
            if (iou >= DEFAULT_IOU_THRESHOLD)
                pairs.push_back(WeightedPair{g, r, std::llround(iou * IOU_WEIGHT_SCALE)});
        }
    // Having nothing to match is a success: every box stays unmatched.
    if (pairs.empty()) return 1;
    std::vector<unsigned char> chosen(pairs.size(), 0);
    if (assignHeaviestPairs(pairs.data(), (int32_t)pairs.size(), (int32_t)truth.size(),
                            frame.boxCount(), chosen.data()) < 0)
        return 0;
    // A pair's column leads back to the box row, and its row to the truth box whose id is taken.
    for (size_t p = 0; p < pairs.size(); p++) {
        if (!chosen[p]) continue;
        (*ids)[(size_t)pairs[p].column] = truth[(size_t)pairs[p].row]->id;
        (*matched)[(size_t)pairs[p].column] = 1;
    }
    return 1;
}

// The ground truth's boxes by frame index; a frame holding one id twice fails,
// naming its frame and id.
static Status groupByFrame(const std::vector<MotBox>& boxes, const TruthOptions& options,
                           int32_t first, int32_t count,
                           std::vector<std::vector<const MotBox*>>* byFrame) {
    byFrame->assign((size_t)count, {});
    for (const MotBox& box : boxes) {
        // Computed in 64 bits so that an extreme frame number cannot overflow. With motOffset 1
        // and first 10, frame 13 of the file gets index 2; boxes outside the range are dropped.
        int64_t k = (int64_t)box.frame - options.motOffset - first;
        if (k >= 0 && k < count) (*byFrame)[(size_t)k].push_back(&box);
    }
    for (int32_t k = 0; k < count; k++) {
        std::vector<int32_t> ids;
        for (const MotBox* box : (*byFrame)[(size_t)k])
            ids.push_back(box->id);
        // Sorting puts equal ids side by side for adjacent_find, so the smallest repeated id is
        // the one reported. Boxes flagged as ignored are still in the list here and count as
        // repeats too.
        std::sort(ids.begin(), ids.end());
        auto twice = std::adjacent_find(ids.begin(), ids.end());
        if (twice == ids.end()) continue;
        // Turns the index back into the file's own frame number, the reverse of the subtraction
        // above.
        return failure(StatusCode::malformed, "%s: frame %d holds the ground-truth id %d twice",
                       options.path, first + k + options.motOffset, *twice);
    }
    return Status::success();
}

// Matches every frame and numbers the identities in order of first appearance.
static Status matchFrames(const std::vector<std::vector<const MotBox*>>& byFrame,
                          const TruthOptions& options, int32_t first, int32_t count,
                          SampleFrame* frames, TruthMatching* matching) {
    // From a ground-truth id to its identity, which is the position of that id in groundTruthIds.
    // It spans all frames, so an id keeps its identity from one frame to the next.
    std::map<int32_t, int32_t> identityOf;
    for (int32_t k = 0; k < count; k++) {
        std::vector<const MotBox*> truth = truthOfFrame(byFrame[(size_t)k]);
        // Counts the boxes left after the ignored ones are taken out, matched or not.
        matching->truthBoxes += (int32_t)truth.size();
        std::vector<int32_t> ids;
        std::vector<unsigned char> matched;
        if (!matchFrame(frames[k], first + k + options.motOffset, truth, &ids, &matched))
            return failure(StatusCode::outOfMemory, "cannot match the ground truth of %s",
                           options.path);
        for (int32_t r = 0; r < frames[k].boxCount(); r++) {
            // Clears any id the box had before, so that unmatched boxes end without an identity.
            frames[k].boxes[(size_t)r].id = NO_IDENTITY;
            if (!matched[(size_t)r]) continue;
            // The list's current size is offered as the new identity, but emplace leaves an id
            // that is already known as it is. Matched ids 7, 3, 7 give identities 0, 1, 0 and the
            // list 7, 3; an id that is never matched gets no number.
            auto known =
                identityOf.emplace(ids[(size_t)r], (int32_t)matching->groundTruthIds.size());
            if (known.second) matching->groundTruthIds.push_back(ids[(size_t)r]);
            frames[k].boxes[(size_t)r].id = known.first->second;
            matching->matchedBoxes++;
        }
    }
    return Status::success();
}

Status matchGroundTruth(const TruthOptions& options, int32_t first, int32_t count,
                        SampleFrame* frames, TruthMatching* matching) {
    *matching = TruthMatching();
    // Must outlive byFrame, which holds pointers into it.
    std::vector<MotBox> boxes;
    Status matched = readMotBoxes(options.path, &boxes);
    if (!matched.ok()) return matched;
    try {
        std::vector<std::vector<const MotBox*>> byFrame;
        // The check for repeated ids covers the whole range before any matching, so a malformed
        // file leaves the frames' boxes untouched.
        matched = groupByFrame(boxes, options, first, count, &byFrame);
        if (matched.ok()) matched = matchFrames(byFrame, options, first, count, frames, matching);
    } catch (const std::exception&) {
        matched = failure(StatusCode::outOfMemory, "not enough memory for %s", options.path);
    }
    // A failure returns an empty matching, but boxes of frames handled before it may already carry
    // new ids, so the frames are of use only after a success.
    if (!matched.ok()) *matching = TruthMatching();
    return matched;
}

Status writeTruthIdentities(const char* prefix, const TruthMatching& matching) {
    char path[PATH_BUFFER_SIZE];
    if (!formName(path, PATH_BUFFER_SIZE, TRUTH_IDS_PATTERN, prefix, DEFAULT_CLASS))
        return failure(StatusCode::writeFailed, "the directory name %s is too long", prefix);
    try {
        std::string text = "identity,ground_truth_id\n";
        // The identity is the position in the list, so the lines run 0, 1, 2 without gaps; a list
        // of 7 and 3 gives "0,7" and "1,3".
        for (size_t i = 0; i < matching.groundTruthIds.size(); i++)
            text += std::to_string(i) + "," + std::to_string(matching.groundTruthIds[i]) + "\n";
        // Staged in the staging directory, which the commit syncs once.
        StagedFile staged;
        // The file is committed under its final name only once all its bytes are staged; a failed
        // staging is returned as it is.
        Status written = stageFileBytes(path, text.data(), text.size(), &staged);
        return written.ok() ? commitStagedFile(&staged, path) : written;
    } catch (const std::exception&) {
        return failure(StatusCode::outOfMemory, "not enough memory for the identity list %s", path);
    }
}
