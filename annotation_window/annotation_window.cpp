// annotation_window.cpp - the annotation windows and their event loop: a range
// of frames shown with their boxes, identities given by clicks or typed numbers
// (kept in identity files, undone, proposed along the tracks), and each frame
// copied out as read.
#include "annotation_window/annotation_window.h"
#include "annotation_window/key_queue.h"

#include "annotation/annotation.h"
#include "display/annotation_overlay.h"
#include "display/annotation_state.h"
#include "display/drawing.h"
#include "display/frame_image.h"
#include "display/identity_colours.h"
#include "display/palette.h"
#include "display/palette_grid.h"
#include "display/picking.h"
#include "display/typed_identity.h"
#include "display/window_layout.h"
#include "display/window_system.h"
#include "files/files.h"
#include "utils/console.h"
#include "utils/exit_status.h"
#include "utils/format.h"
#include "utils/parallel.h"
#include "utils/status.h"

#include <opencv2/highgui.hpp>
#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

enum {
    KEY_WAIT_MILLISECONDS = 10,
    KEY_LOW_BITS = 0xFF,
    KEY_ESCAPE = 27,
    KEY_SPACE = 32,
    KEY_UNDO = 'u',
    KEY_BACK = 'b',
    BOX_THICKNESS = 1,
    IDENTITY_THICKNESS = 2,
    PROPOSAL_THICKNESS = 1, // an identity proposed, not yet given or accepted
    SELECTION_MARGIN = 1,
    SELECTION_THICKNESS = 2,
    WINDOW_FLAGS = cv::WINDOW_AUTOSIZE | cv::WINDOW_GUI_NORMAL
};

static const char* const FRAME_WINDOW = "frame";
static const char* const SELECT_WINDOW = "select";
static const char* const PALETTE_WINDOW = "col";
// The windows' own corners, where they stand when they fit there.
enum { FRAME_AND_SELECT = 2, ALL_WINDOWS = 3 };
static const cv::Point FRAME_CORNER(1, 1), SELECT_CORNER(1, 500), PALETTE_CORNER(800, 1);
static const char* const PROGRAM_NAME = ANNOTATE_PROGRAM_NAME;

namespace {

// How a frame was left.
enum FrameOutcome { FRAME_NEXT, FRAME_BACK, ANNOTATION_ENDED };

// What an interactive frame shows beyond the boxes: the frame number, the
// number being typed and the identities marked in "frame".
struct FrameView {
    FrameSession* session; // null for a run without --interactive
    TrackSession* tracks;  // null for a run without --propagate
    int32_t frame;
    TypedIdentity typed; // cleared whenever a frame is reached
};

// The names of one frame's files, formed once the frame is reached.
struct FrameNames {
    char image[TEXT_BUFFER_SIZE];
    char boxes[TEXT_BUFFER_SIZE];
    char copy[TEXT_BUFFER_SIZE];
};

} // namespace

static int formFrameNames(const char* directory, int32_t frame, FrameNames* names) {
    return formName(names->image, TEXT_BUFFER_SIZE, FRAME_IMAGE_PATTERN, directory, frame) &&
           formName(names->boxes, TEXT_BUFFER_SIZE, BOX_FILE_PATTERN, directory, DEFAULT_CLASS,
                    frame) &&
           formName(names->copy, TEXT_BUFFER_SIZE, FRAME_COPY_PATTERN, directory, frame);
}

// The last frame's names are the longest, so when they fit every name does.
int fileNamesFit(const char* directory, int32_t last) {
    FrameNames names;
    char identityFile[TEXT_BUFFER_SIZE];
    return formFrameNames(directory, last, &names) &&
           formName(identityFile, TEXT_BUFFER_SIZE, IDENTITY_FILE_PATTERN, directory, DEFAULT_CLASS,
                    last);
}

// A range the user gave must lie within the frames of the directory: both of
// its ends need an image. The default range keeps its old rule, under which a
// missing frame anywhere is skipped with a warning.
int rangeEndsPresent(const AnnotationOptions* options) {
    if (!options->rangeGiven) return 1;
    const int32_t ends[] = {options->first, options->last};
    for (int32_t frame : ends) {
        FrameNames names;
        formFrameNames(options->rules.directory, frame, &names);
        cv::Mat image;
        if (readFrameImage(names.image, &image).code() != StatusCode::missing) continue;
        reportLine(PROGRAM_NAME,
                   "frame %d lies outside the frames of %s: its image %s is missing (--first and "
                   "--last must name frames that have an image)",
                   frame, options->rules.directory, names.image);
        return 0;
    }
    return 1;
}

