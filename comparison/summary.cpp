// summary.cpp - each solver's figures over the range: the pairs' figures gathered, its
// selections chained into tracks and the tracks scored against the ground truth.
#include "comparison/comparison_internal.h"

#include "utils/format.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Reduces a comparison to one summary per solver. summariseComparison resets the summaries, then
// for each solver gatherPairs adds up the pairs' figures and evaluateSolver chains the selections
// into tracks and scores them against the boxes that have an identity. The solvers take turns with
// one set of track rows, so a solver's tracks must be scored before the next one is chained. NaN
// marks a gap, median or score that had nothing to be measured from. Running out of memory ends
// the whole run.
double medianOf(std::vector<double> values) {
    if (values.empty()) return std::nan("");
    std::sort(values.begin(), values.end());
    // For an even count middle is the upper of the two central values: 1, 2, 4, 9 gives middle 2
    // and the mean of 2 and 4, which is 3.
    size_t middle = values.size() / 2;
    if (values.size() % 2 == 1) return values[middle];
    return (values[middle - 1] + values[middle]) / 2;
}

void addPair(const ComparisonPair& pair, const PairFigures& figures, SolverSummary* summary,
             double* gapSum) {
    summary->pairs++;
    summary->atOptimum += figures.atOptimum;
    summary->oneToOne += figures.oneToOne;
    summary->totalSeconds += figures.seconds;
    summary->worstSeconds = std::max(summary->worstSeconds, figures.seconds);
    if (!pair.proven) {
        summary->unproven++;
    } else {
        *gapSum += figures.gapPercent;
        // The first proven pair must assign its gap outright: worstGapPercent starts as NaN, and
        // std::max with NaN as its first argument returns NaN. pairs already counts this pair, so
        // 3 pairs with 2 unproven mark the first proven one.
        summary->worstGapPercent = summary->pairs - summary->unproven == 1
                                       ? figures.gapPercent
                                       : std::max(summary->worstGapPercent, figures.gapPercent);
    }
    // Precision and recall rest on the counts below, so a pair without truth must not add to them.
    if (!pair.hasTruth) return;
    summary->truthPairs++;
    summary->selected += figures.selected;
    summary->rightSelected += figures.rightSelected;
    summary->rightCandidates += pair.rightCandidates;
}

// The pairs' figures of solver s, in pair order: the sums have a fixed order.
void gatherPairs(const Comparison* comparison, int32_t s, SolverSummary* summary) {
    std::vector<double> times;
    double gapSum = 0;
    summary->worstGapPercent = std::nan("");
    for (const ComparisonPair& pair : comparison->pairs) {
        // Failed pairs enter neither the counts nor the times, so the median covers solved pairs
        // only.
        if (!pair.outcome.ok()) continue;
        const PairFigures& figures = pair.figures[(size_t)s];
        addPair(pair, figures, summary, &gapSum);
        times.push_back(figures.seconds);
    }
    int32_t proven = summary->pairs - summary->unproven;
    // The divisor is the proven pairs alone: 5 pairs with 2 unproven divide the sum by 3.
    summary->meanGapPercent = proven > 0 ? gapSum / proven : std::nan("");
    summary->precision = ratioOrNan(summary->rightSelected, summary->selected);
    summary->recall = ratioOrNan(summary->rightSelected, summary->rightCandidates);
    summary->medianSeconds = medianOf(times);
}

// The boxes of the frames with ground truth: those with an identity, and those with a track.
void collectBoxes(const Comparison* comparison, int32_t* const* tracks, std::vector<MotBox>* truth,
                  std::vector<MotBox>* result) {
    const TrackedSequence& sequence = comparison->sequence;
    for (int32_t k = 0; k < sequence.frameCount; k++) {
        // Both lists leave out the same frames; a track in a frame without truth would have
        // nothing to match.
        if (!comparison->frameHasTruth[(size_t)k]) continue;
        const TrackFrame& frame = sequence.frames[(size_t)k];
        for (int32_t row = 0; row < frame.count; row++) {
            const Box& box = frame.boxes[row];
            // The two tests are independent, so a box can enter both lists, one or neither.
            if (box.id != NO_IDENTITY) truth->push_back(motBoxOfBox(box, frame.frame, box.id));
            if (tracks[k][row] != NO_TRACK)
                result->push_back(motBoxOfBox(box, frame.frame, tracks[k][row]));
        }
    }
}

// Chains solver s's selections and scores the tracks; 0 when memory runs out.
int evaluateSolver(Comparison* comparison, int32_t s, int32_t* const* tracks,
                   SolverSummary* summary) {
    // Set before the early returns, so that a solver left unscored shows NaN and not zero.
    summary->mota = summary->idf1 = summary->hota = std::nan("");
    summary->evaluation = Status::success();
    if (comparison->truthFrames == 0) return 1;
    // The links borrow the pairs' arrays, so the pairs must not change before chainTracks has run.
    std::vector<TrackLink> links;
    for (const ComparisonPair& pair : comparison->pairs) {
        // Failed pairs are visited too, unlike in gatherPairs, so each pair needs a figures entry
        // for each solver.
        const std::vector<unsigned char>& selection = pair.figures[(size_t)s].selection;
        // An unsolved pair has no selection, so its tracks break there.
        links.push_back(TrackLink{pair.pairs.data(), selection.empty() ? nullptr : selection.data(),
                                  pair.weights.data(), pair.n});
    }
    TrackSummary chained = {};
    const TrackedSequence& sequence = comparison->sequence;
    if (!chainTracks(sequence.frames.data(), sequence.frameCount, links.data(), tracks, &chained))
        return 0;
    std::vector<MotBox> truth, result;
    collectBoxes(comparison, tracks, &truth, &result);
    TrackingMetrics metrics = {};
    summary->evaluation =
        evaluateTracking(truth.data(), (int32_t)truth.size(), result.data(), (int32_t)result.size(),
                         DEFAULT_IOU_THRESHOLD, &metrics, "the ground truth", "the tracks");
    if (summary->evaluation.code() == StatusCode::outOfMemory) return 0;
    // Other failures stay with this solver: its scores remain NaN, the first message is kept for
    // the comparison, and returning 1 lets the next solver be scored.
    if (!summary->evaluation.ok()) {
        if (comparison->evaluationMessage.empty())
            comparison->evaluationMessage = summary->evaluation.message();
        return 1;
    }
    summary->mota = metrics.mota;
    summary->idf1 = metrics.idf1;
    summary->hota = metrics.hota;
    return 1;
}

int summariseAll(Comparison* comparison) {
    const TrackedSequence& sequence = comparison->sequence;
    std::vector<std::vector<int32_t>> trackRows((size_t)sequence.frameCount);
    std::vector<int32_t*> tracks((size_t)sequence.frameCount);
    for (int32_t k = 0; k < sequence.frameCount; k++) {
        // The extra element keeps data() from being null for a frame without boxes.
        trackRows[(size_t)k].resize((size_t)sequence.frames[(size_t)k].count + 1);
        tracks[(size_t)k] = trackRows[(size_t)k].data();
    }
    for (int32_t s = 0; s < comparison->solverCount; s++) {
        SolverSummary* summary = &comparison->summaries[(size_t)s];
        gatherPairs(comparison, s, summary);
        if (!evaluateSolver(comparison, s, tracks.data(), summary)) return 0;
    }
    return 1;
}

} // namespace

Status summariseComparison(Comparison* comparison) {
    comparison->summaries.assign((size_t)comparison->solverCount, SolverSummary{});
    if (summariseAll(comparison)) return Status::success();
    return Status(StatusCode::outOfMemory, "no memory to chain and score the tracks");
}
