// sequence_road_test.cpp - tests of a sequence that knows itself: the range and
// offset every program takes from a data directory when not told, and the
// road from a benchmark sequence folder to scores in three commands.
#include "files/files.h"

#include "tests/support.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

std::set<int> framesOf(const std::vector<MotBox>& boxes) {
    std::set<int> frames;
    for (const MotBox& box : boxes)
        frames.insert(box.frame);
    return frames;
}

std::set<int> framesFrom(int first, int last) {
    std::set<int> frames;
    for (int n = first; n <= last; n++)
        frames.insert(n);
    return frames;
}

// ---- The default range ----------------------------------------------------------------

// A synthetic sample of frames 5 to 8 whose description is replaced as each case needs.
class DefaultRange : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        made_ = new TempDir();
        ProgramResult made =
            runProgram({MAKE_SAMPLE_PATH, "--first", "5", "--last", "8", made_->path()});
        ASSERT_EQ(made.status, 0) << made.err;
    }
    static void TearDownTestSuite() {
        delete made_;
    }
    void SetUp() override {
        std::filesystem::copy(made_->path(), dir.path(),
                              std::filesystem::copy_options::overwrite_existing |
                                  std::filesystem::copy_options::recursive);
    }
    TempDir dir;
    static TempDir* made_;
};
TempDir* DefaultRange::made_ = nullptr;

// Each program run on the directory with no range or offset given, and the
// frames of its output: the directory frames, or the benchmark frames where the
// program writes them.
struct ProgramCase {
    const char* program;
    std::function<std::vector<std::string>(const TempDir&)> argv;
    std::function<std::set<int>(const TempDir&)> framesWritten;
    bool benchmarkFrames; // its frames are directory frames + motOffset
};

std::vector<ProgramCase> programCases() {
    return {
        {"track",
         // Every track kept, however short: the frames are what is looked at.
         [](const TempDir& d) {
             return std::vector<std::string>{TRACK_PATH, d.path(), "--min-length", "1"};
         },
         [](const TempDir& d) { return framesOf(readMotFile(d.file("tracksPed.txt"))); }, true},
        {"export-mot",
         [](const TempDir& d) {
             return std::vector<std::string>{EXPORT_MOT_PATH, d.path(), d.file("out.txt"),
                                             "--truth"};
         },
         [](const TempDir& d) { return framesOf(readMotFile(d.file("out.txt"))); }, true},
        {"render",
         [](const TempDir& d) {
             // The tracks of the track case before it.
             return std::vector<std::string>{RENDER_PATH, d.path(), d.file("pictures/")};
         },
         [](const TempDir& d) {
             std::set<int> frames;
             for (const auto& entry : std::filesystem::directory_iterator(d.file("pictures")))
                 frames.insert(std::stoi(entry.path().stem().string().substr(6)));
             return frames;
         },
         false},
        {"compare-solvers",
         [](const TempDir& d) {
             return std::vector<std::string>{
                 COMPARE_SOLVERS_PATH, d.path(), "--solvers", "exact", "--csv",
                 d.file("pairs.csv")};
         },
         [](const TempDir& d) {
             // One line per pair after the header: the solver, then the pair's first frame.
             std::set<int> frames;
             std::string csv = readTextFile(d.file("pairs.csv"));
             for (size_t line = csv.find('\n'); line + 1 < csv.size();
                  line = csv.find('\n', line + 1))
                 frames.insert(std::stoi(csv.substr(csv.find(',', line) + 1)));
             return frames;
         },
         false},
    };
}

