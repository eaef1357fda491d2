// track_test.cpp - the tracking program, run as a user runs it, against associate and the ground
// truth.
#include "tests/support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

const std::string PROGRAM = TRACK_PATH;
const int SAMPLE_FRAMES = 9; // frames 208 to 216: eight pairs
const std::string SEED = "1700000000";

// The synthetic sample, made once: the whole range, and a short copy.
class TrackTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        whole = new TempDir();
        ProgramResult made = runProgram({MAKE_SAMPLE_PATH, whole->file("sample/")});
        ASSERT_EQ(made.status, 0) << made.err;
    }
    static void TearDownTestSuite() {
        delete whole;
        whole = nullptr;
    }
    // A fresh copy of the first frames of the sample, as a directory prefix.
    static std::string shortCopy(const TempDir& into, int frames) {
        std::string directory = into.file("short/");
        std::filesystem::create_directory(directory);
        for (const auto& entry : std::filesystem::directory_iterator(whole->file("sample/"))) {
            std::string name = entry.path().filename().string();
            bool wanted = false;
            for (int frame = 208; frame < 208 + frames; frame++) {
                std::string n = std::to_string(frame);
                std::string pair = "Ped" + n + "_" + std::to_string(frame + 1) + ".bin";
                bool inRange = frame + 1 < 208 + frames;
                if (name == "BboxPed" + n + ".bin" || name == "TruthPed" + n + ".bin" ||
                    (inRange && (name == "Nodes" + pair || name == "Weights" + pair ||
                                 name == "Association" + pair)))
                    wanted = true;
            }
            if (wanted) std::filesystem::copy_file(entry.path(), directory + name);
        }
        return directory;
    }
    static TempDir* whole;
};
TempDir* TrackTest::whole = nullptr;

std::string pairName(int frame) {
    return std::to_string(frame) + "_" + std::to_string(frame + 1);
}

std::string lastFrame(int frames) {
    return std::to_string(208 + frames - 1);
}

TEST_F(TrackTest, WritesWhatAssociateWritesForEverySolverOnOneAndEightThreads) {
    const char* solvers[] = {"projected-gradient", "best-response", "sigmoid", "consensus"};
    TempDir scratch;
    std::string directory = shortCopy(scratch, SAMPLE_FRAMES);
    for (const char* solver : solvers) {
        // What associate writes and prints, pair by pair, under the same clock.
        std::map<int, std::string> expected;
        std::string associateLines;
        for (int frame = 208; frame < 208 + SAMPLE_FRAMES - 1; frame++) {
            ProgramResult run = runProgram({ASSOCIATE_PATH, directory, std::to_string(frame),
                                            std::to_string(frame + 1), "--solver", solver, "--seed",
                                            SEED, "--no-show"});
            ASSERT_EQ(run.status, 0) << run.err;
            associateLines += run.out;
            expected[frame] = readTextFile(directory + "xPed" + pairName(frame) + ".bin");
            std::remove((directory + "xPed" + pairName(frame) + ".bin").c_str());
        }
        for (const char* jobs : {"1", "8"}) {
            SCOPED_TRACE(std::string(solver) + " --jobs " + jobs);
            ProgramResult run =
                runProgram({PROGRAM, directory, "--chain", "--last", lastFrame(SAMPLE_FRAMES),
                            "--solver", solver, "--seed", SEED, "--jobs", jobs, "--verbose"});
            ASSERT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(run.out, associateLines);
            for (const auto& entry : expected)
                EXPECT_EQ(readTextFile(directory + "xPed" + pairName(entry.first) + ".bin"),
                          entry.second)
                    << "pair " << pairName(entry.first);
            EXPECT_NE(run.err.find("8 pairs,"), std::string::npos) << run.err;
        }
    }
}

// The conflict files that make-sample writes beside the association files.
void copyConflictFiles(const std::string& from, const std::string& to, int frames) {
    for (int frame = 208; frame < 208 + frames - 1; frame++) {
        std::string name = "ConflictsPed" + pairName(frame) + ".bin";
        std::filesystem::copy_file(from + name, to + name);
    }
}

