// tracking_linking_test.cpp - linking track ends to later starts across gaps, the short tracks
// taken apart, and the boxes filled in over the frames a linked track misses.
#include "tracking/tracking.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

// Checks the tracking library's linkTracks, dropShortTracks and fillTrackGaps against hand-worked
// and random track tables. A table holds one row of track numbers per frame and one number per
// box; Fixture turns it into the pointer arrays that the library calls take. Linking and dropping
// rewrite the table in place through those pointers, so the tests compare the fixture's own tables
// afterwards, along with the returned counts. Filling leaves the tables alone and puts its boxes
// in a separate list. Solvers are passed in as functions, which lets the linking tests swap in an
// over-selecting one and a dense one.
const int32_t N = NO_TRACK;

// A match of a gap pair: (earlier frame index, row) to (later frame index, row), its weight.
struct Match {
    // Frames are indices into the case's table, counted from 0, not the frame numbers that Fixture
    // hands out from 100.
    int32_t earlier, firstRow, later, secondRow;
    double weight;
};

// One linking problem with its answer. The expected table also fixes the numbering: after linking,
// tracks are renumbered from 1 in the order they are first met, so in the first case the start
// numbered 3 becomes 2, the track it joins.
struct LinkCase {
    const char* name;
    std::vector<std::vector<int32_t>> tracks; // per frame, per box, as chaining left them
    std::vector<Match> matches;
    // Largest distance between the two frame indices of a link, inclusive. An end in frame 0 and a
    // start in frame 3 are 3 apart: out of reach with a gap of 2, linked with a gap of 3.
    int32_t gap;
    // A match must be heavier than this to become a candidate; a weight of exactly 0.5 against a
    // minimum of 0.5 counts as none.
    double minimumWeight;
    std::vector<std::vector<int32_t>> expected;
    // In order: ends, starts, candidates, linked, conflicts, tracks. A track still present in the
    // last frame is not counted as an end, nor one present in the first frame as a start.
    LinkSummary summary;
};

// In the first case tracks 1 and 2 end in frame 0 and track 3 starts in frame 2, giving 2 ends, 1
// start and 2 candidates; 0.9 beats 0.7, so 1 link is made and 2 tracks remain. In the best-pair
// case, the links of 0.8 and 0.8 together outweigh the single 0.9 that would block both of them.
std::vector<LinkCase> linkCases() {
    return {
        {"two ends compete for one start: the stronger match takes it",
         {{1, 2}, {}, {3}},
         {{0, 0, 2, 0, 0.7}, {0, 1, 2, 0, 0.9}},
         2,
         0.5,
         {{1, 2}, {}, {2}},
         {2, 1, 2, 1, 0, 2}},
        {"an end with no start in reach stays an end",
         {{1}, {}, {}, {2}},
         {{0, 0, 3, 0, 0.9}},
         2,
         0.5,
         {{1}, {}, {}, {2}},
         {1, 1, 0, 0, 0, 2}},
        {"the same end reaches that start with a longer gap",
         {{1}, {}, {}, {2}},
         {{0, 0, 3, 0, 0.9}},
         3,
         0.5,
         {{1}, {}, {}, {1}},
         {1, 1, 1, 1, 0, 1}},
        {"a start better left new: its only match is too weak",
         {{1, 2}, {1}, {3}},
         {{0, 1, 2, 0, 0.5}},
         2,
         0.5,
         {{1, 2}, {1}, {3}},
         {2, 1, 0, 0, 0, 3}},
        {"a start better left new: the end's stronger match goes to another start",
         {{1}, {}, {2}, {2, 3}},
         {{0, 0, 2, 0, 0.8}, {0, 0, 3, 1, 0.6}},
         3,
         0.5,
         {{1}, {}, {1}, {1, 2}},
         {1, 2, 2, 1, 0, 2}},
        {"the best pair of links, not the strongest link alone",
         {{1, 2}, {}, {3, 4}},
         {{0, 0, 2, 0, 0.9}, {0, 0, 2, 1, 0.8}, {0, 1, 2, 0, 0.8}},
         2,
         0.5,
         {{1, 2}, {}, {2, 1}},
         {2, 2, 3, 2, 0, 2}},
        {"links chain over several gaps and tracks are numbered by first appearance",
         {{1, 2}, {2}, {}, {3}, {}, {4}},
         {{0, 0, 3, 0, 0.9}, {3, 0, 5, 0, 0.9}},
         3,
         0.5,
         {{1, 2}, {2}, {}, {1}, {}, {1}},
         {3, 2, 2, 2, 0, 2}},
        {"only a track's last box ends it and only its first box starts one",
         {{1}, {1}, {}, {2}, {2}},
         {{0, 0, 3, 0, 0.9}, {1, 0, 4, 0, 0.9}, {1, 0, 3, 0, 0.6}},
         3,
         0.5,
         {{1}, {1}, {}, {1}, {1}},
         {1, 1, 1, 1, 0, 1}},
        {"an end and a start one frame apart that the pair's selection left apart are linked",
         {{1}, {2}},
         {{0, 0, 1, 0, 0.9}},
         2,
         0.5,
         {{1}, {1}},
         {1, 1, 1, 1, 0, 1}},
        {"a bad row and a not-a-number weight link nothing",
         {{1}, {2}, {}, {3}},
         {{1, 0, 3, 7, 0.9}, {1, 0, 3, 0, std::nan("")}},
         3,
         0.5,
         {{1}, {2}, {}, {3}},
         {2, 2, 0, 0, 0, 3}},
    };
}