TEST_F(DefaultRange, EveryProgramTakesTheFramesPresentOrTheDescribedOnes) {
    struct DirectoryCase {
        const char* what;
        bool describe;
        int first, last, offset;
    } directories[] = {
        {"no description: the box files present", false, 5, 8, 0},
        {"a description of part of them, with an offset", true, 6, 8, 10},
    };
    for (const DirectoryCase& d : directories) {
        std::filesystem::remove(dir.file("seqinfo.ini"));
        std::filesystem::remove_all(dir.file("pictures"));
        if (d.describe) {
            SequenceInfo info = {"part",  ".",    7,       d.last - d.first + 1, 640, 480, ".png",
                                 d.first, d.last, d.offset};
            ASSERT_TRUE(writeSequenceInfo(dir.file("seqinfo.ini").c_str(), info).ok());
        }
        for (const ProgramCase& c : programCases()) {
            ProgramResult run = runProgram(c.argv(dir));
            ASSERT_EQ(run.status, 0) << d.what << ", " << c.program << ": " << run.err;
            int shift = c.benchmarkFrames ? d.offset : 0;
            // Pairs (n, n + 1) begin at every frame but the last.
            int last = std::string(c.program) == "compare-solvers" ? d.last - 1 : d.last;
            EXPECT_EQ(c.framesWritten(dir), framesFrom(d.first + shift, last + shift))
                << d.what << ", " << c.program;
        }
    }
}

