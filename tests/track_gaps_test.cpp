// track_gaps_test.cpp - the tracking program linking a figure's track across frames in which
// its detection is missing, and smoothing the boxes of its text, on a small directory made here
// with gap pair files.
#include "tests/support.h"

#include "utils/filesystem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string PROGRAM = TRACK_PATH;
const int FIRST = 208;
const int FRAMES = 14;
const int MISSING_FROM = 212; // the first frame without figure A's detection
const int LARGEST_GAP = 4;    // pair files (n, n + k) for k = 1 to 4
const double WEAKEST = 0.05;  // the weight of a match between boxes far apart
const double REJECT_SCORE = -3;

struct Figure {
    double x, y, step; // top-left corner in the first frame, pixels a frame to the right
};
const Figure FIGURES[] = {{20, 50, 6}, {300, 200, -6}};

Box figureBox(const Figure& figure, int frame) {
    int32_t x = (int32_t)(figure.x + figure.step * (frame - FIRST));
    int32_t y = (int32_t)figure.y;
    return Box{x, y, x + 30, y + 60, 1, NO_IDENTITY};
}

// Figure A (row 0 when present) misses the frames MISSING_FROM to MISSING_FROM + missed - 1.
// A detector's reject, never tracked, gives every pair a weakest match: the solvers rescale
// the weights of a pair to [0, 1], and a lone match would rescale to not-a-number.
std::vector<Box> frameBoxes(int frame, int missed) {
    std::vector<Box> boxes;
    if (frame < MISSING_FROM || frame >= MISSING_FROM + missed)
        boxes.push_back(figureBox(FIGURES[0], frame));
    boxes.push_back(figureBox(FIGURES[1], frame));
    boxes.push_back(Box{500, 400, 530, 460, REJECT_SCORE, NO_IDENTITY});
    return boxes;
}

// Nearer centres weigh more; the two figures' boxes are far apart and weigh WEAKEST.
double matchWeight(const Box& a, const Box& b) {
    double dx = (a.x1 + a.x2) / 2.0 - (b.x1 + b.x2) / 2.0;
    double dy = (a.y1 + a.y2) / 2.0 - (b.y1 + b.y2) / 2.0;
    return std::max(WEAKEST, 1 - std::sqrt(dx * dx + dy * dy) / 100);
}

void makeDirectory(const std::string& directory, int missed) {
    for (int frame = FIRST; frame < FIRST + FRAMES; frame++) {
        writeBoxFile(directory + "BboxPed" + std::to_string(frame) + ".bin",
                     frameBoxes(frame, missed));
        for (int k = 1; k <= LARGEST_GAP && frame + k < FIRST + FRAMES; k++)
            writeAllPairFiles(directory, frame, frame + k, frameBoxes(frame, missed),
                              frameBoxes(frame + k, missed), matchWeight);
    }
}

double trackOf(const std::string& directory, int frame, size_t row) {
    std::vector<double> tracks =
        readDoubleFile(directory + "TrackPed" + std::to_string(frame) + ".bin");
    return row < tracks.size() ? tracks[row] : -99;
}

// The lines of the tracks text whose conf (the seventh value) is the filled boxes' 0 (every
// detection here scores 1).
std::vector<std::string> filledLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    std::string line;
    while (std::getline(stream, line))
        if (line.find(",0,-1,-1,-1") != std::string::npos) lines.push_back(line);
    return lines;
}

TEST(TrackGaps, LinkingKeepsAFiguresTrackOverMissedDetectionsThatTheGapReaches) {
    const std::string last = std::to_string(FIRST + FRAMES - 1);
    for (int missed = 1; missed <= 3; missed++) {
        TempDir scratch;
        std::string directory = scratch.path();
        makeDirectory(directory, missed);
        int resumed = MISSING_FROM + missed; // figure A's first frame back
        // The frame distance to bridge is missed + 1: --gap 4 reaches every case, a gap of
        // missed frames falls one short, and --gap 1 links nothing.
        const struct {
            int gap;
            bool kept;
        } runs[] = {{LARGEST_GAP, true}, {missed + 1, true}, {missed, false}, {1, false}};
        for (const auto& run : runs) {
            SCOPED_TRACE("missed " + std::to_string(missed) + ", --gap " + std::to_string(run.gap));
            ProgramResult result = runProgram(
                {PROGRAM, directory, "--chain", "--first", std::to_string(FIRST), "--last", last, "--solver",
                 "exact", "--gap", std::to_string(run.gap), "--fill", "--mot-offset", "1"});
            ASSERT_EQ(result.status, 0) << result.err;
            double before = trackOf(directory, MISSING_FROM - 1, 0);
            double after = trackOf(directory, resumed, 0);
            EXPECT_EQ(before == after, run.kept) << before << " " << after;
            // Figure B's track never breaks, and its identity is never A's.
            EXPECT_EQ(trackOf(directory, FIRST, 1), trackOf(directory, FIRST + FRAMES - 1, 1));
            EXPECT_NE(trackOf(directory, FIRST, 1), before);
            // Track files keep one value per box row; filled boxes are in the text only.
            for (int frame = MISSING_FROM; frame < resumed; frame++)
                EXPECT_EQ(
                    readDoubleFile(directory + "TrackPed" + std::to_string(frame) + ".bin").size(),
                    frameBoxes(frame, missed).size());
            // Each missed frame gets one filled box, its frame shifted by the offset, when linked.
            std::vector<std::string> filled =
                filledLines(readTextFile(directory + "tracksPed.txt"));
            ASSERT_EQ(filled.size(), run.kept ? (size_t)missed : 0u);
            for (int m = 0; m < (int)filled.size(); m++) {
                std::string expected =
                    std::to_string(MISSING_FROM + m + 1) + "," + std::to_string((int)before) + ",";
                EXPECT_EQ(filled[(size_t)m].rfind(expected, 0), 0u) << filled[(size_t)m];
            }
        }
    }
}

