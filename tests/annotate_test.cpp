// annotate_test.cpp - end-to-end tests of the annotation program on a small
// data directory of its own, in real windows under Xvfb and offscreen.
#include "files/files.h"

#include "tests/support.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <dirent.h>

#include <csignal>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

// Runs the built annotate program as a separate process on a temporary directory and judges it
// from outside: by exit status, printed text, windows and the orig_ files it leaves. Most tests
// fill a TempDir with generated images, start the program, then compare the copies with images
// generated again from the frame number. Runs that need no input go through runProgram and are
// examined once finished; interactive ones use ChildProcess, so that the test can click, press
// keys and poll while the program lives. Tests with windows start an XServer first and hand its
// environment to the program; the others pass NO_DISPLAY.
enum { FIRST_FRAME = 208, LAST_FRAME = 365, FRAME_COUNT = LAST_FRAME - FIRST_FRAME + 1 };
enum { IMAGE_WIDTH = 160, IMAGE_HEIGHT = 120 };

const char* const NO_DISPLAY_LINE =
    "WARNING no display: the windows are opened offscreen, where nobody sees them\n";

// The zeros are fixed text, not padding, so the name keeps its width only for three-digit frames:
// 208 gives image_00000208_1.png.
std::string imageName(const TempDir& directory, int frame) {
    return directory.file("image_00000" + std::to_string(frame) + "_1.png");
}

std::string boxFileName(const TempDir& directory, int frame) {
    return directory.file("BboxPed" + std::to_string(frame) + ".bin");
}

std::string copyName(const TempDir& directory, int frame) {
    return directory.file("orig_" + std::to_string(frame) + ".png");
}

// A pattern of its own for every frame, so that a copy of the wrong frame or
// with anything drawn on it shows.
cv::Mat frameImage(int frame) {
    // Rows come first in the constructor, so the height precedes the width.
    cv::Mat image(IMAGE_HEIGHT, IMAGE_WIDTH, CV_8UC3);
    // The casts wrap modulo 256: frame 300 at x = 0 has 300 - 256 = 44 in the first channel. The
    // range spans 158 frames, fewer than 256, so no two of them share the first channel's value at
    // the same pixel.
    for (int y = 0; y < IMAGE_HEIGHT; y++)
        for (int x = 0; x < IMAGE_WIDTH; x++)
            image.at<cv::Vec3b>(y, x) =
                cv::Vec3b((uchar)(frame + x), (uchar)(2 * y), (uchar)(3 * frame + x * y));
    return image;
}

// Every frame gets its image, except those in missingImages, and a box file
// of two boxes in the column layout (x1s, y1s, x2s, y2s, scores), except those
// in missingBoxes. Box 0 spans (20, 20) to (60, 60); box 1 lies below the
// score cut-off.
void makeFrames(const TempDir& directory, const std::set<int>& missingImages = {},
                const std::set<int>& missingBoxes = {}) {
    // The ASSERT in this loop returns from the function it stands in, which is why the helper
    // returns void.
    for (int frame = FIRST_FRAME; frame <= LAST_FRAME; frame++) {
        if (!missingImages.count(frame)) {
            ASSERT_TRUE(cv::imwrite(imageName(directory, frame), frameImage(frame)));
        }
        // Ten values make two boxes of five columns, each column listing box 0 and then box 1. Box
        // 1 therefore spans (90, 30) to (140, 100) with score -2.0.
        if (!missingBoxes.count(frame))
            writeDoubleFile(boxFileName(directory, frame),
                            {20, 90, 20, 30, 60, 140, 60, 100, 1.0, -2.0});
    }
}

// Collects names in a set, because readdir promises no order and the expected names are compared
// as a set too.
std::set<std::string> copiesIn(const TempDir& directory) {
    std::set<std::string> names;
    DIR* listing = opendir(directory.path().c_str());
    // A directory that cannot be opened looks like one without copies.
    if (!listing) return names;
    while (dirent* entry = readdir(listing)) {
        std::string name = entry->d_name;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        if (name.rfind("orig_", 0) == 0) names.insert(name);
    }
    closedir(listing);
    return names;
}

