// annotate_session_test.cpp - annotating a sequence with the annotation program in
// real windows under Xvfb: identities kept in identity files, undone, resumed and
// proposed along the tracks; a range started inside, the key back, and 40
// identities given by clicks and typed numbers.
#include "display/identity_table.h"
#include "display/palette_grid.h"
#include "files/files.h"

#include "tests/support.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

enum { FIRST_FRAME = 208, IMAGE_WIDTH = 200, IMAGE_HEIGHT = 150 };

// Screen points: the window "frame" stands in the screen's corner and shows
// image point (x, y) at (x + 1, y + 1).
struct ScreenPoint {
    const char* x;
    const char* y;
};
const ScreenPoint FIRST_BOX = {"36", "36"};   // image point (35, 35)
const ScreenPoint SECOND_BOX = {"126", "36"}; // image point (125, 35)
// Points of the band palette (bands 50 high), from the corner of its window "col".
const cv::Point IDENTITY_3(50, 160);
const cv::Point IDENTITY_5(50, 250);

std::string frameName(const std::string& directory, const char* kind, int frame) {
    return directory + kind + std::to_string(frame) + ".bin";
}

std::string copyName(const TempDir& directory, int frame) {
    return directory.file("orig_" + std::to_string(frame) + ".png");
}

// Frames 208 and 209, each with box 1 at (10, 10)-(60, 60) and box 2 at
// (100, 10)-(150, 60), in the column layout x1s, y1s, x2s, y2s, scores.
void makeTwoFrames(const TempDir& directory) {
    for (int frame = FIRST_FRAME; frame <= FIRST_FRAME + 1; frame++) {
        cv::Mat image(IMAGE_HEIGHT, IMAGE_WIDTH, CV_8UC3, cv::Scalar(60, 90, 120));
        std::string name = directory.file("image_00000" + std::to_string(frame) + "_1.png");
        ASSERT_TRUE(cv::imwrite(name, image));
        writeDoubleFile(frameName(directory.path(), "BboxPed", frame),
                        {10, 100, 10, 10, 60, 150, 60, 60, 1.0, 1.0});
    }
}

