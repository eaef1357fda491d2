// identity_history_test.cpp - finding a frame's identity changes and undoing them.
#include "annotation/annotation.h"

#include "tests/support.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(IdentityHistory, UndoGoesBackChangeByChangeToTheLoadedIdentities) {
    std::vector<Box> boxes(3, Box{0, 0, 10, 10, 1.0, NO_IDENTITY});
    boxes[1].id = 5; // as loaded from the identity file
    IdentityHistory history = {};
    ASSERT_EQ(startIdentityHistory(&history, boxes.data(), 3), 1);
    EXPECT_EQ(takeIdentityChanges(&history, boxes.data()), 0);

    boxes[0].id = 2;
    EXPECT_EQ(takeIdentityChanges(&history, boxes.data()), 1);
    boxes[1].id = 5; // the identity it has: no change
    EXPECT_EQ(takeIdentityChanges(&history, boxes.data()), 0);
    boxes[1].id = NO_IDENTITY;
    boxes[2].id = 8; // two boxes changed within one wait
    EXPECT_EQ(takeIdentityChanges(&history, boxes.data()), 2);
    boxes[0].id = 3;
    EXPECT_EQ(takeIdentityChanges(&history, boxes.data()), 1);

    const struct {
        int32_t box, previousId;
        std::vector<int32_t> after;
    } undos[] = {
        {0, 2, {2, -1, 8}},
        {2, -1, {2, -1, -1}},
        {1, 5, {2, 5, -1}},
        {0, -1, {-1, 5, -1}},
    };
    for (const auto& u : undos) {
        IdentityChange undone = {};
        ASSERT_EQ(undoIdentityChange(&history, boxes.data(), &undone), 1);
        EXPECT_EQ(undone.box, u.box);
        EXPECT_EQ(undone.previousId, u.previousId);
        EXPECT_EQ(idsOf(boxes), u.after);
        // An undone identity is the known one: it is not found again as a change.
        EXPECT_EQ(takeIdentityChanges(&history, boxes.data()), 0);
    }
    EXPECT_EQ(undoIdentityChange(&history, boxes.data(), nullptr), 0);
    EXPECT_EQ(idsOf(boxes), (std::vector<int32_t>{-1, 5, -1}));

    // A new frame starts with nothing to undo.
    ASSERT_EQ(startIdentityHistory(&history, boxes.data(), 2), 1);
    EXPECT_EQ(undoIdentityChange(&history, boxes.data(), nullptr), 0);
    releaseIdentityHistory(&history);
}

} // namespace
