// annotation_window.h - the annotation program's windows and event loop: the
// windows "frame", "select" and "col" (their handlers are display/'s), a walk over a
// range of frames that shows each frame's boxes and takes the user's keys, and
// the checks a run makes before its first window.
//
// The rules of a session (identity files, undo, proposals) come from
// annotation/; the command line is the driver's. Every routine reports its
// errors and warnings on standard error behind ANNOTATE_PROGRAM_NAME.
#ifndef ANNOTATION_WINDOW_ANNOTATION_WINDOW_H
#define ANNOTATION_WINDOW_ANNOTATION_WINDOW_H

#include "annotation/annotation.h"

#include <cstdint>
#include <string>

// The name that the run's messages begin with.
const char* const ANNOTATE_PROGRAM_NAME = "annotate";

enum { NO_FRAME = -1 }; // no frame: none shown yet, or no --start given

// The command line: the session's rules and whether the user is asked.
struct AnnotationOptions {
    SessionRules rules;
    int interactive; // 1: each frame stays until the user presses space
    int32_t first;   // the range of frames, first <= start <= last
    int32_t last;
    int32_t start;         // the frame shown first; NO_FRAME until set, then first by default
    int32_t rangeGiven;    // 1: --first or --last was given, so both ends must have an image
    int32_t identities;    // the session's identities, 0 to identities - 1
    std::string directory; // the prefix as taken, which rules.directory points into
};

// 1 when every file name of the frames up to last, formed with the directory
// prefix, fits in TEXT_BUFFER_SIZE characters; else 0. Prints nothing.
int fileNamesFit(const char* directory, int32_t last);

// 1 when the range was left to its default or both of its ends have a frame
// image; else 0 after naming the missing image.
int rangeEndsPresent(const AnnotationOptions* options);

// Makes the windows open offscreen, with a warning, when there is no display.
// Returns 0 after an error when the run is interactive and there is no display.
int prepareDisplay(const AnnotationOptions* options);

// Opens the windows and walks the frames from options->start, each frame
// shown, interacted with when interactive, and its copy written as read.
// Returns EXIT_STATUS_SUCCESS (also on Esc), or EXIT_STATUS_FAILURE when the
// palette cannot be made or a frame could not be loaded or copied. OpenCV's
// exceptions and std::bad_alloc pass to the caller.
int runAnnotation(const AnnotationOptions* options);

// Removes the temporary files that saves killed before their rename left
// beside the identity files of the range, with a note when there were any.
void removeIdentityLeftovers(const AnnotationOptions* options);

#endif
