// sample_sources_test.cpp - tests of make-sample on data of one's own: image
// sequences, MOTChallenge detections and ground truth with a frame offset,
// the way back out with export-mot, the candidates across gaps, and the
// errors of bad input.
#include "tools/sample.h"

#include "tests/support.h"

#include "utils/format.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Checks make-sample from its small conversions up to whole runs of the program. The first tests
// call the conversion, score, pattern and candidate functions directly with tables of hand-worked
// cases. The others are built only when the paths of both programs are defined: they run the
// programs, then read the files left in temporary directories and compare numbers, messages and
// inodes. A fixture draws a tiny sequence whose positions, ids and confidences follow from simple
// formulas, so the values the tests expect depend on its constants. Tests share no files, since
// each makes its own directories.
const int IMAGE_WIDTH = 200;
const int IMAGE_HEIGHT = 160;

// Corners are inclusive where boxes are compared: x from 0 to 39 is 40 pixels wide. The identity
// starts as NO_IDENTITY, so a test that looks at ids sees only what the tested code set.
Box makeBox(int x1, int y1, int x2, int y2, double score) {
    return Box{x1, y1, x2, y2, score, NO_IDENTITY};
}

// ---- Conversions and scores ---------------------------------------------------------

TEST(MotBoxConversion, CornersRoundAsDocumentedAndClipToTheImage) {
    // The near edges are floored and the far edges, left + width and top + height, are rounded. So
    // 10.7 + 30.4 = 41.1 gives x2 = 41, while 10.2 + 0.2 = 10.4 rounds to 10, which equals the
    // floored left edge, and the box is dropped. Clipping stops at the last pixel, 199 and 159 for
    // this image.
    struct Case {
        const char* what;
        double left, top, width, height;
        int kept;
        Box box;
    } cases[] = {
        {"whole numbers", 10, 20, 30, 40, 1, makeBox(10, 20, 40, 60, 0)},
        {"left and top floor, far edges round", 10.7, 20.2, 30.4, 40.5, 1,
         makeBox(10, 20, 41, 61, 0)},
        {"far edge just under a half", 10, 20, 30.49, 40.49, 1, makeBox(10, 20, 40, 60, 0)},
        {"clipped on every side", -5.5, -3, 300, 400, 1, makeBox(0, 0, 199, 159, 0)},
        {"zero width", 10, 20, 0, 40, 0, Box{}},
        {"width that rounds to nothing", 10.2, 20, 0.2, 40, 0, Box{}},
        {"wholly right of the image", 250, 20, 30, 40, 0, Box{}},
        {"wholly above the image", 10, -90, 30, 40, 0, Box{}},
    };
    for (const Case& c : cases) {
        MotBox mot = {1, -1, c.left, c.top, c.width, c.height, 0.9, -1, -1, -1};
        // The corners are filled with -7, which no case can yield, so that a write to the output
        // of a dropped box would show.
        Box box = makeBox(-7, -7, -7, -7, 5.0);
        ASSERT_EQ(boxOfMotBox(mot, IMAGE_WIDTH, IMAGE_HEIGHT, &box), c.kept) << c.what;
        if (!c.kept) {
            EXPECT_EQ(box.x1, -7) << c.what << ": a dropped box leaves the record";
            continue;
        }
        EXPECT_EQ(box.x1, c.box.x1) << c.what;
        EXPECT_EQ(box.y1, c.box.y1) << c.what;
        EXPECT_EQ(box.x2, c.box.x2) << c.what;
        EXPECT_EQ(box.y2, c.box.y2) << c.what;
        EXPECT_EQ(box.id, NO_IDENTITY) << c.what;
    }
    // The way back takes width as x2 - x1, 40 - 10 = 30, which undoes the whole-number case above.
    // The score of 0.3 is not carried over: conf comes out as 1.
    MotBox back = motBoxOfBox(makeBox(10, 20, 40, 60, 0.3), 7, 4);
    EXPECT_EQ(back.frame, 7);
    EXPECT_EQ(back.id, 4);
    EXPECT_EQ(back.left, 10);
    EXPECT_EQ(back.top, 20);
    EXPECT_EQ(back.width, 30);
    EXPECT_EQ(back.height, 40);
    EXPECT_EQ(back.conf, 1);
}

