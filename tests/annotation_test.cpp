// annotation_test.cpp - the rules of an annotation session without a window: the held save of a
// refused identity file, saving and undo, and the undo history's growth.
#include "annotation/annotation.h"

#include "files/files.h"
#include "tests/support.h"
#include "utils/format.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Plays the user's part by writing identities straight into the boxes and then calling the session
// functions that the change would lead to. A session begins on a box array, noteIdentityChanges
// finds and saves what differs, undoLastChange writes earlier identities back into the same boxes,
// and releaseFrameSession ends it. The session works on the caller's array, so the vector must not
// be resized in between. The last test drives the undo history alone, without files.
constexpr int32_t PALETTE = 10;
constexpr int32_t FRAME = 209;

// Forms the name with the program's own formName and pattern, so the tests look where the session
// reads and writes.
std::string frameFile(const TempDir& dir, const char* pattern, int32_t frame) {
    char name[TEXT_BUFFER_SIZE];
    formName(name, TEXT_BUFFER_SIZE, pattern, dir.path().c_str(), DEFAULT_CLASS, frame);
    return name;
}

// Gives rules under which sessions save; the test without saving clears save in its own copy.
SessionRules rulesFor(const TempDir& dir) {
    return SessionRules{"annotate", dir.path().c_str(), 1, 1};
}

// ---- The session of one frame --------------------------------------------------------

TEST(FrameSession, ARefusedIdentityFileIsKeptUntilTheUserChangesAnIdentity) {
    TempDir dir;
    SessionRules rules = rulesFor(dir);
    std::string ids = frameFile(dir, IDENTITY_FILE_PATTERN, FRAME);
    writeDoubleFile(ids, {1, 2, 3}); // three values for two boxes
    std::vector<Box> boxes = boxesWithIds({-1, -1});
    FrameSession session = {};
    // Only one capture of standard error can be active at a time, so each one is ended by
    // GetCapturedStderr before another starts.
    CaptureStderr();
    beginFrameSession(&session, &rules, FRAME, boxes.data(), 2, PALETTE);
    EXPECT_EQ(session.saveHeld, 1);
    // An explicit save is also held back: three values cannot belong to two boxes, and the user's
    // file must not be overwritten unasked.
    saveFrameIdentities(&session, &rules);
    EXPECT_EQ(readDoubleFile(ids), (std::vector<double>{1, 2, 3})) << "the held file stays";

    boxes[1].id = 4;
    EXPECT_EQ(noteIdentityChanges(&session, &rules), 1);
    std::string err = GetCapturedStderr();
    // The change lifts the hold and replaces the whole file, with -1 for the box that still has no
    // identity.
    EXPECT_EQ(readDoubleFile(ids), (std::vector<double>{-1, 4}));
    EXPECT_NE(err.find("holds 3 values for the 2 boxes of frame 209"), std::string::npos) << err;
    // Exactly one such line, so the held save above did not claim to have saved.
    EXPECT_EQ(count(err, "annotate: saved " + ids + "\n"), 1) << err;
    releaseFrameSession(&session);
}

