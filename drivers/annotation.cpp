// annotation.cpp - the annotation driver: frames 208 to 365 shown with their
// boxes, identities given by clicks (kept in identity files, undone, proposed
// from the association), and each frame copied out as read.
#include "display/display.h"
#include "drivers/drivers.h"

#include "annotation/annotation.h"
#include "files/files.h"
#include "utils/utils.h"

#include <opencv2/highgui.hpp>
#include <opencv2/imgcodecs.hpp>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

enum {
    KEY_WAIT_MILLISECONDS = 10,
    KEY_LOW_BITS = 0xFF,
    KEY_ESCAPE = 27,
    KEY_SPACE = 32,
    KEY_UNDO = 'u',
    BOX_THICKNESS = 1,
    IDENTITY_THICKNESS = 2,
    SELECTION_MARGIN = 1,
    SELECTION_THICKNESS = 2,
    WINDOW_FLAGS = cv::WINDOW_AUTOSIZE | cv::WINDOW_GUI_NORMAL,
    NO_FRAME = -1 // the previous frame before any frame was left
};

static const char* const FRAME_WINDOW = "frame";
static const char* const SELECT_WINDOW = "select";
static const char* const PALETTE_WINDOW = "col";
static const cv::Point FRAME_WINDOW_POSITION(1, 1);
static const cv::Point SELECT_WINDOW_POSITION(1, 500);
static const cv::Point PALETTE_WINDOW_POSITION(800, 1);
static const char* const PROGRAM_NAME = "annotate";
static const char* const SOLVER_OPTION = "--solver";
static const char* const USAGE =
    "usage: annotate [--interactive | -i] [--no-save] [--propagate] [--solver NAME] [--seed N] "
    "DIR\n"
    "  Shows frames 208 to 365 of the data directory prefix DIR (usually ending\n"
    "  in /) with their boxes and writes each frame's copy DIR/orig_{n}.png.\n"
    "  --interactive, -i  stay on each frame until space; click a box, then a\n"
    "                     colour, to give it an identity; u undoes; Esc ends\n"
    "  --no-save          read the identity files but never write them\n"
    "  --propagate        propose identities from the frame just left\n"
    "  --solver NAME      the solver of the proposals\n"
    "  --seed N           seed the time-seeded solvers with N instead of the clock\n";

// The command line: the session's rules and whether the user is asked.
struct AnnotationOptions {
    SessionRules rules;
    int interactive; // 1: each frame stays until the user presses space
};

enum FrameOutcome { FRAME_WRITTEN, FRAME_FAILED, ANNOTATION_ENDED };

// ---- Command line and start-up ----------------------------------------------------

// Takes one option; 0 after reporting an unknown or incomplete one.
static int takeOption(int argc, char** argv, int* i, AnnotationOptions* options) {
    const char* argument = argv[*i];
    const char* solverName = nullptr;
    const char* seed = nullptr;
    if (strcmp(argument, "--interactive") == 0 || strcmp(argument, "-i") == 0) {
        options->interactive = 1;
    } else if (strcmp(argument, "--no-save") == 0) {
        options->rules.save = 0;
    } else if (strcmp(argument, "--propagate") == 0) {
        options->rules.propagate = 1;
    } else if (takeOptionValue(argc, argv, i, SOLVER_OPTION, &solverName)) {
        options->rules.solve = solverNamed(PROGRAM_NAME, solverName);
        return options->rules.solve != nullptr;
    } else if (takeOptionValue(argc, argv, i, "--seed", &seed)) {
        return takeSeed(PROGRAM_NAME, seed);
    } else {
        reportLine(PROGRAM_NAME, "unknown option %s", argument);
        return 0;
    }
    return 1;
}

// Options may stand anywhere; the first other argument is the directory.
static CommandLine parseArguments(int argc, char** argv, AnnotationOptions* options) {
    options->rules = SessionRules{PROGRAM_NAME, nullptr, 1, 0, defaultSolver()};
    options->interactive = 0;
    for (int i = 1; i < argc; i++) {
        const char* argument = argv[i];
        if (isHelpOption(argument)) return COMMAND_LINE_HELP;
        if (argument[0] == '-' && argument[1] != '\0') {
            if (!takeOption(argc, argv, &i, options)) return COMMAND_LINE_BAD;
        } else if (!options->rules.directory) {
            options->rules.directory = argument;
        }
    }
    // Identities are kept and proposed only where a user gives them.
    if (!options->interactive && (!options->rules.save || options->rules.propagate)) {
        reportLine(PROGRAM_NAME, "--no-save and --propagate need --interactive");
        return COMMAND_LINE_BAD;
    }
    return options->rules.directory ? COMMAND_LINE_USABLE : COMMAND_LINE_BAD;
}

