// sequence.cpp - sorting, indexing and pairing the boxes of a ground truth and a result.
#include "evaluation/evaluation_internal.h"

#include <algorithm>
#include <cstdint>
#include <vector>

// Turns two unordered box lists into the indexed form that the metrics read. Each side is sorted
// by frame and id, checked for repeated ids and given dense track numbers; then the frames are
// laid out as spans, the overlapping boxes of each frame are listed, and the trajectory pairs
// among them are numbered. Each step reads what the earlier ones left in the shared Sequence, so
// their order is fixed. Boxes are referred to by position in the sorted lists, which must not be
// reordered afterwards.
double boxIoU(const MotBox& a, const MotBox& b) {
    double overlapWidth = std::min(a.left + a.width, b.left + b.width) - std::max(a.left, b.left);
    double overlapHeight = std::min(a.top + a.height, b.top + b.height) - std::max(a.top, b.top);
    // Two negative extents would multiply to a positive area, so disjoint boxes have to leave
    // here; boxes that only touch count as disjoint too.
    if (overlapWidth <= 0 || overlapHeight <= 0) return 0;
    double intersection = overlapWidth * overlapHeight;
    // The shared area is in both boxes and is taken off once: two 10 x 10 boxes set 5 apart
    // sideways share 50 of 150, an IoU of 1/3.
    double united = a.width * a.height + b.width * b.height - intersection;
    return united > 0 ? intersection / united : 0;
}

static bool byFrameThenId(const MotBox& a, const MotBox& b) {
    return a.frame != b.frame ? a.frame < b.frame : a.id < b.id;
}

// Sorts the boxes and finds a frame that holds an id twice; 1 when none does.
static int sortBoxes(std::vector<MotBox>* boxes, int32_t* duplicateFrame, int32_t* duplicateId) {
    // Sorting brings a repeated id of a frame next to its twin, so comparing neighbours is enough;
    // the duplicate reported is the one with the lowest frame, then the lowest id.
    std::stable_sort(boxes->begin(), boxes->end(), byFrameThenId);
    for (size_t k = 1; k < boxes->size(); ++k) {
        const MotBox& previous = (*boxes)[k - 1];
        if (previous.frame == (*boxes)[k].frame && previous.id == (*boxes)[k].id) {
            *duplicateFrame = previous.frame;
            *duplicateId = previous.id;
            return 0;
        }
    }
    return 1;
}

// Gives each box the rank of its id among the distinct ids, and counts the
// frames of each trajectory (one box a frame, since no frame repeats an id).
static int32_t indexTrajectories(const std::vector<MotBox>& boxes, std::vector<int32_t>* track,
                                 std::vector<int32_t>* frameCounts) {
    std::vector<int32_t> ids;
    ids.reserve(boxes.size());
    for (const MotBox& box : boxes)
        ids.push_back(box.id);
    std::sort(ids.begin(), ids.end());
    // Ids 7, 3, 7, 12 leave 3, 7, 12, so the boxes get tracks 1, 0, 1, 2 and the frame counts are
    // 1, 2, 1.
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    track->resize(boxes.size());
    frameCounts->assign(ids.size(), 0);
    for (size_t k = 0; k < boxes.size(); ++k) {
        (*track)[k] =
            (int32_t)(std::lower_bound(ids.begin(), ids.end(), boxes[k].id) - ids.begin());
        ++(*frameCounts)[(size_t)(*track)[k]];
    }
    return (int32_t)ids.size();
}

