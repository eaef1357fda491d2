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
