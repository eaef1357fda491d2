// select_region.cpp - select-region IMAGE: drag a rectangle on an image, print it on Enter.
#include "display/frame_image.h"
#include "display/selection.h"
#include "display/window_system.h"
#include "utils/command_line.h"
#include "utils/console.h"
#include "utils/exit_status.h"
#include "utils/status.h"

#include <opencv2/core.hpp>
#include <opencv2/core/utils/logger.hpp>
#include <opencv2/highgui.hpp>
#include <opencv2/imgcodecs.hpp>

#include <cstdio>
#include <cstdlib>
#include <exception>

static const char* const PROGRAM_NAME = "select-region";
static const char* const WINDOW_NAME = "select-region";
enum { WINDOW_LEFT = 1, WINDOW_TOP = 1, WAIT_MILLISECONDS = 10 };
enum { KEY_CARRIAGE_RETURN = 13, KEY_LINE_FEED = 10, KEY_ESCAPE = 27 };
static const char* const DESCRIPTION =
    "  Shows IMAGE; drag a rectangle with the left button and press Enter to print\n"
    "  it as \"x y width height\" on standard output (Esc: nothing, status 1).\n";

// A window closed by the user ends the selection as Esc does.
static bool windowClosed(void) {
    return cv::getWindowProperty(WINDOW_NAME, cv::WND_PROP_VISIBLE) < 1;
}

// Shows original until Enter, Esc or the window closing; during a drag each
// frame is redrawn from original with the selection drawn in.
static int selectOn(const cv::Mat& original) {
    cv::Mat shown = original.clone();
    cv::namedWindow(WINDOW_NAME, cv::WINDOW_AUTOSIZE | cv::WINDOW_GUI_NORMAL);
    cv::moveWindow(WINDOW_NAME, WINDOW_LEFT, WINDOW_TOP);
    cv::setMouseCallback(WINDOW_NAME, onSelectionMouse, &shown);
    cv::imshow(WINDOW_NAME, shown);
    for (;;) {
        int key = cv::waitKey(WAIT_MILLISECONDS);
        if (key == KEY_ESCAPE || windowClosed()) return EXIT_STATUS_FAILURE;
        if (key == KEY_CARRIAGE_RETURN || key == KEY_LINE_FEED) {
            cv::Rect rect;
            getSelection(&rect);
            printf("%d %d %d %d\n", rect.x, rect.y, rect.width, rect.height);
            if (fflush(stdout) == 0) return EXIT_STATUS_SUCCESS;
            reportLine(PROGRAM_NAME, "cannot write the rectangle");
            return EXIT_STATUS_FAILURE;
        }
        original.copyTo(shown);
        drawSelection(shown);
        cv::imshow(WINDOW_NAME, shown);
    }
}

static int selectRegion(const char* path) {
    // The image library's own warning on an unreadable file would only repeat
    // the error below.
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_ERROR);
    cv::Mat original;
    if (!readFrameImage(path, &original).ok()) {
        reportLine(PROGRAM_NAME, "cannot read the image %s", path);
        return EXIT_STATUS_FAILURE;
    }
    // A missing display counts as a usage error: the program cannot be used there.
    if (!hasDisplay()) {
        reportLine(PROGRAM_NAME, "no display to drag a rectangle on");
        return EXIT_STATUS_USAGE;
    }
    quietWindowSystem();
    return selectOn(original);
}

int main(int argc, char** argv) {
    const CommandLineTable commandLine = {PROGRAM_NAME, {"IMAGE"}, 1, false, DESCRIPTION, {}};
    ParsedCommandLine parsed;
    Status status = parseCommandLine(commandLine, argc, argv, &parsed);
    if (!status.ok()) return failWithUsage(commandLine, status);
    if (parsed.help) return showUsage(commandLine);
    try {
        return selectRegion(parsed.positionals[0]);
    } catch (const std::exception& error) {
        reportLine(PROGRAM_NAME, "%s", error.what());
        return EXIT_STATUS_FAILURE;
    }
}