// Builds the expected side of the comparison with copiesIn: one name for each frame of the default
// range that is not in skipped.
std::set<std::string> copyNamesExcept(const std::set<int>& skipped) {
    std::set<std::string> names;
    for (int frame = FIRST_FRAME; frame <= LAST_FRAME; frame++)
        if (!skipped.count(frame)) names.insert("orig_" + std::to_string(frame) + ".png");
    return names;
}

// Comparing the name sets first catches copies that are absent as well as copies that should not
// exist; the loop then compares pixels. PNG is lossless, so exact equality can be demanded.
void expectCopiesEqualInputs(const TempDir& directory, const std::set<int>& skipped = {}) {
    EXPECT_EQ(copiesIn(directory), copyNamesExcept(skipped));
    for (int frame = FIRST_FRAME; frame <= LAST_FRAME; frame++) {
        if (skipped.count(frame)) continue;
        // IMREAD_UNCHANGED keeps the channels and depth stored in the file. The default mode would
        // convert to three 8-bit channels and make the type check below pass for any image.
        cv::Mat copy = cv::imread(copyName(directory, frame), cv::IMREAD_UNCHANGED);
        ASSERT_FALSE(copy.empty()) << "frame " << frame;
        ASSERT_EQ(copy.type(), CV_8UC3) << "frame " << frame;
        // NORM_INF is the largest difference of any channel value, so 0 means that every byte
        // agrees. cv::norm needs equal types, hence the order of the checks.
        ASSERT_EQ(cv::norm(copy, frameImage(frame), cv::NORM_INF), 0) << "frame " << frame;
    }
}

// ---- Command line --------------------------------------------------------------------

TEST(Annotate, RefusesCommandLinesItCannotRun) {
    TempDir directory;
    // This directory does not exist either, so the expected message also shows that the length is
    // refused before the missing directory is reported.
    const std::string longDirectory = directory.path() + std::string(1000, 'd') + "/";
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        // Status 2 stands for a command line refused as such, 1 for a well-formed one that fails
        // on the names it leads to.
        int status;
        const char* message;
    } cases[] = {
        {"no directory", {}, 2, "usage: annotate"},
        {"only an option", {"-i"}, 2, "usage: annotate"},
        {"unknown option", {"--fast", directory.path()}, 2, "unknown option --fast"},
        {"interactive without a display", {directory.path(), "--interactive"}, 2, "display"},
        {"names beyond the buffer", {longDirectory}, 1, "is too long"},
    };
    // The rows share one directory. That works because each refusal must leave it without copies,
    // which is checked after every run.
    for (const auto& c : cases) {
        std::vector<std::string> argv = {ANNOTATE_PATH};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        ProgramResult result = runProgram(argv, "", NO_DISPLAY, 60);
        EXPECT_EQ(result.status, c.status) << c.name;
        // Only a part of the message is looked for, so the wording around it may change.
        EXPECT_NE(result.err.find(c.message), std::string::npos) << c.name << ": " << result.err;
        EXPECT_TRUE(copiesIn(directory).empty()) << c.name;
    }
}

// ---- Offscreen -------------------------------------------------------------------------

TEST(Annotate, WithoutADisplayRunsOffscreen) {
    TempDir directory;
    makeFrames(directory);
    ProgramResult result = runProgram({ANNOTATE_PATH, directory.path()}, "", NO_DISPLAY, 120);
    EXPECT_EQ(result.status, 0) << result.err;
    // Together with the next check this shows that the notice is printed once and that it is the
    // only warning of the run.
    EXPECT_EQ(count(result.err, NO_DISPLAY_LINE), 1) << result.err;
    EXPECT_EQ(count(result.err, "WARNING"), 1) << result.err;
    expectCopiesEqualInputs(directory);
}

