// command_line_test.cpp - what every program's command line shares, run on the
// programs themselves: the help, the --option=value form, unknown options,
// values out of range, and a data directory given without its '/'.
#include "tests/support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One program and one of its options: a value it takes, one outside its
// range, and the words of the error that name the range.
struct ProgramOption {
    const char* path;
    const char* program;
    const char* option;
    const char* good;
    const char* bad;
    const char* range;
};

const ProgramOption PROGRAMS[] = {
    {ANNOTATE_PATH, "annotate", "--identities", "5", "101", "a whole number from 1 to 100"},
    {ASSOCIATE_PATH, "associate", "--solver", "exact", "newton",
     "a solver name (choose projected-gradient, best-response, sigmoid, consensus or exact)"},
    {TRACK_PATH, "track", "--jobs", "2", "0", "a whole number from 1 to 1024"},
    {EVALUATE_PATH, "evaluate", "--iou", "0.4", "1.5", "a number above 0 and at most 1"},
    {EXPORT_MOT_PATH, "export-mot", "--first", "3", "-1", "a whole number from 0 to 99999999"},
    {COMPARE_SOLVERS_PATH, "compare-solvers", "--jobs", "3", "1025",
     "a whole number from 1 to 1024"},
    {RENDER_PATH, "render", "--last", "300", "100000000", "a whole number from 0 to 99999999"},
    {MAKE_SAMPLE_PATH, "make-sample", "--gap", "2", "101", "a whole number from 1 to 100"},
};

ProgramResult run(const ProgramOption& program, const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {program.path};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return runProgram(argv, "", NO_DISPLAY, 60);
}

TEST(CommandLine, EveryProgramSharesHelpValuesAndErrors) {
    for (const ProgramOption& program : PROGRAMS) {
        SCOPED_TRACE(program.program);
        const std::string usage = std::string("usage: ") + program.program + " ";
        const std::string joined = std::string(program.option) + "=" + program.good;
        // The option before the help is read, so a value it refused would stop the run.
        for (const std::vector<std::string>& help :
             std::vector<std::vector<std::string>>{{"-h"}, {"--help"}, {joined, "-h"}}) {
            ProgramResult result = run(program, help);
            EXPECT_EQ(result.status, 0) << help[0] << ": " << result.err;
            EXPECT_EQ(result.out.rfind(usage, 0), 0u) << help[0] << ": " << result.out;
            EXPECT_NE(result.out.find(std::string("\n  ") + program.option + " "),
                      std::string::npos);
            EXPECT_EQ(result.err, "");
        }
        ProgramResult unknown = run(program, {"--bogus=1"});
        EXPECT_EQ(unknown.status, 2);
        EXPECT_EQ(unknown.err.rfind(
                      std::string(program.program) + ": unknown option --bogus\n" + usage, 0),
                  0u)
            << unknown.err;
        EXPECT_EQ(unknown.out, "");

        ProgramResult outside = run(program, {std::string(program.option) + "=" + program.bad});
        EXPECT_EQ(outside.status, 2);
        const std::string named = std::string(program.program) + ": " + program.option;
        EXPECT_EQ(outside.err.rfind(named, 0), 0u) << outside.err;
        EXPECT_NE(outside.err.find(program.range), std::string::npos) << outside.err;
        EXPECT_NE(outside.err.find(std::string("\"") + program.bad + "\""), std::string::npos);
        EXPECT_NE(outside.err.find(usage), std::string::npos);
    }
}

// A synthetic sample of frames 208 to 210, made once for the tests below.
class SampleDirectory : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        sample = new TempDir;
        ProgramResult made = runProgram({MAKE_SAMPLE_PATH, "--frames", "3", sample->file("data/")});
        ASSERT_EQ(made.status, 0) << made.err;
    }
    static void TearDownTestSuite() {
        delete sample;
        sample = nullptr;
    }
    static TempDir* sample;
};

TempDir* SampleDirectory::sample = nullptr;

// Each program in turn on "DIR" without its '/': one line says it is taken as
// DIR/, and the program reads and writes the files inside. Later rows read
// what earlier ones wrote (render and export-mot the tracks).
TEST_F(SampleDirectory, ADirectoryWithoutItsSeparatorIsTakenAsTheDirectory) {
    const std::string bare = sample->file("data");
    const std::string inside = bare + "/";
    const struct {
        const char* path;
        const char* program;
        std::vector<std::string> arguments; // after DIR
        std::string written;                // a file the run makes
    } runs[] = {
        {ASSOCIATE_PATH, "associate", {"208", "209", "--no-show"}, inside + "xPed208_209.bin"},
        {TRACK_PATH, "track", {"--first", "208", "--last", "210"}, inside + "tracksPed.txt"},
        // Neither a video nor an existing folder: made as a folder.
        {RENDER_PATH,
         "render",
         {"--first", "208", "--last", "210", sample->file("pictures")},
         sample->file("pictures/frame_210.png")},
        {EXPORT_MOT_PATH,
         "export-mot",
         {sample->file("tracks.txt"), "--tracks", "--first", "208", "--last", "210"},
         sample->file("tracks.txt")},
        {COMPARE_SOLVERS_PATH,
         "compare-solvers",
         {"--first", "208", "--last", "210", "--solvers", "exact", "--csv",
          sample->file("pairs.csv")},
         sample->file("pairs.csv")},
        {ANNOTATE_PATH, "annotate", {"--first", "208", "--last", "210"}, inside + "orig_210.png"},
    };
    for (const auto& r : runs) {
        SCOPED_TRACE(r.program);
        std::vector<std::string> argv = {r.path, bare};
        argv.insert(argv.end(), r.arguments.begin(), r.arguments.end());
        ProgramResult result = runProgram(argv, "", NO_DISPLAY, 120);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(count(result.err, std::string(r.program) + ": " + bare +
                                        " is a directory: taken as " + inside + "\n"),
                  1)
            << result.err;
        EXPECT_TRUE(fileExists(r.written));
    }
}

// An argument that looks like an option is never taken as the class name.
TEST_F(SampleDirectory, AssociateRefusesAnUnknownOptionInThePlaceOfTheClass) {
    const std::string directory = sample->file("data/");
    const std::string output = sample->file("selection.bin");
    ProgramResult result =
        runProgram({ASSOCIATE_PATH, directory, "209", "210", "--bogus", "--output", output}, "",
                   NO_DISPLAY, 60);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err.rfind("associate: unknown option --bogus\n", 0), 0u) << result.err;
    EXPECT_FALSE(fileExists(output));
}

} // namespace
