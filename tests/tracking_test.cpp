// tracking_test.cpp - chaining selections into tracks, and the tracks as MOTChallenge text.
#include "tracking/tracking.h"

#include "tests/support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Hand-made inputs go through chainTracks and stageTrackMot, and the results are held against
// values written out in the tests. The chaining half turns a table of cases into the pointer-based
// frames and links that chainTracks takes, then compares track numbers and summary counts. The
// text half stages a file, commits it and reads it back, either through a small parser of its own
// or as one exact string. The last test builds a sequence of about 22,000 lines and compares the
// staged text with the same lines smoothed and written in one go. The inputs hold raw pointers
// into vectors, so the vectors must be filled first and outlive the call.
const double NAN_WEIGHT = std::nan("");
const double BELOW = BOX_SCORE_CUTOFF; // at the cut-off: never tracked

// All boxes in the chaining cases share one 10 by 10 square, so only the score and the links can
// decide a track.
Box boxScored(double score) {
    return Box{0, 0, 10, 10, score, NO_IDENTITY};
}

// One link: candidates (first row, second row, weight, selected).
struct Candidate {
    // A row is a box's position in its frame: first in the earlier frame of the pair, second in
    // the later one. Some cases give rows that do not exist, such as 5 or -1, on purpose.
    int32_t first;
    int32_t second;
    double weight;
    // Must be 0 or 1, since the test adds these up to get the expected number of selected
    // candidates.
    unsigned char selected;
};

// links and unsolved have one entry per pair of neighbouring frames, so one fewer than scores. The
// counts of candidates, selections and solved pairs are not listed, because the test derives them
// from the links.
struct ChainCase {
    const char* name;
    std::vector<std::vector<double>> scores;    // per frame, per box
    std::vector<std::vector<Candidate>> links;  // per pair; an empty list with unsolved set: none
    std::vector<bool> unsolved;                 // per pair: the pair has no selection
    // Numbers start at 1 and follow frame order, then box order within a frame; -1 stands where a
    // box gets no track.
    std::vector<std::vector<int32_t>> expected; // per frame, per box
    int32_t tracks;
    int64_t untracked;
    // Selected candidates that lost a box to another one. A candidate dropped because a box is
    // missing or at the cut-off is no conflict: those two cases expect 0.
    int64_t conflicts;
};

std::vector<ChainCase> chainCases() {
    // In the heavier-wins case, 0.9 beats 0.5, so box 0 of the second frame continues track 2,
    // track 1 ends, and box 1 starts track 3. With equal weights the lower index is the
    // candidate's place in the list, not the box's row: {0, 1} is listed before {0, 0}, so track 1
    // goes on to box 1 and box 0 starts track 3.
    return {
        {"a track continued, the other box starts one",
         {{1, 1}, {1, 1}},
         {{{0, 1, 0.5, 1}, {1, 0, 0.4, 0}}},
         {false},
         {{1, 2}, {3, 1}},
         3,
         0,
         0},
        {"an unsolved pair breaks every track",
         {{1, 1}, {1, 1}},
         {{}},
         {true},
         {{1, 2}, {3, 4}},
         4,
         0,
         0},
        {"two selected candidates into one box: the heavier wins",
         {{1, 1}, {1, 1}},
         {{{0, 0, 0.5, 1}, {1, 0, 0.9, 1}}},
         {false},
         {{1, 2}, {2, 3}},
         3,
         0,
         1},
        {"one box into two: equal weights go to the lower index",
         {{1, 1}, {1, 1}},
         {{{0, 1, 0.7, 1}, {0, 0, 0.7, 1}}},
         {false},
         {{1, 2}, {3, 1}},
         3,
         0,
         1},
        {"a not-a-number weight loses to any number",
         {{1, 1}, {1}},
         {{{0, 0, NAN_WEIGHT, 1}, {1, 0, -5, 1}}},
         {false},
         {{1, 2}, {2}},
         2,
         0,
         1},
        {"boxes at the cut-off get no track and carry none",
         {{1, BELOW}, {BELOW, 1, 1}},
         {{{0, 0, 0.9, 1}, {1, 1, 0.9, 1}, {0, 2, 0.1, 1}}},
         {false},
         {{1, -1}, {-1, 2, 1}},
         2,
         2,
         0},
        {"candidates naming boxes the frames lack are ignored",
         {{1}, {1}},
         {{{0, 5, 0.9, 1}, {-1, 0, 0.9, 1}, {0, 0, 0.1, 1}}},
         {false},
         {{1}, {1}},
         1,
         0,
         0},
        {"tracks run over three frames, numbered by first appearance",
         {{1}, {1, 1}, {1, 1, 1}},
         {{{0, 1, 0.5, 1}}, {{1, 2, 0.5, 1}, {0, 0, 0.5, 1}}},
         {false, false},
         {{1}, {2, 1}, {2, 3, 1}},
         3,
         0,
         0},
    };
}