TEST(Annotate, SkipsFramesWithoutImagesAndFails) {
    TempDir directory;
    // The gaps lie at both ends and in the middle of the range. Without range options an absent
    // first or last image is skipped like any other, whereas RefusesBadRangesAndIdentityCounts
    // expects a refusal when an end named by an option is absent.
    const std::set<int> missing = {FIRST_FRAME, 300, LAST_FRAME};
    makeFrames(directory, missing, {210});
    ProgramResult result = runProgram({ANNOTATE_PATH, directory.path()}, "", NO_DISPLAY, 120);
    // The run fails as a whole although every frame that has an image is still copied.
    EXPECT_EQ(result.status, 1);
    for (int frame : missing)
        EXPECT_NE(result.err.find(imageName(directory, frame)), std::string::npos) << result.err;
    // One offscreen notice and three missing images make 4 warnings. The missing box file of frame
    // 210 must not add a fifth.
    EXPECT_EQ(count(result.err, "WARNING"), 1 + (int)missing.size()) << result.err;
    // A missing box file is no error: that frame is copied like any other.
    expectCopiesEqualInputs(directory, missing);
}

// ---- Real windows ------------------------------------------------------------------------

TEST(Annotate, CopiesEveryFrameWithoutStopping) {
    XServer server;
    ASSERT_TRUE(server.ok());
    TempDir directory;
    makeFrames(directory);
    ProgramResult result =
        runProgram({ANNOTATE_PATH, directory.path()}, "", server.environment(), 120);
    EXPECT_EQ(result.status, 0) << result.err;
    // Standard output carries the identities given by clicks, so a run without clicks prints
    // nothing there.
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(count(result.err, "WARNING"), 0) << result.err;
    expectCopiesEqualInputs(directory);
}

TEST(Annotate, InteractiveRunGivesIdentitiesAndWaitsForSpace) {
    XServer server;
    ASSERT_TRUE(server.ok());
    TempDir directory;
    makeFrames(directory);
    // Declared after the server and the directory, the child is destroyed before them on every way
    // out of the test, a failed ASSERT included.
    ChildProcess annotate({ANNOTATE_PATH, "--interactive", directory.path()}, "",
                          server.environment());
    // The positions can be asked for only once the windows exist, so all three are awaited first.
    ASSERT_TRUE(server.waitForWindow("frame"));
    ASSERT_TRUE(server.waitForWindow("select"));
    ASSERT_TRUE(server.waitForWindow("col"));
    int x = -1, y = -1;
    EXPECT_TRUE(server.windowPosition("frame", &x, &y));
    EXPECT_EQ(cv::Point(x, y), cv::Point(1, 1)) << "small frames: the windows' own corners";
    EXPECT_TRUE(server.windowPosition("select", &x, &y));
    EXPECT_EQ(cv::Point(x, y), cv::Point(1, 500));
    // An ASSERT here, unlike for the two windows above, because the click position below is
    // computed from x and y.
    ASSERT_TRUE(server.windowPosition("col", &x, &y));
    EXPECT_EQ(cv::Point(x, y), cv::Point(800, 1));
    // Screen coordinates: with the palette at (800, 1) the click goes to (850, 161), which is row
    // 160 inside the window.
    const std::string band3x = std::to_string(x + 50), band3y = std::to_string(y + 160);

    // Box 0 at image point (40, 40), then the band of identity 3 at palette
    // row 160. The windows take their image's size once the frame is shown,
    // so the clicks are repeated until they land.
    auto printed = [&] { return annotate.out().find("3 10\n") != std::string::npos; };
    for (int attempt = 0; attempt < 20 && !printed(); attempt++) {
        // The frame window's corner is at (1, 1), so image point (40, 40) is screen point (41,
        // 41). The box has to be clicked before the palette band, since the band gives its
        // identity to the box chosen.
        server.xdotool({"mousemove", "41", "41", "click", "1"});
        server.xdotool({"mousemove", band3x, band3y, "click", "1"});
        // Returns as soon as the line is printed, so another attempt follows only when the clicks
        // had no effect within this wait.
        waitUntil(printed, 1);
    }
    ASSERT_TRUE(printed()) << annotate.out();
    // The line must also be the very first output; finding it somewhere, as printed does, would
    // not show that.
    EXPECT_EQ(annotate.out().substr(0, 5), "3 10\n");
    EXPECT_FALSE(fileExists(copyName(directory, FIRST_FRAME))) << "the frame waits for space";

    server.xdotool({"key", "space"});
    // The key press is handled by another process, so the copy is awaited and not expected at
    // once.
    EXPECT_TRUE(waitUntil([&] { return fileExists(copyName(directory, FIRST_FRAME)); }, 20));

    // Esc in the first 10 ms of a frame is not seen by the loop, so it is
    // repeated until the program ends.
    for (int attempt = 0; attempt < 20 && annotate.running(); attempt++) {
        server.xdotool({"key", "Escape"});
        waitUntil([&] { return !annotate.running(); }, 1);
    }
    EXPECT_EQ(annotate.wait(10), 0) << annotate.err();
    // Leaving with Esc must not copy the frame that was on display, so the frame passed with space
    // is the only one.
    EXPECT_EQ(copiesIn(directory), std::set<std::string>{"orig_208.png"});
    // Read after the program has ended, when the file can no longer be half written. The copy must
    // equal the input even though an identity was given on this frame.
    cv::Mat copy = cv::imread(copyName(directory, FIRST_FRAME), cv::IMREAD_UNCHANGED);
    ASSERT_FALSE(copy.empty());
    EXPECT_EQ(cv::norm(copy, frameImage(FIRST_FRAME), cv::NORM_INF), 0);
}

