// tracking_tracker_test.cpp - the tracker built from the boxes alone: its one-to-one selections
// against a brute-force optimum, a linking round on a small table of tracklets against the best
// set of links found by trying every one, and two walkers who cross, kept apart by motion or by
// colour and swapped without either.
#include "tracking/tracking_internal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

const double TOLERANCE = 1e-9;

// The largest sum of gains of a set of candidates that share no end and no start, over every
// subset of the candidates of positive gain.
double bruteForceBest(const std::vector<OneToOneCandidate>& candidates) {
    size_t n = candidates.size();
    double best = 0;
    for (uint32_t mask = 0; mask < (1u << n); mask++) {
        double sum = 0;
        bool valid = true;
        for (size_t i = 0; i < n && valid; i++) {
            if (!(mask >> i & 1)) continue;
            if (!(candidates[i].gain > 0)) valid = false;
            for (size_t j = i + 1; j < n && valid; j++)
                if ((mask >> j & 1) && (candidates[i].end == candidates[j].end ||
                                        candidates[i].start == candidates[j].start))
                    valid = false;
            sum += candidates[i].gain;
        }
        if (valid) best = std::max(best, sum);
    }
    return best;
}

// The selection's sum of gains, after checking that it shares no end and no start.
double selectedSum(const std::vector<OneToOneCandidate>& candidates,
                   const std::vector<unsigned char>& selected) {
    double sum = 0;
    for (size_t i = 0; i < candidates.size(); i++) {
        if (!selected[i]) continue;
        EXPECT_GT(candidates[i].gain, 0) << "candidate " << i;
        for (size_t j = i + 1; j < candidates.size(); j++) {
            if (!selected[j]) continue;
            EXPECT_FALSE(candidates[i].end == candidates[j].end ||
                         candidates[i].start == candidates[j].start)
                << "candidates " << i << " and " << j;
        }
        sum += candidates[i].gain;
    }
    return sum;
}

std::vector<OneToOneCandidate> randomCandidates(uint32_t seed, int32_t count, int32_t ends) {
    std::mt19937 generator(seed);
    std::uniform_int_distribution<int32_t> side(0, ends - 1);
    std::uniform_real_distribution<double> gain(-0.2, 1.0);
    std::vector<OneToOneCandidate> candidates;
    for (int32_t i = 0; i < count; i++)
        candidates.push_back(OneToOneCandidate{side(generator), side(generator), gain(generator)});
    return candidates;
}