// Builds the arguments of chainTracks from each case, runs it once and compares every track number
// and every summary count.
TEST(ChainTracks, FollowsTheChainingRuleOnHandMadeSelections) {
    for (const ChainCase& c : chainCases()) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<Box>> boxes;
        for (const auto& scores : c.scores) {
            boxes.emplace_back();
            for (double score : scores)
                boxes.back().push_back(boxScored(score));
        }
        std::vector<TrackFrame> frames;
        // The box pointers are taken only after each frame's boxes are complete, since a later
        // push_back could move them. Numbering starts at 208, so a frame number mistaken for an
        // index would not go unnoticed.
        for (size_t k = 0; k < boxes.size(); k++)
            frames.push_back(
                TrackFrame{(int32_t)(208 + k), boxes[k].data(), (int32_t)boxes[k].size()});
        std::vector<std::vector<NodePair>> pairs(c.links.size());
        std::vector<std::vector<double>> weights(c.links.size());
        std::vector<std::vector<unsigned char>> selections(c.links.size());
        std::vector<TrackLink> links;
        int64_t candidates = 0, selected = 0;
        int32_t solvedPairs = 0;
        // Pointers into pairs, weights and selections are taken after the inner loop has filled
        // them, for the same reason.
        for (size_t k = 0; k < c.links.size(); k++) {
            for (const Candidate& candidate : c.links[k]) {
                pairs[k].push_back(NodePair{candidate.first, candidate.second});
                weights[k].push_back(candidate.weight);
                selections[k].push_back(candidate.selected);
                // Counts every selected candidate, even one that is later ignored or loses. The
                // cut-off case therefore expects 3 selected although only one link is followed.
                selected += candidate.selected;
            }
            candidates += (int64_t)c.links[k].size();
            solvedPairs += c.unsolved[k] ? 0 : 1;
            // A null selection is what marks a pair as unsolved; an empty list with a selection
            // would be a solved pair with nothing in it.
            links.push_back(TrackLink{pairs[k].data(),
                                      c.unsolved[k] ? nullptr : selections[k].data(),
                                      weights[k].data(), (int32_t)c.links[k].size()});
        }
        std::vector<std::vector<int32_t>> tracks;
        std::vector<int32_t*> trackRows;
        // No case expects 99, so an entry that chainTracks leaves unwritten fails the comparison.
        for (const auto& frame : boxes)
            tracks.emplace_back(frame.size(), 99);
        for (auto& frame : tracks)
            trackRows.push_back(frame.data());
        TrackSummary summary;
        ASSERT_EQ(chainTracks(frames.data(), (int32_t)frames.size(), links.data(), trackRows.data(),
                              &summary),
                  1);
        EXPECT_EQ(tracks, c.expected);
        // Unsolved pairs are left out of this count, so the unsolved case expects 0.
        EXPECT_EQ(summary.pairs, solvedPairs);
        EXPECT_EQ(summary.candidates, candidates);
        EXPECT_EQ(summary.selected, selected);
        EXPECT_EQ(summary.tracks, c.tracks);
        EXPECT_EQ(summary.untracked, c.untracked);
        EXPECT_EQ(summary.conflicts, c.conflicts);
    }
}

// ---- MOTChallenge text ----------------------------------------------------------------

