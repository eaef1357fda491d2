// track_frames_test.cpp - the proposals along the tracks in a run without a window: the
// track files taken, a correction carried into the identity files of the frames after it,
// and its undo saved back into every frame it restored.
#include "annotation/annotation.h"

#include "tests/support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int32_t FIRST = 208, LAST = 210, IDENTITIES = 10;

std::string named(const TempDir& directory, const char* kind, int32_t frame) {
    return directory.file(kind + std::to_string(frame) + ".bin");
}

// What the driver does with a frame: begins it, shows its identities from
// the tracks, lets act play the user, and leaves it.
void visit(TrackSession* tracks, const SessionRules& rules, int32_t frame,
           void (*act)(TrackSession*, FrameSession*, const SessionRules&)) {
    std::vector<Box> boxes = {{10, 10, 60, 60, 1, NO_IDENTITY}, {100, 10, 150, 60, 1, NO_IDENTITY}};
    FrameSession session = {};
    beginFrameSession(&session, &rules, frame, boxes.data(), (int32_t)boxes.size(), IDENTITIES);
    showTrackIdentities(*tracks, &session);
    act(tracks, &session, rules);
    saveFrameIdentities(&session, &rules);
    acceptTrackFrame(tracks, frame);
    releaseFrameSession(&session);
}

void giveBox1Identity1(TrackSession* tracks, FrameSession* session, const SessionRules& rules) {
    session->boxes[0].id = 1; // as the palette handler writes it
    EXPECT_EQ(takeTrackCorrections(tracks, session), 1);
    noteIdentityChanges(session, &rules);
}

void undo(TrackSession* tracks, FrameSession* session, const SessionRules& rules) {
    ASSERT_EQ(undoTrackCorrection(tracks, session, &rules), 1);
    noteIdentityChanges(session, &rules);
}

void undoNothing(TrackSession* tracks, FrameSession* session, const SessionRules& rules) {
    EXPECT_EQ(undoTrackCorrection(tracks, session, &rules), 0);
}

void look(TrackSession*, FrameSession*, const SessionRules&) {}

TEST(TrackFrames, ACorrectionIsSavedAlongItsTrackAndItsUndoInEveryFrameItRestored) {
    TempDir directory;
    for (int32_t frame = FIRST; frame <= LAST; frame++) {
        writeDoubleFile(named(directory, "BboxPed", frame),
                        {10, 100, 10, 10, 60, 150, 60, 60, 1, 1});
        writeDoubleFile(named(directory, "TrackPed", frame), {1, 2});
    }
    SessionRules rules = {"test", directory.path().c_str(), 1, 1};
    TrackSession tracks;
    TrackSource source = TrackSource::tracker;
    ASSERT_TRUE(startRunProposals(&rules, FIRST, LAST, IDENTITIES, 1, &tracks, &source).ok());
    EXPECT_EQ(source, TrackSource::trackFiles);
    auto idsOf = [&](int32_t frame) { return readDoubleFile(named(directory, "IdsPed", frame)); };

    // Box 1 is given box 2's proposal in 208: the two swap there and in 209,
    // which is saved as it is left; 210 is never reached.
    visit(&tracks, rules, FIRST, giveBox1Identity1);
    visit(&tracks, rules, FIRST + 1, undoNothing); // the correction was made in 208
    EXPECT_EQ(idsOf(FIRST), (std::vector<double>{1, 0}));
    EXPECT_EQ(idsOf(FIRST + 1), (std::vector<double>{1, 0}));
    EXPECT_FALSE(fileExists(named(directory, "IdsPed", LAST)));

    // Back in 208, the undo restores the proposals in both saved frames.
    visit(&tracks, rules, FIRST, undo);
    EXPECT_EQ(idsOf(FIRST), (std::vector<double>{0, 1}));
    EXPECT_EQ(idsOf(FIRST + 1), (std::vector<double>{0, 1}));
    EXPECT_FALSE(fileExists(named(directory, "IdsPed", LAST)));

    // A run started again takes the saved frames as a person's.
    TrackSession resumed;
    ASSERT_TRUE(startRunProposals(&rules, FIRST, LAST, IDENTITIES, 1, &resumed, &source).ok());
    visit(&resumed, rules, LAST, look);
    EXPECT_EQ(idsOf(LAST), (std::vector<double>{0, 1}));
}

} // namespace
