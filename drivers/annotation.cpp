// annotation.cpp - the annotation driver: frames 208 to 365 shown with their
// boxes, identities given by clicks (kept in identity files, undone, proposed
// from the association), and each frame copied out as read.
#include "display/display.h"
#include "drivers/drivers.h"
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
    STATUS_SUCCESS = 0,
    STATUS_FAILED = 1,
    STATUS_USAGE = 2,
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
    "usage: annotate [--interactive | -i] [--no-save] [--propagate] [--solver NAME] DIR\n";

struct AnnotationOptions {
    const char* directory; // prefix of every file name; ends with a separator
    int interactive;       // 1: each frame stays until the user presses space
    int save;              // 0 for --no-save: identity files are read but never written
    int propagate;         // 1: identities are proposed from the association with the frame before
    SelectionSolver solve; // the solver of the proposals
};

// What an interactive run keeps of the frame on screen.
struct FrameSession {
    int32_t frame;
    char identityFile[TEXT_BUFFER_SIZE];
    IdentityHistory history;
    // 1 while the frame's identity file was refused and the user has changed
    // nothing: the file is then left as it is.
    int saveHeld;
};

enum FrameOutcome { FRAME_WRITTEN, FRAME_FAILED, ANNOTATION_ENDED };

// ---- Command line and start-up ----------------------------------------------------

// Takes one option; 0 after reporting an unknown or incomplete one.
static int takeOption(int argc, char** argv, int* i, AnnotationOptions* options) {
    const char* argument = argv[*i];
    if (strcmp(argument, "--interactive") == 0 || strcmp(argument, "-i") == 0) {
        options->interactive = 1;
    } else if (strcmp(argument, "--no-save") == 0) {
        options->save = 0;
    } else if (strcmp(argument, "--propagate") == 0) {
        options->propagate = 1;
    } else if (strcmp(argument, SOLVER_OPTION) == 0) {
        const char* name = *i + 1 < argc ? argv[++*i] : nullptr;
        options->solve = solverNamed(PROGRAM_NAME, name);
        return options->solve != nullptr;
    } else {
        fprintf(stderr, "%s: unknown option %s\n", PROGRAM_NAME, argument);
        return 0;
    }
    return 1;
}

// Options may stand anywhere; the first other argument is the directory.
// Returns 0 after printing why the command line cannot be used.
static int parseArguments(int argc, char** argv, AnnotationOptions* options) {
    *options = AnnotationOptions{nullptr, 0, 1, 0, defaultSolver()};
    for (int i = 1; i < argc; i++) {
        const char* argument = argv[i];
        if (argument[0] == '-' && argument[1] != '\0') {
            if (!takeOption(argc, argv, &i, options)) return 0;
        } else if (!options->directory) {
            options->directory = argument;
        }
    }
    // Identities are kept and proposed only where a user gives them.
    if (!options->interactive && (!options->save || options->propagate)) {
        fprintf(stderr, "%s: --no-save and --propagate need --interactive\n", PROGRAM_NAME);
        return 0;
    }
    return options->directory != nullptr;
}

// Each name is copied out of the shared format buffer at once; a name that
// does not fit gives the empty string, which opens no file.
static std::string copiedName(const char* formatted) {
    return formatted ? std::string(formatted) : std::string();
}

static std::string frameImageName(const char* directory, int frame) {
    return copiedName(formatString(FRAME_IMAGE_PATTERN, directory, frame));
}

static std::string boxFileName(const char* directory, int frame) {
    return copiedName(formatString(BOX_FILE_PATTERN, directory, DEFAULT_CLASS, frame));
}

static std::string frameCopyName(const char* directory, int frame) {
    return copiedName(formatString(FRAME_COPY_PATTERN, directory, frame));
}

static std::string identityFileName(const char* directory, int frame) {
    return copiedName(formatString(IDENTITY_FILE_PATTERN, directory, DEFAULT_CLASS, frame));
}