struct MotLine {
    // The first six fields are read as whole numbers, which suits boxes with integer corners and
    // no smoothing.
    long frame, track, left, top, width, height;
    double score;
    // The last three fields, joined again with commas and kept as text so that their exact
    // spelling is checked.
    std::string rest;
};

// An independent reader: split at commas, integers with strtol, the score with strtod.
std::vector<MotLine> readMot(const std::string& text) {
    std::vector<MotLine> lines;
    std::istringstream stream(text);
    std::string line;
    while (std::getline(stream, line)) {
        std::vector<std::string> fields;
        std::stringstream parts(line);
        std::string field;
        while (std::getline(parts, field, ','))
            fields.push_back(field);
        EXPECT_EQ(fields.size(), 10u) << line;
        // A malformed line is reported and then skipped, so the indexing below stays within the
        // fields; the caller's check on the number of lines fails as well.
        if (fields.size() != 10u) continue;
        MotLine parsed;
        parsed.frame = strtol(fields[0].c_str(), nullptr, 10);
        parsed.track = strtol(fields[1].c_str(), nullptr, 10);
        parsed.left = strtol(fields[2].c_str(), nullptr, 10);
        parsed.top = strtol(fields[3].c_str(), nullptr, 10);
        parsed.width = strtol(fields[4].c_str(), nullptr, 10);
        parsed.height = strtol(fields[5].c_str(), nullptr, 10);
        parsed.score = strtod(fields[6].c_str(), nullptr);
        parsed.rest = fields[7] + "," + fields[8] + "," + fields[9];
        lines.push_back(parsed);
    }
    return lines;
}

// stageTrackMot and the commit that follows it in a run.
int writeTrackText(const std::string& path, const TrackFrame* frames, int32_t frameCount,
                   const int32_t* const* tracks) {
    StagedFile staged = {};
    // The commit runs only when staging returned nonzero, and the result is 1 only if both
    // succeed. The zeros and nulls mean no frame offset, no filled lines and no smoothing, so the
    // boxes appear unchanged.
    return stageTrackMot(path.c_str(), frames, frameCount, tracks, 0, nullptr, 0, 0, 0, nullptr,
                         &staged) &&
           commitStagedFile(&staged, path.c_str()).ok();
}

TEST(StageTrackMot, EveryValueReadsBackSortedByFrameThenTrack) {
    // One third, -1e-300 and 1e300 read back equal only if the score is written with enough digits
    // and its full exponent.
    const double third = 1.0 / 3.0;
    std::vector<Box> first = {{5, 6, 25, 46, third, NO_IDENTITY},
                              {-3, 0, 7, 9, -1e-300, NO_IDENTITY},
                              {0, 0, 1, 1, -9, NO_IDENTITY}};
    std::vector<Box> second = {{100, 200, 140, 290, 1e300, NO_IDENTITY},
                               {1, 2, 3, 4, 0.1, NO_IDENTITY}};
    // Track 2 stands before track 1, and 7 before 2 in the next frame, so box order and track
    // order differ and the sorting shows.
    std::vector<int32_t> firstTracks = {2, 1, NO_TRACK};
    std::vector<int32_t> secondTracks = {7, 2};
    TrackFrame frames[] = {{300, first.data(), 3}, {301, second.data(), 2}};
    const int32_t* tracks[] = {firstTracks.data(), secondTracks.data()};
    TempDir directory;
    std::string path = directory.file("tracksPed.txt");
    ASSERT_EQ(writeTrackText(path, frames, 2, tracks), 1);
    std::vector<MotLine> lines = readMot(readTextFile(path));
    // Five boxes less the one without a track. This has to stop the test, because the loop below
    // indexes four lines.
    ASSERT_EQ(lines.size(), 4u);
    const struct {
        long frame, track;
        const Box* box;
    } expected[] = {
        {300, 1, &first[1]}, {300, 2, &first[0]}, {301, 2, &second[1]}, {301, 7, &second[0]}};
    for (size_t i = 0; i < 4; i++) {
        SCOPED_TRACE("line " + std::to_string(i + 1));
        EXPECT_EQ(lines[i].frame, expected[i].frame);
        EXPECT_EQ(lines[i].track, expected[i].track);
        EXPECT_EQ(lines[i].left, expected[i].box->x1);
        EXPECT_EQ(lines[i].top, expected[i].box->y1);
        // The text holds sizes, not second corners: the box 5, 6, 25, 46 becomes left 5, top 6,
        // width 20, height 40.
        EXPECT_EQ(lines[i].width, expected[i].box->x2 - expected[i].box->x1);
        EXPECT_EQ(lines[i].height, expected[i].box->y2 - expected[i].box->y1);
        EXPECT_EQ(lines[i].score, expected[i].box->score); // exact
        EXPECT_EQ(lines[i].rest, "-1,-1,-1");
    }
    // Nothing tracked: an empty file, written all the same.
    const int32_t noTrack[] = {NO_TRACK, NO_TRACK, NO_TRACK};
    const int32_t* none[] = {noTrack};
    // Written over the file from the first half, so its four lines must be gone afterwards.
    ASSERT_EQ(writeTrackText(path, frames, 1, none), 1);
    EXPECT_EQ(readTextFile(path), "");
}