// Returns 0 when the run cannot go on: without a display nobody could press
// the keys an interactive run waits for.
int prepareDisplay(const AnnotationOptions* options) {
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

// The size of the first frame image of the walk that can be read: the windows
// are placed for it before the first frame is shown. Empty when none can be.
static cv::Size firstFrameSize(const AnnotationOptions* options) {
    for (int32_t frame = options->start; frame <= options->last; frame++) {
        FrameNames names;
        formFrameNames(options->rules.directory, frame, &names);
        cv::Mat image;
        if (readFrameImage(names.image, &image).ok()) return image.size();
    }
    return cv::Size();
}

// Ten identities keep the band palette; any other number gets the grid of
// numbered cells, sized to the room the two frame windows at positions leave
// on the screen. Returns 0 when the grid cannot be made.
static int makePalette(AnnotationState* state, int32_t identities, const cv::Size* sizes,
                       const cv::Point* positions, const cv::Rect& screen) {
    if (identities == PALETTE_SIZE) {
        createPalette(state);
        return 1;
    }
    cv::Size rooms[WINDOW_ROOM_CAPACITY];
    int32_t roomCount =
        windowRooms(sizes, positions, FRAME_AND_SELECT, screen, WINDOW_DECORATION, rooms);
    return createPaletteGrid(state, identities, paletteGridRoom(identities, rooms, roomCount));
}

// Makes the palette and puts the three windows at their own corners when there
// they lie on the screen and none covers another's image; else all three go
// where placeWindows puts them. Returns 0 when the palette cannot be made.
static int layOutWindows(AnnotationState* state, int32_t identities, cv::Size frameSize,
                         cv::Point* positions) {
    const cv::Point corners[ALL_WINDOWS] = {FRAME_CORNER, SELECT_CORNER, PALETTE_CORNER};
    cv::Rect screen = screenArea();
    cv::Size sizes[ALL_WINDOWS] = {frameSize, frameSize, cv::Size()};
    if (windowsFitAt(sizes, corners, FRAME_AND_SELECT, screen, WINDOW_DECORATION)) {
        if (!makePalette(state, identities, sizes, corners, screen)) return 0;
        sizes[ALL_WINDOWS - 1] = state->paletteImage.size();
        if (windowsFitAt(sizes, corners, ALL_WINDOWS, screen, WINDOW_DECORATION)) {
            std::copy(corners, corners + ALL_WINDOWS, positions);
            return 1;
        }
    }
    placeWindows(sizes, FRAME_AND_SELECT, screen, WINDOW_DECORATION, positions);
    if (!makePalette(state, identities, sizes, positions, screen)) return 0;
    sizes[ALL_WINDOWS - 1] = state->paletteImage.size();
    placeWindows(sizes, ALL_WINDOWS, screen, WINDOW_DECORATION, positions);
    return 1;
}

// Returns 0 when the palette cannot be made.
static int openWindows(AnnotationState* state, int32_t identities, cv::Size frameSize) {
    cv::Point positions[ALL_WINDOWS];
    if (!layOutWindows(state, identities, frameSize, positions)) return 0;
    cv::MouseCallback onPalette =
        identities == PALETTE_SIZE ? onPaletteMouse : onPaletteGridMouse;
    openWindow(FRAME_WINDOW, positions[0]);
    openWindow(SELECT_WINDOW, positions[1]);
    cv::setMouseCallback(FRAME_WINDOW, onFrameMouse, state);
    openWindow(PALETTE_WINDOW, positions[2]);
    // The palette is shown this once and never redrawn.
    cv::imshow(PALETTE_WINDOW, state->paletteImage);
    cv::setMouseCallback(PALETTE_WINDOW, onPalette, state);
    return 1;
}

// ---- Redrawing ----------------------------------------------------------------------

// "frame %d", and the number being typed after it.
static void drawFrameLabel(cv::Mat& image, const FrameView* view) {
    char label[TEXT_BUFFER_SIZE];
    if (view->typed.digitCount > 0)
        formName(label, TEXT_BUFFER_SIZE, "frame %d  identity %d_", view->frame, view->typed.value);
    else
        formName(label, TEXT_BUFFER_SIZE, "frame %d", view->frame);
    drawCornerLabel(image, label);
}

// The identities marked inside the green outlines, so only on the boxes drawBoxes draws.
static void markIdentities(cv::Mat& image, const AnnotationState* state) {
    for (int32_t i = 0; i < state->boxCount; i++) {
        if (state->boxes[i].score > BOX_SCORE_CUTOFF)
            drawDistinctIdentityBoxes(image, &state->boxes[i], 1, state->paletteSize,
                                      IDENTITY_MARK_MARGIN, IDENTITY_MARK_THICKNESS);
    }
}

static void drawSelected(cv::Mat& image, const AnnotationState* state) {
    // A selection made in the previous frame may name no box of this one.
    if (state->selected < 0 || state->selected >= state->boxCount) return;
    drawBox(image, state->boxes[state->selected], SELECTED_COLOUR, SELECTION_MARGIN,
            SELECTION_THICKNESS);
}

// Every redraw starts again from the untouched frame, so no outline of an
// earlier selection or identity remains. Only an interactive frame carries
// the marks and the label: a run without --interactive shows what it always did.
static void drawFrameImage(AnnotationState* state, const FrameView* view) {
    state->origImage.copyTo(state->frameImage);
    drawBoxes(state->frameImage, state->boxes, state->boxCount, BOX_THICKNESS);
    if (view->session) markIdentities(state->frameImage, state);
    drawSelected(state->frameImage, state);
}

// With proposals, an identity a person gave or accepted is outlined as
// always and a proposal thinner, so the two are told apart at a glance.
static void drawIdentityOutlines(AnnotationState* state, const FrameView* view) {
    if (!view->tracks) {
        drawDistinctIdentityBoxes(state->selectImage, state->boxes, state->boxCount,
                                  state->paletteSize, 0, IDENTITY_THICKNESS);
        return;
    }
    for (int32_t b = 0; b < state->boxCount; b++) {
        bool given = trackIdentityGiven(*view->tracks, view->frame, b) ||
                     state->boxes[b].id != trackFrameIdentity(*view->tracks, view->frame, b);
        drawDistinctIdentityBoxes(state->selectImage, &state->boxes[b], 1, state->paletteSize, 0,
                                  given ? IDENTITY_THICKNESS : PROPOSAL_THICKNESS);
    }
}

static void drawSelectImage(AnnotationState* state, const FrameView* view, int withSelection) {
    state->origImage.copyTo(state->selectImage);
    drawIdentityOutlines(state, view);
    if (withSelection) drawSelected(state->selectImage, state);
    if (view->session) drawFrameLabel(state->selectImage, view);
}

static void showFrame(const AnnotationState* state) {
    cv::imshow(FRAME_WINDOW, state->frameImage);
    cv::imshow(SELECT_WINDOW, state->selectImage);
}

// After an identity is given, "select" shows the box in its identity colour
// only, without the magenta frame that "frame" keeps.
static void redrawBoth(AnnotationState* state, const FrameView* view, int withSelection) {
    drawFrameImage(state, view);
    drawSelectImage(state, view, withSelection);
    showFrame(state);
}

// The frame flag first: when both are set, the second drawing of "select",
// without the magenta frame, is the one shown.
static void redraw(AnnotationState* state, const FrameView* view) {
    if (state->refreshFrame) {
        state->refreshFrame = 0;
        redrawBoth(state, view, 1);
    }
    if (state->refreshSelect) {
        state->refreshSelect = 0;
        redrawBoth(state, view, 0);
    }
}

// ---- One frame ------------------------------------------------------------------------

// The mouse handlers run inside this wait; keys pressed together come one by
// one. No key gives -1.
static int readKey(void) {
    return (int8_t)(nextKey(KEY_WAIT_MILLISECONDS) & KEY_LOW_BITS);
}

// Feeds the key to the typed number; a committed number goes to the selected
// box as a palette click would. Returns 1 when the key was the typing's.
static int typeKey(AnnotationState* state, FrameView* view, int key) {
    int32_t identity = NO_IDENTITY;
    TypedKeyOutcome outcome = typeIdentityKey(&view->typed, key, state->paletteSize, &identity);
    if (outcome == TYPED_KEY_NOT_TAKEN) return 0;
    if (outcome == TYPED_KEY_COMMITTED && !giveSelectedIdentity(state, identity))
        reportLine(PROGRAM_NAME, "select a box before typing its identity");
    // The label shows the number as it grows, and clears with it.
    state->refreshSelect = 1;
    return 1;
}

static int undoChange(FrameView* view, const SessionRules* rules) {
    if (!view->tracks) return undoLastChange(view->session, rules);
    if (!undoTrackCorrection(view->tracks, view->session, rules)) return 0;
    noteIdentityChanges(view->session, rules);
    return 1;
}

// The other keys of an interactive frame: space, b, u and Esc. Returns the
// way the frame is left, or -1 to stay.
static int takeFrameKey(AnnotationState* state, const AnnotationOptions* options, FrameView* view,
                        int key) {
    if (key == KEY_SPACE) return FRAME_NEXT;
    if (key == KEY_ESCAPE) return ANNOTATION_ENDED;
    if (key == KEY_UNDO && undoChange(view, &options->rules)) redrawBoth(state, view, 0);
    if (key != KEY_BACK) return -1;
    if (view->frame > options->first) return FRAME_BACK;
    reportLine(PROGRAM_NAME, "frame %d is the first of the range: there is no frame before it",
               view->frame);
    return -1;
}

// Takes keys, the first one given, and redraws on the handlers' flags until
// the frame is left; keeps every identity change. Digits, and the Enter,
// Backspace and Esc that finish or clear them, go to the typed number first.
static FrameOutcome interact(AnnotationState* state, const AnnotationOptions* options,
                             FrameView* view, int key) {
    for (;; key = readKey()) {
        int typed = typeKey(state, view, key);
        // Read before redraw clears it: the flag says an identity may have been written.
        int identityWritten = state->refreshSelect;
        // The exchanges a correction brings are drawn with it.
        if (identityWritten && view->tracks) takeTrackCorrections(view->tracks, view->session);
        redraw(state, view);
        if (identityWritten) noteIdentityChanges(view->session, &options->rules);
        if (typed) continue;
        // What was changed in this pass is saved before the frame is left.
        int outcome = takeFrameKey(state, options, view, key);
        if (outcome >= 0) return (FrameOutcome)outcome;
    }
}

// The frame image as a 3-channel 8-bit colour image, or an empty image after
// a warning that names the file.
static cv::Mat loadFrameImage(const char* name, int32_t frame) {
    cv::Mat image;
    StatusCode status = readFrameImage(name, &image).code();
    if (status == StatusCode::missing)
        warning("the frame image %s is missing: frame %d skipped\n", name, frame);
    else if (status != StatusCode::ok)
        warning("cannot load the frame image %s: frame %d skipped\n", name, frame);
    return image;
}

// Loads the frame image and its boxes; a missing box file gives a frame
// without boxes. Returns 0 when the image cannot be loaded.
static int loadFrame(AnnotationState* state, const FrameNames* names, int32_t frame) {
    state->origImage = loadFrameImage(names->image, frame);
    if (state->origImage.empty()) return 0;
    state->boxCount = 0;
    state->boxes = readBoxes(names->boxes, nullptr, &state->boxCount);
    return 1;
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

// The selection and the refresh flags are carried to the next frame.
static void releaseFrame(AnnotationState* state) {
    free(state->boxes);
    state->boxes = nullptr;
    state->boxCount = 0;
    state->origImage.release();
    state->frameImage.release();
    state->selectImage.release();
}

// view->session is null for a run without --interactive, which keeps no
// identity. A frame that cannot be loaded, or whose copy cannot be written,
// sets *failed; one that cannot be loaded is passed in the direction of travel.
static FrameOutcome annotateFrame(AnnotationState* state, const AnnotationOptions* options,
                                  FrameView* view, int32_t frame, FrameOutcome travel,
                                  int* failed) {
    FrameNames names;
    // fileNamesFit checked the longest names before the first frame.
    formFrameNames(options->rules.directory, frame, &names);
    if (!loadFrame(state, &names, frame)) {
        *failed = 1;
        return travel;
    }
    view->frame = frame;
    view->typed = TypedIdentity{0, 0};
    // The identities loaded or proposed show at once.
    if (view->session)
        beginFrameSession(view->session, &options->rules, frame, state->boxes, state->boxCount,
                          state->paletteSize);
    if (view->tracks) {
        showTrackIdentities(*view->tracks, view->session);
        // A frame opens with no box selected: a number typed on its arrival
        // must not go to a box the user has not picked in it.
        state->selected = -1;
    }
    state->frameImage = state->origImage.clone();
    state->selectImage = state->origImage.clone();
    drawBoxes(state->frameImage, state->boxes, state->boxCount, BOX_THICKNESS);
    if (view->session) {
        markIdentities(state->frameImage, state);
        drawSelectImage(state, view, 0);
    }
    showFrame(state);
    int key = readKey();
    // Without --interactive the range passes without stopping for the user.
    FrameOutcome outcome = options->interactive ? interact(state, options, view, key) : FRAME_NEXT;
    if (outcome == ANNOTATION_ENDED) {
        releaseFrame(state);
        return outcome;
    }
    if (view->session) saveFrameIdentities(view->session, &options->rules);
    if (view->tracks) acceptTrackFrame(view->tracks, frame);
    if (!writeFrameCopy(state, names.copy)) *failed = 1;
    releaseFrame(state);
    return outcome;
}

// ---- The run ------------------------------------------------------------------------------

// Esc ends the walk at once, whatever happened to earlier frames: status 0.
static int annotateFrames(AnnotationState* state, const AnnotationOptions* options,
                          FrameView* view) {
    int anyFailed = 0;
    FrameOutcome travel = FRAME_NEXT;
    int32_t frame = options->start;
    while (frame <= options->last) {
        travel = annotateFrame(state, options, view, frame, travel, &anyFailed);
        if (travel == ANNOTATION_ENDED) return EXIT_STATUS_SUCCESS;
        frame += travel == FRAME_BACK ? -1 : 1;
        // Passing frames without images backwards ends at the range's start.
        if (frame < options->first) {
            frame = options->first;
            travel = FRAME_NEXT;
        }
    }
    return anyFailed ? EXIT_STATUS_FAILURE : EXIT_STATUS_SUCCESS;
}

// Proposals are a help: without them the run goes on as a plain session.
static void startProposals(const AnnotationOptions* options, TrackSession* tracks) {
    TrackSource source = TrackSource::tracker;
    Status status = startRunProposals(&options->rules, options->first, options->last,
                                      options->identities, availableCores(), tracks, &source);
    if (!status.ok()) {
        warning("no proposals: %s\n", status.message().c_str());
        return;
    }
    int32_t trackCount = (int32_t)tracks->trackCells.size();
    if (source == TrackSource::trackFiles)
        reportLine(PROGRAM_NAME,
                   "proposals along the %d tracks of the track files of frames %d to %d",
                   trackCount, options->first, options->last);
    else
        reportLine(PROGRAM_NAME,
                   "proposals along %d tracks (and %d too short to propose), tracked at once over "
                   "frames %d to %d",
                   trackCount - (int32_t)tracks->unproposed.size(),
                   (int32_t)tracks->unproposed.size(), options->first, options->last);
}

// Every press on a box draws its magenta frame, even when the box was
// selected already, so that the user sees each click taken.
static void onFrameMouseShown(int event, int x, int y, int flags, void* userdata) {
    onFrameMouse(event, x, y, flags, userdata);
    AnnotationState* state = (AnnotationState*)userdata;
    if (event == cv::EVENT_LBUTTONDOWN && state && state->selected >= 0) state->refreshFrame = 1;
}

int runAnnotation(const AnnotationOptions* options) {
    AnnotationState state = {};
    state.selected = -1;
    if (!openWindows(&state, options->identities, firstFrameSize(options))) {
        reportLine(PROGRAM_NAME, "cannot make the palette of %d identities", options->identities);
        return EXIT_STATUS_FAILURE;
    }
    startKeyQueue();
    FrameSession session = {};
    TrackSession tracks;
    if (options->rules.propagate) {
        startProposals(options, &tracks);
        cv::setMouseCallback(FRAME_WINDOW, onFrameMouseShown, &state);
    }
    FrameView view = {options->interactive ? &session : nullptr,
                      options->rules.propagate ? &tracks : nullptr, NO_FRAME, TypedIdentity{0, 0}};
    int status = annotateFrames(&state, options, &view);
    stopKeyQueue();
    releaseFrameSession(&session);
    // The windows stay, but the handlers must not keep the address of a
    // record that ends here.
    cv::setMouseCallback(FRAME_WINDOW, nullptr, nullptr);
    cv::setMouseCallback(PALETTE_WINDOW, nullptr, nullptr);
    return status;
}

// A save killed before its rename leaves its temporary file beside the
// identity file; a run that saves removes those of the frame range first.
void removeIdentityLeftovers(const AnnotationOptions* options) {
    const char* directory = options->rules.directory;
    std::vector<std::string> names;
    char formed[TEXT_BUFFER_SIZE];
    for (int32_t frame = options->first; frame <= options->last; frame++)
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