// Figure A's detections before the gap are 4, after it 8; figure B's 14. A minimum length
// counts a linked track's boxes; a minimum chain length counts them before the linking.
TEST(TrackGaps, MinimumLengthsTakeApartTheTracksTooShortBeforeOrAfterLinking) {
    TempDir scratch;
    std::string directory = scratch.path();
    makeDirectory(directory, 2);
    const struct {
        const char* gap;
        const char* minimum;
        double beforeGap, afterGap; // figure A's track numbers in frames 211 and 214 (-1: none)
        const char* firstLine;      // the tracks text's first line, track 1 in frame 208
    } runs[] = {{"1", "--min-length", -1, 2, "208,1,300,200,30,60,1,-1,-1,-1\n"},
                {"3", "--min-length", 1, 1, "208,1,20,50,30,60,1,-1,-1,-1\n"},
                {"3", "--min-chain", -1, 2, "208,1,300,200,30,60,1,-1,-1,-1\n"}};
    for (const auto& run : runs) {
        SCOPED_TRACE(std::string("--gap ") + run.gap + " " + run.minimum + " 5");
        ProgramResult result =
            runProgram({PROGRAM, directory, "--chain", "--last", std::to_string(FIRST + FRAMES - 1),
                        "--solver", "exact", "--gap", run.gap, run.minimum, "5"});
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(trackOf(directory, MISSING_FROM - 1, 0), run.beforeGap);
        EXPECT_EQ(trackOf(directory, MISSING_FROM + 2, 0), run.afterGap);
        EXPECT_EQ(trackOf(directory, FIRST, 0), run.beforeGap);
        EXPECT_EQ(readTextFile(directory + "tracksPed.txt").rfind(run.firstLine, 0), 0u);
    }
}

TEST(TrackGaps, BadLinkOptionsAndGapFilesGiveClearMessages) {
    TempDir scratch;
    std::string directory = scratch.path();
    makeDirectory(directory, 2);
    const std::string last = std::to_string(FIRST + FRAMES - 1);
    const struct {
        const char* name;
        std::vector<std::string> options;
        const char* message;
    } runs[] = {
        {"gap zero", {"--gap", "0"}, "--gap takes a whole number from 1"},
        {"unknown link solver", {"--link-solver", "fastest"}, "--link-solver takes a solver name"},
        {"link weight no number", {"--link-weight", "0.5x"}, "--link-weight takes a number"},
        {"offset below frame 0", {"--mot-offset", "-209"}, "outside 0 to"},
        {"offset without value", {"--mot-offset"}, "--mot-offset needs a whole number"},
        {"minimum length zero", {"--min-length", "0"}, "--min-length takes a whole number from 1"},
        {"minimum chain no number", {"--min-chain", "x"}, "--min-chain takes a whole number"},
    };
    for (const auto& bad : runs) {
        SCOPED_TRACE(bad.name);
        std::vector<std::string> argv = {PROGRAM, directory, "--chain", "--last", last};
        argv.insert(argv.end(), bad.options.begin(), bad.options.end());
        ProgramResult run = runProgram(argv);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find(bad.message), std::string::npos) << run.err;
        EXPECT_FALSE(fileExists(directory + "tracksPed.txt"));
    }
    // The gap pair that would link figure A disagrees with itself: named, not linked, status 1.
    std::string weights = directory + "WeightsPed211_214.bin";
    std::vector<double> values = readDoubleFile(weights);
    values.pop_back();
    writeDoubleFile(weights, values);
    ProgramResult run =
        runProgram({PROGRAM, directory, "--chain", "--last", last, "--gap", "3", "--mot-offset", "-208"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("WARNING gap pair 211_214: "), std::string::npos) << run.err;
    EXPECT_NE(trackOf(directory, 211, 0), trackOf(directory, 214, 0));
    EXPECT_EQ(readTextFile(directory + "tracksPed.txt").rfind("0,1,20,50,30,60,1,-1,-1,-1\n", 0),
              0u);
}