// The last frame's names are the longest, so when they fit every name does.
static int fileNamesFit(const char* directory) {
    return !frameImageName(directory, LAST_FRAME).empty() &&
           !boxFileName(directory, LAST_FRAME).empty() &&
           !frameCopyName(directory, LAST_FRAME).empty() &&
           !identityFileName(directory, LAST_FRAME).empty();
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

// ---- Keeping the identities ------------------------------------------------------------

static void saveFrameIdentities(const AnnotationState* state, const AnnotationOptions* options,
                                const FrameSession* session) {
    if (!options->save || session->saveHeld) return;
    if (saveIdentities(session->identityFile, state->boxes, state->boxCount)) {
        reportLine(PROGRAM_NAME, "saved %s", session->identityFile);
        return;
    }
    // Said at once and every time: the user must know the clicks are not kept.
    warning("cannot save the identities of frame %d to %s (%s): this work is not being kept\n",
            session->frame, session->identityFile, strerror(errno));
}

static int32_t countIdentified(const Box* boxes, int32_t count) {
    int32_t identified = 0;
    for (int32_t i = 0; i < count; i++)
        identified += boxes[i].id != NO_IDENTITY;
    return identified;
}

// Applies the frame's identity file; a file that cannot be taken is named,
// left as it is, and replaced only once the user changes an identity.
static void loadFrameIdentities(AnnotationState* state, FrameSession* session) {
    int32_t fileCount = 0;
    const char* name = session->identityFile;
    IdentityFileStatus status =
        loadIdentities(name, state->boxes, state->boxCount, state->paletteSize, &fileCount);
    session->saveHeld = status != IDENTITY_FILE_LOADED && status != IDENTITY_FILE_MISSING;
    if (status == IDENTITY_FILE_LOADED)
        reportLine(PROGRAM_NAME, "loaded %s: %d boxes, %d with an identity", name, state->boxCount,
                   countIdentified(state->boxes, state->boxCount));
    if (status == IDENTITY_FILE_WRONG_COUNT)
        warning("the identity file %s holds %d values for the %d boxes of frame %d: it is left "
                "as it is and the frame starts without identities\n",
                name, fileCount, state->boxCount, session->frame);
    if (status == IDENTITY_FILE_BAD_VALUE)
        warning("the identity file %s holds a value that is no identity from -1 to %d: it is "
                "left as it is and the frame starts without identities\n",
                name, state->paletteSize - 1);
    if (status == IDENTITY_FILE_UNREADABLE)
        warning("cannot read the identity file %s: it is left as it is and the frame starts "
                "without identities\n",
                name);
}

// Proposals come only from the frame the user has just left.
static int32_t proposeFromPrevious(AnnotationState* state, const AnnotationOptions* options,
                                   const FrameBoxes* previous, int32_t frame) {
    if (!options->propagate || previous->frame != frame - 1) return 0;
    FrameBoxes current = {frame, state->boxes, state->boxCount};
    PairProposal outcome;
    char reason[CANDIDATE_REASON_SIZE];
    if (!proposeFromPair(options->directory, previous, &current, options->solve, &outcome,
                         reason)) {
        reportLine(PROGRAM_NAME, "no proposals for frames %d to %d: %s", previous->frame, frame,
                   reason);
        return 0;
    }
    if (!outcome.selectionReused && !outcome.selectionWritten)
        warning("cannot store the selection file %s (%s)\n", outcome.selectionFile,
                strerror(errno));
    reportLine(PROGRAM_NAME, "proposed %d identities for frame %d from frame %d", outcome.proposed,
               frame, previous->frame);
    return outcome.proposed;
}

// The frame as loaded, its identity file applied and the proposals made, is
// the state that undo goes back to.
static void beginSession(AnnotationState* state, const AnnotationOptions* options,
                         const FrameBoxes* previous, int32_t frame, FrameSession* session) {
    session->frame = frame;
    snprintf(session->identityFile, sizeof session->identityFile, "%s",
             identityFileName(options->directory, frame).c_str());
    loadFrameIdentities(state, session);
    int32_t proposed = proposeFromPrevious(state, options, previous, frame);
    if (!startIdentityHistory(&session->history, state->boxes, state->boxCount))
        warning("no memory for the undo history of frame %d\n", frame);
    if (proposed > 0) saveFrameIdentities(state, options, session);
}

// Called after a wait in which the palette handler wrote an identity.
static void noteIdentityChanges(AnnotationState* state, const AnnotationOptions* options,
                                FrameSession* session) {
    if (takeIdentityChanges(&session->history, state->boxes) == 0) return;
    session->saveHeld = 0;
    saveFrameIdentities(state, options, session);
}

static void undoLastChange(AnnotationState* state, const AnnotationOptions* options,
                           FrameSession* session) {
    IdentityChange undone;
    if (!undoIdentityChange(&session->history, state->boxes, &undone)) {
        reportLine(PROGRAM_NAME, "nothing to undo in frame %d", session->frame);
        return;
    }
    // Box numbers as the box file counts its rows, from 1.
    if (undone.previousId == NO_IDENTITY)
        reportLine(PROGRAM_NAME, "undo: box %d of frame %d back to no identity", undone.box + 1,
                   session->frame);
    else
        reportLine(PROGRAM_NAME, "undo: box %d of frame %d back to identity %d", undone.box + 1,
                   session->frame, undone.previousId);
    redrawSelectWindow(state);
    saveFrameIdentities(state, options, session);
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
        if (session && identityWritten) noteIdentityChanges(state, options, session);
        if (session && key == KEY_UNDO) undoLastChange(state, options, session);
        // What was changed in this pass is saved before Esc ends the process.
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
    if (!loadFrame(state, options->directory, frame)) return FRAME_FAILED;
    if (session) {
        beginSession(state, options, previous, frame, session);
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
    if (session) saveFrameIdentities(state, options, session);
    int written = writeFrameCopy(state, options->directory, frame);
    if (options->propagate) keepBoxes(state, frame, previous);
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
        if (outcome == ANNOTATION_ENDED) return STATUS_SUCCESS;
        if (outcome == FRAME_FAILED) anyFailed = 1;
    }
    return anyFailed ? STATUS_FAILED : STATUS_SUCCESS;
}

static int runAnnotation(const AnnotationOptions* options) {
    AnnotationState state = {};
    state.selected = -1;
    openWindows(&state);
    FrameSession session = {};
    FrameBoxes previous = {NO_FRAME, nullptr, 0};
    int status =
        annotateFrames(&state, options, options->interactive ? &session : nullptr, &previous);
    releaseIdentityHistory(&session.history);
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
    for (int frame = FIRST_FRAME; frame <= LAST_FRAME; frame++)
        names.push_back(identityFileName(directory, frame));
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
    if (!parseArguments(argc, argv, &options)) {
        fputs(USAGE, stderr);
        return STATUS_USAGE;
    }
    if (!fileNamesFit(options.directory)) {
        reportLine(PROGRAM_NAME,
                   "the directory %s is too long: its file names do not fit in %d characters",
                   options.directory, TEXT_BUFFER_SIZE - 1);
        return STATUS_FAILED;
    }
    if (!prepareDisplay(&options)) return STATUS_USAGE;
    if (options.interactive && options.save) removeIdentityLeftovers(options.directory);
    try {
        return runAnnotation(&options);
    } catch (const cv::Exception& exception) {
        reportLine(PROGRAM_NAME, "the image library failed: %s", exception.what());
    } catch (const std::exception& exception) {
        reportLine(PROGRAM_NAME, "%s", exception.what());
    }
    return STATUS_FAILED;
}
