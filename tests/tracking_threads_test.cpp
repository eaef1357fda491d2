// tracking_threads_test.cpp - a whole sequence solved, chained and linked on one thread and on
// several: the same selections and tracks; and a long one's gap pairs, which linking reads a
// window at a time, linked as all of them at once. Built again under ThreadSanitizer (label
// threads).
#include "tracking/tracking.h"

#include "tests/support.h"

#include "utils/filesystem.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Writes directories of synthetic boxes, node pairs and weights, then runs whole sequences over
// them through open, solve, chain, link and release, in that order. One test repeats the run with
// one job and with eight for five solvers and demands equal selections, tracks and link counts.
// The other chains a long sequence, links a copy of its tracks from all gap pairs in memory, then
// lets linkSequence link the original and compares the two. Both rely on boxes and weights being
// pure functions of their inputs.
const int32_t FRAMES = 24;
// Enough frames and gaps for more gap pairs than linkSequence reads at once (several hundred).
const int32_t LONG_FRAMES = 800;
// With 800 frames, gaps of 1 to 6 give 4800 - 21 = 4779 pairs, the 21 being those that would run
// past the last frame.
const int32_t LONG_GAP = 6;
const int32_t BOXES = 6;
const int32_t LARGEST_GAP = 3;
const int64_t SEED = 1700000000;

// A small deterministic generator, so that the directory is the same on every run.
uint32_t nextDraw(uint32_t* state) {
    *state = *state * 1664525u + 1013904223u;
    // The low bits of such a generator repeat after short periods, so the lowest eight are
    // dropped. The state itself wraps modulo 2 to the 32nd, as unsigned arithmetic does.
    return *state >> 8;
}

// Boxes walking right, each missing now and then, so that tracks end and start.
std::vector<Box> frameBoxes(int32_t frame) {
    std::vector<Box> boxes;
    // Seeded from the frame number alone, because makeDirectory asks for the same frame several
    // times and the box and pair files must agree.
    uint32_t state = (uint32_t)frame * 7919u + 1;
    for (int32_t b = 0; b < BOXES; b++) {
        int32_t jitter = (int32_t)(nextDraw(&state) % 5);
        // Each box is missing in every eleventh frame: box 0 in frame 0, box 5 in frame 1, none in
        // frame 2. A hole is thus one frame long, and the frames on either side are a gap of 2
        // apart, within both largest gaps.
        if ((frame * 7 + b * 3) % 11 == 0) continue;
        // Boxes start 40 apart, are 20 wide and jitter by at most 4, so those of one frame never
        // overlap.
        int32_t x = 40 * b + 3 * frame + jitter;
        // Scores run from -0.5 to 1.48 in steps of 0.02.
        boxes.push_back(
            Box{x, 100, x + 20, 160, (double)(nextDraw(&state) % 100) / 50 - 0.5, NO_IDENTITY});
    }
    return boxes;
}

// Near boxes weigh most, and a term of at most 0.012 separates many equal distances. For x1 of 40
// and 43 the distance is 3, giving 0.25 + 0.008 = 0.258.
double pseudoWeight(const Box& a, const Box& b) {
    int32_t distance = a.x1 > b.x1 ? a.x1 - b.x1 : b.x1 - a.x1;
    return 1.0 / (1 + distance) + (double)((a.x1 * 31 + b.x1 * 17) % 13) / 1000;
}

// Writes one box file per frame and the files of every pair up to gap frames apart. The gap must
// be at least the one later given to chainOptions, or linking would look for files that were never
// written.
void makeDirectory(const std::string& directory, int32_t frames, int32_t gap) {
    for (int32_t frame = 0; frame < frames; frame++) {
        writeBoxFile(directory + "BboxPed" + std::to_string(frame) + ".bin", frameBoxes(frame));
        for (int32_t k = 1; k <= gap && frame + k < frames; k++)
            writeAllPairFiles(directory, frame, frame + k, frameBoxes(frame), frameBoxes(frame + k),
                              pseudoWeight);
    }
}

// Holds copies, so that two runs can be compared after their sequences have been released.
struct Outcome {
    std::vector<std::vector<unsigned char>> selections;
    std::vector<std::vector<int32_t>> tracks;
    int32_t linked;
};

// The values are matched to fields by position, so they must follow the order of SequenceOptions.
// The last frame is inclusive, hence frames - 1, and linking uses solveExact whichever solver is
// passed for the selections.
SequenceOptions chainOptions(const std::string& directory, int32_t frames, int32_t gap,
                             SelectionSolver solve, int32_t jobs) {
    return SequenceOptions{directory.c_str(),
                           "Ped",
                           0,
                           frames - 1,
                           solve,
                           jobs,
                           1,
                           0,
                           LinkOptions{gap, 0.05, 0, solveExact},
                           1,
                           1,
                           1,
                           0};
}