// A score the text cannot hold, which a tracked box may have (it is above the
// cut-off), is written as the confidence 1.
TEST(StageTrackMot, AScoreThatIsNotFiniteBecomesConfOne) {
    // The finite -1.25 beside the infinite score shows that only the latter is replaced.
    std::vector<Box> boxes = {{0, 0, 4, 4, INFINITY, NO_IDENTITY},
                              {9, 0, 12, 4, -1.25, NO_IDENTITY}};
    const int32_t numbers[] = {1, 2};
    const int32_t* tracks[] = {numbers};
    TrackFrame frames[] = {{5, boxes.data(), 2}};
    TempDir directory;
    std::string path = directory.file("tracksPed.txt");
    ASSERT_EQ(writeTrackText(path, frames, 1, tracks), 1);
    EXPECT_EQ(readTextFile(path), "5,1,0,0,4,4,1,-1,-1,-1\n5,2,9,0,3,4,-1.25,-1,-1,-1\n");
}

TEST(StageTrackMot, AnUnwritablePathFailsAndStagesNothing) {
    TempDir directory;
    // The directory "missing" is never created, so the file cannot be opened for writing.
    std::string path = directory.file("missing/tracksPed.txt");
    std::vector<Box> boxes = {{0, 0, 1, 1, 1, NO_IDENTITY}};
    const int32_t ones[] = {1};
    const int32_t* tracks[] = {ones};
    TrackFrame frames[] = {{1, boxes.data(), 1}};
    StagedFile staged = {};
    EXPECT_EQ(stageTrackMot(path.c_str(), frames, 1, tracks, 0, nullptr, 0, 0, 0, nullptr, &staged),
              0);
    // With no temporary name recorded, a failed call leaves the caller nothing to commit or
    // remove.
    EXPECT_TRUE(staged.temporary().empty());
    EXPECT_FALSE(fileExists(path));
}

// A sequence longer than a part of the text (some ten thousand lines): walkers with jitter, some
// boxes untracked, filled lines near every frame and a few outside the frames.
struct LongSequence {
    // frames and rows point into the inner vectors of boxes and tracks. Moving the struct keeps
    // those buffers, but a copy would still point into the original.
    std::vector<std::vector<Box>> boxes;
    std::vector<std::vector<int32_t>> tracks;
    std::vector<TrackFrame> frames;
    std::vector<const int32_t*> rows;
    std::vector<MotBox> filled;
};

