// evaluate_test.cpp - end-to-end tests of the evaluate program: output, options, errors.
#include "tests/support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs the evaluate program on small text files and checks its exit status, output and error text.
// Status 0 goes with a printed table or JSON, 1 with a file that cannot be used and 2 with a wrong
// command line; in the last two cases the output must be empty. Most tests start from the same
// pair of files, which a test may overwrite before the run. Expected figures are worked out by
// hand, or taken from a second run on equivalent input.
const std::string PROGRAM = EVALUATE_PATH;
const char TRUTH[] = "1,1,0,0,10,10,1,-1,-1,-1\n2,1,0,0,10,10,1,-1,-1,-1\n";
// Id 4 covers the truth in both frames and id 5, at left 50, meets nothing: TP 2, FP 1, FN 0. MOTA
// is 1 - 1/2 = 0.5 and IDF1 is 2 * 2 / (2 * 2 + 1) = 0.8. The blanks in the first row must be
// accepted too.
const char RESULT[] = "1,4, 0, 0, 10, 10, 0.9, -1, -1, -1\n2,4,0,0,10,10,0.9,-1,-1,-1\n"
                      "2,5,50,0,10,10,0.9,-1,-1,-1\n";

// The directory is declared first because members are built in that order and the two paths call
// its file method. It is also destroyed last.
struct Files {
    TempDir directory;
    std::string truth = directory.file("gt.txt"), result = directory.file("res.txt");
    Files() {
        writeTextFile(truth, TRUTH);
        writeTextFile(result, RESULT);
    }
};

TEST(Evaluate, PrintsTheTableAndTheJson) {
    Files files;
    ProgramResult table = runProgram({PROGRAM, files.truth, files.result});
    ASSERT_EQ(table.status, 0) << table.err;
    EXPECT_NE(table.out.find("MOTA       50.00\n"), std::string::npos) << table.out;
    EXPECT_NE(table.out.find("FP         1\n"), std::string::npos) << table.out;
    // The number of lines is fixed here, so a row added to the table needs a new count.
    EXPECT_EQ(count(table.out, "\n"), 27);
    ProgramResult json = runProgram({PROGRAM, "--json", files.truth, files.result});
    ASSERT_EQ(json.status, 0) << json.err;
    // rfind from position 0 can match only at the start, which makes it a prefix test. The long
    // figure is the double nearest to 0.8 written with 17 digits.
    EXPECT_EQ(json.out.rfind("{\"MOTA\": 0.5, \"MOTP\": 1, \"IDF1\": 0.80000000000000004, ", 0), 0u)
        << json.out;
    EXPECT_NE(json.out.find("\"IDTP\": 2, \"IDFP\": 1, \"IDFN\": 0}\n"), std::string::npos);
}

// Ten frames of truth, a result in frame 3 only and one in frame 12: the
// figures are those of one match, one miss in each of 9 frames and one false
// positive (MOTA (10 - 9 - 1) / 10 = 0), with two warnings beside them.
TEST(Evaluate, WarnsOfAResultThatMissesMostFrames) {
    TempDir directory;
    std::string truth = directory.file("gt.txt"), result = directory.file("res.txt");
    std::string truthText;
    for (int frame = 1; frame <= 10; ++frame)
        truthText += std::to_string(frame) + ",1,0,0,10,10,1,-1,-1,-1\n";
    writeTextFile(truth, truthText);
    writeTextFile(result, "3,4,0,0,10,10,1,-1,-1,-1\n12,4,0,0,10,10,1,-1,-1,-1\n");
    // The option stands after the files here and before them in the test above; both places must
    // work.
    ProgramResult run = runProgram({PROGRAM, truth, result, "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "evaluate: warning: only 1 of the 10 ground-truth frames have a result row\n"
                       "evaluate: warning: 1 of the 2 result frames lie outside the ground "
                       "truth's frames 1 to 10\n");
    EXPECT_EQ(run.out.rfind("{\"MOTA\": 0, \"MOTP\": 1, ", 0), 0u) << run.out;
    EXPECT_NE(run.out.find("\"GT\": 10, \"TP\": 1, \"FP\": 1, \"FN\": 9,"), std::string::npos)
        << run.out;
    // A result in every frame: no warning.
    ProgramResult aligned = runProgram({PROGRAM, truth, truth});
    EXPECT_EQ(aligned.err, "");
}

TEST(Evaluate, ReadsTheThresholdEitherWay) {
    Files files;
    // The boxes moved by 4: IoU 60 / 140, a match at 0.4 only.
    writeTextFile(files.result, "1,4,4,0,10,10,1,-1,-1,-1\n");
    for (const std::vector<std::string>& option :
         std::vector<std::vector<std::string>>{{"--iou", "0.4"}, {"--iou=0.4"}}) {
        std::vector<std::string> argv = {PROGRAM, files.truth, files.result, "--json"};
        argv.insert(argv.end(), option.begin(), option.end());
        ProgramResult run = runProgram(argv);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find("\"TP\": 1,"), std::string::npos) << run.out;
    }
    // Without the option the same pair, at 60 / 140 = 0.43, falls below the default threshold and
    // is no match.
    ProgramResult strict = runProgram({PROGRAM, files.truth, files.result, "--json"});
    EXPECT_NE(strict.out.find("\"TP\": 0,"), std::string::npos) << strict.out;
}