// A pair with a conflict file is solved on it, never on its association
// matrix: the same selections and lines, and a wrong conflict file is named.
TEST_F(TrackTest, SolvesOnTheConflictFileAsOnTheAssociationFile) {
    TempDir denseScratch, sparseScratch;
    std::string dense = shortCopy(denseScratch, SAMPLE_FRAMES);
    std::string sparse = shortCopy(sparseScratch, SAMPLE_FRAMES);
    copyConflictFiles(whole->file("sample/"), sparse, SAMPLE_FRAMES);
    for (const char* solver : {"exact", "consensus", "projected-gradient"}) {
        SCOPED_TRACE(solver);
        std::vector<std::string> outputs;
        for (const std::string& directory : {dense, sparse}) {
            ProgramResult run =
                runProgram({PROGRAM, directory, "--chain", "--last", lastFrame(SAMPLE_FRAMES),
                            "--solver", solver, "--seed", SEED, "--verbose"});
            ASSERT_EQ(run.status, 0) << run.err;
            for (int frame = 208; frame < 208 + SAMPLE_FRAMES - 1; frame++)
                run.out += readTextFile(directory + "xPed" + pairName(frame) + ".bin");
            outputs.push_back(run.out + readTextFile(directory + "tracksPed.txt"));
        }
        EXPECT_EQ(outputs[1], outputs[0]);
    }
    // The association file goes; a conflict file with an entry outside its pair stays.
    for (int frame = 208; frame < 208 + SAMPLE_FRAMES - 1; frame++)
        std::remove((sparse + "AssociationPed" + pairName(frame) + ".bin").c_str());
    writeDoubleFile(sparse + "ConflictsPed" + pairName(209) + ".bin", {10, 100000, 1, 1});
    ProgramResult run =
        runProgram({PROGRAM, sparse, "--chain", "--last", lastFrame(SAMPLE_FRAMES)});
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.err.find("the conflict file " + sparse +
                           "ConflictsPed209_210.bin has entry 1 "
                           "outside the "),
              std::string::npos)
        << run.err;
}