TEST(DetectionScore, AboveTheCutOffExactlyWhenAboveTheConfidence) {
    // The pairs are a confidence and the cut C. Those that differ by 1e-16 or 1e-300 are the hard
    // ones: 1e-300 added to a cut-off of ordinary size rounds back to the cut-off itself, so a
    // plain sum would not lie above it although the confidence lies above C.
    const double cases[][2] = {{0.9, 0.5},    {0.5, 0.5},   {0.4, 0.5}, {0.5 + 1e-16, 0.5},
                               {1e-300, 0.0}, {-2.0, -3.0}, {1e6, 0.5}, {0.5, 0.5 + 1e-16}};
    for (const auto& c : cases) {
        double score = detectionScore(c[0], c[1]);
        // The test holds in both directions: an equal or lower confidence must not pass the
        // cut-off either, as 0.5 against 0.5 shows.
        EXPECT_EQ(score > BOX_SCORE_CUTOFF, c[0] > c[1]) << c[0] << " against " << c[1];
    }
    // Away from those close cases the score is the plain difference moved by the cut-off. 0.75,
    // 0.5 and 0.25 are exact in binary, so exact equality can be asked for.
    EXPECT_EQ(detectionScore(0.75, 0.5), 0.25 + BOX_SCORE_CUTOFF);
}

