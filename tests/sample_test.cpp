// sample_test.cpp - tests of the sample data: the candidate-match model, the
// synthetic and the real-video directories of make-sample, association on the
// synthetic one against its truth, and make-sample's bad input.
#include "tools/sample.h"

#include "tests/support.h"

#include "utils/format.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <sys/stat.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Tests the candidate model on hand-painted frames, then whole directories made by the program,
// from its synthetic scene and from a real video. A common checker reads a directory back and
// holds its images, boxes, truths and candidate files against one another, so both kinds of
// directory meet the same rules. The synthetic directory is made once and shared by several tests,
// which may only read it; tests that change files make their own. The last tests give bad input,
// stop a run midway and block a replacement, and compare the directory before and after.
const char* const SAMPLE_VIDEO = "/usr/share/doc/opencv-doc/examples/data/vtest.avi";
// The video test uses this number for the run, for the checker and for the file names that must
// not exist, so changing it here is enough.
const int VIDEO_FRAMES_MADE = 4;
// The share of the selected matches that must join boxes of one figure. It is below 1, so a few
// wrong matches do not fail the test.
const double SAME_IDENTITY_SHARE = 0.9;

// Image names carry no class, unlike the names formed by the two helpers below, so this pattern
// takes only the directory and the frame.
std::string imageFile(const std::string& directory, int frame) {
    char path[PATH_BUFFER_SIZE];
    formName(path, PATH_BUFFER_SIZE, FRAME_IMAGE_PATTERN, directory.c_str(), frame);
    return path;
}

std::string frameFile(const std::string& directory, const char* pattern, int frame) {
    char path[PATH_BUFFER_SIZE];
    formName(path, PATH_BUFFER_SIZE, pattern, directory.c_str(), DEFAULT_CLASS, frame);
    return path;
}

// Names the files of a frame and the one after it: frame 208 gives a name ending in 208_209. Pairs
// across a wider gap cannot be named with it.
std::string pairFile(const std::string& directory, const char* pattern, int frame) {
    char path[PATH_BUFFER_SIZE];
    formName(path, PATH_BUFFER_SIZE, pattern, directory.c_str(), DEFAULT_CLASS, frame, frame + 1);
    return path;
}

// The records of a file, read with one of the files module's readers.
template <typename Record>
std::vector<Record> readRecords(Record* (*reader)(const char*, Record*, int32_t*),
                                const std::string& path) {
    // With null passed for the records the reader hands back an array that the caller must release
    // with free. The count starts at 0, so a null result that leaves it alone gives an empty
    // vector, and free accepts null.
    int32_t count = 0;
    Record* records = reader(path.c_str(), nullptr, &count);
    std::vector<Record> result(records, records + count);
    free(records);
    return result;
}

Box makeBox(int x1, int y1, int x2, int y2, double score) {
    return Box{x1, y1, x2, y2, score, NO_IDENTITY};
}

// ---- The candidate model on a hand-made pair of frames --------------------------

// Two 200 x 160 frames on grey: a red and a blue figure walking side by side,
// each 4 pixels further on in the second frame, and in each frame a weak
// detection near them. The second frame's rows are in another order.
class CandidateModelTest : public testing::Test {
  protected:
    // The order matters: the boxes say where to paint, and the looks are taken from the painted
    // pixels. Painting after describeBoxes would leave both figures grey in their descriptors.
    void SetUp() override {
        first = cv::Mat(160, 200, CV_8UC3, cv::Scalar(128, 128, 128));
        second = first.clone();
        // Red comes first, then blue, both 30 x 100 pixels. The third box lies across the two and
        // has a score of -2.0, too weak to take part.
        boxes1 = {makeBox(40, 40, 69, 139, 1.0), makeBox(75, 40, 104, 139, 0.5),
                  makeBox(60, 45, 89, 144, -2.0)};
        // Blue comes first here, so the true matches are (0, 1) and (1, 0), and a result that
        // merely paired equal rows would be wrong. The third box sits exactly on the cut-off to
        // test that this value is excluded.
        boxes2 = {makeBox(79, 42, 108, 141, 0.8), makeBox(44, 40, 73, 139, 0.2),
                  makeBox(50, 40, 79, 139, BOX_SCORE_CUTOFF)};
        paint(first, boxes1[0], RED);
        paint(first, boxes1[1], BLUE);
        paint(second, boxes2[1], RED);
        paint(second, boxes2[0], BLUE);
        ASSERT_TRUE(describeBoxes(first, boxes1.data(), (int32_t)boxes1.size(), &looks1).ok());
        ASSERT_TRUE(describeBoxes(second, boxes2.data(), (int32_t)boxes2.size(), &looks2).ok());
    }
    static void paint(cv::Mat& image, const Box& box, const cv::Scalar& colour) {
        // Drawn from two corner points, the rectangle includes the second one, which fits the
        // inclusive corners of a box. A rectangle given by x2 - x1 and y2 - y1 as its size would
        // miss the last column and row.
        cv::rectangle(image, cv::Point(box.x1, box.y1), cv::Point(box.x2, box.y2), colour,
                      cv::FILLED);
    }
    // OpenCV stores colours as blue, green, red, so the large third value makes this one red.
    const cv::Scalar RED = cv::Scalar(30, 30, 220);
    const cv::Scalar BLUE = cv::Scalar(220, 60, 30);
    cv::Mat first, second;
    std::vector<Box> boxes1, boxes2;
    std::vector<BoxAppearance> looks1, looks2;
};

