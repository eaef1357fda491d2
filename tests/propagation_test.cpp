// propagation_test.cpp - identities proposed from a selection of candidate matches.
#include "annotation/annotation.h"

#include "tests/support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ProposeIdentities, SelectedMatchesCarryIdentitiesToBoxesWithout) {
    const struct {
        const char* name;
        std::vector<int32_t> first;  // identities of the first frame's boxes
        std::vector<int32_t> second; // of the second frame's, before
        std::vector<NodePair> pairs;
        std::vector<unsigned char> selection;
        std::vector<int32_t> expected; // of the second frame's, after
        int32_t proposed;
    } cases[] = {
        {"crossed matches", {4, 7}, {-1, -1}, {{0, 1}, {1, 0}}, {1, 1}, {7, 4}, 2},
        {"an unselected match", {4, 7}, {-1, -1}, {{0, 1}, {1, 0}}, {0, 1}, {7, -1}, 1},
        {"a box that has one keeps it", {4, 7}, {2, -1}, {{0, 0}, {1, 1}}, {1, 1}, {2, 7}, 1},
        {"from a box without one", {-1, 7}, {-1, -1}, {{0, 0}, {1, 1}}, {1, 1}, {-1, 7}, 1},
        {"an identity the frame holds", {4, 7}, {-1, 4}, {{0, 0}, {1, 1}}, {1, 1}, {-1, 4}, 0},
        {"two matches to one box: the first", {4, 7}, {-1}, {{0, 0}, {1, 0}}, {1, 1}, {4}, 1},
        {"one box to two: the first", {4}, {-1, -1}, {{0, 0}, {0, 1}}, {1, 1}, {4, -1}, 1},
        {"matches outside the frames",
         {4, 7},
         {-1, -1},
         {{-1, 0}, {2, 1}, {0, 2}, {1, -5}},
         {1, 1, 1, 1},
         {-1, -1},
         0},
        {"no candidates", {4}, {-1}, {}, {}, {-1}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Box> first = boxesWithIds(c.first);
        std::vector<Box> second = boxesWithIds(c.second);
        int32_t proposed = proposeIdentities(first.data(), (int32_t)first.size(), second.data(),
                                             (int32_t)second.size(), c.pairs.data(),
                                             c.selection.data(), (int32_t)c.pairs.size());
        EXPECT_EQ(proposed, c.proposed);
        EXPECT_EQ(idsOf(second), c.expected);
        EXPECT_EQ(idsOf(first), c.first);
    }
}

} // namespace

// ---- The look-back over earlier frames ---------------------------------------------------

