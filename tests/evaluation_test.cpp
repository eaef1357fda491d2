// evaluation_test.cpp - tests of the metrics against hand-computed cases, invariances and
// the real ground truth, and of the assignments against brute force.
#include "evaluation/evaluation.h"

#include "tests/support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

// Checks the tracking metrics in four ways: against figures worked out by hand, by changes to the
// input whose effect on the score is known, on a real ground-truth file where it is present, and,
// for the assignments beneath them, against a search through all matchings. Small builders make
// boxes and tracks, and one wrapper passes them to the evaluator and expects success; tests of
// refused input call the evaluator directly. The random sequences come from fixed seeds, and the
// tests that use them compare two evaluations or expect a perfect score, not particular figures in
// between.
const char* const REAL_TRUTH = "/work/shared/data/PETS09-S2L1/gt/gt.txt";
// Ratios are compared within this margin because the evaluator may add and divide in another order
// than the expected expressions. Counts are compared exactly.
constexpr double TOLERANCE = 1e-12;
// With this side, a box moved sideways by d overlaps the original with IoU (10 - d) / (10 + d),
// for d up to 10: moved by 2, 80 / 120 = 2/3.
constexpr double SIDE = 10;

// A SIDE x SIDE box of conf 1 at (left, 0).
MotBox square(int32_t frame, int32_t id, double left) {
    return MotBox{frame, id, left, 0, SIDE, SIDE, 1, -1, -1, -1};
}

// The same box over frames first to last.
std::vector<MotBox> track(int32_t id, int32_t first, int32_t last, double left) {
    std::vector<MotBox> boxes;
    // Both ends are included, and a first frame after the last gives an empty track.
    for (int32_t frame = first; frame <= last; ++frame)
        boxes.push_back(square(frame, id, left));
    return boxes;
}