TEST_F(CandidateModelTest, GateKeepsNearStrongBoxesAndWeighsTheTrueMatchHigher) {
    CandidateMatches matches;
    ASSERT_TRUE(findCandidates(boxes1.data(), looks1.data(), 3, boxes2.data(), looks2.data(), 3,
                               DEFAULT_CANDIDATE_MODEL, &matches)
                    .ok());
    // The weak boxes lie within the gate but join nothing: -2.0, and the
    // cut-off itself, which it excludes.
    const NodePair expected[] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    ASSERT_EQ(matches.count(), 4);
    for (int k = 0; k < 4; k++) {
        EXPECT_EQ(matches.pairs[k].first, expected[k].first) << "candidate " << k;
        EXPECT_EQ(matches.pairs[k].second, expected[k].second) << "candidate " << k;
        EXPECT_GE(matches.weights[k], 0.0);
        EXPECT_LE(matches.weights[k], 1.0);
    }
    // red-red (0, 1) above red-blue (0, 0); blue-blue (1, 0) above blue-red (1, 1).
    EXPECT_GT(matches.weights[1], matches.weights[0] + 0.3);
    EXPECT_GT(matches.weights[2], matches.weights[3] + 0.3);
}

TEST_F(CandidateModelTest, IdenticalBoxesWeighOneAndDisjointColoursLoseTheColourShare) {
    const CandidateModel& model = DEFAULT_CANDIDATE_MODEL;
    // A box against itself has full overlap, equal size and equal colour, so the three shares of
    // the model must add up to 1.
    EXPECT_NEAR(candidateWeight(boxes1[0], looks1[0], boxes1[0], looks1[0], model), 1.0, 1e-6);
    // Same place and size, no colour in common: IoU and size shares only.
    EXPECT_NEAR(candidateWeight(boxes1[0], looks1[0], boxes1[0], looks1[1], model),
                model.overlapShare + model.sizeShare, 1e-6);
}

TEST_F(CandidateModelTest, ConflictsJoinCandidatesThatShareABox) {
    CandidateModel model = DEFAULT_CANDIDATE_MODEL;
    // A penalty other than the default shows that the matrix takes its value from the model passed
    // in.
    model.conflictPenalty = 7.0;
    CandidateMatches matches;
    ASSERT_TRUE(findCandidates(boxes1.data(), looks1.data(), 3, boxes2.data(), looks2.data(), 3,
                               model, &matches)
                    .ok());
    ASSERT_EQ(matches.count(), 4);
    // Candidates (0,0) (0,1) (1,0) (1,1): symmetric, zero diagonal, the
    // penalty where the first or the second box is shared.
    const double p = 7.0;
    // Row 0 belongs to (0,0): it conflicts with (0,1) through the first box and with (1,0) through
    // the second, but not with (1,1), which gives 0, 7, 7, 0. As the matrix is symmetric, reading
    // it by rows or by columns makes no difference.
    const double expected[16] = {0, p, p, 0, p, 0, 0, p, p, 0, 0, p, 0, p, p, 0};
    for (int k = 0; k < 16; k++)
        EXPECT_EQ(matches.conflicts[k], expected[k]) << "entry " << k / 4 << "," << k % 4;
}

TEST(CandidateGate, BoundaryIsInclusiveAndUsesTheLargerHeight) {
    // Box a is 100 pixels high, so the gate is 50 pixels between centres.
    Box a = makeBox(0, 0, 39, 99, 0.0);
    // The distance is measured in a straight line: 30 across and 40 down make exactly 50, which is
    // still inside. The short box is 20 high and by its own height would allow only 10 pixels; the
    // height of 100 of the other box sets the limit.
    struct Case {
        const char* what;
        Box b;
        int candidates;
    } cases[] = {
        {"centre 50 to the right", makeBox(50, 0, 89, 99, 0.0), 1},
        {"centre 51 to the right", makeBox(51, 0, 90, 99, 0.0), 0},
        {"centre 30 right and 40 down", makeBox(30, 40, 69, 139, 0.0), 1},
        {"short box 50 away, larger height counts", makeBox(50, 40, 89, 59, 0.0), 1},
        {"score exactly at the cut-off", makeBox(0, 0, 39, 99, BOX_SCORE_CUTOFF), 0},
        {"score just above the cut-off", makeBox(0, 0, 39, 99, BOX_SCORE_CUTOFF + 1e-9), 1},
    };
    // The appearance does not matter here, since only the number of candidates is checked and the
    // gate looks at scores, heights and centres.
    BoxAppearance blank = {};
    for (const Case& c : cases) {
        CandidateMatches matches;
        ASSERT_TRUE(
            findCandidates(&a, &blank, 1, &c.b, &blank, 1, DEFAULT_CANDIDATE_MODEL, &matches).ok());
        EXPECT_EQ(matches.count(), c.candidates) << c.what;
    }
}