// The names of one frame's files, formed once the frame is reached.
struct FrameNames {
    char image[TEXT_BUFFER_SIZE];
    char boxes[TEXT_BUFFER_SIZE];
    char copy[TEXT_BUFFER_SIZE];
};

static int formFrameNames(const char* directory, int32_t frame, FrameNames* names) {
    return formName(names->image, TEXT_BUFFER_SIZE, FRAME_IMAGE_PATTERN, directory, frame) &&
           formName(names->boxes, TEXT_BUFFER_SIZE, BOX_FILE_PATTERN, directory, DEFAULT_CLASS,
                    frame) &&
           formName(names->copy, TEXT_BUFFER_SIZE, FRAME_COPY_PATTERN, directory, frame);
}

// The last frame's names are the longest, so when they fit every name does.
static int fileNamesFit(const char* directory) {
    FrameNames names;
    char identityFile[TEXT_BUFFER_SIZE];
    return formFrameNames(directory, LAST_FRAME, &names) &&
           formName(identityFile, TEXT_BUFFER_SIZE, IDENTITY_FILE_PATTERN, directory, DEFAULT_CLASS,
                    LAST_FRAME);
}

// Returns 0 when the run cannot go on: without a display nobody could press
// the keys an interactive run waits for.
static int prepareDisplay(const AnnotationOptions* options) {
    if (hasDisplay()) return 1;
    if (options->interactive) {
        reportLine(PROGRAM_NAME, "--interactive needs a display (DISPLAY or WAYLAND_DISPLAY)");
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

// Polls keys and redraws on the handlers' flags until the key is space; with
// a session, keeps every identity change and undoes on u. Returns 0 when the
// user pressed Esc.
static int interact(AnnotationState* state, const AnnotationOptions* options, FrameSession* session,
                    int key) {
    while (key != KEY_SPACE) {
        key = readKey();
        // Read before redraw clears it: the flag says the palette handler wrote.
        int identityWritten = state->refreshSelect;
        redraw(state);
        if (session && identityWritten) noteIdentityChanges(session, &options->rules);
        if (session && key == KEY_UNDO && undoLastChange(session, &options->rules))
            redrawSelectWindow(state);
        // What was changed in this pass is saved before Esc ends the process.
        if (key == KEY_ESCAPE) return 0;
    }
    return 1;
}

// The frame image as a 3-channel 8-bit colour image, or an empty image after
// a warning that names the file.
static cv::Mat loadFrameImage(const char* name, int32_t frame) {
    cv::Mat image;
    FileStatus status = readFrameImage(name, &image);
    if (status == FILE_MISSING)
        warning("the frame image %s is missing: frame %d skipped\n", name, frame);
    else if (status != FILE_READ)
        warning("cannot load the frame image %s: frame %d skipped\n", name, frame);
    return image;
}

// Loads the frame image and its boxes and draws the boxes; a missing box file
// gives a frame without boxes. Returns 0 when the image cannot be loaded.
static int loadFrame(AnnotationState* state, const FrameNames* names, int32_t frame) {
    state->origImage = loadFrameImage(names->image, frame);
    if (state->origImage.empty()) return 0;
    state->frameImage = state->origImage.clone();
    state->selectImage = state->origImage.clone();
    state->boxCount = 0;
    state->boxes = readBoxes(names->boxes, nullptr, &state->boxCount);
    drawBoxes(state->frameImage, state->boxes, state->boxCount, BOX_THICKNESS);
    return 1;
}

static void showFrame(const AnnotationState* state) {
    cv::imshow(FRAME_WINDOW, state->frameImage);
    cv::imshow(SELECT_WINDOW, state->selectImage);
}

// Writes the frame as it was read; returns 0 after a warning when it cannot.
static int writeFrameCopy(const AnnotationState* state, const char* copyName) {
    int written = 0;
    try {
        written = cv::imwrite(copyName, state->origImage);
    } catch (const cv::Exception&) {
        written = 0;
    }
    if (!written) warning("cannot write the frame copy %s\n", copyName);
    return written;
}

// Hands the frame's boxes over to previous (whose old boxes are freed), for
// the proposals of the next frame.
static void keepBoxes(AnnotationState* state, int32_t frame, FrameBoxes* previous) {
    free(previous->boxes);
    *previous = FrameBoxes{frame, state->boxes, state->boxCount};
    state->boxes = nullptr;
    state->boxCount = 0;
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

// session is null for a run without --interactive, which keeps no identity.
static FrameOutcome annotateFrame(AnnotationState* state, const AnnotationOptions* options,
                                  FrameSession* session, FrameBoxes* previous, int frame) {
    FrameNames names;
    // fileNamesFit checked the longest names before the first frame.
    formFrameNames(options->rules.directory, frame, &names);
    if (!loadFrame(state, &names, frame)) return FRAME_FAILED;
    if (session) {
        beginFrameSession(session, &options->rules, frame, state->boxes, state->boxCount,
                          state->paletteSize, previous);
        // The identities loaded or proposed show at once.
        drawIdentityBoxes(state->selectImage, state->boxes, state->boxCount, IDENTITY_THICKNESS,
                          state->paletteSize);
    }
    showFrame(state);
    int key = readKey();
    // Without --interactive the loop sees space at once, so the range passes
    // without stopping for the user.
    if (!options->interactive) key = KEY_SPACE;
    if (!interact(state, options, session, key)) {
        releaseFrame(state);
        return ANNOTATION_ENDED;
    }
    if (session) saveFrameIdentities(session, &options->rules);
    int written = writeFrameCopy(state, names.copy);
    if (options->rules.propagate) keepBoxes(state, frame, previous);
    releaseFrame(state);
    return written ? FRAME_WRITTEN : FRAME_FAILED;
}

// ---- The run ------------------------------------------------------------------------------

// Esc ends the walk at once, whatever happened to earlier frames: status 0.
static int annotateFrames(AnnotationState* state, const AnnotationOptions* options,
                          FrameSession* session, FrameBoxes* previous) {
    int anyFailed = 0;
    for (int frame = FIRST_FRAME; frame <= LAST_FRAME; frame++) {
        FrameOutcome outcome = annotateFrame(state, options, session, previous, frame);
        if (outcome == ANNOTATION_ENDED) return EXIT_STATUS_SUCCESS;
        if (outcome == FRAME_FAILED) anyFailed = 1;
    }
    return anyFailed ? EXIT_STATUS_FAILURE : EXIT_STATUS_SUCCESS;
}

static int runAnnotation(const AnnotationOptions* options) {
    AnnotationState state = {};
    state.selected = -1;
    openWindows(&state);
    FrameSession session = {};
    FrameBoxes previous = {NO_FRAME, nullptr, 0};
    int status =
        annotateFrames(&state, options, options->interactive ? &session : nullptr, &previous);
    releaseFrameSession(&session);
    free(previous.boxes);
    // The windows stay, but the handlers must not keep the address of a
    // record that ends here.
    cv::setMouseCallback(FRAME_WINDOW, nullptr, nullptr);
    cv::setMouseCallback(PALETTE_WINDOW, nullptr, nullptr);
    return status;
}

// A save killed before its rename leaves its temporary file beside the
// identity file; a run that saves removes those of the frame range first.
static void removeIdentityLeftovers(const char* directory) {
    std::vector<std::string> names;
    char formed[TEXT_BUFFER_SIZE];
    for (int32_t frame = FIRST_FRAME; frame <= LAST_FRAME; frame++)
        if (formName(formed, TEXT_BUFFER_SIZE, IDENTITY_FILE_PATTERN, directory, DEFAULT_CLASS,
                     frame))
            names.push_back(formed);
    std::vector<const char*> paths;
    for (const std::string& name : names)
        paths.push_back(name.c_str());
    int32_t removed = removeAtomicLeftovers(paths.data(), (int32_t)paths.size());
    if (removed > 0)
        reportLine(PROGRAM_NAME,
                   "removed %d temporary files that interrupted saves left beside the identity "
                   "files of %s",
                   removed, directory);
}

int annotationMain(int argc, char** argv) {
    AnnotationOptions options;
    CommandLine parsed = parseArguments(argc, argv, &options);
    if (parsed != COMMAND_LINE_USABLE) return endWithUsage(parsed, USAGE);
    const char* directory = options.rules.directory;
    if (!fileNamesFit(directory)) {
        reportLine(PROGRAM_NAME,
                   "the directory %s is too long: its file names do not fit in %d characters",
                   directory, TEXT_BUFFER_SIZE - 1);
        return EXIT_STATUS_FAILURE;
    }
    if (!usableDirectoryPrefix(PROGRAM_NAME, directory)) return EXIT_STATUS_FAILURE;
    quietWindowSystem();
    if (!prepareDisplay(&options)) return EXIT_STATUS_USAGE;
    if (options.interactive && options.rules.save) removeIdentityLeftovers(directory);
    try {
        return runAnnotation(&options);
    } catch (const cv::Exception& exception) {
        reportLine(PROGRAM_NAME, "the image library failed: %s", exception.what());
    } catch (const std::exception& exception) {
        reportLine(PROGRAM_NAME, "%s", exception.what());
    }
    return EXIT_STATUS_FAILURE;
}