TEST(FramePattern, OneIntegerConversionOnly) {
    // A pattern is valid when one frame number, passed as an int, satisfies it completely. Flags
    // and a width are accepted and %% counts as plain text, so "%%d.png" holds no conversion at
    // all. %s and %n would take the number for a pointer, %ld for a wider type, and %*d would need
    // a second argument.
    struct Case {
        const char* pattern;
        int valid;
    } cases[] = {
        {"img1/%06d.jpg", 1}, {"%d.png", 1},  {"frame-%-4i.png", 1},
        {"100%%/%d.png", 1},  {"%s.png", 0},  {"%d_%d.png", 0},
        {"plain.png", 0},     {"%ld.png", 0}, {"%06.2d.png", 0},
        {"%n%d.png", 0},      {"%", 0},       {"%*d.png", 0},
        {"%%d.png", 0},       {"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isFramePattern(c.pattern), c.valid) << c.pattern;
    // A null pattern is answered with 0 like any other invalid one, so callers need no check of
    // their own.
    EXPECT_EQ(isFramePattern(nullptr), 0);
}

// ---- Candidates across a gap ------------------------------------------------------------

TEST(GapCandidates, GateAndOverlapScaleTheOffsetByTheGap) {
    // An all-zero appearance has no colour in common with anything, which leaves only place and
    // size to decide the weights below.
    BoxAppearance blank = {};
    Box a = makeBox(0, 0, 39, 99, 0.0); // 100 high: the gate is 50 pixels per frame
    // The gate grows with the gap and includes its limit: two frames apart allow 2 x 50 = 100
    // pixels, so a shift of 100 is a candidate and 101 is not.
    struct Case {
        const char* what;
        int shift;
        int gap;
        int candidates;
    } cases[] = {
        {"50 off, consecutive", 50, 1, 1},   {"51 off, consecutive", 51, 1, 0},
        {"100 off, two apart", 100, 2, 1},   {"101 off, two apart", 101, 2, 0},
        {"150 off, three apart", 150, 3, 1}, {"151 off, three apart", 151, 3, 0},
    };
    for (const Case& c : cases) {
        // The second box has the size and the height of the first, so the shift is the whole
        // distance between the centres.
        Box b = makeBox(c.shift, 0, c.shift + 39, 99, 0.0);
        CandidateMatches matches;
        ASSERT_TRUE(findGapCandidates(&a, &blank, 1, &b, &blank, 1, c.gap, DEFAULT_CANDIDATE_MODEL,
                                      &matches)
                        .ok());
        EXPECT_EQ(matches.count(), c.candidates) << c.what;
    }
    // A walk of 10 pixels a frame weighs the same over 1, 2 and 3 frames.
    const CandidateModel& model = DEFAULT_CANDIDATE_MODEL;
    // The offset is divided by the gap before the boxes are compared. A box moved by (20, 8) over
    // two frames is weighed as one moved by (10, 4) over one, and so is (30, 12) over three.
    double oneFrame = gapCandidateWeight(a, blank, makeBox(10, 4, 49, 103, 0), blank, 1, model);
    // Exact equality is required here: with a gap of 1 the result must be the very number that the
    // function for consecutive frames gives.
    EXPECT_EQ(oneFrame, candidateWeight(a, blank, makeBox(10, 4, 49, 103, 0), blank, model));
    EXPECT_DOUBLE_EQ(gapCandidateWeight(a, blank, makeBox(20, 8, 59, 107, 0), blank, 2, model),
                     oneFrame);
    EXPECT_DOUBLE_EQ(gapCandidateWeight(a, blank, makeBox(30, 12, 69, 111, 0), blank, 3, model),
                     oneFrame);
    // Hand-computed: offset (10, 4) over one frame, boxes 40 x 100 of one size:
    // overlap 30 x 96 = 2880 of 8000 - 2880; sizes equal; no colour.
    EXPECT_DOUBLE_EQ(oneFrame, model.overlapShare * 2880.0 / 5120.0 + model.sizeShare);
    CandidateMatches none;
    // A gap of 0 would leave no offset per frame to compute, so it is refused with a status, even
    // for a box compared with itself.
    EXPECT_EQ(findGapCandidates(&a, &blank, 1, &a, &blank, 1, 0, model, &none).code(),
              StatusCode::invalidArgument);
}

#if defined(MAKE_SAMPLE_PATH) && defined(EXPORT_MOT_PATH)

// Both frame numbers are free here, so the same helper names consecutive pairs and pairs across a
// gap. The pattern must take the directory, the class and the two numbers in this order.
std::string pairFile(const std::string& directory, const char* pattern, int n, int m) {
    char path[PATH_BUFFER_SIZE];
    formName(path, PATH_BUFFER_SIZE, pattern, directory.c_str(), DEFAULT_CLASS, n, m);
    return path;
}

TEST(GapFiles, GapWritesEveryPairWithinItAndDefaultFilesStayTheSame) {
    TempDir plain, gapped;
    // These files are planted to see which ones a run removes. Frames 5, 8 and 100 lie outside its
    // range of 208 to 213; the pair 210, 214 starts inside it but is wider than the gap asked for;
    // the identities belong to frame 210 but are not a kind of file the run clears.
    writeTextFile(gapped.file("BboxPed100.bin"), "old sample");
    writeTextFile(gapped.file("NodesPed5_8.bin"), "old gap pair");
    writeTextFile(gapped.file("NodesPed210_214.bin"), "a wider gap's pair of these frames");
    writeTextFile(gapped.file("IdsPed210.bin"), "a user's identities");
    writeTextFile(gapped.file("NodesPed5_8.txt"), "not a sample file");
    ProgramResult one = runProgram({MAKE_SAMPLE_PATH, "--frames", "6", plain.path()});
    ASSERT_EQ(one.status, 0) << one.err;
    // This run names its first frame and the one above leaves it to the default. Both must cover
    // the same frames for the comparison of their files at the end of the loop.
    ProgramResult three =
        runProgram({MAKE_SAMPLE_PATH, "--frames=6", "--gap=3", "--first", "208", gapped.path()});
    ASSERT_EQ(three.status, 0) << three.err;
    for (int n = 208; n <= 213; n++)
        for (int k = 1; k <= 4; k++) {
            // The loop goes one step past the gap, to k = 4, so that missing pairs are checked
            // too. For n = 210 this is the planted pair 210, 214. Near the end of the range fewer
            // pairs exist: frame 212 pairs with 213 only.
            std::string nodes = pairFile(gapped.path(), NODE_FILE_PATTERN, n, n + k);
            bool expected = k <= 3 && n + k <= 213;
            EXPECT_EQ(fileExists(nodes), expected) << nodes;
            if (!expected) continue;
            std::vector<double> weights =
                readDoubleFile(pairFile(gapped.path(), WEIGHTS_FILE_PATTERN, n, n + k));
            // A node file holds two columns one after the other, first the boxes of frame n, then
            // those of frame n + k, hence twice as many values as weights.
            EXPECT_EQ(readDoubleFile(nodes).size(), 2 * weights.size());
            // Only a consecutive pair has the dense matrix; every pair has the rule.
            std::string association = pairFile(gapped.path(), ASSOCIATION_FILE_PATTERN, n, n + k);
            EXPECT_EQ(fileExists(association), k == 1) << association;
            if (k == 1) {
                // The dense matrix has one entry for each two candidates, so its size is the
                // square of their number.
                EXPECT_EQ(readDoubleFile(association).size(), weights.size() * weights.size());
            }
            EXPECT_EQ(readDoubleFile(pairFile(gapped.path(), CONFLICT_FILE_PATTERN, n, n + k)),
                      std::vector<double>{DEFAULT_CANDIDATE_MODEL.conflictPenalty});
            // Every figure of the scene is a candidate of itself across the gap.
            std::vector<double> truth1 =
                readDoubleFile(gapped.file("TruthPed" + std::to_string(n) + ".bin"));
            std::vector<double> truth2 =
                readDoubleFile(gapped.file("TruthPed" + std::to_string(n + k) + ".bin"));
            std::vector<double> nodeValues = readDoubleFile(nodes);
            std::set<double> joined;
            for (size_t i = 0; i < weights.size(); i++) {
                // Node values count boxes from 1 and the truth vector from 0, so 1 is taken off.
                // The matching second box stands weights.size() places further on in the same
                // file.
                double first = truth1[(size_t)nodeValues[i] - 1];
                // A negative truth marks a box of no figure. Without the first condition two such
                // boxes would count as one identity, since their values are equal.
                if (first >= 0 && first == truth2[(size_t)nodeValues[weights.size() + i] - 1])
                    joined.insert(first);
            }
            EXPECT_EQ(joined.size(), (size_t)SCENE_FIGURE_COUNT) << n << "," << n + k;
            if (k > 1) continue;
            // The two runs must agree byte for byte on consecutive pairs: asking for a wider gap
            // may add files but may not alter these.
            for (const char* pattern : {NODE_FILE_PATTERN, WEIGHTS_FILE_PATTERN,
                                        ASSOCIATION_FILE_PATTERN, CONFLICT_FILE_PATTERN})
                EXPECT_EQ(readTextFile(pairFile(gapped.path(), pattern, n, n + 1)),
                          readTextFile(pairFile(plain.path(), pattern, n, n + 1)));
        }
    // Files of other frames stay; the loop above saw the wider gap's pair go.
    EXPECT_EQ(readTextFile(gapped.file("BboxPed100.bin")), "old sample");
    EXPECT_EQ(readTextFile(gapped.file("NodesPed5_8.bin")), "old gap pair");
    EXPECT_EQ(readTextFile(gapped.file("IdsPed210.bin")), "a user's identities");
    EXPECT_TRUE(fileExists(gapped.file("NodesPed5_8.txt")));
}

// ---- A sequence of one's own, in and out --------------------------------------------------

// Six frames of a small sequence as PNG images numbered from 0, as a video's
// frames are, and MOTChallenge files that count from 1: three people as coloured boxes, their
// ground truth (ids 7, 3 and 12, one row flagged 0) and detections equal to
// the ground truth plus one spurious detection and one outside the image.
class OwnSequence : public testing::Test {
  protected:
    void SetUp() override {
        // The ids are neither sorted nor contiguous, so a test can tell numbering by first
        // appearance, which gives 7, 3, 12, from numbering by size.
        const int ids[] = {7, 3, 12};
        const cv::Scalar colours[] = {cv::Scalar(30, 30, 220), cv::Scalar(220, 60, 30),
                                      cv::Scalar(40, 200, 40)};
        std::ostringstream truth, detections;
        for (int frame = 1; frame <= FRAMES; frame++) {
            cv::Mat image(IMAGE_HEIGHT, IMAGE_WIDTH, CV_8UC3, cv::Scalar(128, 128, 128));
            for (int p = 0; p < 3; p++) {
                // Person 12 arrives in frame 3; person 3 walks out after frame 4.
                if ((p == 2 && frame < 3) || (p == 1 && frame > 4)) continue;
                // Each person moves 3 pixels to the right per frame and stands 50 pixels from the
                // next. In frame 1 the left edges are 13, 63 and 113; in frame 6 the last person
                // reaches 158, still inside the 200 pixels, so no true box is clipped.
                int left = 10 + 50 * p + 3 * frame, top = 30 + p * 5, width = 30, height = 80;
                cv::rectangle(image, cv::Rect(left, top, width, height), colours[p], cv::FILLED);
                truth << frame << "," << ids[p] << "," << left << "," << top << "," << width << ","
                      << height << ",1,1,1\n";
                // The confidences are 0.6, 0.7 and 0.8 in the order of the people. Tests rely on
                // these values and on the spurious box coming after them in each frame.
                detections << frame << ",-1," << left << "," << top << "," << width << "," << height
                           << "," << 0.6 + 0.1 * p << ",-1,-1,-1\n";
            }
            detections << frame << ",-1,5,140,20,15,0.3,-1,-1,-1\n";  // spurious
            detections << frame << ",-1,250,20,20,40,0.9,-1,-1,-1\n"; // outside
            char name[64];
            // The image number is one less than the frame number in the text files. The option
            // --mot-offset 1 has to bring the two together.
            snprintf(name, sizeof name, "img%06d.png", frame - 1);
            cv::imwrite(images.file(name), image);
        }
        // This row must stay the last one, because the export test drops it with pop_back before
        // comparing.
        truth << "2,40,100,100,30,60,0,1,1\n"; // flagged 0: left out
        writeTextFile(images.file("gt.txt"), truth.str());
        writeTextFile(images.file("det.txt"), detections.str());
    }
    // The output directory comes last in the list, so a test that adds options has to insert them
    // before the final element.
    std::vector<std::string> makeArguments(const std::string& directory) const {
        return {MAKE_SAMPLE_PATH,
                "--images",
                images.file("img%06d.png"),
                "--first",
                "0",
                "--last",
                std::to_string(FRAMES - 1),
                "--detections",
                images.file("det.txt"),
                "--ground-truth",
                images.file("gt.txt"),
                "--mot-offset",
                "1",
                directory};
    }
    static const int FRAMES = 6;
    TempDir images;
};

TEST_F(OwnSequence, TruthExportedEqualsTheGroundTruthWithIdsRenumbered) {
    TempDir directory;
    ProgramResult made = runProgram(makeArguments(directory.path()));
    ASSERT_EQ(made.status, 0) << made.err;
    // One box per frame lies at x = 250, right of the image, which makes six over six frames.
    EXPECT_NE(made.err.find("6 dropped as empty or outside the image"), std::string::npos)
        << made.err;
    EXPECT_NE(made.err.find("3 identities"), std::string::npos) << made.err;
    // Without --min-confidence C is the lowest conf, 0.3, minus 1: every box
    // scores conf - 0.3 - 0.5, above the cut-off, the spurious one too.
    std::vector<double> boxes = readDoubleFile(directory.file("BboxPed0.bin"));
    // Frame 0 holds two people and the spurious box, in the order of the detection file. Each box
    // has five values stored column by column, so the scores begin at index 4 * 3.
    ASSERT_EQ(boxes.size(), 3u * 5u);
    // The cut C is 0.3 - 1 = -0.7, so this box lies 0.6 + 0.7 = 1.3 above it. Adding a cut-off of
    // -1.5 gives the -0.2 expected here.
    EXPECT_NEAR(boxes[4 * 3 + 0], 0.6 - 0.3 - 0.5, 1e-12);
    EXPECT_NEAR(boxes[4 * 3 + 2], 0.3 - 0.3 - 0.5, 1e-12);
    // The description keeps the cut, from which each box's confidence comes back.
    SequenceInfo info;
    ASSERT_TRUE(readSequenceInfo(directory.file("seqinfo.ini").c_str(), &info).ok());
    ASSERT_TRUE(info.hasMinConfidence);
    EXPECT_NEAR(info.minConfidence, 0.3 - 1.0, 1e-15);
    double confidence = 0;
    ASSERT_TRUE(detectorConfidence(info, boxes[4 * 3 + 0], &confidence));
    EXPECT_NEAR(confidence, 0.6, 1e-12);
    EXPECT_EQ(readTextFile(directory.file("TruthPed.ids")),
              "identity,ground_truth_id\n0,7\n1,3\n2,12\n");
    // The spurious box overlaps no person and gets -1. The third person has not arrived yet, so
    // identity 2 does not occur.
    EXPECT_EQ(readDoubleFile(directory.file("TruthPed0.bin")), (std::vector<double>{0, 1, -1}));
    // A given PNG frame is the same file, linked in, not encoded again.
    struct stat given, made0;
    ASSERT_EQ(stat(images.file("img000000.png").c_str(), &given), 0);
    ASSERT_EQ(stat(directory.file("image_000000_1.png").c_str(), &made0), 0);
    // Equal inode numbers show a hard link: an encoded or copied image would have a number of its
    // own.
    EXPECT_EQ(given.st_ino, made0.st_ino);

    std::string out = directory.file("export.txt");
    // The offset is applied in the other direction here: frames 0 to 5 of the directory come out
    // as 1 to 6, the numbers of the ground truth.
    ProgramResult exported =
        runProgram({EXPORT_MOT_PATH, directory.path(), out, "--truth", "--first=0", "--last",
                    std::to_string(FRAMES - 1), "--mot-offset", "1"});
    ASSERT_EQ(exported.status, 0) << exported.err;
    std::vector<MotBox> truth = readMotFile(images.file("gt.txt"));
    truth.pop_back(); // the row flagged 0
    std::vector<MotBox> result = readMotFile(out);
    ASSERT_EQ(result.size(), truth.size());
    // Sorted by frame, then id: renumbered ids keep the ground truth's order
    // only by chance, so the pairs are compared through one mapping.
    std::map<int, int> idOf;
    for (const MotBox& r : result) {
        const MotBox* same = nullptr;
        // Frame, left and top identify a row, since the people of one frame have different left
        // edges.
        for (const MotBox& t : truth)
            if (t.frame == r.frame && t.left == r.left && t.top == r.top) same = &t;
        ASSERT_NE(same, nullptr) << "frame " << r.frame << " left " << r.left;
        EXPECT_EQ(r.width, same->width);
        EXPECT_EQ(r.height, same->height);
        EXPECT_EQ(r.conf, 1.0);
        // emplace inserts only when the exported id is new and otherwise returns the entry already
        // there. The next line thus fails if one exported id covers two ground-truth ids in
        // different frames.
        auto known = idOf.emplace(r.id, same->id);
        EXPECT_EQ(known.first->second, same->id) << "export id " << r.id;
    }
    // An exported id is the identity plus one: identity 0, which was given to 7, comes out as 1.
    EXPECT_EQ(idOf, (std::map<int, int>{{1, 7}, {2, 3}, {3, 12}}));
    // The strict order also rules out an id that occurs twice in one frame.
    for (size_t k = 1; k < result.size(); k++)
        EXPECT_TRUE(result[k - 1].frame < result[k].frame ||
                    (result[k - 1].frame == result[k].frame && result[k - 1].id < result[k].id));
}

TEST_F(OwnSequence, MinimumConfidenceSetsTheCutOff) {
    TempDir directory;
    std::vector<std::string> arguments = makeArguments(directory.path());
    arguments.insert(arguments.end() - 1, {"--min-confidence", "0.65"});
    ProgramResult made = runProgram(arguments);
    ASSERT_EQ(made.status, 0) << made.err;
    // Frame 2 is frame 3 of the text files, the first with all three people. With the spurious box
    // that makes four rows.
    std::vector<double> boxes = readDoubleFile(directory.file("BboxPed2.bin"));
    ASSERT_EQ(boxes.size(), 4u * 5u);
    // With C = 0.65 the boxes of 0.7 and 0.8 lie above the cut and those of 0.6 and 0.3 below it.
    // The weak ones are still written, with scores under the cut-off.
    const double expected[] = {0.6, 0.7, 0.8, 0.3};
    for (int r = 0; r < 4; r++)
        EXPECT_NEAR(boxes[4 * 4 + r], expected[r] - 0.65 + BOX_SCORE_CUTOFF, 1e-12) << r;
    // Only boxes above the cut-off take a truth: the first person's lies below.
    EXPECT_EQ(readDoubleFile(directory.file("TruthPed2.bin")), (std::vector<double>{-1, 0, 1, -1}));
}

TEST_F(OwnSequence, BadInputFailsClearlyAndChangesNothing) {
    const std::string& t = images.path();
    writeTextFile(t + "bad_det.txt", "1,-1,5,5,10,10,0.9,-1,-1,-1\n2,-1,5,5,ten,10,0.9\n");
    writeTextFile(t + "bad_gt.txt", "1,3,5,5,10,10,1,1,1\n1,4,5,5,10,-10,1,1,1\n");
    writeTextFile(t + "twice_gt.txt", "1,3,5,5,10,10,1,1,1\n1,3,50,5,10,10,1,1,1\n");
    writeTextFile(t + "img000004.png", "not an image"); // replaces frame 4
    {
        // The block ends the writer's life before a program opens the video, because closing the
        // writer completes the file.
        cv::VideoWriter writer(t + "short.avi", cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 25,
                               cv::Size(64, 48));
        ASSERT_TRUE(writer.isOpened());
        for (int k = 0; k < 10; k++)
            writer.write(cv::Mat(48, 64, CV_8UC3, cv::Scalar(k * 20, 100, 50)));
    }
    const std::string images1 = t + "img%06d.png";
    const std::string out = t + "out/";
    // Status 1 stands for data that cannot be used and status 2 for a wrong command line, which
    // also prints the usage. Frames count from 0, so a range up to 12 needs 13 frames, and the
    // range 0 to 3 allows a count of at most 4.
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        int status;
        const char* message;
    } cases[] = {
        {"malformed detection line",
         {"--images", images1, "--first", "0", "--last", "2", "--mot-offset", "1", "--detections",
          t + "bad_det.txt", out},
         1,
         "bad_det.txt line 2"},
        {"missing detection file",
         {"--images", images1, "--first", "1", "--last", "2", "--detections", t + "none.txt", out},
         1,
         "none.txt"},
        {"malformed ground-truth line",
         {"--images", images1, "--first", "1", "--last", "2", "--ground-truth", t + "bad_gt.txt",
          out},
         1,
         "bad_gt.txt line 2"},
        {"ground-truth id twice in a frame",
         {"--images", images1, "--first", "1", "--last", "2", "--ground-truth", t + "twice_gt.txt",
          out},
         1,
         "frame 1 holds the ground-truth id 3 twice"},
        {"image missing in the range",
         {"--images", images1, "--first", "5", "--last", "9", out},
         1,
         "img000006.png for frame 6"},
        {"image that is no image",
         {"--images", images1, "--first", "1", "--last", "5", out},
         1,
         "img000004.png as an image (frame 4)"},
        {"range past the video",
         {"--video", t + "short.avi", "--first", "5", "--last", "12", out},
         1,
         "has 10 frames, fewer than the 13 needed for frames 5 to 12"},
        {"first after last", {"--first", "9", "--last", "3", out}, 2, "comes after the last frame"},
        {"negative first", {"--first", "-1", out}, 2, "--first takes a whole number from 0 to"},
        {"range too long to hold",
         {"--first", "0", "--last", "200000", out},
         2,
         "at most 100000 frames"},
        {"pattern with a string", {"--images", t + "%s.png", out}, 2, "exactly one integer"},
        {"pattern with two numbers", {"--images", t + "%d_%d.png", out}, 2, "exactly one integer"},
        {"pattern with a long", {"--images=" + t + "%ld.png", out}, 2, "exactly one integer"},
        {"video and images",
         {"--video", t + "short.avi", "--images", images1, out},
         2,
         "exclude each other"},
        {"detections without frames",
         {"--detections", t + "det.txt", out},
         2,
         "need --video or --images"},
        {"confidence without detections",
         {"--images", images1, "--min-confidence", "0.5", out},
         2,
         "--min-confidence needs --detections"},
        {"confidence not a number",
         {"--images", images1, "--detections", t + "det.txt", "--min-confidence", "high", out},
         2,
         "--min-confidence takes"},
        {"gap of 0", {"--gap", "0", out}, 2, "--gap takes"},
        {"offset not a number", {"--mot-offset=one", out}, 2, "--mot-offset takes"},
        {"frames beyond the range",
         {"--first", "0", "--last", "3", "--frames", "5", out},
         2,
         "--frames takes a count from 1 to 4"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {MAKE_SAMPLE_PATH};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        ProgramResult run = runProgram(argv);
        EXPECT_EQ(run.status, c.status) << c.what << ": " << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.what << ": " << run.err;
        if (c.status == 2) {
            EXPECT_NE(run.err.find("usage: make-sample"), std::string::npos) << c.what;
        }
        // The output directory may not appear even when a run fails after reading part of its
        // input. This also gives the next case the same starting state.
        EXPECT_FALSE(fileExists(out)) << c.what;
    }
}

#endif

} // namespace