TEST_F(CandidateModelTest, FilesHoldOneBasedNodesColumnByColumn) {
    CandidateMatches matches;
    ASSERT_TRUE(findCandidates(boxes1.data(), looks1.data(), 3, boxes2.data(), looks2.data(), 3,
                               DEFAULT_CANDIDATE_MODEL, &matches)
                    .ok());
    TempDir directory;
    ASSERT_TRUE(writeCandidateFiles(directory.path().c_str(), 208, 209, matches).ok());
    // The pairs (0,0), (0,1), (1,0) and (1,1) become first the column 1, 1, 2, 2 and then the
    // column 1, 2, 1, 2, with 1 added to each index.
    EXPECT_EQ(readDoubleFile(directory.file("NodesPed208_209.bin")),
              (std::vector<double>{1, 1, 2, 2, 1, 2, 1, 2}));
    // The weights are compared exactly: a file of doubles must give back the same values without
    // loss.
    EXPECT_EQ(readDoubleFile(directory.file("WeightsPed208_209.bin")), matches.weights);
    EXPECT_EQ(readDoubleFile(directory.file("AssociationPed208_209.bin")), matches.conflicts);
    EXPECT_EQ(readDoubleFile(directory.file("ConflictsPed208_209.bin")),
              std::vector<double>{DEFAULT_CANDIDATE_MODEL.conflictPenalty});

    // No candidates: three empty files, so that a reader finds zero matches.
    CandidateMatches none;
    // A frame without boxes is given as null pointers and a count of 0, which must be accepted and
    // not treated as an error.
    ASSERT_TRUE(findCandidates(boxes1.data(), looks1.data(), 3, nullptr, nullptr, 0,
                               DEFAULT_CANDIDATE_MODEL, &none)
                    .ok());
    ASSERT_TRUE(writeCandidateFiles(directory.path().c_str(), 209, 210, none).ok());
    for (const char* name :
         {"NodesPed209_210.bin", "WeightsPed209_210.bin", "AssociationPed209_210.bin"}) {
        // Existence is checked apart from the content, so that a file that was not written cannot
        // pass for an empty one.
        EXPECT_TRUE(fileExists(directory.file(name))) << name;
        EXPECT_TRUE(readDoubleFile(directory.file(name)).empty()) << name;
    }
}

// ---- Checking a whole data directory --------------------------------------------

struct DirectoryCounts {
    int strongBoxes;         // boxes above the cut-off
    int weakBoxes;           // boxes at or below it
    int framesWithStrongBox; // frames with at least one box above it
};

