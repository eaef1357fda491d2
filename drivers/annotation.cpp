// annotation.cpp - the annotation driver: frames 208 to 365 shown with their
// boxes, identities given by clicks, and each frame copied out as read.
#include "display/display.h"
#include "drivers/drivers.h"
#include "files/files.h"
#include "utils/utils.h"

#include <opencv2/highgui.hpp>
#include <opencv2/imgcodecs.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

enum {
    FIRST_FRAME = 208,
    LAST_FRAME = 365,
    KEY_WAIT_MILLISECONDS = 10,
    KEY_LOW_BITS = 0xFF,
    KEY_ESCAPE = 27,
    KEY_SPACE = 32,
    BOX_THICKNESS = 1,
    IDENTITY_THICKNESS = 2,
    SELECTION_MARGIN = 1,
    SELECTION_THICKNESS = 2,
    WINDOW_FLAGS = cv::WINDOW_AUTOSIZE | cv::WINDOW_GUI_NORMAL,
    STATUS_SUCCESS = 0,
    STATUS_FRAMES_FAILED = 1,
    STATUS_USAGE = 2
};

static const char* const CLASS_LABEL = "Ped";
static const char* const FRAME_WINDOW = "frame";
static const char* const SELECT_WINDOW = "select";
static const char* const PALETTE_WINDOW = "col";
static const cv::Point FRAME_WINDOW_POSITION(1, 1);
static const cv::Point SELECT_WINDOW_POSITION(1, 500);
static const cv::Point PALETTE_WINDOW_POSITION(800, 1);
static const char* const USAGE = "usage: annotate [--interactive | -i] DIR\n";

struct AnnotationOptions {
    const char* directory; // prefix of every file name; ends with a separator
    int interactive;       // 1: each frame stays until the user presses space
};

enum FrameOutcome { FRAME_WRITTEN, FRAME_FAILED, ANNOTATION_ENDED };

// ---- Command line and start-up ----------------------------------------------------

// Options may stand anywhere; the first other argument is the directory.
// Returns 0 after printing why the command line cannot be used.
static int parseArguments(int argc, char** argv, AnnotationOptions* options) {
    options->directory = nullptr;
    options->interactive = 0;
    for (int i = 1; i < argc; i++) {
        const char* argument = argv[i];
        if (strcmp(argument, "--interactive") == 0 || strcmp(argument, "-i") == 0) {
            options->interactive = 1;
        } else if (argument[0] == '-' && argument[1] != '\0') {
            fprintf(stderr, "annotate: unknown option %s\n", argument);
            return 0;
        } else if (!options->directory) {
            options->directory = argument;
        }
    }
    return options->directory != nullptr;
}

// Each name is copied out of the shared format buffer at once; a name that
// does not fit gives the empty string, which opens no file.
static std::string copiedName(const char* formatted) {
    return formatted ? std::string(formatted) : std::string();
}

static std::string frameImageName(const char* directory, int frame) {
    return copiedName(formatString("%simage_00000%d_1.png", directory, frame));
}

static std::string boxFileName(const char* directory, int frame) {
    return copiedName(formatString("%sBbox%s%d.bin", directory, CLASS_LABEL, frame));
}

static std::string frameCopyName(const char* directory, int frame) {
    return copiedName(formatString("%sorig_%d.png", directory, frame));
}

// The last frame's names are the longest, so when they fit every name does.
static int fileNamesFit(const char* directory) {
    return !frameImageName(directory, LAST_FRAME).empty() &&
           !boxFileName(directory, LAST_FRAME).empty() &&
           !frameCopyName(directory, LAST_FRAME).empty();
}

// Returns 0 when the run cannot go on: without a display nobody could press
// the keys an interactive run waits for.
static int prepareDisplay(const AnnotationOptions* options) {
    if (hasDisplay()) return 1;
    if (options->interactive) {
        fputs("annotate: --interactive needs a display (DISPLAY or WAYLAND_DISPLAY)\n", stderr);
        return 0;
    }
    warning("no display: the windows are opened offscreen, where nobody sees them\n");
    useOffscreenWindows();
    return 1;
}

