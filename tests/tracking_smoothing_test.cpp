// tracking_smoothing_test.cpp - a track's boxes smoothed by straight lines fitted over windows of
// frames, against values worked out by hand from the least-squares definition.
#include "tracking/tracking.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every expected value below is a decimal worked out by hand; the routine's doubles may differ
// from it in the last bits.
const double TOLERANCE = 1e-9;
const int32_t LARGEST_FRAME = INT32_MAX;

// A line of a track: the fields the fit keeps, then the four it replaces.
struct Line {
    int32_t id, frame;
    double left, top, width, height;
};

MotBox motLine(const Line& line) {
    // conf and x, y, z differ from line to line, so that a line moved whole would show.
    double mark = line.frame % 7 + 0.5;
    return MotBox{line.frame,  line.id, line.left, line.top, line.width,
                  line.height, -mark,   mark,      2 * mark, 3 * mark};
}

struct SmoothCase {
    const char* name;
    int32_t radius;
    std::vector<Line> lines;    // in the order handed to the routine
    std::vector<Line> expected; // the same lines, smoothed
};

// The jittered track of the table, frames first to first + 4 with R = 2: left 0, 4, 2, 6, 4.
// Frame first: frames first..first+2, mean frame first+1, mean 2, slope 1: 2 - 1 = 1. Frame
// first+1: four frames, mean first+1.5, mean 3, covariance 8, spread 5: 3 - 1.6 / 2 = 2.2.
// Frame first+2: the mean of all five, 3.2. Frame first+3: mean 4, covariance 2, spread 5:
// 4 + 0.4 / 2 = 4.2. Frame first+4: frames first+2..first+4, mean 4, slope 1: 4 + 1 = 5.
// The height is 60 less the left, so its fits are 60 less the left's; the top walks exactly.
const int32_t JITTERED_LINES = 5;
const double JITTERED_LEFT[JITTERED_LINES] = {0, 4, 2, 6, 4};
const double SMOOTHED_LEFT[JITTERED_LINES] = {1, 2.2, 3.2, 4.2, 5};

std::vector<Line> jitteredTrack(int32_t first, const double* left) {
    std::vector<Line> lines;
    for (int32_t k = 0; k < JITTERED_LINES; k++)
        lines.push_back(Line{1, first + k, left[k], 10.0 + 2 * k, 30, 60 - left[k]});
    return lines;
}

// Every value of every line on a straight line of its own against the frame.
const std::vector<Line> STRAIGHT_WALK = {{4, 10, 20, 100, 30, 70},
                                         {4, 11, 22, 99, 30, 71},
                                         {4, 12, 24, 98, 30, 72},
                                         {4, 13, 26, 97, 30, 73},
                                         {4, 14, 28, 96, 30, 74}};

std::vector<SmoothCase> smoothCases() {
    const int32_t far = LARGEST_FRAME - (JITTERED_LINES - 1); // its last frame the largest
    return {
        {"a track moving exactly linearly stays as it is", 2, STRAIGHT_WALK, STRAIGHT_WALK},
        {"a jittered track, windows cut at both ends", 2, jitteredTrack(0, JITTERED_LEFT),
         jitteredTrack(0, SMOOTHED_LEFT)},
        {"frame numbers near the largest fit as near 0", 2, jitteredTrack(far, JITTERED_LEFT),
         jitteredTrack(far, SMOOTHED_LEFT)},
        // Frames 0, 1, 2 see each other (mean 1, no slope); frame 5 is more than 2 frames from
        // every other line, and its neighbour by position, frame 2, does not see it.
        {"only lines within the radius by frame number count",
         2,
         {{1, 0, 0, 0, 10, 10}, {1, 1, 3, 0, 10, 10}, {1, 2, 0, 0, 10, 10}, {1, 5, 9, 0, 10, 10}},
         {{1, 0, 1, 0, 10, 10}, {1, 1, 1, 0, 10, 10}, {1, 2, 1, 0, 10, 10}, {1, 5, 9, 0, 10, 10}}},
        // Track 1's middle line takes the mean of 0, 4, 2; its two ends, two points each, stay.
        // Track 2, in the same frames and interleaved, is constant and stays too.
        {"two tracks in the same frames, in any order, do not mix",
         1,
         {{2, 1, 100, 5, 10, 10},
          {1, 2, 2, 5, 10, 10},
          {1, 0, 0, 5, 10, 10},
          {2, 0, 100, 5, 10, 10},
          {1, 1, 4, 5, 10, 10},
          {2, 2, 100, 5, 10, 10}},
         {{2, 1, 100, 5, 10, 10},
          {1, 2, 2, 5, 10, 10},
          {1, 0, 0, 5, 10, 10},
          {2, 0, 100, 5, 10, 10},
          {1, 1, 2, 5, 10, 10},
          {2, 2, 100, 5, 10, 10}}},
        {"a one-line track keeps its values whatever the radius",
         INT32_MAX,
         {{3, LARGEST_FRAME, 7.25, 8.5, 9.75, 11}, {5, 0, 1, 2, 3, 4}},
         {{3, LARGEST_FRAME, 7.25, 8.5, 9.75, 11}, {5, 0, 1, 2, 3, 4}}},
        {"radius 0 leaves every line as it is", 0, jitteredTrack(0, JITTERED_LEFT),
         jitteredTrack(0, JITTERED_LEFT)},
    };
}

TEST(SmoothTrackLines, FitsTheLeastSquaresLineOfEachWindowOnHandWorkedCases) {
    for (const SmoothCase& c : smoothCases()) {
        SCOPED_TRACE(c.name);
        std::vector<MotBox> lines;
        for (const Line& line : c.lines)
            lines.push_back(motLine(line));
        ASSERT_EQ(smoothTrackLines(lines.data(), (int32_t)lines.size(), c.radius, c.radius), 1);
        ASSERT_EQ(lines.size(), c.expected.size());
        for (size_t k = 0; k < lines.size(); k++) {
            SCOPED_TRACE("line " + std::to_string(k + 1));
            MotBox expected = motLine(c.expected[k]);
            EXPECT_EQ(lines[k].id, expected.id);
            EXPECT_EQ(lines[k].frame, expected.frame);
            EXPECT_NEAR(lines[k].left, expected.left, TOLERANCE);
            EXPECT_NEAR(lines[k].top, expected.top, TOLERANCE);
            EXPECT_NEAR(lines[k].width, expected.width, TOLERANCE);
            EXPECT_NEAR(lines[k].height, expected.height, TOLERANCE);
            EXPECT_EQ(lines[k].conf, expected.conf);
            EXPECT_EQ(lines[k].x, expected.x);
            EXPECT_EQ(lines[k].y, expected.y);
            EXPECT_EQ(lines[k].z, expected.z);
        }
    }
}

} // namespace