// Parts are appended as given and not sorted: two tracks over frames 1 to 2 give rows of frames 1,
// 2, 1, 2. The evaluator thus has to take rows that are not in frame order.
std::vector<MotBox> joined(std::vector<std::vector<MotBox>> parts) {
    std::vector<MotBox> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A failed evaluation is recorded, but the metrics are returned all the same, since ASSERT cannot
// stand in a function with a result. An empty vector may pass a null pointer here, together with a
// count of 0.
TrackingMetrics evaluate(const std::vector<MotBox>& truth, const std::vector<MotBox>& result,
                         double threshold = DEFAULT_IOU_THRESHOLD) {
    TrackingMetrics metrics;
    Status status = evaluateTracking(truth.data(), (int32_t)truth.size(), result.data(),
                                     (int32_t)result.size(), threshold, &metrics);
    EXPECT_TRUE(status.ok()) << status.message();
    return metrics;
}

std::vector<MotBox> readReal(const char* path) {
    std::vector<MotBox> read;
    EXPECT_TRUE(readMotBoxes(path, &read).ok());
    return read;
}

// ---- Hand-computed cases ---------------------------------------------------------

struct Expected {
    // The cases fill these fields by position, so their order must not change without the table.
    // The number of truth boxes is not among them: it is taken from the case's truth, which holds
    // because no case has a truth box of conf 0.
    int32_t tp, fp, fn, idsw, frag, mt, pt, ml, idtp, idfp, idfn;
    double mota, motp, idf1, detA, assA, hota;
};

TEST(EvaluateTracking, HandComputedCases) {
    // A box 10 x 20 over the 10 x 10 square: IoU exactly 1/2; a hair taller, a hair below.
    const MotBox tall = {1, 5, 0, 0, SIDE, 2 * SIDE, 1, -1, -1, -1};
    // The union grows to 200.0001, so the IoU is just under 1/2. That loses the match at threshold
    // 0.5 and one of HOTA's 19 alphas: 9 still count the pair, where the exact half has 10.
    MotBox taller = tall;
    taller.height = 2 * SIDE + 1e-5;
    // The identity switch, traced: truth 1 has 4 boxes, results 5 and 6 cover 2 each. MOTA is 1 -
    // 1/4 = 0.75. Only one result can be the truth's identity, so IDTP is 2 and IDF1 is 2 * 2 / (4
    // + 4) = 0.5. Each true positive has association 2 / (4 + 2 - 2) = 0.5, and with DetA 1 HOTA
    // is the root of 0.5.
    const struct {
        const char* name;
        std::vector<MotBox> truth, result;
        Expected expected;
    } cases[] = {
        {"perfect",
         track(1, 1, 3, 0),
         track(7, 1, 3, 0),
         {3, 0, 0, 0, 0, 1, 0, 0, 3, 0, 0, 1, 1, 1, 1, 1, 1}},
        {"missed object",
         joined({track(1, 1, 2, 0), track(2, 1, 2, 100)}),
         track(1, 1, 2, 0),
         {2, 0, 2, 0, 0, 1, 0, 1, 2, 0, 2, 0.5, 1, 2.0 / 3, 0.5, 1, std::sqrt(0.5)}},
        {"false positive",
         track(1, 1, 2, 0),
         joined({track(1, 1, 2, 0), {square(1, 9, 100)}}),
         {2, 1, 0, 0, 0, 1, 0, 0, 2, 1, 0, 0.5, 1, 0.8, 2.0 / 3, 1, std::sqrt(2.0 / 3)}},
        {"identity switch",
         track(1, 1, 4, 0),
         joined({track(5, 1, 2, 0), track(6, 3, 4, 0)}),
         {4, 0, 0, 1, 0, 1, 0, 0, 2, 2, 2, 0.75, 1, 0.5, 1, 0.5, std::sqrt(0.5)}},
        // Tracked in 4 of 5 frames: exactly 80%, mostly tracked.
        {"fragmented track",
         track(1, 1, 5, 0),
         joined({track(1, 1, 2, 0), track(1, 4, 5, 0)}),
         {4, 0, 1, 0, 1, 1, 0, 0, 4, 0, 1, 0.8, 1, 8.0 / 9, 0.8, 0.8, 0.8}},
        {"absence is no fragment",
         joined({track(1, 1, 2, 0), track(1, 4, 5, 0)}),
         joined({track(3, 1, 2, 0), track(3, 4, 5, 0)}),
         {4, 0, 0, 0, 0, 1, 0, 0, 4, 0, 0, 1, 1, 1, 1, 1, 1}},
        {"crossing tracks swap identities",
         joined({track(1, 1, 2, 0), track(1, 3, 4, 100), track(2, 1, 2, 100), track(2, 3, 4, 0)}),
         joined({track(5, 1, 4, 0), track(6, 1, 4, 100)}),
         {8, 0, 0, 2, 0, 2, 0, 0, 4, 4, 4, 0.75, 1, 0.5, 1, 1.0 / 3, std::sqrt(1.0 / 3)}},
        {"IoU at the threshold",
         {square(1, 1, 0)},
         {tall},
         {1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0.5, 1, 10.0 / 19, 10.0 / 19, 10.0 / 19}},
        {"IoU just below",
         {square(1, 1, 0)},
         {taller},
         {0, 1, 1, 0, 0, 0, 0, 1, 0, 1, 1, -1, 0, 0, 9.0 / 19, 9.0 / 19, 9.0 / 19}},
    };
    for (const auto& c : cases) {
        TrackingMetrics m = evaluate(c.truth, c.result);
        const Expected& e = c.expected;
        EXPECT_EQ(m.gt, (int32_t)c.truth.size()) << c.name;
        EXPECT_EQ(m.tp, e.tp) << c.name;
        EXPECT_EQ(m.fp, e.fp) << c.name;
        EXPECT_EQ(m.fn, e.fn) << c.name;
        EXPECT_EQ(m.idsw, e.idsw) << c.name;
        EXPECT_EQ(m.frag, e.frag) << c.name;
        EXPECT_EQ(m.mt, e.mt) << c.name;
        EXPECT_EQ(m.pt, e.pt) << c.name;
        EXPECT_EQ(m.ml, e.ml) << c.name;
        EXPECT_EQ(m.idtp, e.idtp) << c.name;
        EXPECT_EQ(m.idfp, e.idfp) << c.name;
        EXPECT_EQ(m.idfn, e.idfn) << c.name;
        EXPECT_NEAR(m.mota, e.mota, TOLERANCE) << c.name;
        EXPECT_NEAR(m.motp, e.motp, TOLERANCE) << c.name;
        EXPECT_NEAR(m.idf1, e.idf1, TOLERANCE) << c.name;
        EXPECT_NEAR(m.detA, e.detA, TOLERANCE) << c.name;
        EXPECT_NEAR(m.assA, e.assA, TOLERANCE) << c.name;
        EXPECT_NEAR(m.hota, e.hota, TOLERANCE) << c.name;
    }
}

// Truth 1 stands still over frames 1-2. Result 5 covers it exactly in frame 1
// and moved by 2 in frame 2 (IoU 80/120 = 2/3); result 6 covers it exactly in
// frame 2 only.
// Alignment: frame 1 gives s(1,5) = 1; in frame 2 the rival sums are 5/3 for
// truth 1, 2/3 for 5 and 1 for 6, so s(1,5) = (2/3) / (5/3) = 2/5 and s(1,6) =
// 1 / (5/3) = 3/5. A(1,5) = 1.4 / (2 + 2 - 1.4) = 7/13, A(1,6) = 0.6 / (2 + 1 - 0.6) = 1/4.
// Frame 2's one assignment: A S = 7/13 * 2/3 = 14/39 for (1,5) beats 1/4 for (1,6).
// The 13 alphas up to 0.65 count both frames' pairs: TP 2, FN 0, FP 1, M(1,5) = 2,
// so DetA 2/3, DetRe 1, DetPr 2/3, AssA = AssRe = AssPr = 1, LocA (1 + 2/3) / 2.
// The 6 alphas from 0.70 count frame 1 only: TP 1, FN 1, FP 2, M(1,5) = 1, so DetA
// 1/4, DetRe 1/2, DetPr 1/3, AssA 1 / (2 + 2 - 1) = 1/3, AssRe = AssPr = 1/2, LocA 1.
// A maximum matching per alpha would take (1,6) at those 6 alphas instead: DetA 2/3.
TEST(EvaluateTracking, HotaCountsOneAssignmentPerFrameAtEveryAlpha) {
    TrackingMetrics m =
        evaluate(track(1, 1, 2, 0), {square(1, 5, 0), square(2, 5, 2), square(2, 6, 0)});
    // HOTA is the mean of the root at each alpha, not the root of the mean DetA times the mean
    // AssA. The two groups of alphas therefore need their own roots.
    const double hota = (13 * std::sqrt(2.0 / 3) + 6 * std::sqrt(1.0 / 4 * 1.0 / 3)) / 19;
    EXPECT_NEAR(m.hota, hota, TOLERANCE);
    EXPECT_NEAR(m.detA, (13 * 2.0 / 3 + 6 * 1.0 / 4) / 19, TOLERANCE);
    EXPECT_NEAR(m.assA, (13 + 6 * 1.0 / 3) / 19, TOLERANCE);
    EXPECT_NEAR(m.locA, (13 * 5.0 / 6 + 6) / 19, TOLERANCE);
    EXPECT_NEAR(m.detRe, (13 + 6 * 0.5) / 19, TOLERANCE);
    EXPECT_NEAR(m.detPr, (13 * 2.0 / 3 + 6 * 1.0 / 3) / 19, TOLERANCE);
    EXPECT_NEAR(m.assRe, (13 + 6 * 0.5) / 19, TOLERANCE);
    EXPECT_NEAR(m.assPr, (13 + 6 * 0.5) / 19, TOLERANCE);
    // CLEAR MOT still keeps the correspondence of frame 1.
    EXPECT_EQ(m.tp, 2);
    EXPECT_EQ(m.fp, 1);
    // The match kept in frame 2 has IoU 2/3. Taking the exact box of result 6 instead would give a
    // MOTP of 1 and an identity switch.
    EXPECT_NEAR(m.motp, (1 + 2.0 / 3) / 2, TOLERANCE);
}

// An IoU of exactly 0.15 counts at the threshold the evaluator writes as
// 0.15000000000000002, since a pair needs alpha less machine epsilon: 3 of 19.
TEST(EvaluateTracking, HotaThresholdsAllowMachineEpsilon) {
    // A 10 x 10 square beside a 10 x 1.5 strip inside it: IoU 15 / 100.
    const MotBox strip = {1, 5, 0, 0, SIDE, 1.5, 1, -1, -1, -1};
    TrackingMetrics m = evaluate({square(1, 1, 0)}, {strip});
    // The pair counts at alphas 0.05, 0.10 and 0.15, with DetA 1 at each, and at the other 16 DetA
    // is 0. Without the epsilon it would be 2 / 19.
    EXPECT_NEAR(m.detA, 3.0 / 19, TOLERANCE);
}

TEST(EvaluateTracking, SwitchFragmentAndPartlyTrackedTogether) {
    // Tracked in frames 1-2 as 5, lost in 3-6, found again as 6 in 7-8, 8 frames in all.
    TrackingMetrics m = evaluate(track(1, 1, 8, 0), joined({track(5, 1, 2, 0), track(6, 7, 8, 0)}));
    EXPECT_EQ(m.tp, 4);
    // The switch is counted across the gap, so the last identity must be remembered while the
    // object is lost. The same gap is also one fragment.
    EXPECT_EQ(m.idsw, 1);
    EXPECT_EQ(m.frag, 1);
    EXPECT_EQ(m.pt, 1);
    EXPECT_NEAR(m.recall, 0.5, TOLERANCE);
    // Only one of the two results can stand for the truth's identity, so IDTP is 2 of 8 boxes
    // although 4 are matched.
    EXPECT_NEAR(m.idr, 0.25, TOLERANCE);
}

TEST(EvaluateTracking, EmptyInputsHaveDefinedValues) {
    const std::vector<MotBox> none, some = track(1, 1, 2, 0);
    // No true positive at any alpha: the HOTA ratios are 0 but LocA, a mean over
    // no pair, is 1.
    TrackingMetrics m = evaluate(none, none);
    EXPECT_EQ(m.mota, 1);
    EXPECT_EQ(m.hota, 0);
    EXPECT_EQ(m.locA, 1);
    m = evaluate(none, some);
    EXPECT_EQ(m.fp, 2);
    // There is no truth to divide by, yet the two false positives give a finite MOTA, and recall
    // and IDF1 are 0, not NaN.
    EXPECT_EQ(m.mota, -1);
    EXPECT_EQ(m.recall, 0);
    EXPECT_EQ(m.idf1, 0);
    // None of these ratios can be negative, so a sum of 0 means that each is 0. A NaN among them
    // would fail the check as well.
    EXPECT_EQ(m.hota + m.detA + m.assA + m.detPr, 0);
    EXPECT_EQ(m.locA, 1);
    m = evaluate(some, none);
    EXPECT_EQ(m.fn, 2);
    EXPECT_EQ(m.ml, 1);
    EXPECT_EQ(m.mota, 0);
    EXPECT_EQ(m.motp, 0);
    EXPECT_EQ(m.precision, 0);
    EXPECT_EQ(m.hota + m.detA + m.assA + m.detRe, 0);
    EXPECT_EQ(m.locA, 1);
}

TEST(EvaluateTracking, ZeroFlagTruthIsLeftOut) {
    std::vector<MotBox> truth = track(1, 1, 3, 0);
    // Frame 2 drops out of the truth, which leaves frames 1 and 3. The result's box in frame 2
    // then has no partner and is a false positive, while the gap in the truth is no fragment.
    truth[1].conf = 0;
    TrackingMetrics m = evaluate(truth, track(1, 1, 3, 0));
    EXPECT_EQ(m.gt, 2);
    EXPECT_EQ(m.fp, 1);
    EXPECT_EQ(m.frag, 0);
}

TEST(EvaluateTracking, RejectsDuplicatesAndBadThresholds) {
    // The two boxes lie 50 apart: the pair of frame and id must be unique, whatever the boxes are.
    const std::vector<MotBox> twice = {square(4, 2, 0), square(4, 2, 50)}, once = track(1, 1, 1, 0);
    TrackingMetrics metrics;
    Status status = evaluateTracking(twice.data(), 2, once.data(), 1, 0.5, &metrics, "gt.txt");
    EXPECT_EQ(status.code(), StatusCode::malformed);
    EXPECT_EQ(status.message(), "gt.txt: frame 4 holds id 2 twice");
    // Without a name for the truth or the result, the message falls back to a general one. The
    // call above passes a file name and gets it back in the message.
    status = evaluateTracking(once.data(), 1, twice.data(), 2, 0.5, &metrics);
    EXPECT_EQ(status.code(), StatusCode::malformed);
    EXPECT_EQ(status.message(), "the result: frame 4 holds id 2 twice");
    // NaN needs its own case because every ordered comparison with it is false: a test for "at
    // most 0 or above 1" would let it pass.
    for (double threshold : std::vector<double>{0.0, -0.5, 1.5, std::nan("")})
        EXPECT_EQ(evaluateTracking(once.data(), 1, once.data(), 1, threshold, &metrics).code(),
                  StatusCode::invalidArgument);
}

// ---- Frame coverage ------------------------------------------------------------------

TEST(FrameCoverage, CountsCoveredAndOutsideFrames) {
    // A truth row of conf 0 in frame 11, after the ten real ones. Against a result in frames 2 to
    // 11 it must not count: 9 frames are covered and frame 11 lies outside.
    std::vector<MotBox> flagged = track(2, 11, 11, 0);
    flagged[0].conf = 0;
    // Coverage is too small only below half: 5 of 10 frames pass, 4 of 10 do not. Frames outside
    // are judged by the truth's first and last frame, so a result over 0 to 9 has one outside.
    // With no truth there is no such range and nothing is outside.
    const struct {
        const char* name;
        std::vector<MotBox> truth, result;
        int32_t truthFrames, covered, resultFrames, outside;
        bool tooFew;
    } cases[] = {
        {"every frame", track(1, 1, 10, 0), track(4, 1, 10, 50), 10, 10, 10, 0, false},
        {"a tenth", track(1, 1, 10, 0), track(4, 3, 3, 0), 10, 1, 1, 0, true},
        {"exactly half", track(1, 1, 10, 0), track(4, 1, 5, 0), 10, 5, 5, 0, false},
        {"one frame short of half", track(1, 1, 10, 0), track(4, 1, 4, 0), 10, 4, 4, 0, true},
        {"shifted by one", track(1, 1, 10, 0), track(4, 0, 9, 0), 10, 9, 10, 1, false},
        {"flag 0 is no truth frame", joined({track(1, 1, 10, 0), flagged}), track(4, 2, 11, 0), 10,
         9, 10, 1, false},
        {"no ground truth", {}, track(4, 1, 3, 0), 0, 0, 3, 0, false},
        {"no result", track(1, 1, 2, 0), {}, 2, 0, 0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FrameCoverage coverage;
        ASSERT_EQ(measureFrameCoverage(c.truth.data(), (int32_t)c.truth.size(), c.result.data(),
                                       (int32_t)c.result.size(), &coverage),
                  1);
        EXPECT_EQ(coverage.truthFrames, c.truthFrames);
        EXPECT_EQ(coverage.coveredTruthFrames, c.covered);
        EXPECT_EQ(coverage.resultFrames, c.resultFrames);
        EXPECT_EQ(coverage.resultFramesOutside, c.outside);
        EXPECT_EQ(coversTooFewTruthFrames(coverage), c.tooFew);
    }
}

// ---- Invariances -------------------------------------------------------------------

// Five walkers over 40 frames, and a result that misses, moves, splits and
// adds boxes, from a fixed seed.
void randomSequence(std::vector<MotBox>* truth, std::vector<MotBox>* result, uint32_t seed = 13) {
    // The standard fixes the generator's numbers for a seed, but not how the distribution turns
    // them into doubles. Positions may differ between standard libraries, so tests should not rely
    // on exact figures from this sequence.
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> step(-3, 3), unit(0, 1);
    for (int32_t id = 1; id <= 5; ++id) {
        double left = 40.0 * id, top = 10.0 * id;
        for (int32_t frame = 1; frame <= 40; ++frame) {
            left += step(generator);
            top += step(generator);
            truth->push_back({frame, id, left, top, 20, 40, 1, -1, -1, -1});
            // About one box in ten is missed. Leaving here also skips the added box below, so a
            // frame without the walker's box has no extra one for it either.
            if (unit(generator) < 0.1) continue;
            MotBox box = truth->back();
            box.left += step(generator);
            box.top += step(generator);
            // Walker 3 is reported as 30 from frame 21 on, which provides the identity switch that
            // some tests require.
            box.id = frame > 20 && id == 3 ? 30 : id;
            result->push_back(box);
            // An added box has an id of its own: walker 1 in frame 5 gives 205, and the largest is
            // 640. These never meet 1 to 5 or 30, since a repeated id in one frame would be
            // refused. Moved by 10 of its 20 columns, it has IoU 1/3 with the walker's true box.
            if (unit(generator) < 0.05)
                result->push_back(
                    {frame, 100 * (id + 1) + frame, left + 10, top, 20, 40, 1, -1, -1, -1});
        }
    }
}

TEST(EvaluateTracking, RenumberingResultIdsChangesNothing) {
    std::vector<MotBox> truth, result;
    randomSequence(&truth, &result);
    std::vector<MotBox> renumbered = result;
    // Different ids stay different, but their order is reversed: 1 becomes 4993 and 640 becomes
    // 520. A result that depended on the order of ids could then change.
    for (MotBox& box : renumbered)
        box.id = 5000 - 7 * box.id;
    TrackingMetrics a = evaluate(truth, result), b = evaluate(truth, renumbered);
    // Guards the comparison: without a switch in the sequence, equal counts would show little.
    EXPECT_GT(a.idsw, 0);
    EXPECT_EQ(a.idsw, b.idsw);
    EXPECT_EQ(a.frag, b.frag);
    EXPECT_EQ(a.tp, b.tp);
    EXPECT_EQ(a.idtp, b.idtp);
    EXPECT_NEAR(a.motp, b.motp, TOLERANCE);
    EXPECT_NEAR(a.hota, b.hota, TOLERANCE);
    EXPECT_NEAR(a.assA, b.assA, TOLERANCE);
    EXPECT_NEAR(a.locA, b.locA, TOLERANCE);
}

TEST(EvaluateTracking, SwappingTruthAndResultSwapsTheSides) {
    std::vector<MotBox> truth, result;
    randomSequence(&truth, &result);
    // Switches, fragments and MOTA are not compared, because they are measured along the truth's
    // tracks or divided by the truth's boxes and do not simply change sides.
    TrackingMetrics a = evaluate(truth, result), b = evaluate(result, truth);
    EXPECT_GT(a.fp, 0);
    EXPECT_GT(a.fn, 0);
    EXPECT_EQ(a.tp, b.tp);
    EXPECT_EQ(a.fp, b.fn);
    EXPECT_EQ(a.fn, b.fp);
    EXPECT_EQ(a.idfp, b.idfn);
    EXPECT_NEAR(a.idp, b.idr, TOLERANCE);
    EXPECT_NEAR(a.idr, b.idp, TOLERANCE);
    EXPECT_NEAR(a.precision, b.recall, TOLERANCE);
    EXPECT_NEAR(a.detRe, b.detPr, TOLERANCE);
    EXPECT_NEAR(a.assRe, b.assPr, TOLERANCE);
    EXPECT_NEAR(a.hota, b.hota, TOLERANCE);
}

// The boxes moved to frames after the first sequence's, with ids of their own.
std::vector<MotBox> shifted(std::vector<MotBox> boxes, int32_t frames, int32_t ids) {
    // The boxes were passed by value, so the caller keeps its own unmoved for the separate
    // evaluation. Frame 1 of id 3 becomes frame 41 of id 10003 with the shifts used below.
    for (MotBox& box : boxes) {
        box.frame += frames;
        box.id += ids;
    }
    return boxes;
}

// Two sequences combined score as one sequence that runs them one after the
// other: no identity of one meets the other's, so every count adds up and
// every true positive keeps its association.
TEST(CombineSequences, EqualsTheSequencesPlayedOneAfterTheOther) {
    std::vector<MotBox> truth1, result1, truth2, result2;
    randomSequence(&truth1, &result1, 13);
    randomSequence(&truth2, &result2, 29);
    // 40 is the length of the first sequence, so the second runs over frames 41 to 80. 10000 lies
    // above the largest id, 640, so no identity of one sequence continues in the other.
    const int32_t frameShift = 40, idShift = 10000;
    std::vector<MotBox> truth = joined({truth1, shifted(truth2, frameShift, idShift)});
    std::vector<MotBox> result = joined({result1, shifted(result2, frameShift, idShift)});
    const TrackingMetrics parts[] = {evaluate(truth1, result1), evaluate(truth2, result2)};
    TrackingMetrics whole = evaluate(truth, result);
    TrackingMetrics combined = combineSequences(parts, 2);
    // This and the next line make sure the sequences are imperfect; with perfect ones, a wrong way
    // of combining could still give ones.
    EXPECT_GT(whole.idsw, 0);
    EXPECT_LT(whole.hota, 1);
    // Pointers to members let one loop compare many fields. The lists are kept by hand: a metric
    // added to the struct is not checked here until it is added to them.
    for (int32_t TrackingMetrics::*count :
         {&TrackingMetrics::gt, &TrackingMetrics::tp, &TrackingMetrics::fp, &TrackingMetrics::fn,
          &TrackingMetrics::idsw, &TrackingMetrics::frag, &TrackingMetrics::mt,
          &TrackingMetrics::pt, &TrackingMetrics::ml, &TrackingMetrics::idtp,
          &TrackingMetrics::idfp, &TrackingMetrics::idfn})
        EXPECT_EQ(combined.*count, whole.*count);
    for (double TrackingMetrics::*ratio :
         {&TrackingMetrics::recall, &TrackingMetrics::precision, &TrackingMetrics::mota,
          &TrackingMetrics::motp, &TrackingMetrics::idp, &TrackingMetrics::idr,
          &TrackingMetrics::idf1, &TrackingMetrics::hota, &TrackingMetrics::detA,
          &TrackingMetrics::assA, &TrackingMetrics::locA, &TrackingMetrics::detRe,
          &TrackingMetrics::detPr, &TrackingMetrics::assRe, &TrackingMetrics::assPr})
        EXPECT_NEAR(combined.*ratio, whole.*ratio, TOLERANCE);
    // One sequence combined is that sequence.
    const TrackingMetrics single[] = {parts[0]};
    EXPECT_NEAR(combineSequences(single, 1).hota, parts[0].hota, TOLERANCE);
}

TEST(CombineSequences, NoSequenceScoresAsAnEmptyEvaluation) {
    // A null array is allowed with a count of 0, and must give the same defined values as
    // evaluating two empty lists.
    TrackingMetrics none = combineSequences(nullptr, 0), empty = evaluate({}, {});
    EXPECT_EQ(none.gt, 0);
    EXPECT_EQ(none.mota, empty.mota);
    EXPECT_EQ(none.hota, empty.hota);
    EXPECT_EQ(none.locA, empty.locA);
}

void expectAllOnes(const TrackingMetrics& m) {
    for (double ratio : {m.recall, m.precision, m.mota, m.motp, m.idp, m.idr, m.idf1, m.hota,
                         m.detA, m.assA, m.locA, m.detRe, m.detPr, m.assRe, m.assPr})
        EXPECT_DOUBLE_EQ(ratio, 1);
    // Counts are not negative, so the sum is 0 only when each of them is. The matched counts are
    // left to the caller, as they depend on the sequence.
    EXPECT_EQ(m.fp + m.fn + m.idsw + m.frag + m.pt + m.ml + m.idfp + m.idfn, 0);
}

TEST(EvaluateTracking, ResultEqualToTruthScoresOne) {
    std::vector<MotBox> truth, result;
    randomSequence(&truth, &result);
    // The generated result is not used; the truth stands on both sides.
    expectAllOnes(evaluate(truth, truth));
}

// ---- The real ground truth ---------------------------------------------------------

// Its conf-0 rows leave gaps in three trajectories; a result that is the file
// itself keeps them, as false positives, while the gaps break no tracking.
TEST(EvaluateTracking, RealGroundTruthAgainstItself) {
    if (!fileExists(REAL_TRUTH)) GTEST_SKIP() << REAL_TRUTH << " is not here";
    std::vector<MotBox> truth = readReal(REAL_TRUTH);
    TrackingMetrics m = evaluate(truth, truth);
    EXPECT_EQ(m.gt, 4476);
    EXPECT_EQ(m.tp, 4476);
    // The 174 rows of conf 0 are left out as truth but still count as result boxes: 4476 + 174 =
    // 4650 rows in the file. They have no partner, hence false positives.
    EXPECT_EQ(m.fp, 174);
    EXPECT_EQ(m.idsw + m.frag + m.fn, 0);
    EXPECT_EQ(m.mt, 19);
    std::vector<MotBox> kept;
    for (const MotBox& box : truth)
        if (box.conf != 0) kept.push_back(box);
    // Without the conf-0 rows the false positives are gone, and every ratio must be 1.
    expectAllOnes(evaluate(truth, kept));
}

// ---- Assignments against brute force -------------------------------------------------

struct Best {
    // The default is the empty matching, which is always possible, so the search starts from a
    // valid answer and not from a sentinel.
    int32_t count = 0;
    int64_t weight = 0;
};

// Every matching of the pairs from pair k on, each better one replacing best.
void enumerate(const std::vector<WeightedPair>& pairs, size_t k, std::vector<bool>* rowUsed,
               std::vector<bool>* columnUsed, Best current, bool mostFirst, Best* best) {
    // With mostFirst the count decides and the weight breaks ties; otherwise the weight alone
    // decides. Two pairs of total weight 3 beat one pair of weight 5 in the first case and lose to
    // it in the second.
    bool better = mostFirst ? current.count > best->count ||
                                  (current.count == best->count && current.weight > best->weight)
                            : current.weight > best->weight;
    if (better) *best = current;
    // Going on from the pair after the one taken builds each set of pairs once, in one order. Each
    // call also weighs the set it was given, so smaller matchings are compared too.
    for (size_t p = k; p < pairs.size(); ++p) {
        const WeightedPair& pair = pairs[p];
        if ((*rowUsed)[(size_t)pair.row] || (*columnUsed)[(size_t)pair.column]) continue;
        (*rowUsed)[(size_t)pair.row] = (*columnUsed)[(size_t)pair.column] = true;
        // The row and column stay marked during this call and are freed after it, so the next pair
        // in the loop starts from the same marks. The running total is passed by value and needs
        // no undoing.
        enumerate(pairs, p + 1, rowUsed, columnUsed,
                  Best{current.count + 1, current.weight + pair.weight}, mostFirst, best);
        (*rowUsed)[(size_t)pair.row] = (*columnUsed)[(size_t)pair.column] = false;
    }
}

Best chosenTotal(const std::vector<WeightedPair>& pairs, const std::vector<unsigned char>& chosen,
                 int32_t rows, int32_t columns) {
    Best total;
    std::vector<int32_t> rowUses((size_t)rows), columnUses((size_t)columns);
    for (size_t k = 0; k < pairs.size(); ++k) {
        if (!chosen[k]) continue;
        ++total.count;
        total.weight += pairs[k].weight;
        // The counters start at 0, so a second pair in the same row makes this 2 and fails. The
        // total is thus checked to come from a real matching.
        EXPECT_EQ(++rowUses[(size_t)pairs[k].row], 1);
        EXPECT_EQ(++columnUses[(size_t)pairs[k].column], 1);
    }
    return total;
}

TEST(Assignments, MatchBruteForce) {
    std::mt19937 generator(7);
    for (int32_t instance = 0; instance < 300; ++instance) {
        // One to five rows and columns keep the search small: even with all 25 pairs present there
        // are 1546 matchings.
        int32_t rows = 1 + (int32_t)(generator() % 5), columns = 1 + (int32_t)(generator() % 5);
        std::vector<WeightedPair> pairs;
        // About half of the possible pairs exist, with weights 0 to 5. Ties and pairs of weight 0
        // are therefore common, and an instance may have no pair at all.
        for (int32_t r = 0; r < rows; ++r)
            for (int32_t c = 0; c < columns; ++c)
                if (generator() % 2) pairs.push_back({r, c, (int64_t)(generator() % 6)});
        std::vector<unsigned char> chosen(pairs.size());
        // Both runs share the array of flags, so the second function must overwrite what the first
        // one left, or the total below goes wrong.
        for (bool mostFirst : {true, false}) {
            Best best;
            std::vector<bool> rowUsed((size_t)rows), columnUsed((size_t)columns);
            enumerate(pairs, 0, &rowUsed, &columnUsed, Best{}, mostFirst, &best);
            int32_t count = mostFirst ? assignMostPairs(pairs.data(), (int32_t)pairs.size(), rows,
                                                        columns, chosen.data())
                                      : assignHeaviestPairs(pairs.data(), (int32_t)pairs.size(),
                                                            rows, columns, chosen.data());
            Best found = chosenTotal(pairs, chosen, rows, columns);
            EXPECT_EQ(count, found.count);
            EXPECT_EQ(found.weight, best.weight) << "instance " << instance;
            // The count is compared in this mode only. When weight alone decides, a pair of weight
            // 0 may be taken or left with the same total, so several counts are right.
            if (mostFirst) {
                EXPECT_EQ(found.count, best.count) << "instance " << instance;
            }
        }
    }
}

TEST(Assignments, RejectPairsOutsideTheProblem) {
    const WeightedPair pairs[] = {{0, 0, 1}, {0, 3, 1}};
    // The flags start at 9, so a sum of 0 shows that both were cleared although the call fails.
    // Column 3 does not exist in a problem of 2 columns, and -1 keeps that failure apart from a
    // valid count of 0.
    unsigned char chosen[2] = {9, 9};
    EXPECT_EQ(assignMostPairs(pairs, 2, 1, 2, chosen), -1);
    EXPECT_EQ(chosen[0] + chosen[1], 0);
}

} // namespace