static void openWindow(const char* name, cv::Point position) {
    cv::namedWindow(name, WINDOW_FLAGS);
    cv::moveWindow(name, position.x, position.y);
}

static void openWindows(AnnotationState* state) {
    openWindow(FRAME_WINDOW, FRAME_WINDOW_POSITION);
    openWindow(SELECT_WINDOW, SELECT_WINDOW_POSITION);
    cv::setMouseCallback(FRAME_WINDOW, onFrameMouse, state);
    createPalette(state);
    openWindow(PALETTE_WINDOW, PALETTE_WINDOW_POSITION);
    // The palette is shown this once and never redrawn.
    cv::imshow(PALETTE_WINDOW, state->paletteImage);
    cv::setMouseCallback(PALETTE_WINDOW, onPaletteMouse, state);
}

// ---- Redrawing ----------------------------------------------------------------------

// Every redraw starts again from the untouched frame, so no outline of an
// earlier selection or identity remains.
static void redrawBothWindows(AnnotationState* state) {
    state->origImage.copyTo(state->frameImage);
    state->origImage.copyTo(state->selectImage);
    drawBoxes(state->frameImage, state->boxes, state->boxCount, BOX_THICKNESS);
    drawIdentityBoxes(state->selectImage, state->boxes, state->boxCount, IDENTITY_THICKNESS,
                      state->paletteSize);
    // A selection made in the previous frame may name no box of this one.
    if (state->selected >= 0 && state->selected < state->boxCount) {
        const Box& box = state->boxes[state->selected];
        drawBox(state->frameImage, box, SELECTED_COLOUR, SELECTION_MARGIN, SELECTION_THICKNESS);
        drawBox(state->selectImage, box, SELECTED_COLOUR, SELECTION_MARGIN, SELECTION_THICKNESS);
    }
    cv::imshow(FRAME_WINDOW, state->frameImage);
    cv::imshow(SELECT_WINDOW, state->selectImage);
}

// After an identity is given, "select" shows the box in its identity colour
// only, without the magenta frame that "frame" keeps.
static void redrawSelectWindow(AnnotationState* state) {
    state->origImage.copyTo(state->selectImage);
    drawIdentityBoxes(state->selectImage, state->boxes, state->boxCount, IDENTITY_THICKNESS,
                      state->paletteSize);
    cv::imshow(SELECT_WINDOW, state->selectImage);
}

// The frame flag first: when both are set, the second drawing of "select",
// without the magenta frame, is the one shown.
static void redraw(AnnotationState* state) {
    if (state->refreshFrame) {
        state->refreshFrame = 0;
        redrawBothWindows(state);
    }
    if (state->refreshSelect) {
        state->refreshSelect = 0;
        redrawSelectWindow(state);
    }
}

// ---- One frame ------------------------------------------------------------------------

// The mouse handlers run inside this wait. No key gives -1.
static int readKey(void) {
    return (int8_t)(cv::waitKey(KEY_WAIT_MILLISECONDS) & KEY_LOW_BITS);
}

// Polls keys and redraws on the handlers' flags until the key is space.
// Returns 0 when the user pressed Esc.
static int interact(AnnotationState* state, int key) {
    while (key != KEY_SPACE) {
        key = readKey();
        redraw(state);
        if (key == KEY_ESCAPE) return 0;
    }
    return 1;
}

// The frame image as a 3-channel 8-bit colour image, or an empty image after
// a warning that names the file.
static cv::Mat loadFrameImage(const std::string& name, int frame) {
    if (!isRegularFile(name.c_str())) {
        warning("the frame image %s is missing: frame %d skipped\n", name.c_str(), frame);
        return cv::Mat();
    }
    cv::Mat image;
    try {
        image = cv::imread(name, cv::IMREAD_COLOR);
    } catch (const cv::Exception&) {
        // A file the decoder rejects is one that cannot be loaded: image stays empty.
    }
    if (image.empty())
        warning("cannot load the frame image %s: frame %d skipped\n", name.c_str(), frame);
    return image;
}