TEST(Evaluate, UsageErrorsAndHelp) {
    Files files;
    ProgramResult help = runProgram({PROGRAM, "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: evaluate GT [RES]", 0), 0u) << help.out;
    // In order: no file, one file, three files, an option without its value, thresholds of zero,
    // above one and not a number, an unknown option, an odd number of files for sequences, and no
    // sequence at all.
    const std::vector<std::vector<std::string>> wrong = {
        {PROGRAM},
        {PROGRAM, files.truth},
        {PROGRAM, files.truth, files.result, files.result},
        {PROGRAM, files.truth, files.result, "--iou"},
        {PROGRAM, files.truth, files.result, "--iou", "0"},
        {PROGRAM, files.truth, files.result, "--iou=1.5"},
        {PROGRAM, files.truth, files.result, "--iou=half"},
        {PROGRAM, files.truth, files.result, "--verbose"},
        {PROGRAM, "--sequences", files.truth, files.result, files.truth},
        {PROGRAM, "--sequences"},
    };
    for (const auto& argv : wrong) {
        ProgramResult run = runProgram(argv);
        EXPECT_EQ(run.status, 2) << argv.size() << " " << argv.back();
        EXPECT_NE(run.err.find("usage: evaluate"), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty());
    }
}

// A second sequence whose result misses one frame and the same sequences
// written as one: frames moved past the first's, identities made distinct.
TEST(Evaluate, SequencesScoreAsTheirConcatenation) {
    Files files;
    const std::string truth2 = files.directory.file("gt2.txt");
    const std::string result2 = files.directory.file("res2.txt");
    const std::string truthWhole = files.directory.file("gt-whole.txt");
    const std::string resultWhole = files.directory.file("res-whole.txt");
    writeTextFile(truth2, "1,1,0,0,10,10,1,-1,-1,-1\n2,1,0,0,10,10,1,-1,-1,-1\n");
    // Moved by 1, the box has IoU 90 / 110 = 0.82 and matches. Frame 2 has no row, which gives the
    // one miss checked at the end.
    writeTextFile(result2, "1,9,1,0,10,10,1,-1,-1,-1\n");
    // The first sequence has two frames, so frames 1 and 2 become 3 and 4. Identity 1 becomes 101,
    // or it would continue the first sequence's track.
    writeTextFile(truthWhole, std::string(TRUTH) + "3,101,0,0,10,10,1,-1,-1,-1\n"
                                                   "4,101,0,0,10,10,1,-1,-1,-1\n");
    writeTextFile(resultWhole, std::string(RESULT) + "3,109,1,0,10,10,1,-1,-1,-1\n");
    ProgramResult combined =
        runProgram({PROGRAM, "--sequences", files.truth, files.result, truth2, result2});
    ProgramResult whole = runProgram({PROGRAM, truthWhole, resultWhole});
    ASSERT_EQ(combined.status, 0) << combined.err;
    ASSERT_EQ(whole.status, 0) << whole.err;
    // Compared as whole texts, so each printed figure must agree, not just the counts.
    EXPECT_EQ(combined.out, whole.out);
    EXPECT_NE(combined.out.find("FN         1\n"), std::string::npos) << combined.out;
}

TEST(Evaluate, BadFilesExitOneNamingTheFile) {
    Files files;
    writeTextFile(files.directory.file("bad.txt"), "1,1,0,0,10,10,1,-1,-1,-1\n1,2,0,0,-1\n");
    // The two boxes lie apart; the same frame and id are enough to make the file unusable.
    writeTextFile(files.directory.file("twice.txt"),
                  "3,7,0,0,10,10,1,-1,-1,-1\n3,7,20,0,10,10,1,-1,-1,-1\n");
    const struct {
        std::string truth, result, message;
    } cases[] = {
        {files.truth, files.directory.file("bad.txt"),
         files.directory.file("bad.txt") + " line 2: 5 columns"},
        {files.directory.file("missing.txt"), files.result,
         files.directory.file("missing.txt") + ": cannot be opened"},
        {files.truth, files.directory.file("twice.txt"),
         files.directory.file("twice.txt") + ": frame 3 holds id 7 twice"},
    };
    for (const auto& c : cases) {
        ProgramResult run = runProgram({PROGRAM, c.truth, c.result});
        EXPECT_EQ(run.status, 1) << c.message;
        // A prefix test again: the program may add more after the expected message.
        EXPECT_EQ(run.err.rfind("evaluate: " + c.message, 0), 0u) << run.err;
        EXPECT_TRUE(run.out.empty());
    }
}

} // namespace
