// tracking_threads_test.cpp - a whole sequence solved, chained and linked on one thread and on
// several: the same selections and tracks. Built again under ThreadSanitizer (label threads).
#include "tracking/tracking.h"

#include "tests/support.h"

#include "utils/filesystem.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

const int32_t FRAMES = 24;
const int32_t BOXES = 6;
const int32_t LARGEST_GAP = 3;
const int64_t SEED = 1700000000;

// A small deterministic generator, so that the directory is the same on every run.
uint32_t nextDraw(uint32_t* state) {
    *state = *state * 1664525u + 1013904223u;
    return *state >> 8;
}

// Boxes walking right, each missing now and then, so that tracks end and start.
std::vector<Box> frameBoxes(int32_t frame) {
    std::vector<Box> boxes;
    uint32_t state = (uint32_t)frame * 7919u + 1;
    for (int32_t b = 0; b < BOXES; b++) {
        int32_t jitter = (int32_t)(nextDraw(&state) % 5);
        if ((frame * 7 + b * 3) % 11 == 0) continue;
        int32_t x = 40 * b + 3 * frame + jitter;
        boxes.push_back(
            Box{x, 100, x + 20, 160, (double)(nextDraw(&state) % 100) / 50 - 0.5, NO_IDENTITY});
    }
    return boxes;
}

double pseudoWeight(const Box& a, const Box& b) {
    int32_t distance = a.x1 > b.x1 ? a.x1 - b.x1 : b.x1 - a.x1;
    return 1.0 / (1 + distance) + (double)((a.x1 * 31 + b.x1 * 17) % 13) / 1000;
}

void makeDirectory(const std::string& directory) {
    for (int32_t frame = 0; frame < FRAMES; frame++) {
        writeBoxFile(directory + "BboxPed" + std::to_string(frame) + ".bin", frameBoxes(frame));
        for (int32_t k = 1; k <= LARGEST_GAP && frame + k < FRAMES; k++)
            writeAllPairFiles(directory, frame, frame + k, frameBoxes(frame), frameBoxes(frame + k),
                              pseudoWeight);
    }
}

struct Outcome {
    std::vector<std::vector<unsigned char>> selections;
    std::vector<std::vector<int32_t>> tracks;
    int32_t linked;
};

Outcome trackOnThreads(const std::string& directory, SelectionSolver solve, int32_t jobs) {
    SequenceOptions options = {directory.c_str(),
                               "Ped",
                               0,
                               FRAMES - 1,
                               solve,
                               jobs,
                               1,
                               0,
                               LinkOptions{LARGEST_GAP, 0.05, 0, solveExact},
                               1,
                               1,
                               1,
                               0};
    TrackedSequence sequence = {};
    Outcome outcome;
    Status status = openSequence(&options, &sequence);
    EXPECT_TRUE(status.ok()) << status.message();
    EXPECT_EQ(solveSequence(&options, &sequence, nullptr, nullptr), 0);
    status = chainSequence(&sequence);
    EXPECT_TRUE(status.ok()) << status.message();
    status = linkSequence(&options, &sequence);
    EXPECT_TRUE(status.ok()) << status.message();
    for (const SequencePair& pair : sequence.pairs)
        outcome.selections.push_back(pair.selection);
    outcome.tracks = sequence.tracks;
    outcome.linked = sequence.links.linked;
    releaseSequence(&sequence);
    return outcome;
}

TEST(TrackingThreads, EverySolverGivesOnEightThreadsWhatItGivesOnOne) {
    setSolverSeed(SEED);
    TempDir scratch;
    makeDirectory(scratch.path());
    const SelectionSolver solvers[] = {solveProjectedGradient, solveBestResponse, solveSigmoid,
                                       solveConsensus, solveExact};
    for (SelectionSolver solve : solvers) {
        Outcome one = trackOnThreads(scratch.path(), solve, 1);
        Outcome eight = trackOnThreads(scratch.path(), solve, 8);
        EXPECT_EQ(one.selections, eight.selections);
        EXPECT_EQ(one.tracks, eight.tracks);
        EXPECT_EQ(one.linked, eight.linked);
        EXPECT_GT(one.linked, 0);
    }
}

} // namespace
