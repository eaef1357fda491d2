// tracker.cpp - tracks from the boxes alone: tracklets, linking rounds over growing gaps, short
// tracks dropped, the gaps of the tracks kept filled in.
#include "tracking/tracking_internal.h"

#include <algorithm>
#include <new>
#include <string>

namespace {

// Turns the boxes of a sequence into numbered tracks. Tracklets become paths of box references,
// which are linked, optionally split and linked again, and sifted by length; only then are numbers
// written per frame and row, and boxes interpolated into the gaps. The stages share one input,
// whose appearance cache also carries any read failure, looked at after each stage that may read
// descriptors. Descriptors already in memory are checked against the boxes here, then served
// through the same reader interface as any other source.
Status checkAppearance(const TrackFrame* frames, int32_t frameCount,
                       const std::vector<FrameAppearance>& appearance, int32_t length) {
    if (appearance.empty()) return Status::success();
    if (appearance.size() != (size_t)frameCount)
        return Status(StatusCode::invalidArgument, "the appearance holds " +
                                                       std::to_string(appearance.size()) +
                                                       " frames for " + std::to_string(frameCount));
    for (int32_t k = 0; k < frameCount; k++) {
        // A frame may come without descriptors; otherwise it needs a full set for every box: 3
        // boxes at length 96 need 288 values.
        size_t values = appearance[(size_t)k].values.size();
        if (values != 0 && values != (size_t)frames[k].count * (size_t)length)
            return Status(StatusCode::invalidArgument,
                          "frame " + std::to_string(frames[k].frame) + ": " +
                              std::to_string(values) + " appearance values for " +
                              std::to_string(frames[k].count) + " boxes");
    }
    return Status::success();
}

void dropShort(int32_t minimumLength, std::vector<TrackPath>* paths, TrackerSummary* summary) {
    auto isShort = [&](const TrackPath& path) { return (int32_t)path.size() < minimumLength; };
    // Counted before the erase, which leaves nothing to count; the paths kept stay in their order.
    summary->dropped = (int32_t)std::count_if(paths->begin(), paths->end(), isShort);
    paths->erase(std::remove_if(paths->begin(), paths->end(), isShort), paths->end());
}

// First appearance: frame, then row.
bool appearsFirst(const TrackPath& a, const TrackPath& b) {
    // front() needs a path with at least one box.
    if (a.front().frame != b.front().frame) return a.front().frame < b.front().frame;
    return a.front().row < b.front().row;
}

// Interpolates the corners and takes the size from their difference. share 0 gives from and 1
// gives to: x1 going from 10 to 20 at share 0.25 gives 12.5.
MotBox filledBox(const Box& from, const Box& to, double share, int32_t frame, int32_t track) {
    auto between = [share](int32_t a, int32_t b) { return a + share * ((double)b - a); };
    double left = between(from.x1, to.x1), top = between(from.y1, to.y1);
    return MotBox{frame,
                  track,
                  left,
                  top,
                  between(from.x2, to.x2) - left,
                  between(from.y2, to.y2) - top,
                  FILLED_BOX_CONF,
                  -1,
                  -1,
                  -1};
}

void fillGaps(const TrackerInput& input, const TrackPath& path, int32_t track,
              std::vector<MotBox>* filled) {
    for (size_t k = 1; k < path.size(); k++) {
        // A difference of frame indices, so 1 means neighbouring frames with nothing to fill. Gaps
        // longer than fillGap stay open.
        int32_t gap = path[k].frame - path[k - 1].frame;
        if (gap < 2 || gap > input.options->fillGap) continue;
        const Box& from = boxAt(input, path[k - 1]);
        const Box& to = boxAt(input, path[k]);
        // Boxes at indices 4 and 7 make a gap of 3: steps 1 and 2 fill indices 5 and 6 at shares
        // 1/3 and 2/3.
        for (int32_t step = 1; step < gap; step++) {
            // An index; the filled box takes the frame number stored at that index.
            int32_t frame = path[k - 1].frame + step;
            filled->push_back(
                filledBox(from, to, (double)step / gap, input.frames[frame].frame, track));
        }
    }
}

void numberTracks(const TrackerInput& input, std::vector<TrackPath>* paths,
                  std::vector<std::vector<int32_t>>* tracks, std::vector<MotBox>* filled) {
    // Sorting first makes the numbers follow the order of appearance, whatever order linking left
    // the paths in.
    std::stable_sort(paths->begin(), paths->end(), appearsFirst);
    // Every row starts as NO_TRACK, so the boxes of dropped paths keep that value.
    tracks->assign((size_t)input.frameCount, std::vector<int32_t>());
    for (int32_t k = 0; k < input.frameCount; k++)
        (*tracks)[(size_t)k].assign((size_t)std::max(input.frames[k].count, 0), NO_TRACK);
    filled->clear();
    for (size_t t = 0; t < paths->size(); t++) {
        // Numbers start at 1 and run without holes, since short paths are already gone.
        int32_t track = (int32_t)t + 1;
        for (BoxRef ref : (*paths)[t])
            (*tracks)[(size_t)ref.frame][(size_t)ref.row] = track;
        fillGaps(input, (*paths)[t], track, filled);
    }
}

} // namespace

