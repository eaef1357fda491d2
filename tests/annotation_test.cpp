// annotation_test.cpp - the rules of an annotation session without a window: the held save of a
// refused identity file, saving and undo, the undo history's growth, and proposals from a
// stored or solved selection.
#include "annotation/annotation.h"

#include "files/files.h"
#include "tests/support.h"
#include "utils/format.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

constexpr int32_t PALETTE = 10;
constexpr int32_t FRAME = 209;

// A solver that chooses the first candidate only, so that a solved
// selection differs from every stored one below.
unsigned char* chooseFirst(double*, const double*, int32_t n, unsigned char* output) {
    unsigned char* selection = output ? output : (unsigned char*)malloc(n > 0 ? (size_t)n : 1);
    for (int32_t i = 0; i < n; i++)
        selection[i] = i == 0;
    return selection;
}

std::string frameFile(const TempDir& dir, const char* pattern, int32_t frame) {
    char name[TEXT_BUFFER_SIZE];
    formName(name, TEXT_BUFFER_SIZE, pattern, dir.path().c_str(), DEFAULT_CLASS, frame);
    return name;
}

std::string pairFile(const TempDir& dir, const char* pattern) {
    char name[TEXT_BUFFER_SIZE];
    formName(name, TEXT_BUFFER_SIZE, pattern, dir.path().c_str(), DEFAULT_CLASS, FRAME - 1, FRAME);
    return name;
}

// Frames 208 and 209 of two boxes each and two candidates joining box k of
// 208 to box k of 209.
void writePairFiles(const TempDir& dir) {
    const std::vector<double> boxes = {0, 20, 0, 20, 10, 30, 10, 30, 1, 1};
    writeDoubleFile(frameFile(dir, BOX_FILE_PATTERN, FRAME - 1), boxes);
    writeDoubleFile(frameFile(dir, BOX_FILE_PATTERN, FRAME), boxes);
    writeDoubleFile(pairFile(dir, NODE_FILE_PATTERN), {1, 2, 1, 2});
    writeDoubleFile(pairFile(dir, ASSOCIATION_FILE_PATTERN), {0, 0, 0, 0});
    writeDoubleFile(pairFile(dir, WEIGHTS_FILE_PATTERN), {0.5, 0.25});
}

SessionRules rulesFor(const TempDir& dir) {
    return SessionRules{"annotate", dir.path().c_str(), 1, 1, chooseFirst, FIRST_FRAME};
}

// ---- Proposals from a stored or solved selection ------------------------------------

struct PairRun {
    int result;
    std::vector<int32_t> second; // identities of frame 209's boxes after
    PairProposal outcome;
    std::string reason;
};

// Proposes from frame 208's boxes of the given identities to frame 209's two
// boxes, which have none.
PairRun proposeFrom(const TempDir& dir, const std::vector<int32_t>& firstIds) {
    std::vector<Box> first = boxesWithIds(firstIds);
    std::vector<Box> second = boxesWithIds({-1, -1});
    FrameBoxes previous = {FRAME - 1, first.data(), (int32_t)first.size()};
    FrameBoxes current = {FRAME, second.data(), 2};
    PairRun run;
    Status proposal =
        proposeFromPair(dir.path().c_str(), &previous, &current, chooseFirst, &run.outcome);
    run.result = proposal.ok();
    run.second = idsOf(second);
    run.reason = proposal.message();
    return run;
}

TEST(ProposeFromPair, TakesOnlyAWholeZeroOrOneSelectionFileAndSolvesOtherwise) {
    const std::vector<double> stored = {0, 1}; // the second candidate only
    const std::string cut = std::string(reinterpret_cast<const char*>(stored.data()), 13);
    const struct {
        const char* name;
        std::vector<double> file; // the selection file; empty with missing set: none
        bool missing;
        bool cutFile;
        std::vector<int32_t> expected; // identities of frame 209's boxes after
        int32_t reused;
    } cases[] = {
        {"a stored 0/1 selection is reused", stored, false, false, {-1, 5}, 1},
        {"a value of 0.5 is solved again", {0.5, 1}, false, false, {3, -1}, 0},
        {"a value too many", {0, 1, 1}, false, false, {3, -1}, 0},
        {"a cut file", {}, false, true, {3, -1}, 0},
        {"no file", {}, true, false, {3, -1}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writePairFiles(dir);
        std::string selectionFile = pairFile(dir, SELECTION_FILE_PATTERN);
        if (c.cutFile) writeTextFile(selectionFile, cut);
        if (!c.missing && !c.cutFile) writeDoubleFile(selectionFile, c.file);
        PairRun run = proposeFrom(dir, {3, 5});
        ASSERT_EQ(run.result, 1) << run.reason;
        EXPECT_EQ(run.second, c.expected);
        EXPECT_EQ(run.outcome.selectionReused, c.reused);
        EXPECT_EQ(run.outcome.selectionWritten, 1 - c.reused);
        EXPECT_EQ(readDoubleFile(selectionFile), c.reused ? stored : (std::vector<double>{1, 0}))
            << "a solved selection replaces the file; a reused one stays";
    }
}

TEST(ProposeFromPair, BoxFilesChangedSinceTheFramesWereReadChangeNothing) {
    TempDir dir;
    writePairFiles(dir);
    PairRun run = proposeFrom(dir, {3, 5, 7}); // frame 208's file holds two boxes
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.reason, "the box files changed while the frames were open");
    EXPECT_EQ(run.second, (std::vector<int32_t>{-1, -1}));
    EXPECT_FALSE(fileExists(pairFile(dir, SELECTION_FILE_PATTERN)));
}

// ---- The session of one frame --------------------------------------------------------