TEST_F(TrackTest, PrintsNoSolverLinesWithoutVerboseAndTheSummaryLine) {
    TempDir scratch;
    std::string directory = shortCopy(scratch, 3);
    ProgramResult run = runProgram({PROGRAM, directory, "--chain", "--last", "210"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("track: 2 pairs, "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(" tracks, "), std::string::npos);
    EXPECT_NE(run.err.find(" boxes without a track, "), std::string::npos);
    EXPECT_NE(run.err.find(" conflicts resolved, "), std::string::npos);
    // One track value per box row, and no temporary left.
    for (int frame = 208; frame <= 210; frame++) {
        std::string n = std::to_string(frame);
        EXPECT_EQ(readDoubleFile(directory + "TrackPed" + n + ".bin").size() * 5,
                  readDoubleFile(directory + "BboxPed" + n + ".bin").size());
    }
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        EXPECT_EQ(entry.path().filename().string().find(".XXX"), std::string::npos);
}

// The share of tracked boxes whose track is the one most boxes of their figure have.
double majorityTrackShare(const std::string& directory) {
    std::map<int, std::map<int, int>> tracksOfFigure; // figure -> track -> boxes
    int boxes = 0;
    for (int frame = 208; frame <= 365; frame++) {
        std::string n = std::to_string(frame);
        std::vector<double> truth = readDoubleFile(directory + "TruthPed" + n + ".bin");
        std::vector<double> tracks = readDoubleFile(directory + "TrackPed" + n + ".bin");
        EXPECT_EQ(truth.size(), tracks.size()) << "frame " << n;
        for (size_t row = 0; row < truth.size() && row < tracks.size(); row++) {
            if (truth[row] < 0 || tracks[row] < 0) continue;
            tracksOfFigure[(int)truth[row]][(int)tracks[row]]++;
            boxes++;
        }
    }
    int majority = 0;
    for (const auto& figure : tracksOfFigure) {
        int most = 0;
        for (const auto& track : figure.second)
            most = std::max(most, track.second);
        majority += most;
    }
    EXPECT_GT(boxes, 0);
    return boxes > 0 ? (double)majority / boxes : 0;
}

TEST_F(TrackTest, TracksFollowTheFiguresOfTheSyntheticSample) {
    // Not 0.90: where figures 1 and 2 cross (frames 239 to 240, 312 to 321)
    // the candidate weights favour the swapped matching (0.790 + 0.857
    // against 0.833 + 0.761 at 239_240), so every solver swaps their tracks
    // there; the chaining keeps each figure's track without a break. The
    // tracker, from the boxes and their colours, swaps them there too.
    const struct {
        const char* name;
        std::vector<std::string> options;
        double least;
    } runs[] = {{"chaining, best-response", {"--chain", "--solver", "best-response"}, 0.80},
                {"the default tracker", {}, 0.80}};
    std::string directory = whole->file("sample/");
    for (const auto& run : runs) {
        SCOPED_TRACE(run.name);
        std::vector<std::string> argv = {PROGRAM, directory};
        argv.insert(argv.end(), run.options.begin(), run.options.end());
        ProgramResult result = runProgram(argv);
        ASSERT_EQ(result.status, 0) << result.err;
        double share = majorityTrackShare(directory);
        printf("majority-track share, %s: %.4f\n", run.name, share);
        EXPECT_GE(share, run.least);
    }
}

struct BadRun {
    const char* name;
    std::vector<std::string> options; // after the directory
    int status;
    const char* message;
};

TEST_F(TrackTest, BadCommandLinesAndRangesGiveClearMessages) {
    TempDir scratch;
    std::string directory = shortCopy(scratch, 3);
    const BadRun runs[] = {
        {"first after last", {"--first", "210", "--last", "209"}, 2, "comes after the last frame"},
        {"unknown solver", {"--solver", "fastest"}, 2, "exact), not \"fastest\""},
        {"solver without name", {"--solver"}, 2, "--solver needs a solver name (choose"},
        {"zero jobs", {"--jobs", "0"}, 2, "--jobs takes a whole number from 1"},
        {"frame not a number", {"--first", "2x"}, 2, "--first takes a whole number from 0 to"},
        {"bad seed", {"--seed", "soon"}, 2, "--seed takes a whole number"},
        {"unknown option", {"--fast"}, 2, "unknown option --fast"},
        {"two directories", {"other/"}, 2, "\"other/\" is one argument too many"},
        {"link gaps not numbers", {"--link-gaps", "10,x"}, 2, "--link-gaps takes whole numbers"},
        {"tracker setting not a number", {"--link-gain", "high"}, 2, "--link-gain takes a number"},
        {"tracklet gap zero", {"--tracklet-gap", "0"}, 2, "--tracklet-gap takes a whole number"},
        {"range past the files", {"--last", "230"}, 1, "there is no box file"},
        {"range before the files",
         {"--first", "100", "--last", "209"},
         1,
         "frames 100 to 209 lie outside the files present"},
    };
    for (const BadRun& bad : runs) {
        SCOPED_TRACE(bad.name);
        std::vector<std::string> argv = {PROGRAM, directory};
        argv.insert(argv.end(), bad.options.begin(), bad.options.end());
        ProgramResult run = runProgram(argv);
        EXPECT_EQ(run.status, bad.status);
        EXPECT_NE(run.err.find(bad.message), std::string::npos) << run.err;
        EXPECT_FALSE(fileExists(directory + "tracksPed.txt"));
    }
    ProgramResult bare = runProgram({PROGRAM});
    EXPECT_EQ(bare.status, 2);
    EXPECT_NE(bare.err.find("usage: track DIR"), std::string::npos);
}

// The tracker reads a frame's appearance file when there is one: one of the wrong size is named
// and nothing is written; without any, the tracks come from the boxes alone.
TEST_F(TrackTest, AnAppearanceFileOfTheWrongSizeIsNamed) {
    TempDir scratch;
    std::string directory = shortCopy(scratch, 3);
    ProgramResult without = runProgram({PROGRAM, directory, "--last", "210"});
    ASSERT_EQ(without.status, 0) << without.err;
    EXPECT_TRUE(fileExists(directory + "tracksPed.txt"));
    EXPECT_FALSE(fileExists(directory + "xPed208_209.bin")); // the tracker solves no pair
    std::filesystem::remove(directory + "tracksPed.txt");
    writeDoubleFile(directory + "AppearancePed209.bin", {0.5, 0.5, 0});
    ProgramResult run = runProgram({PROGRAM, directory, "--last", "210"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("AppearancePed209.bin"), std::string::npos) << run.err;
    EXPECT_FALSE(fileExists(directory + "tracksPed.txt"));
}

// A pair whose files are missing or disagree is named, breaks the tracks and
// makes the status 1, but everything else is written.
TEST_F(TrackTest, ABrokenPairIsNamedAndTheRestIsWritten) {
    const struct {
        const char* name;
        const char* damage; // file of pair 209_210 to remove or shorten
        bool shorten;
        const char* message;
    } cases[] = {
        {"missing node file", "NodesPed209_210.bin", false, "cannot open the node file"},
        {"weights that disagree", "WeightsPed209_210.bin", true, "holds"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir scratch;
        std::string directory = shortCopy(scratch, 4);
        std::string damaged = directory + c.damage;
        if (c.shorten) {
            std::vector<double> values = readDoubleFile(damaged);
            values.pop_back();
            writeDoubleFile(damaged, values);
        } else {
            std::remove(damaged.c_str());
        }
        ProgramResult run = runProgram({PROGRAM, directory, "--chain", "--last", "211"});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("WARNING pair 209_210: "), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("the tracks break there"), std::string::npos);
        EXPECT_NE(run.err.find("track: 2 pairs,"), std::string::npos) << run.err;
        EXPECT_FALSE(fileExists(directory + "xPed209_210.bin"));
        EXPECT_TRUE(fileExists(directory + "xPed208_209.bin"));
        EXPECT_TRUE(fileExists(directory + "xPed210_211.bin"));
        EXPECT_TRUE(fileExists(directory + "tracksPed.txt"));
        // No track of frame 209 goes on in frame 210.
        std::vector<double> before = readDoubleFile(directory + "TrackPed209.bin");
        std::vector<double> after = readDoubleFile(directory + "TrackPed210.bin");
        for (double track : after) {
            if (track < 0) continue;
            for (double earlier : before)
                EXPECT_NE(track, earlier);
        }
    }
}

// A missing box file inside the range is named by both pairs that need it, as
// associate names it.
TEST_F(TrackTest, AMissingBoxFileBreaksBothItsPairs) {
    TempDir scratch;
    std::string directory = shortCopy(scratch, 4);
    std::remove((directory + "BboxPed210.bin").c_str());
    ProgramResult run = runProgram({PROGRAM, directory, "--chain", "--last", "211"});
    EXPECT_EQ(run.status, 1);
    for (const char* pair : {"209_210", "210_211"}) {
        std::string warning = std::string("WARNING pair ") + pair + ": cannot open the box file " +
                              directory + "BboxPed210.bin";
        EXPECT_NE(run.err.find(warning), std::string::npos) << run.err;
    }
    EXPECT_TRUE(fileExists(directory + "xPed208_209.bin"));
    EXPECT_FALSE(fileExists(directory + "xPed209_210.bin"));
}

// Stopped at once, the run leaves every file as before or complete and no temporary.
// The files are put in place only once all are written: a track file that
// cannot be written (a directory holds its name) leaves every other output as
// it was, and no temporary file.
TEST_F(TrackTest, AFileThatCannotBeWrittenChangesNoOtherFile) {
    TempDir scratch;
    std::string directory = shortCopy(scratch, 4);
    std::vector<std::string> outputs = {"tracksPed.txt"};
    for (int frame = 208; frame <= 211; frame++) {
        if (frame != 210) outputs.push_back("TrackPed" + std::to_string(frame) + ".bin");
        if (frame < 211) outputs.push_back("xPed" + pairName(frame) + ".bin");
    }
    for (const std::string& name : outputs)
        writeTextFile(directory + name, "old");
    std::filesystem::create_directory(directory + "TrackPed210.bin");
    ProgramResult run = runProgram({PROGRAM, directory, "--chain", "--last", "211"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("cannot write the track file " + directory + "TrackPed210.bin"),
              std::string::npos)
        << run.err;
    for (const std::string& name : outputs)
        EXPECT_EQ(readTextFile(directory + name), "old") << name;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        std::string name = entry.path().filename().string();
        EXPECT_EQ(name.find(".bin."), std::string::npos) << name;
        EXPECT_EQ(name.find(".txt."), std::string::npos) << name;
    }
}

TEST_F(TrackTest, AStopSignalLeavesOnlyCompleteFiles) {
    std::string directory = whole->file("sample/");
    for (int signal : {SIGINT, SIGTERM}) {
        ChildProcess child({PROGRAM, directory, "--chain", "--jobs", "2"});
        pauseMilliseconds(5);
        child.kill(signal);
        int status = child.wait();
        EXPECT_TRUE(status == 0 || status == 1 || status == 128 + signal) << status;
        for (const auto& entry : std::filesystem::directory_iterator(directory)) {
            std::string name = entry.path().filename().string();
            EXPECT_EQ(name.find(".bin."), std::string::npos) << name;
            EXPECT_EQ(name.find(".txt."), std::string::npos) << name;
            if (name.rfind("xPed", 0) == 0) {
                std::string weights = directory + "Weights" + name.substr(1);
                EXPECT_EQ(entry.file_size(), (uintmax_t)std::filesystem::file_size(weights))
                    << name;
            }
        }
    }
}

} // namespace
