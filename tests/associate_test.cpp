// associate_test.cpp - the association program, run as a user runs it.
#include "tests/support.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

// The tests start this executable as a child process, so they judge it only by its exit status,
// its two output streams and the files it leaves.
const std::string PROGRAM = ASSOCIATE_PATH;
// Compared with the whole of standard output, so the leading empty line and the final newline
// count too.
const std::string MISSING_FRAMES_TEXT = "\nERROR: specify the frames!\nPRESS ENTER TO EXIT\n";
// Only the low eight bits of a result reach the parent process, so -3 arrives as 256 - 3 = 253.
const int MISSING_FRAMES_STATUS = 253; // the result -3 as an exit status
// Kept apart from 1, which the tests below expect when the command line is well formed but the run
// fails on its files.
const int BAD_OPTION_STATUS = 2;
// A display that no server answers; with the offscreen platform a window that
// should not be there would still not end the run.
const std::vector<std::string> UNREACHABLE_DISPLAY = {
    "DISPLAY=:4242", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=offscreen"};

// The files of one frame pair: their names are formed from a leading text
// (the directory and anything after it), the class and the two frame texts.
struct FramePair {
    // Nothing is inserted after this text, so a directory has to bring its own '/'. Without one
    // the text simply starts the file name, as "run1_" does in ArgumentsFormTheNames.
    std::string prefix;
    std::string className = "Ped";
    std::string first = "208";
    std::string second = "209";

    // Frame "208" of the default class gives BboxPed208.bin after the prefix. The frame is a
    // parameter because a pair has two box files.
    std::string boxes(const std::string& frame) const {
        return prefix + "Bbox" + className + frame + ".bin";
    }
    // The kind "Nodes" gives NodesPed208_209.bin. The four names below differ only in this leading
    // word, so a change to the pattern belongs here.
    std::string pairFile(const std::string& kind) const {
        return prefix + kind + className + first + "_" + second + ".bin";
    }
    std::string nodes() const {
        return pairFile("Nodes");
    }
    std::string conflicts() const {
        return pairFile("Association");
    }
    std::string weights() const {
        return pairFile("Weights");
    }
    // The one file of the pair that the program writes; the box, node, conflict and weight files
    // are its input. writeFramePair leaves it out, so finding it after a run shows that the run
    // wrote it.
    std::string selection() const {
        return pairFile("x");
    }
    // The five zeros are fixed text, so a three-digit frame makes an eight-digit number: "208"
    // gives image_00000208_1.png.
    std::string image(const std::string& frame) const {
        return prefix + "image_00000" + frame + "_1.png";
    }
};

// Two boxes per frame (columns x1, y1, x2, y2, score) and three candidate
// matches (columns first, second, 1-based) without conflicts: weights 1, 2, 3
// make the projected-gradient solver choose the last two.
const std::vector<double> BOXES = {10, 60, 10, 20, 40, 90, 50, 70, 1.0, 0.5};
// Stored column by column: 1, 1, 2 are the rows in the first frame and 1, 2, 2 those in the
// second, so the matches are 1-1, 1-2 and 2-2.
const std::vector<double> NODES = {1, 1, 2, 1, 2, 2};
// A 3 x 3 matrix, one side per candidate. With zeros throughout, taking one match costs nothing
// for another, even though 1-1 and 1-2 share a box, so the weights alone decide.
const std::vector<double> CONFLICTS(9, 0.0);
const std::vector<double> WEIGHTS = {1, 2, 3};
// One value per candidate in the order of the NODES rows. The lowest weight is rescaled to 0 and
// adds nothing, which is why the first match stays out.
const std::vector<double> CHOSEN = {0, 1, 1};

// Writes the five input files but neither the images nor the selection. Both frames get the same
// boxes, so with equal frames the second write merely repeats the first. Existing files are
// replaced, which the loops below use to repair what an earlier round damaged.
void writeFramePair(const FramePair& pair) {
    writeDoubleFile(pair.boxes(pair.first), BOXES);
    writeDoubleFile(pair.boxes(pair.second), BOXES);
    writeDoubleFile(pair.nodes(), NODES);
    writeDoubleFile(pair.conflicts(), CONFLICTS);
    writeDoubleFile(pair.weights(), WEIGHTS);
}

// The size is width, then height. A failed assertion leaves only this helper, not the calling
// test, and it also requires the function to return void.
void writeFrameImage(const std::string& path, cv::Size size = cv::Size(160, 120)) {
    cv::Mat image(size, CV_8UC3, cv::Scalar(40, 40, 40));
    ASSERT_TRUE(cv::imwrite(path, image)) << path;
}

// Collects the names directly inside the directory, without descending and without looking at
// contents. The directory iterator promises no order, so a set is what makes two listings
// comparable.
std::set<std::string> listDirectory(const std::string& path) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path))
        names.insert(entry.path().filename().string());
    return names;
}