TEST(OneToOne, SelectionsReachTheBruteForceOptimum) {
    struct Case {
        const char* name;
        std::vector<OneToOneCandidate> candidates;
    } cases[] = {
        {"none", {}},
        {"a lone candidate", {{0, 0, 0.4}}},
        {"only gains of 0 or below, and not a number", {{0, 0, 0}, {1, 1, -1}, {2, 2, NAN}}},
        {"two weak beat one strong that blocks both", {{0, 0, 1.0}, {0, 1, 0.6}, {1, 0, 0.6}}},
        {"one strong beats two weak", {{0, 0, 1.0}, {0, 1, 0.4}, {1, 0, 0.4}}},
        {"an end and a start of the same number do not conflict", {{3, 3, 0.5}, {4, 3, 0.2}}},
        {"two groups far apart", {{0, 0, 0.3}, {0, 1, 0.5}, {7, 7, 0.9}, {8, 7, 0.8}}},
        {"random, dense", randomCandidates(1, 12, 4)},
        {"random, sparse", randomCandidates(2, 14, 9)},
        {"random, many ends", randomCandidates(3, 16, 12)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> selected;
        ASSERT_TRUE(selectOneToOne(c.candidates, &selected).ok());
        ASSERT_EQ(selected.size(), c.candidates.size());
        EXPECT_NEAR(selectedSum(c.candidates, selected), bruteForceBest(c.candidates), TOLERANCE);
    }
}

// Bhattacharyya distances worked out by hand: sqrt(1 - sum sqrt(a b)) per part, averaged over
// the parts both descriptors have.
TEST(DescriptorDistance, AveragesThePartsBothHave) {
    struct Case {
        const char* name;
        std::vector<double> a, b; // two parts of two bins
        double expected;
    } cases[] = {
        {"the same", {0.5, 0.5, 1, 0}, {0.5, 0.5, 1, 0}, 0},
        {"one part disjoint, one the same", {1, 0, 0.5, 0.5}, {0, 1, 0.5, 0.5}, 0.5},
        {"a quarter against a half",
         {0.25, 0.75, 1, 0},
         {0.5, 0.5, 1, 0},
         std::sqrt(1 - std::sqrt(0.125) - std::sqrt(0.375)) / 2},
        {"a part missing on one side counts not", {1, 0, 0, 0}, {0, 1, 0.5, 0.5}, 1},
        {"no part on both sides", {1, 0, 0, 0}, {0, 0, 1, 0}, NAN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double distance = descriptorDistance(c.a.data(), c.b.data(), 2, 2);
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(distance));
        else
            EXPECT_NEAR(distance, c.expected, TOLERANCE);
    }
}

// ---- A linking round ---------------------------------------------------------------------

// A tracklet of the table: boxes in frames first to last, all of one shape.
struct Tracklet {
    int32_t first, last;
};

const int32_t BOX_SIZE = 40;

// Frames 0 to frameCount - 1, one box a tracklet in each frame it covers, all on one spot, so
// that every candidate's gain is linkGain - gapCost x (gap - 1) without motion and colour.
struct TrackletTable {
    std::vector<std::vector<Box>> boxes;
    std::vector<TrackFrame> frames;
    std::vector<TrackPath> paths;

    TrackletTable(int32_t frameCount, const std::vector<Tracklet>& tracklets)
        : boxes((size_t)frameCount) {
        for (const Tracklet& tracklet : tracklets) {
            TrackPath path;
            for (int32_t k = tracklet.first; k <= tracklet.last; k++) {
                path.push_back(BoxRef{k, (int32_t)boxes[(size_t)k].size()});
                boxes[(size_t)k].push_back(Box{10, 10, 10 + BOX_SIZE, 10 + BOX_SIZE, 1, -1});
            }
            paths.push_back(path);
        }
        for (int32_t k = 0; k < frameCount; k++)
            frames.push_back(
                TrackFrame{k, boxes[(size_t)k].data(), (int32_t)boxes[(size_t)k].size()});
    }
};

// The best total gain of links from ends to later starts within the gap, one link an end and a
// start at most, by trying every set of the possible links.
double bestLinks(const std::vector<Tracklet>& tracklets, int32_t gap, double linkGain,
                 double gapCost) {
    std::vector<OneToOneCandidate> possible;
    for (int32_t e = 0; e < (int32_t)tracklets.size(); e++)
        for (int32_t s = 0; s < (int32_t)tracklets.size(); s++) {
            int32_t skipped = tracklets[(size_t)s].first - tracklets[(size_t)e].last;
            if (skipped >= 1 && skipped <= gap)
                possible.push_back(OneToOneCandidate{e, s, linkGain - gapCost * (skipped - 1)});
        }
    double best = 0;
    for (uint32_t mask = 0; mask < (1u << possible.size()); mask++) {
        double sum = 0;
        bool valid = true;
        for (size_t i = 0; i < possible.size() && valid; i++) {
            if (!(mask >> i & 1)) continue;
            valid = possible[i].gain > 0;
            for (size_t j = i + 1; j < possible.size() && valid; j++)
                if ((mask >> j & 1) &&
                    (possible[i].end == possible[j].end || possible[i].start == possible[j].start))
                    valid = false;
            sum += possible[i].gain;
        }
        if (valid) best = std::max(best, sum);
    }
    return best;
}

TEST(LinkRound, TakesTheBestSetOfLinks) {
    struct Case {
        const char* name;
        int32_t frameCount;
        std::vector<Tracklet> tracklets;
        int32_t gap;
        double gapCost;
    } cases[] = {
        {"a chain of three", 12, {{0, 2}, {4, 6}, {8, 11}}, 3, 0.1},
        {"two ends, one start: the nearer end", 10, {{0, 2}, {0, 4}, {6, 9}}, 5, 0.1},
        {"a gap past the round's reach", 10, {{0, 1}, {6, 9}}, 3, 0.1},
        {"crossed offers: the pairing of the smaller gaps",
         14,
         {{0, 3}, {0, 5}, {7, 13}, {9, 13}},
         8,
         0.05},
        {"a costly gap that is not worth it", 20, {{0, 1}, {19, 19}}, 30, 0.1},
    };
    TrackerOptions options;
    options.motion = 0;
    options.appearance = 0;
    options.maximumStep = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        options.gapCost = c.gapCost;
        TrackletTable table(c.frameCount, c.tracklets);
        std::vector<std::vector<size_t>> trackletOf((size_t)c.frameCount);
        for (size_t t = 0; t < table.paths.size(); t++)
            for (BoxRef ref : table.paths[t])
                trackletOf[(size_t)ref.frame].push_back(t);
        TrackerInput input{table.frames.data(), c.frameCount, nullptr, 0, 0, &options};
        int32_t links = 0;
        ASSERT_TRUE(linkRound(input, c.gap, &table.paths, &links).ok());
        // The round's links as the gains the test computes: each joined path's inner gaps.
        double sum = 0;
        int32_t counted = 0;
        for (const TrackPath& path : table.paths)
            for (size_t k = 1; k < path.size(); k++) {
                size_t from = trackletOf[(size_t)path[k - 1].frame][(size_t)path[k - 1].row];
                if (trackletOf[(size_t)path[k].frame][(size_t)path[k].row] == from) continue;
                int32_t skipped = path[k].frame - path[k - 1].frame;
                sum += options.linkGain - c.gapCost * (skipped - 1);
                counted++;
            }
        EXPECT_NEAR(sum, bestLinks(c.tracklets, c.gap, options.linkGain, c.gapCost), TOLERANCE);
        EXPECT_EQ(links, counted);
    }
}

