// select_region.cpp - select-region IMAGE: drag a rectangle on an image, print it on Enter.
#include "display/display.h"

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
// A missing display counts as a usage error: the program cannot be used there.
enum { EXIT_SELECTED = 0, EXIT_FAILED = 1, EXIT_USAGE = 2 };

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
        if (key == KEY_ESCAPE || windowClosed()) return EXIT_FAILED;
        if (key == KEY_CARRIAGE_RETURN || key == KEY_LINE_FEED) {
            cv::Rect rect;
            getSelection(&rect);
            printf("%d %d %d %d\n", rect.x, rect.y, rect.width, rect.height);
            if (fflush(stdout) == 0) return EXIT_SELECTED;
            fprintf(stderr, "%s: cannot write the rectangle\n", PROGRAM_NAME);
            return EXIT_FAILED;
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
    cv::Mat original = cv::imread(path, cv::IMREAD_COLOR);
    if (original.empty()) {
        fprintf(stderr, "%s: cannot read the image %s\n", PROGRAM_NAME, path);
        return EXIT_FAILED;
    }
    if (!hasDisplay()) {
        fprintf(stderr, "%s: no display to drag a rectangle on\n", PROGRAM_NAME);
        return EXIT_USAGE;
    }
    return selectOn(original);
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s IMAGE\n", PROGRAM_NAME);
        return EXIT_USAGE;
    }
    try {
        return selectRegion(argv[1]);
    } catch (const std::exception& error) {
        fprintf(stderr, "%s: %s\n", PROGRAM_NAME, error.what());
        return EXIT_FAILED;
    }
}