// A run that saves identity files removes the temporaries that killed saves
// left of the range's identity files, says so once, and touches nothing else;
// a run that does not save leaves them.
TEST(Annotate, ARunThatSavesRemovesLeftoversOfItsIdentityFiles) {
    TempDir directory;
    makeFrames(directory);
    // Both ends of the default range are covered, each name being an identity file's name followed
    // by a dot and six characters.
    const std::set<std::string> leftovers = {"IdsPed208.bin.a1B2c3", "IdsPed365.bin.XyZ789"};
    // Each name misses by one thing: a frame just outside the range, another kind of file, and a
    // suffix of five characters instead of six.
    const std::set<std::string> others = {"IdsPed207.bin.a1B2c3", "BboxPed208.bin.a1B2c3",
                                          "IdsPed208.bin.a1B2c"};
    for (const std::string& name : leftovers)
        writeTextFile(directory.file(name), "part of a save");
    for (const std::string& name : others)
        writeTextFile(directory.file(name), "not a leftover");
    // True only if all the names exist. A false result shows that at least one is gone; the count
    // in the message checked below accounts for both leftovers.
    auto present = [&](const std::set<std::string>& names) {
        for (const std::string& name : names)
            if (!fileExists(directory.file(name))) return false;
        return true;
    };
    // The order matters, because both runs use the same directory: the run that does not save must
    // find the leftovers still there, and the saving run then removes them.
    const std::vector<std::pair<std::vector<std::string>, bool>> runs = {
        {{"--interactive", "--no-save"}, false}, {{"--interactive"}, true}};
    for (const auto& run : runs) {
        std::vector<std::string> argv = {ANNOTATE_PATH};
        argv.insert(argv.end(), run.first.begin(), run.first.end());
        argv.push_back(directory.path());
        // A server for each run, so that waitForWindow cannot find a window of the run before.
        XServer server;
        ASSERT_TRUE(server.ok());
        ChildProcess annotate(argv, "", server.environment());
        ASSERT_TRUE(server.waitForWindow("frame")) << annotate.err();
        // The removal has to be finished by the time the frame window exists, since the program is
        // stopped here without any further step.
        annotate.kill(SIGTERM);
        annotate.wait(20);
        EXPECT_EQ(count(annotate.err(), "temporary files"), run.second ? 1 : 0) << annotate.err();
        EXPECT_EQ(count(annotate.err(), "removed 2 temporary files"), run.second ? 1 : 0);
        // The number of options tells the runs apart in a failure: 2 without saving, 1 with it.
        EXPECT_EQ(present(leftovers), !run.second) << run.first.size();
        EXPECT_TRUE(present(others));
    }
}

} // namespace

// ---- What a newcomer tries ---------------------------------------------------------------