// Boxes of score 1 whose place encodes frame and row, so that filling is checked too.
Box boxAt(int32_t frame, int32_t row) {
    // Each box is 20 wide and 40 high; frame 2, row 1 gives (20, 100) to (40, 140).
    return Box{10 * frame, 100 * row, 10 * frame + 20, 100 * row + 40, 1, NO_IDENTITY};
}

// Owns the data behind the raw pointers that the library calls receive. A copy would still point
// into the source's vectors, so each test builds its own in place.
struct Fixture {
    std::vector<std::vector<Box>> boxes;
    std::vector<TrackFrame> frames;
    std::vector<std::vector<int32_t>> tracks;
    // Points into the inner vectors of tracks, which is how a call's new numbers show up there.
    // Resizing a row of tracks afterwards would leave its pointer dangling.
    std::vector<int32_t*> rows;
    std::vector<std::vector<NodePair>> pairs;
    std::vector<std::vector<double>> weights;
    std::vector<GapPair> gapPairs;

    // The outer vectors of pairs and weights get their full size up front, one slot per match, so
    // each slot can be filled and its address taken in the same step.
    Fixture(const std::vector<std::vector<int32_t>>& given, const std::vector<Match>& matches)
        : tracks(given), pairs(matches.size()), weights(matches.size()) {
        for (size_t k = 0; k < given.size(); k++) {
            boxes.emplace_back();
            for (size_t row = 0; row < given[k].size(); row++)
                boxes.back().push_back(boxAt((int32_t)k, (int32_t)row));
        }
        // A separate loop, because adding rows to a frame can move its boxes; addresses are taken
        // once every row is in. An empty frame passes a count of 0, and its pointer may be null.
        for (size_t k = 0; k < boxes.size(); k++)
            frames.push_back(
                TrackFrame{(int32_t)(100 + k), boxes[k].data(), (int32_t)boxes[k].size()});
        for (auto& frame : tracks)
            rows.push_back(frame.data());
        // One gap pair per match, as the pair files of a sequence would hold them.
        for (size_t m = 0; m < matches.size(); m++) {
            pairs[m].push_back(NodePair{matches[m].firstRow, matches[m].secondRow});
            weights[m].push_back(matches[m].weight);
            // The two frames go in as indices and the final 1 is the number of node pairs, so two
            // matches between the same frames become two gap pairs.
            gapPairs.push_back(GapPair{matches[m].earlier, matches[m].later, pairs[m].data(),
                                       weights[m].data(), 1});
        }
    }
};

// Compares count by count, so that a failure shows which one differs.
void expectSummary(const LinkSummary& actual, const LinkSummary& expected) {
    EXPECT_EQ(actual.ends, expected.ends);
    EXPECT_EQ(actual.starts, expected.starts);
    EXPECT_EQ(actual.candidates, expected.candidates);
    EXPECT_EQ(actual.linked, expected.linked);
    EXPECT_EQ(actual.conflicts, expected.conflicts);
    EXPECT_EQ(actual.tracks, expected.tracks);
}

TEST(LinkTracks, FollowsTheLinkingRuleOnHandMadeEndsAndStarts) {
    for (const LinkCase& c : linkCases()) {
        SCOPED_TRACE(c.name);
        Fixture fixture(c.tracks, c.matches);
        // The zero is the gap penalty: here a link's length matters only through the largest gap
        // allowed.
        LinkOptions options = {c.gap, c.minimumWeight, 0, solveExact};
        LinkSummary summary;
        ASSERT_EQ(linkTracks(fixture.frames.data(), (int32_t)fixture.frames.size(),
                             fixture.gapPairs.data(), (int32_t)fixture.gapPairs.size(), &options,
                             fixture.rows.data(), &summary),
                  1);
        EXPECT_EQ(fixture.tracks, c.expected);
        expectSummary(summary, c.summary);
    }
}