TEST(FrameSession, ARefusedIdentityFileIsKeptUntilTheUserChangesAnIdentity) {
    TempDir dir;
    SessionRules rules = rulesFor(dir);
    std::string ids = frameFile(dir, IDENTITY_FILE_PATTERN, FRAME);
    writeDoubleFile(ids, {1, 2, 3}); // three values for two boxes
    std::vector<Box> boxes = boxesWithIds({-1, -1});
    FrameSession session = {};
    CaptureStderr();
    beginFrameSession(&session, &rules, FRAME, boxes.data(), 2, PALETTE, nullptr);
    EXPECT_EQ(session.saveHeld, 1);
    saveFrameIdentities(&session, &rules);
    EXPECT_EQ(readDoubleFile(ids), (std::vector<double>{1, 2, 3})) << "the held file stays";

    boxes[1].id = 4;
    EXPECT_EQ(noteIdentityChanges(&session, &rules), 1);
    std::string err = GetCapturedStderr();
    EXPECT_EQ(readDoubleFile(ids), (std::vector<double>{-1, 4}));
    EXPECT_NE(err.find("holds 3 values for the 2 boxes of frame 209"), std::string::npos) << err;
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
    beginFrameSession(&session, &rules, FRAME, boxes.data(), 2, PALETTE, nullptr);
    EXPECT_EQ(idsOf(boxes), (std::vector<int32_t>{2, -1}));
    boxes[1].id = 6;
    noteIdentityChanges(&session, &rules);
    EXPECT_EQ(readDoubleFile(ids), (std::vector<double>{2, 6}));
    EXPECT_EQ(undoLastChange(&session, &rules), 1);
    EXPECT_EQ(idsOf(boxes), (std::vector<int32_t>{2, -1}));
    EXPECT_EQ(readDoubleFile(ids), (std::vector<double>{2, -1}));
    EXPECT_EQ(undoLastChange(&session, &rules), 0) << "the loaded identities are the start";
    std::string err = GetCapturedStderr();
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
        beginFrameSession(&session, &rules, FRAME, boxes.data(), 2, PALETTE, nullptr);
        for (Step step : c.steps) {
            if (step == UNDO) {
                undoLastChange(&session, &rules);
                continue;
            }
            boxes[1].id = step == GIVE ? 4 : NO_IDENTITY;
            noteIdentityChanges(&session, &rules);
        }
        saveFrameIdentities(&session, &rules);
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
    rules.save = 0;
    std::vector<Box> boxes = boxesWithIds({-1, -1});
    FrameSession session = {};
    CaptureStderr();
    beginFrameSession(&session, &rules, FRAME, boxes.data(), 2, PALETTE, nullptr);
    boxes[0].id = 1;
    noteIdentityChanges(&session, &rules);
    undoLastChange(&session, &rules);
    saveFrameIdentities(&session, &rules);
    GetCapturedStderr();
    EXPECT_FALSE(fileExists(frameFile(dir, IDENTITY_FILE_PATTERN, FRAME)));
    releaseFrameSession(&session);
}

TEST(FrameSession, ProposalsComeOnlyFromTheFrameJustBeforeAndAreSavedAtOnce) {
    const struct {
        const char* name;
        int32_t previousFrame;
        int32_t proposed;
    } cases[] = {
        {"the frame before", FRAME - 1, 1},
        {"an earlier frame", FRAME - 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writePairFiles(dir);
        SessionRules rules = rulesFor(dir);
        std::vector<Box> first = boxesWithIds({3, 5});
        FrameBoxes previous = {c.previousFrame, first.data(), 2};
        std::vector<Box> boxes = boxesWithIds({-1, -1});
        FrameSession session = {};
        CaptureStderr();
        EXPECT_EQ(beginFrameSession(&session, &rules, FRAME, boxes.data(), 2, PALETTE, &previous),
                  c.proposed);
        EXPECT_EQ(undoLastChange(&session, &rules), 0) << "the proposals are the start";
        GetCapturedStderr();
        std::string ids = frameFile(dir, IDENTITY_FILE_PATTERN, FRAME);
        EXPECT_EQ(fileExists(ids), c.proposed > 0);
        if (c.proposed > 0) {
            EXPECT_EQ(readDoubleFile(ids), (std::vector<double>{3, -1}));
        }
        releaseFrameSession(&session);
    }
}

// ---- The undo history's growth -----------------------------------------------------------

TEST(IdentityHistory, AFailedGrowthKeepsTheEarlierChanges) {
    std::vector<Box> boxes = boxesWithIds({1});
    IdentityHistory history = {};
    ASSERT_EQ(startIdentityHistory(&history, boxes.data(), 1), 1);
    boxes[0].id = 2;
    ASSERT_EQ(takeIdentityChanges(&history, boxes.data()), 1);
    IdentityChange* kept = history.changes;
    // A history that claims to be as long as an int can double: growing it fails.
    const int32_t realCount = history.changeCount;
    const int32_t realCapacity = history.changeCapacity;
    history.changeCount = history.changeCapacity = INT_MAX / 2 + 1;
    boxes[0].id = 3;
    EXPECT_EQ(takeIdentityChanges(&history, boxes.data()), 1);
    EXPECT_EQ(history.changes, kept);
    EXPECT_EQ(history.changeCount, INT_MAX / 2 + 1) << "the change that did not fit is dropped";
    history.changeCount = realCount;
    history.changeCapacity = realCapacity;
    IdentityChange undone;
    ASSERT_EQ(undoIdentityChange(&history, boxes.data(), &undone), 1);
    EXPECT_EQ(undone.box, 0);
    EXPECT_EQ(undone.previousId, 1);
    EXPECT_EQ(boxes[0].id, 1);
    releaseIdentityHistory(&history);
}

} // namespace