// Loads the frame image and its boxes and draws the boxes; a missing box file
// gives a frame without boxes. Returns 0 when the image cannot be loaded.
static int loadFrame(AnnotationState* state, const char* directory, int frame) {
    state->origImage = loadFrameImage(frameImageName(directory, frame), frame);
    if (state->origImage.empty()) return 0;
    state->frameImage = state->origImage.clone();
    state->selectImage = state->origImage.clone();
    state->boxCount = 0;
    state->boxes = readBoxes(boxFileName(directory, frame).c_str(), nullptr, &state->boxCount);
    drawBoxes(state->frameImage, state->boxes, state->boxCount, BOX_THICKNESS);
    return 1;
}

static void showFrame(const AnnotationState* state) {
    cv::imshow(FRAME_WINDOW, state->frameImage);
    cv::imshow(SELECT_WINDOW, state->selectImage);
}

// Writes the frame as it was read; returns 0 after a warning when it cannot.
static int writeFrameCopy(const AnnotationState* state, const char* directory, int frame) {
    std::string copyName = frameCopyName(directory, frame);
    int written = 0;
    try {
        written = cv::imwrite(copyName, state->origImage);
    } catch (const cv::Exception&) {
        written = 0;
    }
    if (!written) warning("cannot write the frame copy %s\n", copyName.c_str());
    return written;
}

// The selection and the refresh flags are carried to the next frame.
static void releaseFrame(AnnotationState* state) {
    free(state->boxes);
    state->boxes = nullptr;
    state->boxCount = 0;
    state->origImage.release();
    state->frameImage.release();
    state->selectImage.release();
}

static FrameOutcome annotateFrame(AnnotationState* state, const AnnotationOptions* options,
                                  int frame) {
    if (!loadFrame(state, options->directory, frame)) return FRAME_FAILED;
    showFrame(state);
    int key = readKey();
    // Without --interactive the loop sees space at once, so the range passes
    // without stopping for the user.
    if (!options->interactive) key = KEY_SPACE;
    if (!interact(state, key)) {
        releaseFrame(state);
        return ANNOTATION_ENDED;
    }
    int written = writeFrameCopy(state, options->directory, frame);
    releaseFrame(state);
    return written ? FRAME_WRITTEN : FRAME_FAILED;
}

// ---- The run ------------------------------------------------------------------------------

// Esc ends the walk at once, whatever happened to earlier frames: status 0.
static int annotateFrames(AnnotationState* state, const AnnotationOptions* options) {
    int anyFailed = 0;
    for (int frame = FIRST_FRAME; frame <= LAST_FRAME; frame++) {
        FrameOutcome outcome = annotateFrame(state, options, frame);
        if (outcome == ANNOTATION_ENDED) return STATUS_SUCCESS;
        if (outcome == FRAME_FAILED) anyFailed = 1;
    }
    return anyFailed ? STATUS_FRAMES_FAILED : STATUS_SUCCESS;
}

static int runAnnotation(const AnnotationOptions* options) {
    AnnotationState state = {};
    state.selected = -1;
    openWindows(&state);
    int status = annotateFrames(&state, options);
    // The windows stay, but the handlers must not keep the address of a
    // record that ends here.
    cv::setMouseCallback(FRAME_WINDOW, nullptr, nullptr);
    cv::setMouseCallback(PALETTE_WINDOW, nullptr, nullptr);
    return status;
}

int annotationMain(int argc, char** argv) {
    AnnotationOptions options;
    if (!parseArguments(argc, argv, &options)) {
        fputs(USAGE, stderr);
        return STATUS_USAGE;
    }
    if (!fileNamesFit(options.directory)) {
        fatalError("the directory %s is too long: its file names do not fit in %d characters",
                   options.directory, TEXT_BUFFER_SIZE - 1);
    }
    if (!prepareDisplay(&options)) return STATUS_USAGE;
    try {
        return runAnnotation(&options);
    } catch (const cv::Exception& exception) {
        fatalError("the image library failed: %s", exception.what());
    } catch (const std::exception& exception) {
        fatalError("%s", exception.what());
    }
}