TEST(FrameSession, UndoGoesBackToTheLoadedIdentitiesAndSavesEachStep) {
    TempDir dir;
    SessionRules rules = rulesFor(dir);
    std::string ids = frameFile(dir, IDENTITY_FILE_PATTERN, FRAME);
    writeDoubleFile(ids, {2, -1});
    std::vector<Box> boxes = boxesWithIds({-1, -1});
    FrameSession session = {};
    CaptureStderr();
    beginFrameSession(&session, &rules, FRAME, boxes.data(), 2, PALETTE);
    // Beginning the session has put the file's identities into the boxes, replacing the -1 they
    // started with.
    EXPECT_EQ(idsOf(boxes), (std::vector<int32_t>{2, -1}));
    boxes[1].id = 6;
    noteIdentityChanges(&session, &rules);
    // Noting the change has already written the file; leaving the frame is not needed for that.
    EXPECT_EQ(readDoubleFile(ids), (std::vector<double>{2, 6}));
    EXPECT_EQ(undoLastChange(&session, &rules), 1);
    EXPECT_EQ(idsOf(boxes), (std::vector<int32_t>{2, -1}));
    EXPECT_EQ(readDoubleFile(ids), (std::vector<double>{2, -1}));
    EXPECT_EQ(undoLastChange(&session, &rules), 0) << "the loaded identities are the start";
    std::string err = GetCapturedStderr();
    // Messages count boxes from 1, so boxes[1] is box 2.
    EXPECT_NE(err.find("annotate: undo: box 2 of frame 209 back to no identity\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("annotate: nothing to undo in frame 209\n"), std::string::npos) << err;
    releaseFrameSession(&session);
}

// Leaving a frame saves it only when someone touched its identities: a
// frame whose identities were removed again is saved without any, so that
// it replaces an earlier file.
TEST(FrameSession, LeavingSavesOnlyATouchedFrame) {
    enum Step { GIVE, REMOVE, UNDO };
    const struct {
        const char* name;
        // The steps are played in order on box 1, and file holds the values expected afterwards.
        // An undone change still counts as a touch, hence a file of {-1, -1} and not no file.
        std::vector<Step> steps;
        bool saved;
        std::vector<double> file;
    } cases[] = {
        {"untouched", {}, false, {}},
        {"given", {GIVE}, true, {-1, 4}},
        {"given and removed", {GIVE, REMOVE}, true, {-1, -1}},
        {"given and undone", {GIVE, UNDO}, true, {-1, -1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        SessionRules rules = rulesFor(dir);
        std::vector<Box> boxes = boxesWithIds({-1, -1});
        FrameSession session = {};
        CaptureStderr();
        beginFrameSession(&session, &rules, FRAME, boxes.data(), 2, PALETTE);
        for (Step step : c.steps) {
            // Undo writes the identity back by itself, so there is no new change to note.
            if (step == UNDO) {
                undoLastChange(&session, &rules);
                continue;
            }
            boxes[1].id = step == GIVE ? 4 : NO_IDENTITY;
            noteIdentityChanges(&session, &rules);
        }
        saveFrameIdentities(&session, &rules);
        // Ends the capture and drops the text, as the messages are not under test here.
        GetCapturedStderr();
        std::string ids = frameFile(dir, IDENTITY_FILE_PATTERN, FRAME);
        EXPECT_EQ(fileExists(ids), c.saved);
        if (c.saved) {
            EXPECT_EQ(readDoubleFile(ids), c.file);
        }
        releaseFrameSession(&session);
    }
}

TEST(FrameSession, WithoutSavingNoFileIsWritten) {
    TempDir dir;
    SessionRules rules = rulesFor(dir);
    // The steps below are the three that write a file in the other tests: a change, an undo and
    // leaving the frame.
    rules.save = 0;
    std::vector<Box> boxes = boxesWithIds({-1, -1});
    FrameSession session = {};
    CaptureStderr();
    beginFrameSession(&session, &rules, FRAME, boxes.data(), 2, PALETTE);
    boxes[0].id = 1;
    noteIdentityChanges(&session, &rules);
    undoLastChange(&session, &rules);
    saveFrameIdentities(&session, &rules);
    GetCapturedStderr();
    EXPECT_FALSE(fileExists(frameFile(dir, IDENTITY_FILE_PATTERN, FRAME)));
    releaseFrameSession(&session);
}

// ---- The undo history's growth -----------------------------------------------------------

TEST(IdentityHistory, AFailedGrowthKeepsTheEarlierChanges) {
    std::vector<Box> boxes = boxesWithIds({1});
    IdentityHistory history = {};
    // Remembers the identities as they are now; later changes are found by comparing the boxes
    // with what was remembered.
    ASSERT_EQ(startIdentityHistory(&history, boxes.data(), 1), 1);
    boxes[0].id = 2;
    ASSERT_EQ(takeIdentityChanges(&history, boxes.data()), 1);
    IdentityChange* kept = history.changes;
    // A history that claims to be as long as an int can double: growing it fails.
    const int32_t realCount = history.changeCount;
    // The true numbers are put back before the undo, which would otherwise look for the last
    // change far beyond the array.
    const int32_t realCapacity = history.changeCapacity;
    // Equal count and capacity make the history look full, so the next change needs growth. The
    // capacity is 1073741824, and twice that is 2147483648, one more than INT_MAX.
    history.changeCount = history.changeCapacity = INT_MAX / 2 + 1;
    boxes[0].id = 3;
    // The change is still reported, though no record of it can be kept.
    EXPECT_EQ(takeIdentityChanges(&history, boxes.data()), 1);
    // The same pointer shows that the failed growth neither moved nor replaced the array.
    EXPECT_EQ(history.changes, kept);
    EXPECT_EQ(history.changeCount, INT_MAX / 2 + 1) << "the change that did not fit is dropped";
    history.changeCount = realCount;
    history.changeCapacity = realCapacity;
    IdentityChange undone;
    // The only record left is the change from 1 to 2, so the undo takes the box from 3 straight to
    // 1.
    ASSERT_EQ(undoIdentityChange(&history, boxes.data(), &undone), 1);
    EXPECT_EQ(undone.box, 0);
    EXPECT_EQ(undone.previousId, 1);
    EXPECT_EQ(boxes[0].id, 1);
    releaseIdentityHistory(&history);
}

} // namespace