// Lists the frames with any box, walking both sorted sides together.
static void groupFrames(Sequence* sequence) {
    size_t t = 0, r = 0;
    const std::vector<MotBox>& truth = sequence->truth;
    const std::vector<MotBox>& result = sequence->result;
    while (t < truth.size() || r < result.size()) {
        // A side that has run out must not be read, so the minimum is taken only while both have
        // boxes left.
        int32_t frame = t == truth.size()    ? result[r].frame
                        : r == result.size() ? truth[t].frame
                                             : std::min(truth[t].frame, result[r].frame);
        // Spans are half-open and one side may be empty: truth frames 1, 1, 3 against result
        // frames 1, 2 give frame 2 the truth range 2 to 2 and the result range 1 to 2.
        FrameSpan span{frame, (int32_t)t, 0, (int32_t)r, 0, 0, 0};
        while (t < truth.size() && truth[t].frame == frame)
            ++t;
        while (r < result.size() && result[r].frame == frame)
            ++r;
        span.truthEnd = (int32_t)t;
        span.resultEnd = (int32_t)r;
        sequence->frames.push_back(span);
    }
}

static void listOverlaps(Sequence* sequence) {
    for (FrameSpan& span : sequence->frames) {
        span.pairBegin = (int32_t)sequence->pairs.size();
        for (int32_t t = span.truthBegin; t < span.truthEnd; ++t)
            for (int32_t r = span.resultBegin; r < span.resultEnd; ++r) {
                double iou = boxIoU(sequence->truth[(size_t)t], sequence->result[(size_t)r]);
                // The last field is filled in by indexTrajectoryPairs, once every pair is known.
                if (iou > 0) sequence->pairs.push_back(OverlapPair{t, r, iou, 0});
            }
        span.pairEnd = (int32_t)sequence->pairs.size();
    }
}

static int64_t trajectoryPairKey(const Sequence& sequence, const OverlapPair& pair) {
    // Widened before the multiplication, since the product of two track counts can exceed 32 bits.
    // The result track is below resultTrackCount, so no two trajectory pairs share a key.
    return (int64_t)sequence.truthTrack[(size_t)pair.truth] * sequence.resultTrackCount +
           sequence.resultTrack[(size_t)pair.result];
}

static void indexTrajectoryPairs(Sequence* sequence) {
    std::vector<int64_t>& keys = sequence->trajectoryPairs;
    for (const OverlapPair& pair : sequence->pairs)
        keys.push_back(trajectoryPairKey(*sequence, pair));
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    // Each key came from one of these same pairs, so the search finds an exact match and its
    // position is the dense number.
    for (OverlapPair& pair : sequence->pairs)
        pair.trajectoryPair = (int32_t)(std::lower_bound(keys.begin(), keys.end(),
                                                         trajectoryPairKey(*sequence, pair)) -
                                        keys.begin());
}

static Status duplicate(const char* name, int32_t frame, int32_t id) {
    return failure(StatusCode::malformed, "%s: frame %d holds id %d twice", name, frame, id);
}

// Expects an empty Sequence, because truth boxes, frames, pairs and keys are appended. A duplicate
// ends the work early and leaves the Sequence partly filled.
Status prepareSequence(const MotBox* truth, int32_t truthCount, const MotBox* result,
                       int32_t resultCount, Sequence* sequence, const char* truthName,
                       const char* resultName) {
    // Flag 0 marks ground truth that no metric counts.
    for (int32_t k = 0; k < truthCount; ++k)
        if (truth[k].conf != 0) sequence->truth.push_back(truth[k]);
    if (resultCount > 0) sequence->result.assign(result, result + resultCount);
    int32_t frame = 0, id = 0;
    // Runs after the flag 0 boxes are dropped, so an id repeated only by such a box is no
    // duplicate.
    if (!sortBoxes(&sequence->truth, &frame, &id)) return duplicate(truthName, frame, id);
    if (!sortBoxes(&sequence->result, &frame, &id)) return duplicate(resultName, frame, id);
    sequence->truthTrackCount =
        indexTrajectories(sequence->truth, &sequence->truthTrack, &sequence->truthFrames);
    sequence->resultTrackCount =
        indexTrajectories(sequence->result, &sequence->resultTrack, &sequence->resultFrames);
    groupFrames(sequence);
    listOverlaps(sequence);
    indexTrajectoryPairs(sequence);
    return Status::success();
}