ino_t inodeOf(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

// A running annotation program and the server it shows its windows on.
class Session {
  public:
    Session(const XServer& server, const std::vector<std::string>& arguments)
        : server_(server), program_(withProgram(arguments), "", server.environment()) {}

    bool windowsShown() {
        return server_.waitForWindow("frame") && server_.waitForWindow("col") &&
               server_.windowPosition("col", &palette_.x, &palette_.y);
    }

    // Clicks the box and then the palette band until the palette handler has
    // printed the identity once more: the windows take their image's size only
    // once the frame is shown, so early clicks may miss.
    bool giveIdentity(ScreenPoint box, cv::Point band, int identity) {
        std::string x = std::to_string(palette_.x + band.x);
        std::string y = std::to_string(palette_.y + band.y);
        return repeatUntilPrinted(std::to_string(identity) + " 10\n", [&] {
            server_.xdotool({"mousemove", box.x, box.y, "click", "1"});
            server_.xdotool({"mousemove", x, y, "click", "1"});
        });
    }

    // Runs the actions until the line is printed once more than before.
    bool repeatUntilPrinted(const std::string& line, const std::function<void()>& actions) {
        int before = count(program_.out(), line);
        auto printed = [&] { return count(program_.out(), line) > before; };
        for (int attempt = 0; attempt < 20 && !printed(); attempt++) {
            actions();
            waitUntil(printed, 1);
        }
        return printed();
    }

    // Presses the key with the pointer over "frame", where the keys go.
    void press(const char* key) {
        server_.xdotool({"mousemove", FIRST_BOX.x, FIRST_BOX.y, "key", key});
    }

    bool errorSays(const std::string& text, int times = 1) {
        return waitUntil([&] { return count(program_.err(), text) >= times; }, 20);
    }

    // Esc is seen only once the interaction loop runs, so it is repeated.
    int endWithEscape() {
        for (int attempt = 0; attempt < 20 && program_.running(); attempt++) {
            press("Escape");
            waitUntil([&] { return !program_.running(); }, 1);
        }
        return program_.wait(10);
    }

    ChildProcess& program() {
        return program_;
    }

  private:
    static std::vector<std::string> withProgram(const std::vector<std::string>& arguments) {
        std::vector<std::string> argv = {ANNOTATE_PATH};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return argv;
    }
    const XServer& server_;
    ChildProcess program_;
    cv::Point palette_; // the corner of "col", once the windows are shown
};

TEST(AnnotateSession, IdentitiesAreSavedUndoneAndResumed) {
    XServer server;
    ASSERT_TRUE(server.ok());
    TempDir directory;
    makeTwoFrames(directory);
    const std::string ids208 = frameName(directory.path(), "IdsPed", 208);
    const std::string ids209 = frameName(directory.path(), "IdsPed", 209);
    // Frame 209's file was made for other boxes; it must survive a visit.
    const std::vector<double> foreign = {1, 2, 3};
    writeDoubleFile(ids209, foreign);

    {
        Session session(server, {"--interactive", "--propagate", directory.path()});
        ASSERT_TRUE(session.windowsShown());
        // Two frames make no track as long as the tracker keeps to propose.
        ASSERT_TRUE(session.errorSays(
            "annotate: proposals along 0 tracks (and 2 too short to propose), tracked at "
            "once over frames 208 to 209\n"));
        ASSERT_TRUE(session.giveIdentity(FIRST_BOX, IDENTITY_3, 3));
        ASSERT_TRUE(session.errorSays("annotate: saved " + ids208 + "\n"));
        ASSERT_TRUE(session.giveIdentity(SECOND_BOX, IDENTITY_5, 5));
        ASSERT_TRUE(session.errorSays("annotate: saved " + ids208 + "\n", 2));
        EXPECT_EQ(readDoubleFile(ids208), (std::vector<double>{3, 5}));
        session.press("u");
        ASSERT_TRUE(session.errorSays("annotate: undo: box 2 of frame 208 back to no "
                                      "identity, and 1 more box along the tracks up to frame "
                                      "209\n"));
        ASSERT_TRUE(session.errorSays("annotate: saved " + ids208 + "\n", 3));
        EXPECT_EQ(readDoubleFile(ids208), (std::vector<double>{3, -1}));

        session.press("space");
        ASSERT_TRUE(session.errorSays("WARNING the identity file " + ids209 + " holds 3 values"));
        session.press("space");
        // The directory's frames end at 209, and so does the run.
        EXPECT_EQ(session.program().wait(60), 0) << session.program().err();
        const std::string& err = session.program().err();
        EXPECT_EQ(count(err, "annotate: " + directory.path() +
                                 " has no frames 208 to 365: annotating its frames 208 to 209 "
                                 "instead\n"),
                  1)
            << err;
        EXPECT_EQ(count(err, "annotate: saved " + ids208 + "\n"), 4) << err;
        EXPECT_EQ(count(err, ids209), 1) << "frame 209 is neither changed nor saved: " << err;
    }
    EXPECT_EQ(readDoubleFile(ids208), (std::vector<double>{3, -1}));
    EXPECT_EQ(readDoubleFile(ids209), foreign);

    // Resumed: the identities come back, and giving box 1 the identity it
    // already has changes nothing: there is nothing to undo and no save.
    std::filesystem::remove(copyName(directory, 208));
    ino_t savedFile = inodeOf(ids208);
    Session resumed(server, {directory.path(), "-i"});
    ASSERT_TRUE(resumed.windowsShown());
    ASSERT_TRUE(
        resumed.errorSays("annotate: loaded " + ids208 + ": 2 boxes, 1 with an identity\n"));
    ASSERT_TRUE(resumed.giveIdentity(FIRST_BOX, IDENTITY_3, 3));
    resumed.press("u");
    ASSERT_TRUE(resumed.errorSays("annotate: nothing to undo in frame 208\n"));
    EXPECT_EQ(resumed.endWithEscape(), 0);
    EXPECT_EQ(count(resumed.program().err(), "saved"), 0) << resumed.program().err();
    EXPECT_EQ(inodeOf(ids208), savedFile);
    EXPECT_EQ(readDoubleFile(ids208), (std::vector<double>{3, -1}));
    EXPECT_FALSE(fileExists(copyName(directory, 208))) << "Esc writes no copy of its frame";
}

// Every other frame of the synthetic sample starts from its ground truth; the
// frames between get the proposals along the tracks of the track files, which
// are compared with their truth.
TEST(AnnotateSession, ProposalsFollowTheGroundTruth) {
    enum { FRAMES = 20 };
    TempDir directory;
    ProgramResult made = runProgram(
        {MAKE_SAMPLE_PATH, "--frames", std::to_string(FRAMES), directory.path()}, "", {}, 300);
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string& dir = directory.path();
    ProgramResult tracked = runProgram(
        {TRACK_PATH, dir, "--last", std::to_string(FIRST_FRAME + FRAMES - 1), "--min-length", "2"});
    ASSERT_EQ(tracked.status, 0) << tracked.err;
    for (int frame = FIRST_FRAME; frame < FIRST_FRAME + FRAMES; frame += 2)
        std::filesystem::copy_file(frameName(dir, "TruthPed", frame),
                                   frameName(dir, "IdsPed", frame));

    XServer server;
    ASSERT_TRUE(server.ok());
    Session session(server, {"-i", "--propagate", dir});
    ASSERT_TRUE(session.windowsShown());
    for (int frame = FIRST_FRAME; frame < FIRST_FRAME + FRAMES; frame++) {
        auto left = [&] { return fileExists(copyName(directory, frame)); };
        for (int attempt = 0; attempt < 20 && !left(); attempt++) {
            session.press("space");
            waitUntil(left, 1);
        }
        ASSERT_TRUE(left()) << "frame " << frame;
    }
    EXPECT_EQ(session.program().wait(60), 0) << "the run ends with the sample's last frame";

    EXPECT_EQ(count(session.program().err(), "annotate: proposals along the "), 1)
        << session.program().err();
    int partners = 0, proposedRight = 0;
    for (int frame = FIRST_FRAME + 1; frame < FIRST_FRAME + FRAMES; frame += 2) {
        std::vector<double> truth = readDoubleFile(frameName(dir, "TruthPed", frame));
        std::vector<double> ids = readDoubleFile(frameName(dir, "IdsPed", frame));
        ASSERT_EQ(ids.size(), truth.size()) << "frame " << frame;
        for (size_t i = 0; i < truth.size(); i++) {
            if (truth[i] < 0) continue;
            partners++;
            proposedRight += ids[i] == truth[i];
        }
    }
    ASSERT_GT(partners, 0);
    double share = (double)proposedRight / partners;
    printf("proposals right for %d of %d boxes with a true partner (%.1f%%)\n", proposedRight,
           partners, 100 * share);
    EXPECT_GE(share, 0.9);
}

} // namespace