// Checks every file of frames SAMPLE_FIRST_FRAME .. + frameCount - 1 and of
// their pairs for consistency, and counts the boxes.
void checkDirectory(const std::string& directory, int frameCount, int width, int height,
                    bool withTruth, DirectoryCounts* counts) {
    *counts = DirectoryCounts{0, 0, 0};
    // The boxes of all frames are kept, because the second loop checks the candidates of a pair
    // against both of its frames. A failed ASSERT leaves only this function, so the caller then
    // goes on with the counts gathered so far.
    std::vector<std::vector<Box>> boxes(frameCount);
    for (int k = 0; k < frameCount; k++) {
        int n = SAMPLE_FIRST_FRAME + k;
        SCOPED_TRACE("frame " + std::to_string(n));
        // Read unchanged, the image keeps the format of the file. The default mode would turn a
        // grey image into three channels and hide a wrong type.
        cv::Mat image = cv::imread(imageFile(directory, n), cv::IMREAD_UNCHANGED);
        ASSERT_FALSE(image.empty());
        EXPECT_EQ(image.type(), CV_8UC3);
        EXPECT_EQ(image.cols, width);
        EXPECT_EQ(image.rows, height);
        std::string boxPath = frameFile(directory, BOX_FILE_PATTERN, n);
        ASSERT_TRUE(fileExists(boxPath));
        EXPECT_EQ(readDoubleFile(boxPath).size() % 5, 0u);
        boxes[k] = readRecords(readBoxes, boxPath);
        int strong = 0;
        for (const Box& box : boxes[k]) {
            // The corners are inclusive, so x2 may equal x1 for a box one pixel wide and may be at
            // most width - 1.
            EXPECT_TRUE(0 <= box.x1 && box.x1 <= box.x2 && box.x2 < width);
            EXPECT_TRUE(0 <= box.y1 && box.y1 <= box.y2 && box.y2 < height);
            strong += box.score > BOX_SCORE_CUTOFF;
        }
        counts->strongBoxes += strong;
        counts->weakBoxes += (int)boxes[k].size() - strong;
        counts->framesWithStrongBox += strong > 0;
        std::string truthPath = frameFile(directory, TRUTH_FILE_PATTERN, n);
        // The comparison works both ways: a truth file must exist for the synthetic scene and must
        // not exist for a video.
        EXPECT_EQ(fileExists(truthPath), withTruth);
        if (!withTruth) continue;
        std::vector<double> truth = readDoubleFile(truthPath);
        ASSERT_EQ(truth.size(), boxes[k].size());
        for (size_t r = 0; r < truth.size(); r++) {
            EXPECT_TRUE(truth[r] == NO_IDENTITY || (truth[r] >= 0 && truth[r] <= 9));
            // In the synthetic scene the cut-off parts figures from clutter exactly.
            EXPECT_EQ(truth[r] >= 0, boxes[k][r].score > BOX_SCORE_CUTOFF);
        }
    }
    // The last frame has no successor in the directory, so there is one pair fewer than there are
    // frames.
    for (int k = 0; k + 1 < frameCount; k++) {
        int n = SAMPLE_FIRST_FRAME + k;
        SCOPED_TRACE("pair " + std::to_string(n));
        std::vector<double> nodeValues = readDoubleFile(pairFile(directory, NODE_FILE_PATTERN, n));
        std::vector<double> weights = readDoubleFile(pairFile(directory, WEIGHTS_FILE_PATTERN, n));
        std::vector<double> conflicts =
            readDoubleFile(pairFile(directory, ASSOCIATION_FILE_PATTERN, n));
        size_t count = weights.size();
        ASSERT_EQ(nodeValues.size(), 2 * count);
        ASSERT_EQ(conflicts.size(), count * count);
        for (size_t i = 0; i < count; i++) {
            double first = nodeValues[i], second = nodeValues[count + i];
            // These checks must stop the function on failure, because the values, less one, index
            // the box vectors in the lines after them.
            ASSERT_TRUE(first >= 1 && first <= (double)boxes[k].size());
            ASSERT_TRUE(second >= 1 && second <= (double)boxes[k + 1].size());
            EXPECT_GT(boxes[k][(size_t)first - 1].score, BOX_SCORE_CUTOFF);
            EXPECT_GT(boxes[k + 1][(size_t)second - 1].score, BOX_SCORE_CUTOFF);
            EXPECT_TRUE(weights[i] >= 0 && weights[i] <= 1);
            EXPECT_EQ(conflicts[i * count + i], 0.0);
            // A candidate is never in conflict with itself, and a conflict between i and j must
            // read the same from both sides.
            for (size_t j = 0; j < count; j++)
                EXPECT_EQ(conflicts[i * count + j], conflicts[j * count + i]);
        }
    }
}

// The names in a directory tree, relative to it.
std::set<std::string> treeNames(const std::string& root) {
    // A set makes two listings comparable whatever order the file system gives. Only names are
    // collected, so a file whose content changed looks the same here and needs a check of its own.
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root))
        names.insert(fs::relative(entry.path(), root).string());
    return names;
}

#ifdef MAKE_SAMPLE_PATH

// ---- The synthetic directory, made once for this file ------------------------------

class SyntheticSample : public testing::Test {
  protected:
    // The program runs once for the whole suite. Its result is kept without a check here, so each
    // test first asserts the exit status and prints the program's message if it failed.
    static void SetUpTestSuite() {
        directory = new TempDir;
        made = new ProgramResult(runProgram({MAKE_SAMPLE_PATH, directory->path()}));
    }
    static void TearDownTestSuite() {
        delete made;
        delete directory;
    }
    static TempDir* directory;
    static ProgramResult* made;
};

TempDir* SyntheticSample::directory = nullptr;
ProgramResult* SyntheticSample::made = nullptr;