TEST_F(DefaultRange, GivenFramesWinAndABadDescriptionStopsEveryProgram) {
    ProgramResult run = runProgram(
        {TRACK_PATH, dir.path(), "--first", "6", "--mot-offset", "2", "--min-length", "1"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(framesOf(readMotFile(dir.file("tracksPed.txt"))), framesFrom(8, 10));
    writeTextFile(dir.file("seqinfo.ini"), "[Sequence]\nseqLength=four\n");
    for (const ProgramCase& c : programCases()) {
        ProgramResult failed = runProgram(c.argv(dir));
        EXPECT_EQ(failed.status, 1) << c.program << ": " << failed.err;
        EXPECT_NE(failed.err.find(dir.file("seqinfo.ini") + " line 2: seqLength"),
                  std::string::npos)
            << c.program << ": " << failed.err;
    }
}

// ---- The three commands --------------------------------------------------------------------

enum { ROAD_FRAMES = 40, ROAD_WIDTH = 200, ROAD_HEIGHT = 160 };

// A person of the synthetic benchmark sequence: a box that moves by step pixels a frame.
struct Walker {
    int id;
    int left, top, width, height, step;
    cv::Scalar colour;
    bool detected;
    int leftAt(int frame) const {
        return left + step * (frame - 1);
    }
    // The detector's confidence in its box of the frame, as det.txt writes it.
    std::string confidenceAt(int frame) const {
        char text[16];
        snprintf(text, sizeof text, "%.4f", 0.5 + 0.1 * id + 0.0037 * frame);
        return text;
    }
};

// Two people the detector finds in every frame, walking side by side, near
// enough that each could be taken for the other (the weaker candidates the
// selection needs to tell the right ones apart), and a third it never finds.
const Walker WALKERS[] = {
    {1, 60, 50, 20, 60, 2, cv::Scalar(0, 0, 255), true},
    {2, 88, 56, 20, 60, 2, cv::Scalar(255, 0, 0), true},
    {3, 10, 5, 16, 40, 0, cv::Scalar(0, 255, 0), false},
};

// A benchmark sequence folder: seqinfo.ini, img1/000001.jpg on, det/det.txt and gt/gt.txt.
void makeSequenceFolder(const TempDir& sequence) {
    std::filesystem::create_directories(sequence.file("img1"));
    std::filesystem::create_directories(sequence.file("det"));
    std::filesystem::create_directories(sequence.file("gt"));
    writeTextFile(sequence.file("seqinfo.ini"),
                  "[Sequence]\nname=Road\nimDir=img1\nframeRate=7\nseqLength=" +
                      std::to_string(ROAD_FRAMES) + "\nimWidth=" + std::to_string(ROAD_WIDTH) +
                      "\nimHeight=" + std::to_string(ROAD_HEIGHT) + "\nimExt=.jpg\n");
    std::string detections, truth;
    for (int frame = 1; frame <= ROAD_FRAMES; frame++) {
        cv::Mat image(ROAD_HEIGHT, ROAD_WIDTH, CV_8UC3, cv::Scalar(128, 128, 128));
        for (const Walker& w : WALKERS) {
            std::string box = std::to_string(w.leftAt(frame)) + "," + std::to_string(w.top) + "," +
                              std::to_string(w.width) + "," + std::to_string(w.height);
            cv::rectangle(image, cv::Rect(w.leftAt(frame), w.top, w.width, w.height), w.colour,
                          cv::FILLED);
            truth += std::to_string(frame) + "," + std::to_string(w.id) + "," + box + ",1,1,1\n";
            if (w.detected)
                detections += std::to_string(frame) + ",-1," + box + "," + w.confidenceAt(frame) +
                              ",-1,-1,-1\n";
        }
        char name[32];
        snprintf(name, sizeof name, "img1/%06d.jpg", frame);
        ASSERT_TRUE(cv::imwrite(sequence.file(name), image));
    }
    // A row the benchmark leaves out of its scores (flag 0) is kept all the same.
    truth += "3,9,100,100,10,10,0,1,1\n";
    writeTextFile(sequence.file("det/det.txt"), detections);
    writeTextFile(sequence.file("gt/gt.txt"), truth);
}

// The value of a key of evaluate's JSON line.
double jsonValue(const std::string& json, const std::string& key) {
    size_t at = json.find("\"" + key + "\": ");
    EXPECT_NE(at, std::string::npos) << key << " in " << json;
    return at == std::string::npos ? NAN : std::stod(json.substr(at + key.size() + 4));
}

TEST(Road, ThreeCommandsScoreABenchmarkSequenceFolder) {
    TempDir sequence, work;
    makeSequenceFolder(sequence);
    const std::string dir = work.file("road/");
    ProgramResult made = runProgram({MAKE_SAMPLE_PATH, "--mot-sequence", sequence.path(), dir});
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(readTextFile(dir + "gt.txt"), readTextFile(sequence.file("gt/gt.txt")))
        << "the ground truth is kept as given, every row";
    SequenceInfo info = {};
    ASSERT_TRUE(readSequenceInfo((dir + "seqinfo.ini").c_str(), &info).ok());
    EXPECT_EQ(info.name, "Road");
    EXPECT_EQ(info.firstFrame, 0);
    EXPECT_EQ(info.lastFrame, ROAD_FRAMES - 1);
    EXPECT_EQ(info.motOffset, 1);
    EXPECT_EQ(info.imageWidth, ROAD_WIDTH);

    ProgramResult tracked = runProgram({TRACK_PATH, dir});
    ASSERT_EQ(tracked.status, 0) << tracked.err;
    std::vector<MotBox> tracks = readMotFile(dir + "tracksPed.txt");
    EXPECT_EQ(framesOf(tracks), framesFrom(1, ROAD_FRAMES));
    // Each box carries its detector's own confidence, as det.txt wrote it.
    for (const MotBox& line : tracks) {
        bool found = false;
        for (const Walker& w : WALKERS)
            found = found || (w.detected && line.conf == std::stod(w.confidenceAt(line.frame)));
        EXPECT_TRUE(found) << "frame " << line.frame << " conf " << line.conf;
    }

    ProgramResult scored = runProgram({EVALUATE_PATH, dir, "--json"});
    ASSERT_EQ(scored.status, 0) << scored.err;
    // Walkers 1 and 2 are tracked whole, walker 3 is never detected: of the
    // 120 counted boxes 80 are found and 40 missed, with no false box and no
    // switch. MOTA = 1 - 40/120; IDF1 = 2*80 / (2*80 + 0 + 40); DetA =
    // 80/120 with AssA 1, so HOTA = sqrt(2/3).
    const struct {
        const char* key;
        double expected;
    } figures[] = {{"GT", 120},        {"TP", 80},
                   {"FN", 40},         {"FP", 0},
                   {"IDSW", 0},        {"MOTA", 2.0 / 3.0},
                   {"IDF1", 0.8},      {"Recall", 2.0 / 3.0},
                   {"Precision", 1.0}, {"HOTA", std::sqrt(2.0 / 3.0)}};
    for (const auto& figure : figures)
        EXPECT_NEAR(jsonValue(scored.out, figure.key), figure.expected, 1e-9) << figure.key;
    ProgramResult twoFiles =
        runProgram({EVALUATE_PATH, dir + "gt.txt", dir + "tracksPed.txt", "--json"});
    EXPECT_EQ(twoFiles.out, scored.out);

    ProgramResult elsewhere = runProgram({TRACK_PATH, dir, "--output", work.file("mine.txt")});
    ASSERT_EQ(elsewhere.status, 0) << elsewhere.err;
    EXPECT_EQ(readMotFile(work.file("mine.txt")).size(), 2u * ROAD_FRAMES);
}

TEST(Road, PartOfASequenceIsScoredOnItsOwnFrames) {
    TempDir sequence, work;
    makeSequenceFolder(sequence);
    const std::string dir = work.file("part/");
    ProgramResult made =
        runProgram({MAKE_SAMPLE_PATH, "--mot-sequence", sequence.path(), "--first", "5", dir});
    ASSERT_EQ(made.status, 0) << made.err;
    ProgramResult tracked = runProgram({TRACK_PATH, dir});
    ASSERT_EQ(tracked.status, 0) << tracked.err;
    ProgramResult scored = runProgram({EVALUATE_PATH, dir, "--json"});
    ASSERT_EQ(scored.status, 0) << scored.err;
    // Directory frames 5 to 39 are benchmark frames 6 to 40: 35 frames of
    // three walkers, one never found. Left out: the 15 rows of frames 1 to 5
    // and the flag-0 row of frame 3.
    EXPECT_NE(scored.err.find("16 rows of " + dir + "gt.txt lie outside frames 6 to 40"),
              std::string::npos)
        << scored.err;
    EXPECT_EQ(jsonValue(scored.out, "GT"), 105);
    EXPECT_EQ(jsonValue(scored.out, "TP"), 70);
    EXPECT_EQ(jsonValue(scored.out, "FN"), 35);
    // A sample of the same frames made again without a ground truth leaves
    // none of the old one behind.
    ProgramResult again = runProgram({MAKE_SAMPLE_PATH, "--first", "5", "--last", "39", dir});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_FALSE(fileExists(dir + "gt.txt"));
    EXPECT_EQ(runProgram({EVALUATE_PATH, dir}).status, 1);
}

TEST(Road, MakeSampleRefusesABadSequenceFolderAndChangesNothing) {
    TempDir sequence, work;
    makeSequenceFolder(sequence);
    const std::string dir = work.file("road/");
    struct Case {
        const char* what;
        std::vector<std::string> options;
        std::string description; // written over SEQ/seqinfo.ini; empty: as made
        int status;
        std::string says;
    } cases[] = {
        {"no such folder", {"--mot-sequence", work.file("none")}, "", 1, "is not a directory"},
        {"an offset the folder sets",
         {"--mot-sequence", sequence.path(), "--mot-offset", "2"},
         "",
         2,
         "no --mot-offset"},
        {"a malformed description",
         {"--mot-sequence", sequence.path()},
         "[Sequence]\nname=Road\nseqLength=0\n",
         1,
         sequence.file("seqinfo.ini") + " line 3: seqLength"},
        {"more frames than images",
         {"--mot-sequence", sequence.path()},
         "[Sequence]\nname=Road\nimDir=img1\nframeRate=7\nseqLength=41\nimWidth=200\n"
         "imHeight=160\nimExt=.jpg\n",
         1,
         "no image " + sequence.file("img1/000041.jpg")},
    };
    const std::string original = readTextFile(sequence.file("seqinfo.ini"));
    for (const Case& c : cases) {
        writeTextFile(sequence.file("seqinfo.ini"),
                      c.description.empty() ? original : c.description);
        std::vector<std::string> argv = {MAKE_SAMPLE_PATH};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        argv.push_back(dir);
        ProgramResult run = runProgram(argv);
        EXPECT_EQ(run.status, c.status) << c.what << ": " << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << c.what << ": " << run.err;
        EXPECT_FALSE(std::filesystem::exists(dir)) << c.what;
    }
}

TEST(Road, EvaluateOfADirectoryWithoutGroundTruthSaysWhere) {
    TempDir dir;
    ProgramResult run = runProgram({EVALUATE_PATH, dir.path()});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(dir.file("gt.txt") + ": no such file"), std::string::npos) << run.err;
}

} // namespace