// ---- Long sequences: a range, a start, the key back, many identities ---------------------

namespace {

// Frame 209 is shown first; b goes back to 208 (saving 209 and writing its
// copy), b on 208 goes nowhere, and space returns to 209 with its identity.
TEST(AnnotateSession, StartsInsideTheRangeAndGoesBack) {
    XServer server;
    ASSERT_TRUE(server.ok());
    TempDir directory;
    makeTwoFrames(directory);
    const std::string ids209 = frameName(directory.path(), "IdsPed", 209);
    Session session(server,
                    {"-i", "--first", "208", "--last", "209", "--start", "209", directory.path()});
    ASSERT_TRUE(session.windowsShown());
    ASSERT_TRUE(session.giveIdentity(FIRST_BOX, IDENTITY_3, 3));
    ASSERT_TRUE(session.errorSays("annotate: saved " + ids209 + "\n"));
    EXPECT_FALSE(fileExists(copyName(directory, 208))) << "the run starts at 209";

    session.press("b");
    ASSERT_TRUE(waitUntil([&] { return fileExists(copyName(directory, 209)); }, 20));
    session.press("b");
    ASSERT_TRUE(session.errorSays("annotate: frame 208 is the first of the range"));
    session.press("space");
    ASSERT_TRUE(
        session.errorSays("annotate: loaded " + ids209 + ": 2 boxes, 1 with an identity\n"));
    EXPECT_EQ(session.endWithEscape(), 0) << session.program().err();
    EXPECT_TRUE(fileExists(copyName(directory, 208)));
    EXPECT_FALSE(fileExists(frameName(directory.path(), "IdsPed", 208)))
        << "nobody gave frame 208 an identity, so it is not saved";
    EXPECT_EQ(readDoubleFile(ids209), (std::vector<double>{3, -1}));
}

// Where a window shows image point (x, y) on the screen.
struct WindowOrigin {
    int x = 0, y = 0;
};

cv::Vec3b colourOf(const cv::Scalar& colour) {
    return cv::Vec3b((uchar)colour[0], (uchar)colour[1], (uchar)colour[2]);
}

// Every one of 40 identities is given to box 1 twice: with one click on its
// numbered cell, and with its number typed (at most two keys). Each time the
// palette handler's line names it, "select" outlines the box in its colour
// and "frame" marks it inside the green. Then two digits sent at once make
// one identity.
TEST(AnnotateSession, FortyIdentitiesEachTakeAtMostTwoActions) {
    enum { IDENTITIES = 40, CELL_PITCH = PALETTE_CELL_SIZE + PALETTE_CELL_GAP };
    XServer server;
    ASSERT_TRUE(server.ok());
    TempDir directory;
    makeTwoFrames(directory);
    Session session(
        server, {"-i", "--identities", "40", "--first", "208", "--last", "209", directory.path()});
    ASSERT_TRUE(session.windowsShown());
    ASSERT_TRUE(server.waitForWindow("select"));
    WindowOrigin frame, select, palette;
    ASSERT_TRUE(server.windowPosition("frame", &frame.x, &frame.y));
    ASSERT_TRUE(server.windowPosition("select", &select.x, &select.y));
    cv::Rect paletteWindow;
    ASSERT_TRUE(waitUntil(
        [&] { return server.windowRect("col", &paletteWindow) && paletteWindow.width > 1; }, 20));
    palette.x = paletteWindow.x;
    palette.y = paletteWindow.y;
    // The grid is laid out in the room the frames leave; it fills its window.
    PaletteGridLayout layout;
    ASSERT_TRUE(paletteGridLayout(IDENTITIES, &layout, paletteWindow.size()));
    // Box 1 spans (10, 10)-(60, 60): its left edge at row 40.
    const cv::Point selectEdge(select.x + 10, select.y + 40);
    const cv::Point frameMark(frame.x + 11, frame.y + 40);

    auto shows = [&](int identity) {
        cv::Vec3b expected = colourOf(distinctIdentityColour(identity, IDENTITIES));
        return waitUntil(
            [&] {
                cv::Mat screen = server.screen();
                return !screen.empty() && screen.at<cv::Vec3b>(selectEdge) == expected &&
                       screen.at<cv::Vec3b>(frameMark) == expected;
            },
            10);
    };
    // Selects box 1, then runs the actions until the handler prints the identity.
    auto give = [&](int identity, const std::function<void()>& actions) {
        return session.repeatUntilPrinted(std::to_string(identity) + " 40\n", [&] {
            server.xdotool({"mousemove", FIRST_BOX.x, FIRST_BOX.y, "click", "1"});
            pauseMilliseconds(100);
            actions();
        });
    };

    for (int k = 0; k < IDENTITIES; k++) {
        cv::Rect cell = paletteGridCell(layout, k);
        std::string x = std::to_string(palette.x + cell.x + cell.width / 2);
        std::string y = std::to_string(palette.y + cell.y + cell.height / 2);
        ASSERT_TRUE(give(k,
                         [&] {
                             server.xdotool({"mousemove", x, y, "click", "1"});
                         }))
            << "a click on cell " << k << ": " << session.program().err();
        ASSERT_TRUE(shows(k)) << "identity " << k << " clicked";

        // Digits are committed as soon as no further digit fits below 40; 1
        // to 3 wait for Enter. BackSpace first clears a number a lost key left.
        std::vector<std::string> keys;
        for (char digit : std::to_string(k))
            keys.push_back(std::string(1, digit));
        if (k >= 1 && k <= 3) keys.push_back("Return");
        ASSERT_LE(keys.size(), 2u);
        ASSERT_TRUE(give(k,
                         [&] {
                             session.press("BackSpace");
                             for (const std::string& key : keys) {
                                 pauseMilliseconds(60);
                                 session.press(key.c_str());
                             }
                         }))
            << "identity " << k << " typed: " << session.program().err();
        ASSERT_TRUE(shows(k)) << "identity " << k << " typed";
    }

    // Two digits sent with no pause between them arrive in one pass of the
    // event loop; each is taken, in order, so they make one identity.
    const std::string sevenAlone = "\n7 40\n";
    int sevens = count(session.program().out(), sevenAlone);
    const char* const pairs[][2] = {{"2", "7"}, {"3", "8"}, {"2", "9"}, {"3", "6"}, {"2", "7"}};
    for (const auto& pair : pairs) {
        std::string identity = std::string(pair[0]) + pair[1];
        SCOPED_TRACE(identity);
        int before = count(session.program().out(), identity + " 40\n");
        server.xdotool(
            {"mousemove", FIRST_BOX.x, FIRST_BOX.y, "key", "--delay", "0", pair[0], pair[1]});
        ASSERT_TRUE(waitUntil(
            [&] { return count(session.program().out(), identity + " 40\n") > before; }, 10))
            << session.program().out();
        ASSERT_TRUE(shows(std::stoi(identity)));
    }
    EXPECT_EQ(count(session.program().out(), sevenAlone), sevens) << "a 2 was lost before a 7";
    EXPECT_EQ(session.endWithEscape(), 0);
    EXPECT_EQ(readDoubleFile(frameName(directory.path(), "IdsPed", 208)),
              (std::vector<double>{27, -1}));
}

} // namespace