TEST_F(SyntheticSample, EveryFileIsPresentAndConsistent) {
    ASSERT_EQ(made->status, 0) << made->err;
    DirectoryCounts counts;
    checkDirectory(directory->path(), SAMPLE_FRAME_COUNT, SCENE_WIDTH, SCENE_HEIGHT, true, &counts);
    EXPECT_EQ(counts.framesWithStrongBox, SAMPLE_FRAME_COUNT);
    EXPECT_GT(counts.weakBoxes, 0);
    // The frames just before and just after the range must have no boxes, so a range that is off
    // by one at either end is noticed.
    EXPECT_FALSE(
        fileExists(frameFile(directory->path(), BOX_FILE_PATTERN, SAMPLE_FIRST_FRAME - 1)));
    EXPECT_FALSE(fileExists(frameFile(directory->path(), BOX_FILE_PATTERN, SAMPLE_LAST_FRAME + 1)));
    // The scene's boxes come from no detector: no confidence cut to record.
    SequenceInfo info;
    ASSERT_TRUE(readSequenceInfo(directory->file("seqinfo.ini").c_str(), &info).ok());
    EXPECT_FALSE(info.hasMinConfidence);
}

// The sum of the absolute differences of two descriptors' values.
double descriptorDistance(const double* a, const double* b) {
    // The smaller the sum, the more alike the two looks; equal descriptors give 0. The test below
    // uses it only to rank the figures of the previous frame.
    double sum = 0.0;
    for (int32_t c = 0; c < APPEARANCE_COLUMNS; c++)
        sum += std::fabs(a[c] - b[c]);
    return sum;
}

TEST_F(SyntheticSample, EachFigureKeepsItsAppearance) {
    ASSERT_EQ(made->status, 0) << made->err;
    int32_t nearestIsSame = 0, figureBoxes = 0;
    std::vector<double> previous, previousIds;
    for (int n = SAMPLE_FIRST_FRAME; n <= SAMPLE_LAST_FRAME; n++) {
        std::vector<double> ids =
            readDoubleFile(frameFile(directory->path(), TRUTH_FILE_PATTERN, n));
        std::vector<double> descriptors;
        // The number of boxes is taken from the truth file, so the appearance file has to hold as
        // many rows as there are identities.
        Status read = readAppearance(frameFile(directory->path(), APPEARANCE_FILE_PATTERN, n),
                                     (int32_t)ids.size(), descriptors);
        ASSERT_TRUE(read.ok()) << read.message();
        for (size_t box = 0; box < ids.size(); box++) {
            if (ids[box] == NO_IDENTITY) continue;
            // Descriptors lie row after row, APPEARANCE_COLUMNS values for each box. Box 2
            // therefore starts at twice that number.
            const double* look = &descriptors[box * APPEARANCE_COLUMNS];
            // A figure walking on the pavement shows both its parts.
            double upper = 0.0, lower = 0.0;
            // The first APPEARANCE_BINS values describe the upper part and the next ones the
            // lower. Each part is normalised on its own, so both sums are 1 and not just their
            // total.
            for (int32_t b = 0; b < APPEARANCE_BINS; b++) {
                upper += look[b];
                lower += look[APPEARANCE_BINS + b];
            }
            EXPECT_NEAR(upper, 1.0, 1e-9) << n << " " << box;
            EXPECT_NEAR(lower, 1.0, 1e-9) << n << " " << box;
            // Its nearest look among the figures of the frame before is its own.
            double nearest = INFINITY, nearestId = NO_IDENTITY;
            for (size_t other = 0; other < previousIds.size(); other++) {
                double distance = descriptorDistance(look, &previous[other * APPEARANCE_COLUMNS]);
                // Clutter is skipped as a possible match. As an equal distance is passed over too,
                // the first of several equally near figures is kept.
                if (previousIds[other] == NO_IDENTITY || distance >= nearest) continue;
                nearest = distance;
                nearestId = previousIds[other];
            }
            // The first frame has nothing before it to compare with. Its boxes are left out of the
            // count, or they would lower the share.
            if (previousIds.empty()) continue;
            figureBoxes++;
            nearestIsSame += nearestId == ids[box];
        }
        // The swap comes after all boxes of the frame are compared. What it moves into the local
        // vectors is the older frame, which is dropped at the end of this round.
        previous.swap(descriptors);
        previousIds.swap(ids);
    }
    // Figures that hide one another may look alike now and then.
    EXPECT_GE(nearestIsSame, 0.9 * figureBoxes) << nearestIsSame << " of " << figureBoxes;
}