// A heuristic may select two candidates that share an end: the stronger keeps it.
unsigned char* selectEverything(double*, const double*, int32_t n, unsigned char* output) {
    // Follows the solver convention: write into the caller's buffer if there is one, otherwise
    // return malloc memory. If the allocation fails, the loop is skipped and null is returned.
    unsigned char* selection = output ? output : (unsigned char*)malloc((size_t)n);
    for (int32_t i = 0; selection && i < n; i++)
        selection[i] = 1;
    return selection;
}

// Both candidates leave the one end in frame 0, and the solver selects both. The 0.7 link to row 1
// is kept and the 0.6 link to row 0 is dropped and counted as the 1 conflict, so row 0 starts
// track 2.
TEST(LinkTracks, ASelectionThatSharesAnEndKeepsTheStrongerLink) {
    Fixture fixture({{1}, {}, {2, 3}}, {{0, 0, 2, 0, 0.6}, {0, 0, 2, 1, 0.7}});
    LinkOptions options = {2, 0.5, 0, selectEverything};
    LinkSummary summary;
    ASSERT_EQ(linkTracks(fixture.frames.data(), 3, fixture.gapPairs.data(), 2, &options,
                         fixture.rows.data(), &summary),
              1);
    EXPECT_EQ(fixture.tracks, (std::vector<std::vector<int32_t>>{{1}, {}, {2, 1}}));
    expectSummary(summary, LinkSummary{1, 2, 2, 1, 1, 2});
}

// Every frame a link skips costs the gap penalty: without it the stronger, later start wins.
TEST(LinkTracks, TheGapPenaltyFavoursTheNearerStart) {
    const struct {
        double penalty;
        // With a penalty of 0.05, the link to frame 2 skips one frame and is worth 0.8 - 0.05 =
        // 0.75, while the link to frame 4 skips three and is worth 0.85 - 0.15 = 0.70. Without a
        // penalty 0.85 beats 0.80.
        std::vector<std::vector<int32_t>> expected;
    } cases[] = {{0, {{1}, {}, {2}, {}, {1}}}, {0.05, {{1}, {}, {1}, {}, {2}}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.penalty);
        Fixture fixture({{1}, {}, {2}, {}, {3}}, {{0, 0, 2, 0, 0.8}, {0, 0, 4, 0, 0.85}});
        LinkOptions options = {4, 0.5, c.penalty, solveExact};
        LinkSummary summary;
        ASSERT_EQ(linkTracks(fixture.frames.data(), 5, fixture.gapPairs.data(), 2, &options,
                             fixture.rows.data(), &summary),
                  1);
        EXPECT_EQ(fixture.tracks, c.expected);
    }
}

// solveExact on the dense matrix: solveSparse densifies the linking's conflicts for any
// solver but solveExact itself, so this is the exact search over the n x n form.
unsigned char* solveExactDense(double* weights, const double* conflicts, int32_t n,
                               unsigned char* output) {
    // The two anchors come last and conflict with nothing.
    for (int32_t i = 0; i < n; i++)
        for (int32_t j = 0; j < n; j++) {
            // The index is computed in size_t so that n times n cannot overflow 32 bits.
            double entry = conflicts[(size_t)i * (size_t)n + (size_t)j];
            bool anchor = i >= n - 2 || j >= n - 2;
            // Two different candidates either conflict with exactly the penalty or not at all, and
            // the diagonal is zero. This checks the densified matrix itself before the search
            // relies on it.
            EXPECT_TRUE(entry == 0 || (!anchor && i != j && entry == LINK_CONFLICT_PENALTY));
        }
    return solveExact(weights, conflicts, n, output);
}