// The program's own path has to come first, as argv[0]; the user's arguments follow in their
// order.
std::vector<std::string> withProgram(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {PROGRAM};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return argv;
}

// Runs the program with no text on its standard input. Tests that are about the display pass their
// own environment, and those that need a window to stay open start a ChildProcess instead, because
// this call returns only with the finished result.
ProgramResult runAssociate(const std::vector<std::string>& arguments,
                           const std::vector<std::string>& environment = UNREACHABLE_DISPLAY) {
    return runProgram(withProgram(arguments), "", environment, 120);
}

// The default data set in a fresh directory.
class AssociateTest : public ::testing::Test {
  protected:
    // GoogleTest builds a new fixture for each test, so a test may delete or overwrite these files
    // without disturbing another. The prefix must be set before writeFramePair, which forms the
    // names from it.
    void SetUp() override {
        pair.prefix = dir.path();
        writeFramePair(pair);
    }
    TempDir dir;
    FramePair pair;
};

// The last case has three arguments but only two that count, since --no-show is an option and not
// a frame. The listing before and after shows that no file was added or removed.
TEST_F(AssociateTest, FewerThanThreeArgumentsAskForTheFramesAndTouchNothing) {
    const std::vector<std::vector<std::string>> cases = {
        {}, {dir.path()}, {dir.path(), "208"}, {"--no-show", dir.path(), "208"}};
    // Taken once before all eight runs (four cases, two inputs), so a file left by any of them
    // shows up in the comparison at the end.
    const std::set<std::string> before = listDirectory(dir.path());
    for (const auto& arguments : cases) {
        // The prompt waits for ENTER. The first input ends at once and the second supplies the
        // key, and both have to let the program finish with the same text and status.
        for (const std::string input : {"", "\n"}) {
            ProgramResult result = runProgram(withProgram(arguments), input, {}, 60);
            SCOPED_TRACE(arguments.size());
            EXPECT_EQ(result.status, MISSING_FRAMES_STATUS);
            EXPECT_EQ(result.out, MISSING_FRAMES_TEXT);
            EXPECT_EQ(result.err, "");
        }
    }
    EXPECT_EQ(listDirectory(dir.path()), before);
}