LongSequence longSequence() {
    const int32_t frameCount = 3000, walkers = 8, firstFrame = 100;
    LongSequence s;
    s.boxes.resize(frameCount);
    s.tracks.resize(frameCount);
    for (int32_t k = 0; k < frameCount; k++) {
        for (int32_t w = 0; w < walkers; w++) {
            // The remainders give each walker a jitter that repeats on every run: for k = 1 and w
            // = 2, x is 100 + 1 + 3 = 104 and y is 20 + 5 = 25.
            int32_t x = 50 * w + k % 97 + (k * 7 + w * 13) % 5, y = 10 * w + (k * 3 + w) % 7;
            // The height changes with k % 3, so smoothing the sizes has an effect too.
            s.boxes[(size_t)k].push_back(Box{x, y, x + 20 + w, y + 40 + k % 3, 0.5, NO_IDENTITY});
            // About one box in eleven has no track, which leaves holes in the tracks' frame
            // numbers.
            s.tracks[(size_t)k].push_back((k + w) % 11 == 0 ? NO_TRACK : w + 1);
        }
        // Track 9 exists only as filled lines, seven frames apart. A radius of 5 sees one of them
        // at a time, 8 sees up to three and 40 up to eleven.
        if (k % 7 == 3)
            s.filled.push_back(MotBox{firstFrame + k, walkers + 1, 1.5 * k, 2, 30, 60,
                                      FILLED_BOX_CONF, -1, -1, -1});
    }
    // A separate loop, run once all boxes and tracks are in place, so that the pointers stay
    // valid.
    for (int32_t k = 0; k < frameCount; k++) {
        s.frames.push_back(TrackFrame{firstFrame + k, s.boxes[(size_t)k].data(), walkers});
        s.rows.push_back(s.tracks[(size_t)k].data());
    }
    // Six frames past the last one, on track 1: out of reach of radius 5, but within 8 and 40.
    s.filled.push_back(MotBox{firstFrame + frameCount + 5, 1, 1, 2, 3, 4, 0, -1, -1, -1});
    // Put at the front so that filled stays in ascending frame order.
    s.filled.insert(s.filled.begin(), MotBox{firstFrame - 2, 2, 1, 2, 3, 4, 0, -1, -1, -1});
    return s;
}

// The whole text at once: every line, smoothed together, offset, written.
std::string wholeText(const LongSequence& s, int32_t offset, int32_t centre, int32_t size,
                      const std::string& path) {
    std::vector<MotBox> lines;
    for (size_t k = 0; k < s.frames.size(); k++)
        for (int32_t row = 0; row < s.frames[k].count; row++)
            if (s.tracks[k][(size_t)row] != NO_TRACK) {
                MotBox line = motBoxOfBox(s.frames[k].boxes[row], s.frames[k].frame,
                                          s.tracks[k][(size_t)row]);
                // The box's own score replaces whatever confidence the conversion set, as it is
                // the score that the text must carry.
                line.conf = s.frames[k].boxes[row].score;
                lines.push_back(line);
            }
    lines.insert(lines.end(), s.filled.begin(), s.filled.end());
    smoothTrackLines(lines.data(), (int32_t)lines.size(), centre, size);
    // The offset is added after smoothing and applies to filled lines as well.
    for (MotBox& line : lines)
        line.frame += offset;
    EXPECT_TRUE(writeMotBoxesAtomic(path.c_str(), lines.data(), (int32_t)lines.size()).ok());
    return readTextFile(path);
}

// Written a part at a time, the text is the whole text's, smoothed across the parts' edges too.
TEST(StageTrackMot, ALongSequenceWrittenInPartsIsTheWholeText) {
    const LongSequence s = longSequence();
    TempDir directory;
    std::string path = directory.file("tracksPed.txt"), whole = directory.file("whole.txt");
    // No smoothing at all, then a wider radius for the size, then a much wider one for the centre,
    // so that each of the two is the larger once.
    const struct { int32_t offset, centre, size; } cases[] = {{0, 0, 0}, {1, 5, 8}, {3, 40, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE("radii " + std::to_string(c.centre) + ", " + std::to_string(c.size));
        StagedFile staged;
        ASSERT_EQ(stageTrackMot(path.c_str(), s.frames.data(), (int32_t)s.frames.size(),
                                s.rows.data(), c.offset, s.filled.data(), (int32_t)s.filled.size(),
                                c.centre, c.size, nullptr, &staged),
                  1);
        ASSERT_TRUE(commitStagedFile(&staged, path.c_str()).ok());
        EXPECT_EQ(readTextFile(path), wholeText(s, c.offset, c.centre, c.size, whole));
    }
}

} // namespace
