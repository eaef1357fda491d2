// select_region_test.cpp - select-region run as a user runs it: a drag in a real window, keys,
// errors.
#include "tests/support.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#ifdef SELECT_REGION_PATH

namespace {

const char* const WINDOW_NAME = "select-region";
const int IMAGE_WIDTH = 200;
const int IMAGE_HEIGHT = 150;
const int EXPECTED_LEFT = 1;
const int EXPECTED_TOP = 1;

std::string writeTestImage(const TempDir& dir) {
    std::string path = dir.file("scene.png");
    cv::Mat image(IMAGE_HEIGHT, IMAGE_WIDTH, CV_8UC3, cv::Scalar(40, 90, 160));
    EXPECT_TRUE(cv::imwrite(path, image));
    return path;
}

struct ErrorCase {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    const char* message;
};

TEST(SelectRegion, ReportsErrorsWithoutOpeningAWindow) {
    TempDir dir;
    const std::string image = writeTestImage(dir);
    const std::string missing = dir.file("absent.png");
    const ErrorCase cases[] = {
        {"no argument", {}, 2, "usage: select-region IMAGE"},
        {"two images", {image, image}, 2, "usage: select-region IMAGE"},
        {"missing image", {missing}, 1, missing.c_str()},
        {"no display", {image}, 2, "no display"},
    };
    for (const ErrorCase& c : cases) {
        std::vector<std::string> argv = {SELECT_REGION_PATH};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        ProgramResult result =
            runProgram(argv, "", {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="}, 60);
        EXPECT_EQ(result.status, c.status) << c.name;
        EXPECT_EQ(result.out, "") << c.name;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << c.name << ": " << result.err;
    }
}

// select-region on the test image under a private X server, its window in place.
class SelectRegionWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server.ok());
        image = writeTestImage(dir);
        program.reset(new ChildProcess({SELECT_REGION_PATH, image}, "", server.environment()));
        ASSERT_TRUE(server.waitForWindow(WINDOW_NAME)) << program->err();
        ASSERT_TRUE(windowInPlace());
    }

    // The window is moved after it is made; the test waits for the move.
    bool windowInPlace() {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            int x = -1, y = -1;
            if (server.windowPosition(WINDOW_NAME, &x, &y) && x == EXPECTED_LEFT &&
                y == EXPECTED_TOP)
                return true;
            pauseMilliseconds(50);
        }
        return false;
    }

    // Screen coordinates of an image point: the window at (1, 1) receives the
    // screen point (X, Y) as (X - 1, Y - 1).
    static std::string screenX(int x) {
        return std::to_string(x + EXPECTED_LEFT);
    }
    static std::string screenY(int y) {
        return std::to_string(y + EXPECTED_TOP);
    }

    void drag(int fromX, int fromY, int toX, int toY) {
        const int steps = 4;
        ASSERT_EQ(server.xdotool({"mousemove", screenX(fromX), screenY(fromY)}), 0);
        ASSERT_EQ(server.xdotool({"mousedown", "1"}), 0);
        for (int step = 1; step <= steps; ++step) {
            int x = fromX + (toX - fromX) * step / steps;
            int y = fromY + (toY - fromY) * step / steps;
            ASSERT_EQ(server.xdotool({"mousemove", screenX(x), screenY(y)}), 0);
        }
        ASSERT_EQ(server.xdotool({"mouseup", "1"}), 0);
    }

    // Keys go to the window under the pointer; there is no window manager.
    void pressKeyOverWindow(const char* key) {
        ASSERT_EQ(
            server.xdotool({"mousemove", screenX(IMAGE_WIDTH / 2), screenY(IMAGE_HEIGHT / 2)}), 0);
        ASSERT_EQ(server.xdotool({"key", key}), 0);
    }

    XServer server;
    TempDir dir;
    std::string image;
    std::unique_ptr<ChildProcess> program;
};

TEST_F(SelectRegionWindow, EnterPrintsTheDraggedRectangle) {
    drag(120, 100, 30, 40);
    pressKeyOverWindow("Return");
    EXPECT_EQ(program->wait(60), 0) << program->err();
    EXPECT_EQ(program->out(), "30 40 90 60\n");
}

TEST_F(SelectRegionWindow, ADragPastTheImageEndsOnItsLastPixel) {
    drag(30, 40, IMAGE_WIDTH + 150, IMAGE_HEIGHT + 80);
    pressKeyOverWindow("Return");
    EXPECT_EQ(program->wait(60), 0) << program->err();
    EXPECT_EQ(program->out(), "30 40 169 109\n");
}

TEST_F(SelectRegionWindow, EscapePrintsNothingAndFails) {
    drag(30, 40, 120, 100);
    pressKeyOverWindow("Escape");
    EXPECT_EQ(program->wait(60), 1) << program->err();
    EXPECT_EQ(program->out(), "");
}

} // namespace

#endif

namespace {

TEST(SelectRegion, HelpPrintsTheUsageAndEndsAtOnce) {
    ProgramResult result = runProgram({SELECT_REGION_PATH, "--help"}, "",
                                      {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="}, 60);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out.rfind("usage: select-region IMAGE", 0), 0u) << result.out;
    EXPECT_EQ(result.err, "");
}

} // namespace