TEST_F(SyntheticSample, SameFramesOnEveryRunAndOldFilesOfTheRangeGo) {
    ASSERT_EQ(made->status, 0) << made->err;
    // An existing directory with a user's file, files of another range and a
    // pair of this range that the new run (gap 1) does not make.
    TempDir again;
    writeTextFile(again.file("notes.txt"), "mine");
    // None of these may be touched: four are numbered 300, outside the new range, and TruthPed.ids
    // has no frame number and is not written by a run on the synthetic scene.
    const char* const otherRange[] = {"BboxPed300.bin", "AppearancePed300.bin",
                                      "NodesPed300_301.bin", "image_00000300_1.png",
                                      "TruthPed.ids"};
    for (const char* name : otherRange)
        writeTextFile(again.file(name), "another range");
    // One frame in the range is enough for a pair to be out of date. The first of these pairs
    // starts in the range 208 to 209 and the second only ends there; both must go.
    writeTextFile(again.file("NodesPed208_210.bin"), "a wider gap");
    writeTextFile(again.file("WeightsPed205_209.bin"), "a range reaching into this one");
    ProgramResult rerun = runProgram({MAKE_SAMPLE_PATH, "--frames", "2", again.path()});
    ASSERT_EQ(rerun.status, 0) << rerun.err;
    for (int n : {208, 209}) {
        // The shared directory covers more frames than this run, so equal bytes also show that a
        // frame does not depend on how many are made.
        EXPECT_EQ(readTextFile(imageFile(again.path(), n)),
                  readTextFile(imageFile(directory->path(), n)));
        for (const char* pattern : {BOX_FILE_PATTERN, TRUTH_FILE_PATTERN})
            EXPECT_EQ(readTextFile(frameFile(again.path(), pattern, n)),
                      readTextFile(frameFile(directory->path(), pattern, n)))
                << pattern << " " << n;
    }
    EXPECT_EQ(readDoubleFile(again.file("WeightsPed208_209.bin")),
              readDoubleFile(directory->file("WeightsPed208_209.bin")));
    EXPECT_EQ(readTextFile(again.file("notes.txt")), "mine");
    for (const char* name : otherRange)
        EXPECT_EQ(readTextFile(again.file(name)), "another range") << name;
    EXPECT_FALSE(fileExists(again.file("NodesPed208_210.bin")));
    EXPECT_FALSE(fileExists(again.file("WeightsPed205_209.bin")));
    EXPECT_TRUE(fileExists(again.file("AppearancePed209.bin")));
    EXPECT_FALSE(fileExists(again.file("BboxPed210.bin")));
    // A second run over the same frames leaves the equal files as they are,
    // the images, which it compares before writing, too.
    std::string box = frameFile(again.path(), BOX_FILE_PATTERN, 208);
    std::string image = imageFile(again.path(), 209);
    struct stat boxBefore, boxAfter, imageBefore, imageAfter;
    ASSERT_EQ(stat(box.c_str(), &boxBefore), 0);
    ASSERT_EQ(stat(image.c_str(), &imageBefore), 0);
    ASSERT_EQ(runProgram({MAKE_SAMPLE_PATH, "--frames", "2", again.path()}).status, 0);
    ASSERT_EQ(stat(box.c_str(), &boxAfter), 0);
    ASSERT_EQ(stat(image.c_str(), &imageAfter), 0);
    // A file put in place of the old one would have another inode number. An unchanged number
    // shows that the existing file was kept, which a comparison of contents could not tell.
    EXPECT_EQ(boxBefore.st_ino, boxAfter.st_ino);
    EXPECT_EQ(imageBefore.st_ino, imageAfter.st_ino);
    // Nothing staged is left beside the directory.
    std::string parent = fs::path(again.path()).parent_path().parent_path().string();
    std::string stem = fs::path(again.path()).parent_path().filename().string();
    for (const fs::directory_entry& entry : fs::directory_iterator(parent))
        EXPECT_NE(entry.path().filename().string().rfind(stem + ".tmp-", 0), 0u) << entry.path();
}

#ifdef ASSOCIATE_PATH
TEST_F(SyntheticSample, AssociationJoinsBoxesOfTheSameFigure) {
    ASSERT_EQ(made->status, 0) << made->err;
    const std::string& dir = directory->path();
    int selected = 0, sameIdentity = 0;
    for (int n = SAMPLE_FIRST_FRAME; n < SAMPLE_LAST_FRAME; n++) {
        SCOPED_TRACE("pair " + std::to_string(n));
        ProgramResult run = runProgram(
            {ASSOCIATE_PATH, dir, std::to_string(n), std::to_string(n + 1), "--no-show"});
        ASSERT_EQ(run.status, 0) << run.err;
        std::vector<double> choice = readDoubleFile(pairFile(dir, "%sx%s%d_%d.bin", n));
        // The reader turns the 1-based values of the file into indices from 0, so unlike the raw
        // values read elsewhere they need no subtraction before indexing the truths.
        std::vector<NodePair> pairs =
            readRecords(readNodePairs, pairFile(dir, NODE_FILE_PATTERN, n));
        std::vector<double> truth1 = readDoubleFile(frameFile(dir, TRUTH_FILE_PATTERN, n));
        std::vector<double> truth2 = readDoubleFile(frameFile(dir, TRUTH_FILE_PATTERN, n + 1));
        ASSERT_EQ(choice.size(), pairs.size());
        std::set<int> used1, used2;
        for (size_t i = 0; i < choice.size(); i++) {
            // The choice file has one value for each candidate, in the order of the node file, and
            // 1 marks a selected one.
            if (choice[i] != 1.0) continue;
            // insert reports false for a value already present, so these two lines check that the
            // selection is one to one: no box of either frame has two partners.
            EXPECT_TRUE(used1.insert(pairs[i].first).second) << "first box used twice";
            EXPECT_TRUE(used2.insert(pairs[i].second).second) << "second box used twice";
            selected++;
            sameIdentity += truth1[pairs[i].first] == truth2[pairs[i].second];
        }
    }
    // With nothing selected the share is 0, which avoids a division by zero and makes the test
    // fail instead of passing on an empty result.
    double share = selected ? (double)sameIdentity / selected : 0.0;
    std::cout << "association: " << sameIdentity << " of " << selected
              << " selected matches join the same figure (" << 100 * share << "%)\n";
    // Puts the figure into the test report as well, where it can be followed from run to run
    // without reading the output.
    RecordProperty("same_identity_percent", std::to_string(100 * share));
    EXPECT_GE(share, SAME_IDENTITY_SHARE);
}
#endif