// ---- Proposals along the tracks ---------------------------------------------------------

namespace {

// Frames 208 to 210 with the two boxes of makeTwoFrames, box 1 on track 1 and
// box 2 on track 2 in the track files. One correction in 208 swaps the
// proposals, and the swap carries to the frames after it.
TEST(AnnotateSession, ACorrectionCarriesAlongItsTrack) {
    enum { IDENTITIES = 40, LAST = FIRST_FRAME + 2 };
    XServer server;
    ASSERT_TRUE(server.ok());
    TempDir directory;
    const std::string& dir = directory.path();
    for (int frame = FIRST_FRAME; frame <= LAST; frame++) {
        cv::Mat image(IMAGE_HEIGHT, IMAGE_WIDTH, CV_8UC3, cv::Scalar(60, 90, 120));
        ASSERT_TRUE(cv::imwrite(dir + "image_00000" + std::to_string(frame) + "_1.png", image));
        writeDoubleFile(frameName(dir, "BboxPed", frame), {10, 100, 10, 10, 60, 150, 60, 60, 1, 1});
        writeDoubleFile(frameName(dir, "TrackPed", frame), {1, 2});
    }
    Session session(
        server, {"-i", "--propagate", "--identities", "40", "--last", std::to_string(LAST), dir});
    ASSERT_TRUE(session.windowsShown());
    ASSERT_TRUE(server.waitForWindow("select"));
    ASSERT_TRUE(session.errorSays(
        "annotate: proposals along the 2 tracks of the track files of frames 208 to 210\n"));
    WindowOrigin select;
    ASSERT_TRUE(server.windowPosition("select", &select.x, &select.y));
    // The left edges of the boxes in "select", where their identity outlines lie.
    const cv::Point edges[] = {{select.x + 10, select.y + 40}, {select.x + 100, select.y + 40}};
    auto shows = [&](int first, int second) {
        const cv::Vec3b expected[] = {colourOf(distinctIdentityColour(first, IDENTITIES)),
                                      colourOf(distinctIdentityColour(second, IDENTITIES))};
        return waitUntil(
            [&] {
                cv::Mat screen = server.screen();
                return !screen.empty() && screen.at<cv::Vec3b>(edges[0]) == expected[0] &&
                       screen.at<cv::Vec3b>(edges[1]) == expected[1];
            },
            10);
    };
    ASSERT_TRUE(shows(0, 1)) << "the proposals of the tracks, one identity each";
    // How many pixels across box 1's left edge carry its identity's colour.
    auto outlineWidth = [&](int identity) {
        cv::Mat screen = server.screen();
        cv::Vec3b colour = colourOf(distinctIdentityColour(identity, IDENTITIES));
        int width = 0;
        for (int dx = -3; dx <= 3; dx++)
            width += !screen.empty() && screen.at<cv::Vec3b>(edges[0] + cv::Point(dx, 0)) == colour;
        return width;
    };
    const int proposalWidth = outlineWidth(0);
    // Whether "frame" shows box 1 framed in magenta: some pixel of the row
    // through its middle, just outside its left edge, has the colour.
    WindowOrigin frameWindow;
    ASSERT_TRUE(server.windowPosition("frame", &frameWindow.x, &frameWindow.y));
    auto selectionShown = [&] {
        cv::Mat screen = server.screen();
        for (int x = frameWindow.x + 5; x <= frameWindow.x + 11 && !screen.empty(); x++)
            if (screen.at<cv::Vec3b>(frameWindow.y + 36, x) == cv::Vec3b(255, 0, 255)) return true;
        return false;
    };

    // Box 1 is given 1, which box 2 held: box 2 takes 0.
    ASSERT_TRUE(session.repeatUntilPrinted("1 40\n", [&] {
        server.xdotool({"mousemove", FIRST_BOX.x, FIRST_BOX.y, "click", "1"});
        pauseMilliseconds(100);
        session.press("BackSpace");
        for (const char* key : {"1", "Return"}) {
            pauseMilliseconds(60);
            session.press(key);
        }
    }));
    ASSERT_TRUE(shows(1, 0));
    EXPECT_GT(outlineWidth(1), proposalWidth)
        << "a given identity is drawn thicker than a proposal";
    for (int frame = FIRST_FRAME; frame <= LAST; frame++) {
        SCOPED_TRACE(frame);
        ASSERT_TRUE(shows(1, 0)) << "carried into the frame";
        if (frame > FIRST_FRAME) {
            // The first click on a box of the new frame draws its magenta frame.
            server.xdotool({"mousemove", FIRST_BOX.x, FIRST_BOX.y, "click", "1"});
            EXPECT_TRUE(waitUntil(selectionShown, 10));
        }
        auto left = [&] { return fileExists(copyName(directory, frame)); };
        for (int attempt = 0; attempt < 20 && !left(); attempt++) {
            session.press("space");
            waitUntil(left, 1);
        }
        ASSERT_TRUE(left());
        if (frame > FIRST_FRAME) continue;
        // Frame 209 opens with no box selected: a number typed on its arrival goes nowhere.
        ASSERT_FALSE(selectionShown());
        session.press("7");
        ASSERT_TRUE(session.errorSays("annotate: select a box before typing its identity\n"));
    }
    EXPECT_EQ(session.program().wait(60), 0) << session.program().err();
    for (int frame = FIRST_FRAME; frame <= LAST; frame++)
        EXPECT_EQ(readDoubleFile(frameName(dir, "IdsPed", frame)), (std::vector<double>{1, 0}))
            << "frame " << frame;
}

} // namespace