// ---- Two walkers who cross ------------------------------------------------------------------

const int32_t WALK_FRAMES = 21;
const int32_t WIDTH = 30, HEIGHT = 80;
const int32_t PARTS = 2, BINS = 4;

// A walker's box centre in frame k, and the frame it is not detected in.
struct Walker {
    double x0, y0, vx, vy; // centre at frame 0 and its steps
    int32_t missed;
    int32_t colour; // the histogram bin both parts of its descriptor fill
    double swapAt;  // from this frame its lateral place is the other walker's (NAN: never)
};

struct Scene {
    std::vector<std::vector<Box>> boxes;
    std::vector<std::vector<int32_t>> walkerOf; // per frame, per row
    std::vector<FrameAppearance> appearance;
    std::vector<TrackFrame> frames;
};

Scene walk(const Walker (&walkers)[2]) {
    Scene scene;
    scene.boxes.resize(WALK_FRAMES);
    scene.walkerOf.resize(WALK_FRAMES);
    scene.appearance.resize(WALK_FRAMES);
    for (int32_t k = 0; k < WALK_FRAMES; k++) {
        for (int32_t w = 0; w < 2; w++) {
            const Walker& walker = walkers[w];
            if (k == walker.missed) continue;
            const Walker& lateral = k >= walker.swapAt ? walkers[1 - w] : walker;
            int32_t cx = (int32_t)std::lround(walker.x0 + walker.vx * k);
            int32_t cy = (int32_t)std::lround(lateral.y0 + lateral.vy * k);
            scene.boxes[(size_t)k].push_back(
                Box{cx - WIDTH / 2, cy - HEIGHT / 2, cx + WIDTH / 2, cy + HEIGHT / 2, 1, -1});
            scene.walkerOf[(size_t)k].push_back(w);
            for (int32_t p = 0; p < PARTS; p++)
                for (int32_t b = 0; b < BINS; b++)
                    scene.appearance[(size_t)k].values.push_back(b == walker.colour ? 1 : 0);
        }
    }
    for (int32_t k = 0; k < WALK_FRAMES; k++)
        scene.frames.push_back(
            TrackFrame{k, scene.boxes[(size_t)k].data(), (int32_t)scene.boxes[(size_t)k].size()});
    return scene;
}

