// track_proposals_test.cpp - identities proposed along a range's tracks, corrections carried
// along a track, the exchange that fixes a swap, and undo, each checked against hand-worked
// frames.
#include "annotation/annotation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Table = std::vector<std::vector<int32_t>>;
constexpr int32_t N = NO_TRACK;
constexpr int32_t IDENTITIES = 10;

// The session's identities frame by frame, "-" for none: {"0 1", "1 -"}.
std::vector<std::string> identitiesOf(const TrackSession& session) {
    std::vector<std::string> rows;
    for (size_t k = 0; k < session.tracks.size(); k++) {
        std::string row;
        for (size_t b = 0; b < session.tracks[k].size(); b++) {
            int32_t id = trackFrameIdentity(session, session.firstFrame + (int32_t)k, (int32_t)b);
            row += (b ? " " : "") + (id == NO_IDENTITY ? std::string("-") : std::to_string(id));
        }
        rows.push_back(row);
    }
    return rows;
}

TrackSession started(const Table& tracks, const Table& saved = {}) {
    TrackSession session;
    Table savedFrames = saved.empty() ? Table(tracks.size()) : saved;
    Status status = startTrackSession(100, tracks, savedFrames, IDENTITIES, &session);
    EXPECT_TRUE(status.ok()) << status.message();
    return session;
}