Outcome trackOnThreads(const std::string& directory, SelectionSolver solve, int32_t jobs) {
    SequenceOptions options = chainOptions(directory, FRAMES, LARGEST_GAP, solve, jobs);
    TrackedSequence sequence = {};
    Outcome outcome;
    Status status = openSequence(&options, &sequence);
    // EXPECT rather than ASSERT, here and below, because ASSERT needs a function that returns
    // void.
    EXPECT_TRUE(status.ok()) << status.message();
    EXPECT_EQ(solveSequence(&options, &sequence, nullptr, nullptr), 0);
    status = chainSequence(&sequence);
    EXPECT_TRUE(status.ok()) << status.message();
    status = linkSequence(&options, &sequence);
    EXPECT_TRUE(status.ok()) << status.message();
    // Everything is copied out before releaseSequence is called.
    for (const SequencePair& pair : sequence.pairs)
        outcome.selections.push_back(pair.selection);
    outcome.tracks = sequence.tracks;
    outcome.linked = sequence.links.linked;
    releaseSequence(&sequence);
    return outcome;
}

TEST(TrackingThreads, EverySolverGivesOnEightThreadsWhatItGivesOnOne) {
    // Set once and not again between runs, so equal results cannot depend on resetting the seed
    // before each run.
    setSolverSeed(SEED);
    TempDir scratch;
    makeDirectory(scratch.path(), FRAMES, LARGEST_GAP);
    const SelectionSolver solvers[] = {solveProjectedGradient, solveBestResponse, solveSigmoid,
                                       solveConsensus, solveExact};
    for (SelectionSolver solve : solvers) {
        Outcome one = trackOnThreads(scratch.path(), solve, 1);
        Outcome eight = trackOnThreads(scratch.path(), solve, 8);
        EXPECT_EQ(one.selections, eight.selections);
        EXPECT_EQ(one.tracks, eight.tracks);
        EXPECT_EQ(one.linked, eight.linked);
        // Without at least one link, the equal counts above would prove little about linking.
        EXPECT_GT(one.linked, 0);
    }
}

// The chained tracks linked by linkTracks over every gap pair's files, read all at once.
std::vector<std::vector<int32_t>> linkAllAtOnce(const std::string& directory,
                                                TrackedSequence* sequence,
                                                const SequenceOptions& options,
                                                LinkSummary* summary) {
    std::vector<std::vector<NodePair>> pairs;
    std::vector<std::vector<double>> weights;
    std::vector<GapPair> gapPairs;
    // Room for 800 * 6 = 4800 pairs, slightly more than the 4779 that exist, so the outer vectors
    // never grow during the loop.
    pairs.reserve((size_t)(LONG_FRAMES * LONG_GAP));
    weights.reserve(pairs.capacity());
    for (int32_t a = 0; a < LONG_FRAMES; a++)
        for (int32_t b = a + 1; b <= a + LONG_GAP && b < LONG_FRAMES; b++) {
            std::string pair = "Ped" + std::to_string(a) + "_" + std::to_string(b) + ".bin";
            pairs.emplace_back();
            weights.emplace_back();
            // Both files are loaded before GapPair takes the data pointers, since loading fills
            // the vectors.
            EXPECT_TRUE(loadNodePairs((directory + "Nodes" + pair).c_str(), &pairs.back()).ok());
            EXPECT_TRUE(loadDoubles((directory + "Weights" + pair).c_str(), &weights.back()).ok());
            gapPairs.push_back(GapPair{a, b, pairs.back().data(), weights.back().data(),
                                       (int32_t)pairs.back().size()});
        }
    // A copy, because linkTracks rewrites the rows it is given and the sequence must stay merely
    // chained for linkSequence.
    std::vector<std::vector<int32_t>> tracks = sequence->tracks;
    std::vector<int32_t*> rows;
    for (std::vector<int32_t>& row : tracks)
        rows.push_back(row.data());
    EXPECT_EQ(linkTracks(sequence->frames.data(), sequence->frameCount, gapPairs.data(),
                         (int32_t)gapPairs.size(), &options.link, rows.data(), summary),
              1);
    return tracks;
}

TEST(TrackingThreads, GapPairsReadAWindowAtATimeLinkAsAllAtOnce) {
    TempDir scratch;
    makeDirectory(scratch.path(), LONG_FRAMES, LONG_GAP);
    SequenceOptions options = chainOptions(scratch.path(), LONG_FRAMES, LONG_GAP, solveExact, 4);
    TrackedSequence sequence = {};
    ASSERT_TRUE(openSequence(&options, &sequence).ok());
    ASSERT_EQ(solveSequence(&options, &sequence, nullptr, nullptr), 0);
    ASSERT_TRUE(chainSequence(&sequence).ok());
    LinkSummary expected = {};
    // Has to come after chaining and before linkSequence, which changes sequence.tracks; both ways
    // then start from the same chained tracks.
    std::vector<std::vector<int32_t>> tracks =
        linkAllAtOnce(scratch.path(), &sequence, options, &expected);
    ASSERT_TRUE(linkSequence(&options, &sequence).ok());
    EXPECT_EQ(sequence.tracks, tracks);
    EXPECT_EQ(sequence.links.candidates, expected.candidates);
    EXPECT_EQ(sequence.links.linked, expected.linked);
    EXPECT_EQ(sequence.links.tracks, expected.tracks);
    // Ends and starts in most frames: their gap pairs fill several windows.
    EXPECT_GT(expected.ends, LONG_FRAMES / 3);
    // More than 200 links, so the comparison rests on real work across the whole sequence.
    EXPECT_GT(expected.linked, LONG_FRAMES / 4);
    releaseSequence(&sequence);
}

} // namespace