// True when every track holds the boxes of one walker only, and each walker one track.
bool walkersKept(const Scene& scene, bool motion, bool colour) {
    TrackerOptions options;
    options.motion = motion ? 1 : 0;
    options.appearance = colour ? 1 : 0;
    options.minimumLength = 1;
    std::vector<std::vector<int32_t>> tracks;
    std::vector<MotBox> filled;
    TrackerSummary summary;
    std::vector<FrameAppearance> none;
    Status status = buildTracks(scene.frames.data(), WALK_FRAMES, colour ? scene.appearance : none,
                                PARTS, BINS, options, &tracks, &filled, &summary);
    EXPECT_TRUE(status.ok()) << status.message();
    int32_t trackOf[2] = {NO_TRACK, NO_TRACK};
    for (int32_t k = 0; k < WALK_FRAMES; k++)
        for (size_t row = 0; row < tracks[(size_t)k].size(); row++) {
            int32_t w = scene.walkerOf[(size_t)k][row];
            int32_t track = tracks[(size_t)k][row];
            if (trackOf[w] == NO_TRACK) trackOf[w] = track;
            if (track != trackOf[w]) return false;
        }
    return trackOf[0] != trackOf[1] && summary.tracks == 2;
}

TEST(CrossingWalkers, MotionOrColourKeepsThemApart) {
    // Head on along one line, one faster than the other: they meet near frame 11, and each is
    // missed once there, so that after it the box nearest each one's last box is the other's.
    const Walker headOn[2] = {{100, 200, 8, 0, 11, 0, NAN}, {260, 200, -6, 0, 12, 3, NAN}};
    // Side by side at one speed, two walkers who trade their lateral places while both are
    // missed, so that every box after it lies where the other one walked.
    const Walker sideBySide[2] = {{100, 200, 4, 0, 10, 0, 10},
                                  {100, 200 + HEIGHT / 2, 4, 0, 10, 3, 10}};
    struct Case {
        const char* name;
        const Walker (&walkers)[2];
        bool motion, colour, kept;
    } cases[] = {
        {"head on, neither cue: they swap", headOn, false, false, false},
        {"head on, motion alone keeps them", headOn, true, false, true},
        {"side by side, neither cue: they swap", sideBySide, false, false, false},
        {"side by side, motion alone swaps them", sideBySide, true, false, false},
        {"side by side, colour alone keeps them", sideBySide, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene = walk(c.walkers);
        EXPECT_EQ(walkersKept(scene, c.motion, c.colour), c.kept);
    }
}

// One walk whose colours change half way, joined frame by frame regardless of colour: the cut
// parts it at the change, and only there.
TEST(ColourCuts, ATrackIsCutWhereItsColoursChange) {
    const int32_t frames = 20, change = 12;
    std::vector<std::vector<Box>> boxes((size_t)frames);
    std::vector<FrameAppearance> appearance((size_t)frames);
    std::vector<TrackFrame> trackFrames;
    for (int32_t k = 0; k < frames; k++) {
        boxes[(size_t)k].push_back(Box{100 + 2 * k, 100, 130 + 2 * k, 180, 1, -1});
        for (int32_t p = 0; p < PARTS; p++)
            for (int32_t b = 0; b < BINS; b++)
                appearance[(size_t)k].values.push_back(b == (k < change ? 0 : 3) ? 1 : 0);
        trackFrames.push_back(TrackFrame{k, boxes[(size_t)k].data(), 1});
    }
    const struct {
        const char* name;
        double splitDistance;
        std::vector<int32_t> expected; // the track of each frame's box
    } cases[] = {
        {"cut at the change", 0.2, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2}},
        {"never cut", 1, std::vector<int32_t>((size_t)frames, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TrackerOptions options;
        options.trackletAppearanceWeight = 0;
        options.appearanceGate = 1;
        options.linkGaps.clear();
        options.relinkRounds = 0;
        options.minimumLength = 1;
        options.splitDistance = c.splitDistance;
        options.splitFrames = 4;
        std::vector<std::vector<int32_t>> tracks;
        std::vector<MotBox> filled;
        TrackerSummary summary;
        ASSERT_TRUE(buildTracks(trackFrames.data(), frames, appearance, PARTS, BINS, options,
                                &tracks, &filled, &summary)
                        .ok());
        for (int32_t k = 0; k < frames; k++)
            EXPECT_EQ(tracks[(size_t)k][0], c.expected[(size_t)k]) << "frame " << k;
    }
}

} // namespace