namespace {

TEST(Annotate, HelpPrintsTheUsageAndEndsAtOnce) {
    ProgramResult result = runProgram({ANNOTATE_PATH, "--help"}, "", NO_DISPLAY, 60);
    EXPECT_EQ(result.status, 0);
    // The usage goes to standard output and must start it; for a refused command line it goes to
    // standard error with status 2.
    EXPECT_EQ(result.out.rfind("usage: annotate", 0), 0u) << result.out;
    // Empty despite the absent display, so help is answered before the offscreen notice would be
    // printed.
    EXPECT_EQ(result.err, "");
}

TEST(Annotate, AMissingDirectoryGetsOneError) {
    TempDir directory;
    ProgramResult missing =
        runProgram({ANNOTATE_PATH, directory.file("missing/")}, "", NO_DISPLAY, 60);
    EXPECT_EQ(missing.status, 1);
    // Counting line ends counts messages. Going on frame by frame would give 158 of them, and the
    // offscreen notice alone would already make a second.
    EXPECT_EQ(count(missing.err, "\n"), 1) << "one error, no warning per frame: " << missing.err;
}

} // namespace

// ---- A range of frames ---------------------------------------------------------------------

namespace {

// Frames 210 to 214 only.
enum { RANGE_FIRST = 210, RANGE_LAST = 214 };

// Writes no box files, since frames without them are copied all the same.
void makeRangeFrames(const TempDir& directory) {
    for (int frame = RANGE_FIRST; frame <= RANGE_LAST; frame++)
        ASSERT_TRUE(cv::imwrite(imageName(directory, frame), frameImage(frame)));
}

// Both ends are included: 213 to 214 gives two names.
std::set<std::string> copyNames(int first, int last) {
    std::set<std::string> names;
    for (int frame = first; frame <= last; frame++)
        names.insert("orig_" + std::to_string(frame) + ".png");
    return names;
}

TEST(Annotate, WalksTheRangeGivenFromItsStart) {
    // The rows cover both ways of writing an option, with the value as the next argument and after
    // an equals sign.
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        int firstCopy, lastCopy;
    } cases[] = {
        {"the range", {"--first", "210", "--last", "214"}, 210, 214},
        {"one frame", {"--first=212", "--last=212"}, 212, 212},
        {"from a start inside it", {"--first", "210", "--last", "214", "--start", "213"}, 213, 214},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh directory for each row; otherwise copies from an earlier row would be counted
        // for a later one.
        TempDir directory;
        makeRangeFrames(directory);
        std::vector<std::string> argv = {ANNOTATE_PATH, directory.path()};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        ProgramResult result = runProgram(argv, "", NO_DISPLAY, 120);
        EXPECT_EQ(result.status, 0) << result.err;
        // Images exist for frames 210 to 214 only, so a step outside them would show as a further
        // warning.
        EXPECT_EQ(count(result.err, "WARNING"), 1) << "only the offscreen one: " << result.err;
        EXPECT_EQ(copiesIn(directory), copyNames(c.firstCopy, c.lastCopy));
        for (int frame = c.firstCopy; frame <= c.lastCopy; frame++) {
            cv::Mat copy = cv::imread(copyName(directory, frame), cv::IMREAD_UNCHANGED);
            ASSERT_FALSE(copy.empty()) << "frame " << frame;
            EXPECT_EQ(cv::norm(copy, frameImage(frame), cv::NORM_INF), 0) << "frame " << frame;
        }
    }
}

TEST(Annotate, RefusesBadRangesAndIdentityCounts) {
    TempDir directory;
    makeRangeFrames(directory);
    // Status 2 is for options that are wrong whatever the directory holds, 1 for frames whose
    // images are absent. The row with --start 400 expects 2 although frame 208 is absent here too,
    // so the options are checked against each other before the files.
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        int status;
        // A string and not a plain pointer, because one message is put together from the temporary
        // directory's path.
        std::string message;
    } cases[] = {
        {"first after last",
         {"--first", "214", "--last", "210"},
         2,
         "annotate: the first frame 214 comes after the last frame 210"},
        {"a start before the range",
         {"--first", "211", "--last", "213", "--start", "210"},
         2,
         "--start 210 lies outside the frames 211 to 213"},
        {"a start after the default range",
         {"--start", "400"},
         2,
         "--start 400 lies outside the frames 208 to 365"},
        {"a first frame not present",
         {"--first", "209", "--last", "212"},
         1,
         "frame 209 lies outside the frames of " + directory.path() + ": its image " +
             imageName(directory, 209) + " is missing"},
        {"a last frame not present",
         {"--first", "211", "--last", "215"},
         1,
         "frame 215 lies outside the frames of "},
        {"--last alone keeps the default first",
         {"--last", "214"},
         1,
         "frame 208 lies outside the frames of "},
        {"a negative frame", {"--first", "-3"}, 2, "--first takes a whole number from 0 to"},
        {"no frame", {"--last"}, 2, "--last needs a whole number"},
        {"a frame that is no number", {"--first", "2x"}, 2, "not \"2x\""},
        {"no identities",
         {"--identities", "0"},
         2,
         "--identities takes a whole number from 1 to 100, not \"0\""},
        {"too many identities", {"--identities=101"}, 2, "from 1 to 100, not \"101\""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv = {ANNOTATE_PATH, directory.path()};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        ProgramResult result = runProgram(argv, "", NO_DISPLAY, 60);
        EXPECT_EQ(result.status, c.status) << c.name;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << c.name << ": " << result.err;
        // The offscreen notice would count as a warning, so a refusal has to come before the
        // windows are opened.
        EXPECT_EQ(count(result.err, "WARNING"), 0) << c.name << ": no window is opened";
        EXPECT_TRUE(copiesIn(directory).empty()) << c.name;
    }
}