// Random tracks over a few frames, and matches of random weight between rows of frames up to
// the gap apart.
LinkCase randomLinkCase(uint32_t seed) {
    // The seed makes a run repeatable, but the standard leaves the distributions' algorithms to
    // the library, so another standard library may draw other cases. The test therefore compares
    // two solutions instead of expecting fixed tables.
    std::mt19937 random(seed);
    std::uniform_int_distribution<int32_t> rowCount(1, 4), track(0, 12);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const int32_t frames = 9, gap = 3;
    // The expected table and the summary stay empty, since the dense run supplies the answer.
    LinkCase c = {"random", {}, {}, gap, 0.3, {}, {}};
    for (int32_t k = 0; k < frames; k++) {
        c.tracks.emplace_back();
        // The row count is drawn once, when the loop starts, and then counted down.
        for (int32_t row = rowCount(random); row > 0; row--) {
            int32_t t = track(random);
            // A draw of 0, one in thirteen on average, leaves the box without a track. Numbers are
            // drawn independently, so one can recur after a break or even within a frame.
            c.tracks.back().push_back(t == 0 ? N : t);
        }
    }
    for (int32_t a = 0; a < frames; a++)
        for (int32_t b = a + 1; b <= a + gap && b < frames; b++)
            for (size_t i = 0; i < c.tracks[(size_t)a].size(); i++)
                for (size_t j = 0; j < c.tracks[(size_t)b].size(); j++)
                    if (unit(random) < 0.5)
                        c.matches.push_back(Match{a, (int32_t)i, b, (int32_t)j, unit(random)});
    return c;
}

// The linking's conflicts as the share-an-end-or-start rule give the selections of the dense
// matrix they stand for.
TEST(LinkTracks, TheRuleSolvedSparselyLinksAsTheDenseMatrixDoes) {
    int64_t candidates = 0, linked = 0;
    for (uint32_t seed = 1; seed <= 300; seed++) {
        SCOPED_TRACE(seed);
        LinkCase c = randomLinkCase(seed);
        // Linking overwrites its tracks, so each run needs a fixture of its own, built from the
        // same case.
        Fixture sparse(c.tracks, c.matches), dense(c.tracks, c.matches);
        LinkOptions sparseOptions = {c.gap, c.minimumWeight, 0.01, solveExact};
        LinkOptions denseOptions = {c.gap, c.minimumWeight, 0.01, solveExactDense};
        LinkSummary sparseSummary, denseSummary;
        ASSERT_EQ(linkTracks(sparse.frames.data(), (int32_t)sparse.frames.size(),
                             sparse.gapPairs.data(), (int32_t)sparse.gapPairs.size(),
                             &sparseOptions, sparse.rows.data(), &sparseSummary),
                  1);
        ASSERT_EQ(linkTracks(dense.frames.data(), (int32_t)dense.frames.size(),
                             dense.gapPairs.data(), (int32_t)dense.gapPairs.size(), &denseOptions,
                             dense.rows.data(), &denseSummary),
                  1);
        EXPECT_EQ(sparse.tracks, dense.tracks);
        expectSummary(sparseSummary, denseSummary);
        candidates += denseSummary.candidates;
        linked += denseSummary.linked;
    }
    // The instances are no trivial ones: many candidates, and rivals among them.
    EXPECT_GT(candidates, 1000);
    // Fewer than three quarters of the candidates may end up linked; if nearly all were, few would
    // be competing and the comparison would prove little.
    EXPECT_LT(linked, candidates * 3 / 4);
}