// ---- The real-video directory --------------------------------------------------------

TEST(VideoSample, FirstFramesHoldDetectionsOnPeople) {
    if (!fileExists(SAMPLE_VIDEO)) GTEST_SKIP() << "no sample video at " << SAMPLE_VIDEO;
    TempDir directory;
    ProgramResult run = runProgram({MAKE_SAMPLE_PATH, "--video", SAMPLE_VIDEO, "--frames",
                                    std::to_string(VIDEO_FRAMES_MADE), directory.path()});
    ASSERT_EQ(run.status, 0) << run.err;
    cv::VideoCapture video(SAMPLE_VIDEO);
    // The size is asked of the video itself, so the images are checked against their source and
    // not against a number written here.
    int width = (int)video.get(cv::CAP_PROP_FRAME_WIDTH);
    int height = (int)video.get(cv::CAP_PROP_FRAME_HEIGHT);
    DirectoryCounts counts;
    checkDirectory(directory.path(), VIDEO_FRAMES_MADE, width, height, false, &counts);
    // One of the four frames may be without a strong box, because a detector can miss people.
    EXPECT_GE(counts.framesWithStrongBox, VIDEO_FRAMES_MADE - 1);
    EXPECT_GT(counts.weakBoxes, 0);
    EXPECT_FALSE(fileExists(
        frameFile(directory.path(), BOX_FILE_PATTERN, SAMPLE_FIRST_FRAME + VIDEO_FRAMES_MADE)));
    // The run makes frames 208 to 211. A pair file starting at 211 would need frame 212, which was
    // not made.
    EXPECT_FALSE(fileExists(
        pairFile(directory.path(), NODE_FILE_PATTERN, SAMPLE_FIRST_FRAME + VIDEO_FRAMES_MADE - 1)));
    // The built-in detector's weight is its confidence: the cut-off lies at 0.5.
    SequenceInfo info;
    ASSERT_TRUE(readSequenceInfo(directory.file("seqinfo.ini").c_str(), &info).ok());
    ASSERT_TRUE(info.hasMinConfidence);
    EXPECT_EQ(info.minConfidence, 0.5);
}

// ---- Bad input ---------------------------------------------------------------------------

TEST(MakeSampleInput, BadInputFailsClearlyAndChangesNothing) {
    TempDir root;
    const std::string& t = root.path();
    // A directory with earlier data is the target of some cases. Its file must survive a run that
    // fails.
    fs::create_directory(t + "old");
    writeTextFile(t + "old/BboxPed208.bin", "earlier boxes");
    writeTextFile(t + "afile", "");
    writeTextFile(t + "notes.avi", "not a video");
    {
        cv::VideoWriter writer(t + "short.avi", cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 25,
                               cv::Size(64, 48));
        ASSERT_TRUE(writer.isOpened());
        for (int k = 0; k < 10; k++)
            writer.write(cv::Mat(48, 64, CV_8UC3, cv::Scalar(k * 20, 100, 50)));
    }
    // The first five cases fail on files or directories and end with status 1; the others are
    // wrong command lines and end with status 2. The text file serves twice over: as the target
    // itself and as the parent of a target.
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        int status;
        const char* message;
    } cases[] = {
        {"missing video", {"--video", t + "missing.avi", t + "old/"}, 1, "cannot read the video"},
        {"text as video", {"--video", t + "notes.avi", t + "old"}, 1, "as a video"},
        {"short video", {"--video", t + "short.avi", t + "old/"}, 1, "has 10 frames"},
        {"parent is a file", {t + "afile/data/"}, 1, "cannot create the directory"},
        {"directory is a file", {t + "afile"}, 1, "not a directory"},
        {"no directory", {}, 2, "DIR is missing"},
        {"two directories", {t + "a/", t + "b/"}, 2, "is one argument too many"},
        {"unknown option", {"--fast", t + "new/"}, 2, "unknown option"},
        {"video without file", {"--video"}, 2, "--video needs a value"},
        {"no frames", {"--frames", "0", t + "new/"}, 2, "--frames takes"},
        {"too many frames", {"--frames", "159", t + "new/"}, 2, "--frames takes"},
        {"frames not a number", {"--frames", "4x", t + "new/"}, 2, "--frames takes"},
    };
    // The listing is taken once, after all the inputs are in place. Each case is compared with it,
    // so something left behind by one run is reported at that case.
    std::set<std::string> before = treeNames(t);
    for (const Case& c : cases) {
        std::vector<std::string> argv = {MAKE_SAMPLE_PATH};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        ProgramResult run = runProgram(argv);
        EXPECT_EQ(run.status, c.status) << c.what;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.what << ": " << run.err;
        if (c.status == 2) {
            EXPECT_NE(run.err.find("usage: make-sample"), std::string::npos) << c.what;
        }
        EXPECT_EQ(treeNames(t), before) << c.what;
    }
    // The listing compares names only, so the content of the earlier file is checked here after
    // all the runs.
    EXPECT_EQ(readTextFile(t + "old/BboxPed208.bin"), "earlier boxes");
}