namespace {

// The descriptors held at once: as many frames as fit in the budget (all of a short sequence,
// which is then read once), and never fewer than every window the stages read at once needs (a
// track's nearest boxes, a split's boxes on both sides of a change, the tracklets' recent
// frames), so that a sweep over the frames reads each frame once.
const size_t APPEARANCE_CACHE_BYTES = 64u << 20;
const size_t LEAST_CACHED_FRAMES = 256;

size_t cachedFrames(const TrackFrame* frames, int32_t frameCount, size_t length) {
    size_t bytes = 0;
    for (int32_t k = 0; k < frameCount; k++)
        bytes += (size_t)std::max(frames[k].count, 0) * length * sizeof(double);
    // An average over the sequence, at least 1 byte so that frames without boxes do not lead to a
    // division by zero.
    size_t frameBytes = std::max<size_t>(bytes / (size_t)std::max(frameCount, 1), 1);
    // With length 96 and 10 boxes a frame, a frame takes 7680 bytes and 8738 frames fit; a
    // sequence of 1000 frames then gets 1000 slots. For very crowded frames the least count wins
    // over the byte budget.
    size_t fitting = std::max(APPEARANCE_CACHE_BYTES / frameBytes, LEAST_CACHED_FRAMES);
    return std::min(fitting, (size_t)std::max(frameCount, 1));
}

// The stage runs while the argument is evaluated, so the cache's failure is read after it. The
// stage's own fault comes first.
Status finishedStage(const Status& stage, const TrackerInput& input) {
    if (!stage.ok() || !input.appearance) return stage;
    return input.appearance->failure;
}

Status runStages(const TrackerInput& input, std::vector<std::vector<int32_t>>* tracks,
                 std::vector<MotBox>* filled, TrackerSummary* summary) {
    const TrackerOptions& options = *input.options;
    *summary = TrackerSummary{};
    std::vector<TrackPath> paths;
    Status status = finishedStage(buildTracklets(input, &paths), input);
    if (!status.ok()) return status;
    summary->tracklets = (int32_t)paths.size();
    status = finishedStage(linkRounds(input, &paths, &summary->roundLinks), input);
    if (!status.ok()) return status;
    // Splitting can undo a wrong link, and the linking after it gives the pieces another chance to
    // join.
    for (int32_t again = 0; again < options.relinkRounds; again++) {
        status = finishedStage(splitTracks(input, &paths), input);
        if (status.ok())
            status = finishedStage(linkRounds(input, &paths, &summary->roundLinks), input);
        if (!status.ok()) return status;
    }
    // Waits until all linking is done, because a short path may still grow by being joined. An
    // earlier failure returns before tracks and filled are touched.
    dropShort(options.minimumLength, &paths, summary);
    numberTracks(input, &paths, tracks, filled);
    summary->tracks = (int32_t)paths.size();
    summary->filled = (int32_t)filled->size();
    return Status::success();
}

// The frames' descriptors held by the caller, served as a source reads them.
Status readHeldFrame(int32_t k, std::vector<double>* values, void* context) {
    // The values are copied, so the caller's descriptors stay intact and a frame can be served
    // again.
    const std::vector<FrameAppearance>* appearance = (const std::vector<FrameAppearance>*)context;
    *values = (*appearance)[(size_t)k].values;
    return Status::success();
}

} // namespace

Status buildTracks(const TrackFrame* frames, int32_t frameCount, const AppearanceSource* appearance,
                   int32_t descriptorParts, int32_t descriptorBins, const TrackerOptions& options,
                   std::vector<std::vector<int32_t>>* tracks, std::vector<MotBox>* filled,
                   TrackerSummary* summary) {
    try {
        size_t length = (size_t)descriptorParts * (size_t)descriptorBins;
        size_t slots = appearance ? cachedFrames(frames, frameCount, length) : 0;
        // The cache must outlive runStages, as input only points to it. Without a source that
        // pointer is null and the stages run without the appearance cue.
        AppearanceCache cache = appearanceCache(appearance, frames, length, slots);
        TrackerInput input{frames,          frameCount,     appearance ? &cache : nullptr,
                           descriptorParts, descriptorBins, &options};
        return runStages(input, tracks, filled, summary);
    } catch (const std::bad_alloc&) {
        return Status(StatusCode::outOfMemory, "no memory to build the tracks");
    }
}

Status buildTracks(const TrackFrame* frames, int32_t frameCount,
                   const std::vector<FrameAppearance>& appearance, int32_t descriptorParts,
                   int32_t descriptorBins, const TrackerOptions& options,
                   std::vector<std::vector<int32_t>>* tracks, std::vector<MotBox>* filled,
                   TrackerSummary* summary) {
    // Has to come first: readHeldFrame indexes the vector by frame without a check of its own.
    Status status =
        checkAppearance(frames, frameCount, appearance, descriptorParts * descriptorBins);
    if (!status.ok()) return status;
    // Points at the caller's vector, which must stay unchanged during the call; the cast drops
    // const only to fit the context pointer, and readHeldFrame restores it.
    AppearanceSource held{readHeldFrame, (void*)&appearance};
    return buildTracks(frames, frameCount, appearance.empty() ? nullptr : &held, descriptorParts,
                       descriptorBins, options, tracks, filled, summary);
}