// A track stays when its box count is at least the minimum. With a minimum of 3, track 1 with two
// boxes goes and its boxes become untracked, while track 2 with three stays and is renumbered 1.
// The summary holds the tracks dropped, the boxes they had and the tracks left.
TEST(DropShortTracks, TakesApartTracksOfTooFewBoxesAndNumbersTheRestByFirstAppearance) {
    const struct {
        const char* name;
        std::vector<std::vector<int32_t>> tracks;
        int32_t minimumLength;
        std::vector<std::vector<int32_t>> expected;
        ShortTrackSummary summary;
    } cases[] = {
        {"a minimum of 1 keeps every track", {{1, 2}, {2}}, 1, {{1, 2}, {2}}, {0, 0, 2}},
        {"a track of exactly the minimum stays, one box fewer goes",
         {{1, 2}, {1, 2}, {2}},
         3,
         {{N, 1}, {N, 1}, {1}},
         {1, 2, 1}},
        {"boxes count, not frames spanned: a linked track with a gap",
         {{1}, {}, {}, {}, {1}, {2}, {2}, {2}},
         3,
         {{N}, {}, {}, {}, {N}, {1}, {1}, {1}},
         {1, 2, 1}},
        {"untracked boxes and unused numbers stay out of the count",
         {{N, 5}, {5, N}, {9}},
         2,
         {{N, 1}, {1, N}, {N}},
         {1, 1, 1}},
        {"every track too short", {{1}, {2}}, 2, {{N}, {N}}, {2, 2, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture fixture(c.tracks, {});
        ShortTrackSummary summary;
        ASSERT_EQ(dropShortTracks(fixture.frames.data(), (int32_t)fixture.frames.size(),
                                  fixture.rows.data(), c.minimumLength, &summary),
                  1);
        EXPECT_EQ(fixture.tracks, c.expected);
        EXPECT_EQ(summary.dropped, c.summary.dropped);
        EXPECT_EQ(summary.boxes, c.summary.boxes);
        EXPECT_EQ(summary.tracks, c.summary.tracks);
    }
}

TEST(FillTrackGaps, MovesEveryCornerLinearlyOverTheMissedFrames) {
    // Track 1: frame 0 at (0, 0)-(10, 20), frame 3 at (30, 6)-(46, 20); track 2 is unbroken.
    std::vector<std::vector<Box>> boxes = {
        {{0, 0, 10, 20, 1, NO_IDENTITY}, {0, 0, 5, 5, 1, NO_IDENTITY}},
        {{0, 0, 5, 5, 1, NO_IDENTITY}},
        {},
        {{30, 6, 46, 20, 1, NO_IDENTITY}}};
    // Track 1 is missing from the frames at index 1 and 2, so its boxes there lie one third and
    // two thirds of the way between its known ones.
    std::vector<std::vector<int32_t>> tracks = {{1, 2}, {2}, {}, {1}};
    std::vector<TrackFrame> frames;
    std::vector<const int32_t*> rows;
    for (size_t k = 0; k < boxes.size(); k++) {
        frames.push_back(TrackFrame{(int32_t)(50 + k), boxes[k].data(), (int32_t)boxes[k].size()});
        rows.push_back(tracks[k].data());
    }
    // Starts with a stale entry: the call must replace the list's contents, not append to them, or
    // the size check below would find 3.
    std::vector<MotBox> filled = {MotBox{}};
    ASSERT_TRUE(fillTrackGaps(frames.data(), 4, rows.data(), &filled).ok());
    ASSERT_EQ(filled.size(), 2u);
    // The right edge moves from 10 to 46, 12 per frame, and the left edge from 0 to 30. At index 1
    // that gives 10 to 22, a width of 12; the top moves from 0 to 6 while the bottom stays at 20,
    // a height of 18.
    const MotBox expected[] = {{51, 1, 10, 2, 12, 18, FILLED_BOX_CONF, -1, -1, -1},
                               {52, 1, 20, 4, 14, 16, FILLED_BOX_CONF, -1, -1, -1}};
    for (size_t i = 0; i < filled.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(filled[i].frame, expected[i].frame);
        EXPECT_EQ(filled[i].id, expected[i].id);
        EXPECT_DOUBLE_EQ(filled[i].left, expected[i].left);
        EXPECT_DOUBLE_EQ(filled[i].top, expected[i].top);
        EXPECT_DOUBLE_EQ(filled[i].width, expected[i].width);
        EXPECT_DOUBLE_EQ(filled[i].height, expected[i].height);
        EXPECT_EQ(filled[i].conf, FILLED_BOX_CONF);
        EXPECT_EQ(filled[i].x, -1);
    }
    // No track misses a frame: nothing to fill.
    ASSERT_TRUE(fillTrackGaps(frames.data(), 2, rows.data(), &filled).ok());
    // Within the first two frames track 1 has just one box and no later one to move towards, so a
    // track is not extended past its last box.
    EXPECT_TRUE(filled.empty());
    // A tracked box that touches the filled box's area takes its place; an untracked one does not.
    boxes[2] = {{33, 19, 40, 30, 1, NO_IDENTITY}, {0, 0, 60, 60, -3, NO_IDENTITY}};
    tracks[2] = {3, NO_TRACK};
    // Assigning new contents to the vectors may have moved their storage, so both pointers are
    // taken again.
    frames[2] = TrackFrame{52, boxes[2].data(), 2};
    rows[2] = tracks[2].data();
    ASSERT_TRUE(fillTrackGaps(frames.data(), 4, rows.data(), &filled).ok());
    // The filled box of frame 52 would span (20, 4) to (34, 20), and the tracked box from (33, 19)
    // overlaps it by one unit each way, so just the one in frame 51 is left.
    ASSERT_EQ(filled.size(), 1u);
    EXPECT_EQ(filled[0].frame, 51);
    // Overwrites an element in place, so the pointers stay valid. The shared area is now zero and
    // frame 52 is filled again, although the untracked box still covers the whole place.
    boxes[2][0] = Box{34, 20, 40, 30, 1, NO_IDENTITY}; // only touches the corner (34, 20)
    ASSERT_TRUE(fillTrackGaps(frames.data(), 4, rows.data(), &filled).ok());
    EXPECT_EQ(filled.size(), 2u);
}

} // namespace