TEST(TrackProposals, EachTrackKeepsTheIdentityAPersonLastGaveItOrItsOwn) {
    // Frames 100 to 103; track 2 ends in 101, track 3 starts in 102.
    const Table tracks = {{1, 2, N}, {2, 1}, {3}, {1, 3}};
    const struct {
        const char* what;
        Table saved;
        std::vector<std::string> expected;
    } cases[] = {
        {"no frame saved: tracks numbered by first sight, the dropped box none",
         {},
         {"0 1 -", "1 0", "2", "0 2"}},
        {"frame 101 saved: its identities go on along the tracks, and the fresh ones skip them",
         {{}, {5, 4}, {}, {}},
         {"0 1 -", "5 4", "2", "4 2"}},
        // Track 2 was left without an identity; tracks 1 and 3 were both given 7.
        {"two tracks last given 7: the first box of the frame keeps it, the other gets none",
         {{7, N, N}, {}, {7}, {}},
         {"7 - -", "- 7", "7", "7 -"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(identitiesOf(started(tracks, c.saved)), c.expected);
    }
}

// Two people, A in row 0 and B in row 1. From frame 102 the tracker swapped
// them (track 2 follows A, track 1 follows B), and in frame 104 it missed A.
const Table SWAPPED = {{1, 2}, {1, 2}, {2, 1}, {2, 1}, {1}, {2, 1}};
const std::vector<std::string> SWAPPED_PROPOSALS = {"0 1", "0 1", "1 0", "1 0", "0", "1 0"};

TEST(TrackProposals, OneCorrectionFixesASwapAlongBothTracks) {
    TrackSession session = started(SWAPPED);
    ASSERT_EQ(identitiesOf(session), SWAPPED_PROPOSALS);
    std::vector<int32_t> touched;
    ASSERT_TRUE(giveTrackIdentity(&session, 102, 0, 0, &touched).ok());
    // B's track gives 0 up in 104 too, where A's track has no box.
    EXPECT_EQ(identitiesOf(session),
              (std::vector<std::string>{"0 1", "0 1", "0 1", "0 1", "1", "0 1"}));
    EXPECT_EQ(touched, (std::vector<int32_t>{102, 103, 104, 105}));
    EXPECT_TRUE(trackIdentityGiven(session, 102, 0));
    EXPECT_FALSE(trackIdentityGiven(session, 103, 0)); // carried, still a proposal
}

TEST(TrackProposals, UndoOfACarriedCorrectionRestoresEveryFrameItTouched) {
    TrackSession session = started(SWAPPED);
    ASSERT_TRUE(giveTrackIdentity(&session, 102, 0, 0, nullptr).ok());
    ASSERT_TRUE(giveTrackIdentity(&session, 100, 1, 3, nullptr).ok());
    std::vector<int32_t> touched;
    ASSERT_TRUE(undoTrackStep(&session, &touched));
    EXPECT_EQ(touched, (std::vector<int32_t>{100, 101}));
    ASSERT_TRUE(undoTrackStep(&session, &touched));
    EXPECT_EQ(touched, (std::vector<int32_t>{102, 103, 104, 105}));
    EXPECT_EQ(identitiesOf(session), SWAPPED_PROPOSALS);
    EXPECT_FALSE(trackIdentityGiven(session, 102, 0));
    EXPECT_FALSE(undoTrackStep(&session, &touched));
}

TEST(TrackProposals, ARemovalCarriesAlongTheTrack) {
    // A false detection tracked over four frames beside a person.
    TrackSession session = started({{1, 2}, {1, 2}, {1, 2}, {1, 2}});
    std::vector<int32_t> touched;
    ASSERT_TRUE(giveTrackIdentity(&session, 101, 1, NO_IDENTITY, &touched).ok());
    EXPECT_EQ(identitiesOf(session), (std::vector<std::string>{"0 1", "0 -", "0 -", "0 -"}));
    EXPECT_EQ(touched, (std::vector<int32_t>{101, 102, 103}));
}

TEST(TrackProposals, APersonsIdentityLaterOnTheTrackStopsTheCarry) {
    const Table tracks = {{1, 2}, {1, 2}, {1, 2}, {1, 2}, {1, 2}};
    const struct {
        const char* what;
        Table saved;
        void (*before)(TrackSession*); // what a person did first
        std::vector<std::string> expected;
    } cases[] = {
        {"frame 103 saved",
         {{}, {}, {}, {5, 6}, {}},
         [](TrackSession*) {},
         {"0 1", "2 1", "2 1", "5 6", "5 6"}},
        {"frame 102 accepted",
         {},
         [](TrackSession* s) { acceptTrackFrame(s, 102); },
         {"0 1", "2 1", "0 1", "0 1", "0 1"}},
        // In 103 the other box holds 2 as a person's: the carry cannot take it there.
        {"the identity given is a person's on another box",
         {},
         [](TrackSession* s) { ASSERT_TRUE(giveTrackIdentity(s, 103, 1, 2, nullptr).ok()); },
         {"0 1", "2 1", "2 1", "0 2", "0 2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TrackSession session = started(tracks, c.saved);
        c.before(&session);
        ASSERT_TRUE(giveTrackIdentity(&session, 101, 0, 2, nullptr).ok());
        EXPECT_EQ(identitiesOf(session), c.expected);
    }
}

TEST(TrackProposals, ATrackTooShortToKeepIsProposedNothingButCarriesACorrection) {
    TrackSession session;
    ASSERT_TRUE(
        startTrackSession(100, {{1, 2}, {2, 1}, {1, 2}}, Table(3), IDENTITIES, &session, {2}).ok());
    EXPECT_EQ(identitiesOf(session), (std::vector<std::string>{"0 -", "- 0", "0 -"}));
    ASSERT_TRUE(giveTrackIdentity(&session, 100, 1, 5, nullptr).ok());
    EXPECT_EQ(identitiesOf(session), (std::vector<std::string>{"0 5", "5 0", "0 5"}));
}

TEST(TrackProposals, AnIdentityGivenInAFrameIsTakenFromTheBoxThatHeldIt) {
    // Row 0 was dropped by the tracker; row 1 is track 1.
    TrackSession session = started({{N, 1}, {N, 1}});
    ASSERT_TRUE(giveTrackIdentity(&session, 100, 0, 0, nullptr).ok());
    EXPECT_EQ(identitiesOf(session), (std::vector<std::string>{"0 -", "- 0"}));
}

TEST(TrackProposals, RefusesWhatTheSessionDoesNotHave) {
    TrackSession session = started({{1, 2}});
    const struct {
        int32_t frame, box, identity;
    } calls[] = {{99, 0, 1},   {101, 0, 1},          {100, 2, 1},
                 {100, -1, 1}, {100, 0, IDENTITIES}, {100, 0, -2}};
    for (const auto& call : calls) {
        Status status = giveTrackIdentity(&session, call.frame, call.box, call.identity, nullptr);
        EXPECT_EQ(status.code(), StatusCode::invalidArgument);
    }
    EXPECT_EQ(identitiesOf(session), (std::vector<std::string>{"0 1"}));
    EXPECT_FALSE(undoTrackStep(&session, nullptr));

    TrackSession unchanged;
    const Table badStarts[][2] = {
        {{{1, 1}}, {{}}},      // one track twice in a frame
        {{{1, 2}}, {{0}}},     // saved identities for fewer boxes
        {{{1, 2}}, {{0, 10}}}, // a saved identity beyond the palette
        {{{1}, {1}}, {{}}},    // saved frames fewer than the frames
    };
    for (const auto& bad : badStarts)
        EXPECT_EQ(startTrackSession(100, bad[0], bad[1], IDENTITIES, &unchanged).code(),
                  StatusCode::invalidArgument);
    EXPECT_TRUE(unchanged.tracks.empty());
}

} // namespace