TEST(MakeSampleInput, StopSignalRemovesWhatTheRunMade) {
    if (!fileExists(SAMPLE_VIDEO)) GTEST_SKIP() << "no sample video at " << SAMPLE_VIDEO;
    TempDir root;
    ChildProcess run({MAKE_SAMPLE_PATH, "--video", SAMPLE_VIDEO, root.file("sample/")});
    // The staging directory shows that the run has begun its slow work.
    const int polls = 400;
    bool staged = false;
    for (int k = 0; k < polls && !staged && run.running(); k++) {
        // The root starts empty, so the first name of any kind below it shows that the program has
        // begun to write.
        staged = !treeNames(root.path()).empty();
        if (!staged) pauseMilliseconds(50);
    }
    ASSERT_TRUE(staged);
    run.kill(SIGTERM);
    // Status 1 means that the program caught the signal and ended by itself. A process killed
    // outright by SIGTERM would have had no chance to remove its files.
    EXPECT_EQ(run.wait(), 1) << run.err();
    EXPECT_NE(run.err().find(SAMPLE_STOPPED), std::string::npos) << run.err();
    // Neither the target nor the staging directory may remain, so the root must be as empty as at
    // the start.
    EXPECT_TRUE(treeNames(root.path()).empty());
}

#endif

} // namespace

namespace {

TEST(MakeSampleInput, JoinedOptionValuesAreRead) {
    TempDir root;
    // The target directory does not exist before, so the run has to create it. Two frames from 208
    // on give 208 and 209, and 210 must be absent.
    ProgramResult run = runProgram({MAKE_SAMPLE_PATH, "--frames=2", root.file("sample/")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fileExists(root.file("sample/BboxPed209.bin")));
    EXPECT_FALSE(fileExists(root.file("sample/BboxPed210.bin")));
}

// An old entry that no file may replace stops the run before any file of the
// directory is replaced, however the directory lists its entries.
TEST(MakeSampleInput, AFailedReplacementLeavesTheDirectoryAsItWas) {
    TempDir root;
    std::string target = root.file("sample/");
    ASSERT_EQ(runProgram({MAKE_SAMPLE_PATH, "--frames", "3", target}).status, 0);
    std::string box208 = target + "BboxPed208.bin";
    // The values differ from what the program would write for this frame. If the second run
    // replaced the file before it failed, the difference would show.
    writeDoubleFile(box208, {1, 2, 3, 4, 5});
    std::string blocker = target + "BboxPed209.bin";
    std::filesystem::remove(blocker);
    // A directory takes the name of a file the run must write. As it is not empty, it can be
    // neither overwritten by a rename nor removed as an empty directory.
    std::filesystem::create_directory(blocker);
    writeTextFile(blocker + "/keep.txt", "mine");
    ProgramResult run = runProgram({MAKE_SAMPLE_PATH, "--frames", "3", target});
    EXPECT_EQ(run.status, 1);
    // The message is matched from the directory name on, without its closing slash, so the test
    // does not depend on how the rest of the path is written.
    EXPECT_NE(run.err.find("cannot replace " + target.substr(0, target.size() - 1)),
              std::string::npos)
        << run.err;
    // This file could have been replaced without trouble. That it was not shows that the obstacle
    // at 209 was found before the first replacement.
    EXPECT_EQ(readDoubleFile(box208), (std::vector<double>{1, 2, 3, 4, 5}));
    EXPECT_EQ(readTextFile(blocker + "/keep.txt"), "mine");
    for (const auto& entry : std::filesystem::directory_iterator(root.path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos)
            << "the staging directory stays: " << entry.path();
}

} // namespace