// The fields of each line of a tracks text.
std::vector<std::vector<std::string>> motFields(const std::string& text) {
    std::vector<std::vector<std::string>> lines;
    std::istringstream stream(text);
    std::string line;
    while (std::getline(stream, line)) {
        lines.emplace_back();
        std::stringstream parts(line);
        std::string field;
        while (std::getline(parts, field, ','))
            lines.back().push_back(field);
    }
    return lines;
}

TEST(TrackGaps, SmoothingMovesTheTextsJitteredBoxesTowardsTheWalkAndLeavesTheTrackFiles) {
    TempDir scratch;
    std::string directory = scratch.path();
    makeDirectory(directory, 0);
    // Figure A's boxes jitter JITTER pixels left and right of its walk; figure B walks straight.
    const int32_t JITTER = 2;
    for (int frame = FIRST; frame < FIRST + FRAMES; frame++) {
        std::vector<Box> boxes = frameBoxes(frame, 0);
        int32_t shift = frame % 2 ? JITTER : -JITTER;
        boxes[0].x1 += shift;
        boxes[0].x2 += shift;
        writeBoxFile(directory + "BboxPed" + std::to_string(frame) + ".bin", boxes);
    }
    const std::vector<std::string> run = {PROGRAM,    directory, "--chain",
                                          "--first",  std::to_string(FIRST),
                                          "--last",   std::to_string(FIRST + FRAMES - 1),
                                          "--solver", "exact"};
    const struct {
        std::vector<std::string> options;
        const char* message;
    } bad[] = {{{"--smooth", "-1"}, "--smooth takes a whole number from 0"},
               {{"--smooth", "x"}, "--smooth takes a whole number from 0"},
               {{"--smooth"}, "--smooth needs a whole number"}};
    for (const auto& options : bad) {
        SCOPED_TRACE(options.message);
        std::vector<std::string> argv = run;
        argv.insert(argv.end(), options.options.begin(), options.options.end());
        ProgramResult result = runProgram(argv);
        EXPECT_EQ(result.status, 2);
        EXPECT_NE(result.err.find(options.message), std::string::npos) << result.err;
        EXPECT_FALSE(fileExists(directory + "tracksPed.txt"));
    }
    std::vector<std::string> argv = run;
    argv.insert(argv.end(), {"--smooth", "0"});
    ProgramResult plain = runProgram(argv);
    ASSERT_EQ(plain.status, 0) << plain.err;
    std::string plainText = readTextFile(directory + "tracksPed.txt");
    std::vector<std::string> plainTracks;
    for (int frame = FIRST; frame < FIRST + FRAMES; frame++)
        plainTracks.push_back(
            readTextFile(directory + "TrackPed" + std::to_string(frame) + ".bin"));
    argv.back() = "2";
    ProgramResult smoothed = runProgram(argv);
    ASSERT_EQ(smoothed.status, 0) << smoothed.err;
    for (int frame = FIRST; frame < FIRST + FRAMES; frame++)
        EXPECT_EQ(readTextFile(directory + "TrackPed" + std::to_string(frame) + ".bin"),
                  plainTracks[(size_t)(frame - FIRST)]);
    std::vector<std::vector<std::string>> before = motFields(plainText);
    std::vector<std::vector<std::string>> after =
        motFields(readTextFile(directory + "tracksPed.txt"));
    ASSERT_EQ(before.size(), 2u * FRAMES);
    ASSERT_EQ(after.size(), before.size());
    for (size_t k = 0; k < before.size(); k++) {
        SCOPED_TRACE("line " + std::to_string(k + 1));
        ASSERT_EQ(after[k].size(), 10u);
        const int keptFields[] = {0, 1, 3, 4, 5, 6, 7, 8, 9};
        for (int field : keptFields)
            EXPECT_EQ(after[k][(size_t)field], before[k][(size_t)field]);
        int frame = std::stoi(before[k][0]);
        if (before[k][1] != "1") {
            EXPECT_EQ(after[k][2], before[k][2]); // a straight walk stays as it is
            continue;
        }
        double walk = figureBox(FIGURES[0], frame).x1;
        EXPECT_LT(std::fabs(std::stod(after[k][2]) - walk), JITTER) << after[k][2];
    }
}

} // namespace