namespace {

// Frames oldest first, the last one given identities, and the selected
// candidates of each link (every candidate listed is selected).
struct LookBackCase {
    const char* name;
    std::vector<std::vector<int32_t>> frames; // identities of each frame's boxes
    std::vector<std::vector<NodePair>> links; // links[i] joins frames i and i + 1
    std::vector<int32_t> expected;            // of the last frame, after
    int32_t proposed;
};

std::vector<std::vector<Box>> framesWithIds(const std::vector<std::vector<int32_t>>& frames) {
    std::vector<std::vector<Box>> boxes;
    for (const auto& ids : frames)
        boxes.push_back(boxesWithIds(ids));
    return boxes;
}

std::vector<FrameBoxes> frameBoxes(std::vector<std::vector<Box>>& boxes) {
    std::vector<FrameBoxes> frames;
    for (size_t f = 0; f < boxes.size(); f++)
        frames.push_back(FrameBoxes{(int32_t)f, boxes[f].data(), (int32_t)boxes[f].size()});
    return frames;
}

TEST(ProposeThroughChain, CarriesAnIdentityOverBoxesThatHaveNone) {
    const LookBackCase cases[] = {
        {"over one frame, crossed",
         {{5, 6}, {-1, -1}, {-1, -1}},
         {{{0, 0}, {1, 1}}, {{0, 1}, {1, 0}}},
         {6, 5},
         2},
        {"over two frames", {{5}, {-1}, {-1}, {-1}}, {{{0, 0}}, {{0, 0}}, {{0, 0}}}, {5}, 1},
        {"a box with an identity on the way is the nearer frame's",
         {{5}, {7}, {-1}},
         {{{0, 0}}, {{0, 0}}},
         {-1},
         0},
        {"seen later in a frame between", {{5}, {-1, 5}, {-1}}, {{{0, 0}}, {{0, 0}}}, {-1}, 0},
        {"held in the frame", {{5}, {-1}, {-1, 5}}, {{{0, 0}}, {{0, 0}}}, {-1, 5}, 0},
        {"a box that has one keeps it", {{5}, {-1}, {3}}, {{{0, 0}}, {{0, 0}}}, {3}, 0},
        {"a broken chain", {{5}, {-1, -1}, {-1}}, {{{0, 0}}, {{1, 0}}}, {-1}, 0},
        {"from a box without one", {{-1}, {-1}, {-1}}, {{{0, 0}}, {{0, 0}}}, {-1}, 0},
        {"the first match ending at a box",
         {{5, 6}, {-1, -1}, {-1}},
         {{{0, 0}, {1, 1}}, {{1, 0}, {0, 0}}},
         {6},
         1},
        {"matches outside the frames", {{5}, {-1}, {-1}}, {{{0, 3}, {-1, 0}}, {{0, 0}}}, {-1}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<Box>> boxes = framesWithIds(c.frames);
        std::vector<FrameBoxes> frames = frameBoxes(boxes);
        std::vector<std::vector<unsigned char>> selections;
        std::vector<SelectedMatches> links;
        for (const auto& link : c.links)
            selections.emplace_back(link.size(), 1);
        for (size_t l = 0; l < c.links.size(); l++)
            links.push_back(SelectedMatches{c.links[l].data(), selections[l].data(),
                                            (int32_t)c.links[l].size()});
        EXPECT_EQ(proposeThroughChain(frames.data(), links.data(), (int32_t)frames.size()),
                  c.proposed);
        EXPECT_EQ(idsOf(boxes.back()), c.expected);
        for (size_t f = 0; f + 1 < boxes.size(); f++)
            EXPECT_EQ(idsOf(boxes[f]), c.frames[f]) << "frame " << f << " is only read";
    }
}

// links[0] is the gap, from the first frame straight to the last.
TEST(ProposeAcrossGap, CarriesAnIdentityLastSeenBeforeTheFramesBetween) {
    const LookBackCase cases[] = {
        {"across one frame", {{5, 6}, {}, {-1, -1}}, {{{0, 1}, {1, 0}}}, {6, 5}, 2},
        {"seen in a frame between", {{5, 6}, {-1, 6}, {-1, -1}}, {{{0, 0}, {1, 1}}}, {5, -1}, 1},
        {"held in the frame", {{5}, {-1}, {-1, 5}}, {{{0, 0}}}, {-1, 5}, 0},
        {"a box that has one keeps it", {{5}, {-1}, {2}}, {{{0, 0}}}, {2}, 0},
        {"matches outside the frames", {{5}, {}, {-1}}, {{{1, 0}, {0, 1}}}, {-1}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<Box>> boxes = framesWithIds(c.frames);
        std::vector<FrameBoxes> frames = frameBoxes(boxes);
        std::vector<unsigned char> selection(c.links[0].size(), 1);
        SelectedMatches gap = {c.links[0].data(), selection.data(), (int32_t)c.links[0].size()};
        EXPECT_EQ(proposeAcrossGap(frames.data(), (int32_t)frames.size(), &gap), c.proposed);
        EXPECT_EQ(idsOf(boxes.back()), c.expected);
    }
}

} // namespace

namespace {

// Frames 208 to 210 of one box each, the pairs (208, 209) and (209, 210)
// selecting their one candidate, and box 1 of frame 208 given identity 5.
void writeChainFiles(const TempDir& dir) {
    for (int frame = 208; frame <= 210; frame++)
        writeDoubleFile(dir.file("BboxPed" + std::to_string(frame) + ".bin"), {0, 0, 9, 9, 1.0});
    writeDoubleFile(dir.file("IdsPed208.bin"), {5});
    for (int frame = 208; frame <= 209; frame++) {
        std::string pair = std::to_string(frame) + "_" + std::to_string(frame + 1) + ".bin";
        writeDoubleFile(dir.file("NodesPed" + pair), {1, 1});
        writeDoubleFile(dir.file("WeightsPed" + pair), {1.0});
        writeDoubleFile(dir.file("AssociationPed" + pair), {0.0});
        writeDoubleFile(dir.file("xPed" + pair), {1.0});
    }
}

unsigned char* refuseToSolve(double*, const double*, int32_t, unsigned char*) {
    ADD_FAILURE() << "every selection is stored";
    return nullptr;
}

TEST(ProposeFromEarlierFrames, ReadsTheChainOrTheGapFromTheDirectory) {
    const struct {
        const char* name;
        int32_t firstFrame;
        double gapSelection; // -1: no candidate files for the pair (208, 210)
        int32_t expected;
    } cases[] = {
        {"through the chain", 208, -1, 5},
        {"not before the range", 209, -1, NO_IDENTITY},
        {"the gap's files rule", 208, 0.0, NO_IDENTITY},
        {"across the gap", 208, 1.0, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeChainFiles(dir);
        if (c.gapSelection >= 0) {
            writeDoubleFile(dir.file("NodesPed208_210.bin"), {1, 1});
            writeDoubleFile(dir.file("WeightsPed208_210.bin"), {1.0});
            writeDoubleFile(dir.file("AssociationPed208_210.bin"), {0.0});
            writeDoubleFile(dir.file("xPed208_210.bin"), {c.gapSelection});
        }
        std::vector<Box> previousBoxes = boxesWithIds({-1});
        std::vector<Box> currentBoxes = boxesWithIds({-1});
        FrameBoxes previous = {209, previousBoxes.data(), 1};
        FrameBoxes current = {210, currentBoxes.data(), 1};
        int32_t proposed = proposeFromEarlierFrames(dir.path().c_str(), c.firstFrame, &previous,
                                                    &current, 10, refuseToSolve);
        EXPECT_EQ(proposed, c.expected == NO_IDENTITY ? 0 : 1);
        EXPECT_EQ(currentBoxes[0].id, c.expected);
    }
}

} // namespace