// Input files exist only under the names a case expects, so a program that formed any other name
// would fail to open them. Reading the selection under its expected name checks the output name in
// the same way.
TEST(AssociateNames, ArgumentsFormTheNames) {
    struct Case {
        const char* what;
        std::vector<std::string> arguments; // after the directory
        const char* leading;                // text after the directory in every name
        const char* className;
        const char* first;
        const char* second;
    };
    // The cases also move --no-show before, between and after the positional arguments. "abc" is
    // read as frame 0 and not refused, so its files are BboxPed0.bin and the pair files ending in
    // Ped0_209.bin.
    const Case cases[] = {
        {"the default class", {"208", "209", "--no-show"}, "", "Ped", "208", "209"},
        {"a class and an ignored argument",
         {"--no-show", "208", "209", "Car", "ignored"},
         "",
         "Car",
         "208",
         "209"},
        {"a frame that is not a number", {"abc", "209", "--no-show"}, "", "Ped", "0", "209"},
        {"no separator after the directory",
         {"208", "--no-show", "209"},
         "run1_",
         "Ped",
         "208",
         "209"},
        {"equal frames", {"208", "208", "--no-show"}, "", "Ped", "208", "208"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        // The values fill the members in their declared order: prefix, class, first frame, second
        // frame. Reordering the members of FramePair would silently mix them up here, since all
        // four are strings.
        FramePair pair{dir.path() + c.leading, c.className, c.first, c.second};
        writeFramePair(pair);
        // The prefix and not the bare directory is passed, so that the "run1_" case hands over a
        // text that is no directory.
        std::vector<std::string> arguments = {pair.prefix};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        ProgramResult result = runAssociate(arguments);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(readDoubleFile(pair.selection()), CHOSEN);
    }
}

// Takes away each of the five inputs in turn, once by deleting it and once by putting a directory
// in its place. Both have to give the same kind of message, with the file's name in it.
TEST_F(AssociateTest, MissingInputIsNamedAndNothingIsWritten) {
    const std::string inputs[] = {pair.boxes("208"), pair.boxes("209"), pair.nodes(),
                                  pair.conflicts(), pair.weights()};
    for (const std::string& input : inputs) {
        // On Linux a directory can be opened for reading with fopen and only the read fails, so
        // this round checks that such an input is still reported as one that cannot be opened.
        for (bool asDirectory : {false, true}) {
            SCOPED_TRACE(input + (asDirectory ? " as a directory" : " missing"));
            // Restores the input taken away in the round before, so that exactly one is at fault
            // in each run.
            writeFramePair(pair);
            // The file has to go first, because a directory cannot be created where a file stands.
            std::filesystem::remove(input);
            if (asDirectory) std::filesystem::create_directory(input);
            ProgramResult result = runAssociate({dir.path(), "208", "209", "--no-show"});
            EXPECT_EQ(result.status, 1);
            EXPECT_NE(result.err.find("cannot open"), std::string::npos) << result.err;
            EXPECT_NE(result.err.find(input), std::string::npos) << result.err;
            EXPECT_FALSE(fileExists(pair.selection()));
            // Clears the directory away, since the next writeFramePair could not write a file in
            // its place. In the other round nothing is there, and remove then just returns false.
            std::filesystem::remove(input);
        }
    }
}

// The node file sets the count, two values per match; the weights must have as many values and the
// conflicts that number squared. Each case breaks one of these and expects the message to give the
// file and the count found.
TEST_F(AssociateTest, DisagreeingCountsAreNamedAndNothingIsWritten) {
    struct Case {
        const char* what;
        std::vector<double> nodes;
        std::vector<double> conflicts;
        std::vector<double> weights;
        std::vector<std::string> expected; // texts of the message
    };
    // Eight node values make four matches against three weights. Sixteen conflicts are a proper
    // square, but of the wrong side. Ten are the subtle case: the square root cut to a whole
    // number is 3, yet 3 x 3 is 9, so a check of the side alone would let them pass. The spaces
    // around the counts keep a digit inside a path from matching.
    const Case cases[] = {
        {"four matches, three weights",
         {1, 1, 2, 2, 1, 2, 2, 1},
         CONFLICTS,
         WEIGHTS,
         {pair.nodes(), pair.weights(), " 4 ", " 3 "}},
        {"two weights", NODES, CONFLICTS, {1, 2}, {pair.nodes(), pair.weights(), " 3 ", " 2 "}},
        {"a matrix of side 4",
         NODES,
         std::vector<double>(16, 0.0),
         WEIGHTS,
         {pair.conflicts(), " 16 ", "3 x 3"}},
        {"ten values, side 3 but not square",
         NODES,
         std::vector<double>(10, 0.0),
         WEIGHTS,
         {pair.conflicts(), " 10 ", "3 x 3"}},
        {"eight values", NODES, std::vector<double>(8, 0.0), WEIGHTS, {pair.conflicts(), " 8 "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All three files are written in each round, so no case inherits the wrong count of the
        // one before. The box files stay as SetUp wrote them.
        writeDoubleFile(pair.nodes(), c.nodes);
        writeDoubleFile(pair.conflicts(), c.conflicts);
        writeDoubleFile(pair.weights(), c.weights);
        ProgramResult result = runAssociate({dir.path(), "208", "209", "--no-show"});
        EXPECT_EQ(result.status, 1);
        for (const std::string& text : c.expected)
            EXPECT_NE(result.err.find(text), std::string::npos) << text << " in " << result.err;
        EXPECT_FALSE(fileExists(pair.selection()));
    }
}

TEST_F(AssociateTest, UnwritableSelectionFileIsAnError) {
    // Root ignores permission bits, so a directory stands in the file's way.
    std::filesystem::create_directory(pair.selection());
    ProgramResult result = runAssociate({dir.path(), "208", "209", "--no-show"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("cannot write the selection file " + pair.selection()),
              std::string::npos)
        << result.err;
    // The directory still stands and holds nothing, so the failed run neither replaced it nor left
    // a file inside it.
    EXPECT_TRUE(std::filesystem::is_empty(pair.selection()));
}

TEST_F(AssociateTest, NameThatDoesNotFitIsAnErrorBeforeAnythingIsWritten) {
    // Long enough for the box names to fit and the association name not to.
    std::string prefix = dir.path() + std::string(1000 - dir.path().size(), 'a');
    // With the prefix at 1000 characters the box names come to 1014, the node name to 1019 and the
    // association name to 1025. No file exists under this prefix, so the expected message also
    // shows that the names are checked before a failed open can end the run.
    ProgramResult result = runAssociate({prefix, "208", "209", "--no-show"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("association file does not fit"), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
}

// Zero candidates agree with zero weights and a 0 x 0 matrix, so this is valid input and not a
// count error. The frames still have their boxes; there is merely nothing to choose from.
TEST_F(AssociateTest, NoCandidatesWriteAnEmptySelection) {
    for (const std::string& path : {pair.nodes(), pair.conflicts(), pair.weights()})
        writeDoubleFile(path, {});
    ProgramResult result = runAssociate({dir.path(), "208", "209", "--no-show"});
    EXPECT_EQ(result.status, 0) << result.err;
    // An empty selection file is a result of its own and must be told apart from one that was
    // never written.
    ASSERT_TRUE(fileExists(pair.selection()));
    EXPECT_TRUE(readDoubleFile(pair.selection()).empty());
}

// A match that points at no box can't be drawn, but the solver works on weights and conflicts,
// which are untouched here. So the run warns, ends with status 0 and still writes the usual
// selection.
TEST_F(AssociateTest, MatchOutsideItsFrameIsWarnedAboutAndTheRunGoesOn) {
    struct Case {
        std::vector<double> nodes;
        const char* row;
        std::string boxFile;
    };
    // Read by columns, the first case has the matches 1-1, 0-2 and 2-2, so row 2 is outside frame
    // 208. The second has 1-1, 1-2 and 2-3, so row 3 is outside frame 209. In the third, row 1 is
    // 3-5, with both numbers too large, and the warning names the file of the first frame.
    const Case cases[] = {
        {{1, 0, 2, 1, 2, 2}, "row 2 ", pair.boxes("208")}, // 0 is no box row
        {{1, 1, 2, 1, 2, 3}, "row 3 ", pair.boxes("209")}, // frame 209 has two boxes
        {{3, 1, 2, 5, 2, 2}, "row 1 ", pair.boxes("208")}, // the first of two stray rows
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        std::filesystem::remove(pair.selection());
        writeDoubleFile(pair.nodes(), c.nodes);
        ProgramResult result = runAssociate({dir.path(), "208", "209", "--no-show"});
        EXPECT_EQ(result.status, 0);
        EXPECT_NE(result.err.find(std::string(c.row) + "of the node file " + pair.nodes()),
                  std::string::npos)
            << result.err;
        EXPECT_NE(result.err.find(c.boxFile), std::string::npos) << result.err;
        // One line break means one warning, even where both numbers of a match are out of range.
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_EQ(readDoubleFile(pair.selection()), CHOSEN);
    }
}

// The solvers are told apart by the words of their progress lines, because their selections may
// well agree. The option stands before the directory here and after the frames in other tests, so
// both places are covered.
TEST_F(AssociateTest, SolverOptionPicksTheSolver) {
    struct Case {
        const char* name;
        const char* shown;    // a text of this solver's lines
        const char* notShown; // a text of another solver's lines, or null
    };
    const Case cases[] = {
        {"projected-gradient", " iter: ", nullptr},
        {"best-response", "objf: ", "norm2"},
        {"sigmoid", " dt: ", " iter: "},
        {"consensus", " norm2: ", " dt: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the selection of the solver before would still be there, and a run that
        // wrote nothing would pass.
        std::filesystem::remove(pair.selection());
        writeDoubleFile(pair.weights(), WEIGHTS);
        ProgramResult result =
            runAssociate({"--solver", c.name, dir.path(), "208", "209", "--no-show"});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_NE(result.out.find(c.shown), std::string::npos) << result.out;
        if (c.notShown) {
            EXPECT_EQ(result.out.find(c.notShown), std::string::npos) << result.out;
        }
        std::vector<double> selection = readDoubleFile(pair.selection());
        ASSERT_EQ(selection.size(), 3u);
        // The solvers need not reach the same answer, so only the form is checked: three values,
        // each exactly 0 or 1.
        for (double value : selection)
            EXPECT_TRUE(value == 0.0 || value == 1.0) << value;
    }
}

// One case gives a name that is no solver, the other ends before the value. Both must list the
// names to choose from on the error stream, leave standard output empty and write no selection.
TEST_F(AssociateTest, BadSolverOptionIsAUsageError) {
    const std::vector<std::vector<std::string>> cases = {
        {dir.path(), "208", "209", "--solver", "newton"}, {dir.path(), "208", "209", "--solver"}};
    for (const auto& arguments : cases) {
        SCOPED_TRACE(arguments.back());
        ProgramResult result = runAssociate(arguments);
        EXPECT_EQ(result.status, BAD_OPTION_STATUS);
        for (const char* name : {"projected-gradient", "best-response", "sigmoid", "consensus"})
            EXPECT_NE(result.err.find(name), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_FALSE(fileExists(pair.selection()));
    }
}

// Neither run has frame images to load, so a run that tried would say so.
TEST_F(AssociateTest, WithoutShowingTheSelectionIsWrittenAndNoImageIsLoaded) {
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::vector<std::string> environment;
        const char* message;
    };
    const Case cases[] = {
        {"--no-show", {dir.path(), "208", "209", "--no-show"}, UNREACHABLE_DISPLAY, ""},
        {"no display", {dir.path(), "208", "209"}, NO_DISPLAY, "no display"},
        {"a display no server answers",
         {dir.path(), "208", "209"},
         {"DISPLAY=:4242", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="},
         "no display"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removed before each run, so that the selection read below can only come from this one.
        std::filesystem::remove(pair.selection());
        ProgramResult result = runAssociate(c.arguments, c.environment);
        EXPECT_EQ(result.status, 0) << result.err;
        // An empty message asks for a silent error stream. Otherwise the missing display is worth
        // exactly one line, and the status stays 0 because the selection is the result that
        // matters.
        if (*c.message) {
            EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
            EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        } else {
            EXPECT_EQ(result.err, "");
        }
        EXPECT_EQ(readDoubleFile(pair.selection()), CHOSEN);
    }
}

// The second image exists but holds text, so it is the decoding that fails. Status 1 together with
// a complete selection shows that the selection is written before the images can end the run.
TEST_F(AssociateTest, FrameImageThatDoesNotLoadIsWarnedAboutAndTheSelectionStays) {
    writeFrameImage(pair.image("208"));
    writeTextFile(pair.image("209"), "not a picture");
    ProgramResult result = runAssociate({dir.path(), "208", "209"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("cannot load the frame image " + pair.image("209")),
              std::string::npos)
        << result.err;
    // The first image is a proper picture, so blaming it as well would mislead the user.
    EXPECT_EQ(result.err.find(pair.image("208")), std::string::npos) << result.err;
    EXPECT_EQ(readDoubleFile(pair.selection()), CHOSEN);
}

// Without a window manager the keyboard follows the pointer.
void pressSpaceOver(const XServer& server, const char* window) {
    cv::Rect rect;
    // A failure here leaves only this helper. The calling test goes on and then waits for a
    // program that was never sent its key.
    ASSERT_TRUE(server.windowRect(window, &rect));
    // The move and the key go in one command in this order, so the pointer is over the middle of
    // the window when the key arrives.
    server.xdotool({"mousemove", std::to_string(rect.x + rect.width / 2),
                    std::to_string(rect.y + rect.height / 2), "key", "space"});
}

// Plays the whole visit: start the program on its own X server, wait for both windows, look at
// what is there, then press a key and wait for the end. The checks have to come before the key,
// because afterwards the windows are gone.
TEST(AssociateWindows, FramesAreShownUntilAKeyIsPressed) {
    XServer server;
    ASSERT_TRUE(server.ok());
    TempDir dir;
    // The class enters the box and pair files but not the frame images.
    FramePair pair{dir.path(), "Car", "208", "209"};
    writeFramePair(pair);
    writeFrameImage(pair.image("208"));
    writeFrameImage(pair.image("209"));
    ChildProcess child(withProgram({dir.path(), "208", "209", "Car"}), "", server.environment());
    ASSERT_TRUE(server.waitForWindow("frame1"));
    ASSERT_TRUE(server.waitForWindow("frame2"));
    // Small frames stand at the windows' own corners.
    cv::Rect first, second;
    EXPECT_TRUE(server.windowRect("frame1", &first));
    EXPECT_TRUE(server.windowRect("frame2", &second));
    // At 160 pixels wide the first frame ends at x = 161, well short of the second at 500, so
    // there is no reason to move either.
    EXPECT_EQ(first.tl(), cv::Point(1, 300));
    EXPECT_EQ(second.tl(), cv::Point(500, 300));
    // Still running with the selection already on disk: a user who kills the program at this point
    // loses no result.
    EXPECT_TRUE(child.running());
    EXPECT_EQ(readDoubleFile(pair.selection()), CHOSEN);
    pressSpaceOver(server, "frame1");
    EXPECT_EQ(child.wait(60), 0) << child.err();
}

// The footage's 768 x 576 frames would cover each other at the windows' own
// corners and do not fit side by side on a 1280 x 1024 screen: the second goes
// below the first, and neither covers the other.
TEST(AssociateWindows, FootageFramesOnA1280By1024ScreenCoverNeitherOther) {
    const cv::Size footage(768, 576);
    XServer server(1280, 1024);
    ASSERT_TRUE(server.ok());
    TempDir dir;
    FramePair pair{dir.path(), "Ped", "208", "209"};
    writeFramePair(pair);
    writeFrameImage(pair.image("208"), footage);
    writeFrameImage(pair.image("209"), footage);
    ChildProcess child(withProgram({dir.path(), "208", "209"}), "", server.environment());
    cv::Rect first, second;
    // Waiting for the windows alone is not enough, since one may be there before it has the size
    // of its image. The lambda fills first and second by reference, so after success they hold the
    // rectangles checked below.
    auto shown = [&] {
        return server.windowRect("frame1", &first) && server.windowRect("frame2", &second) &&
               first.size() == footage && second.size() == footage;
    };
    ASSERT_TRUE(waitUntil(shown, 60)) << child.err();
    // The & of two cv::Rect is their intersection, which is empty when they share no area.
    EXPECT_TRUE((first & second).empty()) << first << " and " << second;
    EXPECT_EQ(first.tl(), cv::Point(1, 1));
    EXPECT_EQ(second.x, first.x) << "below the first";
    pressSpaceOver(server, "frame1");
    EXPECT_EQ(child.wait(60), 0) << child.err();
}

// The objective is on the rescaled weights 0, 0.5 and 1, of which the last two are chosen.
TEST(AssociateWindows, ShowMatchesPrintsTheMatchesAndTheObjectiveAndShowsTheFrames) {
    // With no conflicts the objective is just 0.5 + 1 = 1.5. The newline is part of the text, so
    // nothing may follow the number.
    const std::string line = "matches: 2 of 3 candidates selected, objective 1.500000\n";
    XServer server;
    ASSERT_TRUE(server.ok());
    TempDir dir;
    FramePair pair{dir.path()};
    writeFramePair(pair);
    writeFrameImage(pair.image("208"));
    writeFrameImage(pair.image("209"));
    ChildProcess child(withProgram({dir.path(), "208", "209", "--show-matches"}), "",
                       server.environment());
    ASSERT_TRUE(server.waitForWindow("frame1"));
    ASSERT_TRUE(server.waitForWindow("frame2"));
    pressSpaceOver(server, "frame1");
    EXPECT_EQ(child.wait(60), 0) << child.err();
    EXPECT_EQ(count(child.out(), line), 1) << child.out();

    // Two more runs separate the options: without --show-matches the line is absent, and with it
    // the line is printed even when no window may open.
    ProgramResult unshown = runAssociate({dir.path(), "208", "209", "--no-show"});
    EXPECT_EQ(unshown.out.find("matches: "), std::string::npos) << unshown.out;
    ProgramResult noWindows =
        runAssociate({dir.path(), "208", "209", "--no-show", "--show-matches"});
    EXPECT_EQ(count(noWindows.out, line), 1) << noWindows.out;
}

} // namespace

// ---- What a newcomer tries ---------------------------------------------------------------

namespace {

TEST_F(AssociateTest, HelpPrintsTheUsageAndEndsAtOnce) {
    ProgramResult result = runAssociate({"--help"});
    EXPECT_EQ(result.status, 0);
    // Searching backwards from position 0 can only match at the very start, so this tests that the
    // output begins with the usage.
    EXPECT_EQ(result.out.rfind("usage: associate DIR F1 F2", 0), 0u) << result.out;
    EXPECT_EQ(result.err, "");
}

TEST_F(AssociateTest, JoinedOptionValuesAndOutputFile) {
    std::string output = dir.file("consensus.bin");
    ProgramResult result = runAssociate(
        {dir.path(), "208", "209", "--solver=consensus", "--output=" + output, "--no-show"});
    EXPECT_EQ(result.status, 0) << result.err;
    // Only the number of values is checked, one per candidate, as this test is about where the
    // output goes and not about what the solver picks.
    EXPECT_EQ(readDoubleFile(output).size(), 3u);
    EXPECT_FALSE(fileExists(pair.selection())) << "--output replaces the directory's file";
    EXPECT_EQ(result.err.find("unknown"), std::string::npos) << result.err;
}

// All five inputs are missing here, but the cause is one, so the user should read one line about
// the directory and not one per file.
TEST_F(AssociateTest, AMissingDirectoryGetsOneError) {
    ProgramResult missing = runAssociate({dir.file("missing/"), "208", "209", "--no-show"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(count(missing.err, "\n"), 1) << "one error: " << missing.err;
    EXPECT_NE(missing.err.find("no directory holds"), std::string::npos) << missing.err;
}

} // namespace
