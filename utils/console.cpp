// console.cpp - the programs' messages, the Enter prompt, fatal errors, warnings and the in-place
// progress indicators.
#include "utils/console.h"
#include "utils/exit_status.h"

#include <cstdarg>
#include <cstdlib>

enum {
    FRAME_COUNT = 4,
    SPINNER_ERASE_COUNT = 5,
    PERCENT_ERASE_COUNT = 10,
    MESSAGE_ERASE_COUNT = 64
};

static const char BACKSPACE = '\b';
static const int STEP_BEFORE_FIRST_FRAME = -1;

static const char* const spinnerFrames[FRAME_COUNT] = {"   ", ".  ", ".. ", "..."};

static int spinnerStep = STEP_BEFORE_FIRST_FRAME;
static int percentStep = STEP_BEFORE_FIRST_FRAME;
static int messageStep = STEP_BEFORE_FIRST_FRAME;

// Moves the step to the next frame, back to the first after the last, and
// returns that frame.
static const char* nextFrame(int* step) {
    *step = *step < FRAME_COUNT - 1 ? *step + 1 : 0;
    return spinnerFrames[*step];
}

void reportLine(const char* program, const char* format, ...) {
    fprintf(stderr, "%s: ", program);
    va_list arguments;
    va_start(arguments, format);
    vfprintf(stderr, format, arguments);
    va_end(arguments);
    fputc('\n', stderr);
}

void waitForEnter(FILE* stream) {
    fputs("PRESS ENTER TO EXIT\n", stream);
    fflush(stream);
    // One character is enough: a console delivers it only once Enter is
    // pressed, and at end of input getchar returns at once.
    getchar();
}

void fatalError(const char* format, ...) {
    fputs("ERROR ", stderr);
    va_list arguments;
    va_start(arguments, format);
    vfprintf(stderr, format, arguments);
    va_end(arguments);
    fputc('\n', stderr);
    waitForEnter(stderr);
    exit(EXIT_STATUS_FAILURE);
}

void warning(const char* format, ...) {
    fputs("WARNING ", stderr);
    va_list arguments;
    va_start(arguments, format);
    vfprintf(stderr, format, arguments);
    va_end(arguments);
}

void progressSpinner(int flag) {
    eraseChars(stderr, SPINNER_ERASE_COUNT);
    if (flag) return;
    fprintf(stderr, " %s ", nextFrame(&spinnerStep));
    fflush(stderr);
}

void progressPercent(int flag, float percentage) {
    if (flag) return;
    // The erase stays at 10 even after a percentage of 10 or more has made
    // the previous text 11 characters long.
    eraseChars(stderr, PERCENT_ERASE_COUNT);
    fprintf(stderr, " %2.2f%c%s ", (double)percentage, '%', nextFrame(&percentStep));
    fflush(stderr);
}

void progressMessage(int flag, const char* format, ...) {
    eraseChars(stderr, MESSAGE_ERASE_COUNT);
    if (format) {
        va_list arguments;
        va_start(arguments, format);
        vfprintf(stderr, format, arguments);
        va_end(arguments);
    }
    if (flag) {
        // The next running display starts again with the first frame.
        messageStep = STEP_BEFORE_FIRST_FRAME;
        return;
    }
    fprintf(stderr, " %s ", nextFrame(&messageStep));
    fflush(stderr);
}

void eraseChars(FILE* stream, int count) {
    for (int i = 0; i < count; i++)
        fputc(BACKSPACE, stream);
}