// The footage's 768 x 576 frames on a 1280 x 1024 screen: no window covers
// another, and the palette lies on the screen whole, for every kind of palette.
TEST(Annotate, WindowsOnA1280By1024ScreenCoverNoOther) {
    enum { SCREEN_WIDTH = 1280, SCREEN_HEIGHT = 1024, FOOTAGE_WIDTH = 768, FOOTAGE_HEIGHT = 576 };
    XServer server(SCREEN_WIDTH, SCREEN_HEIGHT);
    ASSERT_TRUE(server.ok());
    TempDir directory;
    // Two frames, matching --last 209 on the command line below; the range's last image must
    // exist.
    for (int frame = FIRST_FRAME; frame <= FIRST_FRAME + 1; frame++) {
        cv::Mat image(FOOTAGE_HEIGHT, FOOTAGE_WIDTH, CV_8UC3, cv::Scalar(90, 90, 90));
        ASSERT_TRUE(cv::imwrite(imageName(directory, frame), image));
        // With one box each column holds a single value, so the five numbers read as x1, y1, x2,
        // y2 and score.
        writeDoubleFile(boxFileName(directory, frame), {20, 20, 60, 60, 1.0});
    }
    const cv::Rect screen(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
    const char* const names[] = {"frame", "select", "col"};
    for (const char* identities : {"10", "40", "100"}) {
        SCOPED_TRACE(std::string(identities) + " identities");
        ChildProcess annotate(
            {ANNOTATE_PATH, "-i", "--identities", identities, "--last", "209", directory.path()},
            "", server.environment());
        std::vector<cv::Rect> windows(3);
        // A window takes its image's size once the image is shown.
        auto shown = [&] {
            // A width below 2 means that the window has not taken its image's size yet.
            for (int i = 0; i < 3; i++)
                if (!server.windowRect(names[i], &windows[i]) || windows[i].width < 2) return false;
            // The palette's size depends on the number of identities, so only the frame and select
            // windows are held to the footage's size.
            return windows[0].size() == cv::Size(FOOTAGE_WIDTH, FOOTAGE_HEIGHT) &&
                   windows[1].size() == windows[0].size();
        };
        ASSERT_TRUE(waitUntil(shown, 60)) << annotate.err();
        // Visits the pairs (0, 1), (0, 2) and (1, 2). Windows that merely touch have an empty
        // intersection and pass.
        for (int i = 0; i < 3; i++)
            for (int j = i + 1; j < 3; j++)
                EXPECT_TRUE((windows[i] & windows[j]).empty())
                    << names[i] << " " << windows[i] << " and " << names[j] << " " << windows[j];
        // A rectangle cut to the screen equals itself only if it lies on the screen whole.
        EXPECT_EQ(windows[0] & screen, windows[0]) << "frame";
        EXPECT_EQ(windows[2] & screen, windows[2]) << "the palette " << windows[2];
        // All rounds share the server, so this program has to be gone before the next one opens
        // windows of the same names.
        annotate.kill(SIGTERM);
        annotate.wait(10);
    }
}

} // namespace
