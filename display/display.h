// display.h - the window system, frame images, drawing boxes, identity
// colours and the palette, the annotation mouse handlers, a rubber-band
// rectangle selection, and image conversions.
//
// Images are cv::Mat; an empty Mat is the null image. Frames are 8-bit, three
// channels in blue, green, red order, rows counted from the top. Colours are
// cv::Scalar (blue, green, red, 0). Drawing routines draw into the image they
// are given and show nothing; every rectangle is cv::rectangle with inclusive
// corners, line type 8 and no fractional bits. No routine here lets an OpenCV
// exception out that the routine's own arguments could not cause.
#ifndef DISPLAY_DISPLAY_H
#define DISPLAY_DISPLAY_H

#include "files/files.h"

#include <opencv2/core.hpp>

#include <cstdint>

// ---- The annotation state ------------------------------------------------------

constexpr int32_t PALETTE_SIZE = 10;
constexpr int32_t PALETTE_WIDTH = 100;
constexpr int32_t PALETTE_BAND_HEIGHT = 50;

// The one record of an annotation run, shared by the driver, createPalette
// and the two mouse handlers (its address is their user datum). At start every
// field is zero or empty except selected, which is -1.
struct AnnotationState {
    cv::Mat origImage;    // current frame as read; never drawn on; empty between frames
    cv::Mat frameImage;   // copy shown in "frame": boxes in green, selection in magenta
    cv::Mat selectImage;  // copy shown in "select": identity boxes, selection in magenta
    cv::Mat paletteImage; // the palette shown in "col"; made once by createPalette
    Box* boxes;       // current frame's boxes (malloc), owned by the driver; null between frames
    int32_t boxCount; // entries in boxes
    int32_t selected; // index into boxes of the selected box, -1 for none (written by onFrameMouse)
    int32_t paletteSize;   // number of identities; createPalette sets PALETTE_SIZE
    uint8_t refreshFrame;  // set by onFrameMouse when selected changed; cleared by the driver
    uint8_t refreshSelect; // set by onPaletteMouse when it wrote an identity; cleared by the driver
};

// ---- Window system -------------------------------------------------------------

// 1 when windows can be opened: a window platform other than xcb chosen in
// QT_QPA_PLATFORM, WAYLAND_DISPLAY set, or a DISPLAY whose server answers (a
// remote one is taken on trust); else 0.
int hasDisplay(void);

// Makes the image library open its windows offscreen, where nobody sees them;
// must come before the first window.
void useOffscreenWindows(void);

// When the user set neither XDG_RUNTIME_DIR nor QT_LOGGING_RULES, turns off
// the window system's uncategorised warnings, whose one line on a server is
// that XDG_RUNTIME_DIR is not set; must come before the first window.
void quietWindowSystem(void);

// ---- Constants the display routines share -------------------------------------

// Every rectangle: 8-connected lines with no fractional bits.
constexpr int32_t RECTANGLE_LINE_TYPE = 8;
constexpr int32_t RECTANGLE_FRACTION_BITS = 0;

// The window system hands a pointer left of or above a window over as a 16-bit
// coordinate wrapped round to just below 65536: a coordinate above this limit
// is taken as 0, before clamping, rather than as the right or bottom edge.
constexpr int32_t WRAPPED_POINTER_LIMIT = 60000;

// ---- Frame images ----------------------------------------------------------------

// Reads the image at path as an 8-bit, 3-channel colour image into *image.
// FILE_READ; FILE_MISSING when no file has that name; FILE_UNREADABLE when it
// is no regular file or the image library cannot decode it (its exceptions are
// caught). *image is then empty. Prints nothing.
FileStatus readFrameImage(const char* path, cv::Mat* image);

// ---- Box drawing and identity colours ------------------------------------------

const cv::Scalar BOX_COLOUR(0, 255, 0);
const cv::Scalar SELECTED_COLOUR(255, 0, 255);

// Draws the box grown by margin on every side, with the given thickness
// (negative fills).
void drawBox(cv::Mat& image, const Box& box, const cv::Scalar& colour, int margin, int thickness);

// Draws in green every box whose score is greater than BOX_SCORE_CUTOFF.
void drawBoxes(cv::Mat& image, const Box* boxes, int32_t count, int thickness);

// Draws every box whose id is 0 or more in identityColour(id, n); scores are
// not looked at.
void drawIdentityBoxes(cv::Mat& image, const Box* boxes, int32_t count, int thickness, int32_t n);

// Prints "ids: %d %d\n" with the pair's indices and draws box first of boxes1
// into image1 and box second of boxes2 into image2, in green, thickness 1. A
// negative index draws nothing for its frame.
void drawNodePair(cv::Mat& image1, const Box* boxes1, cv::Mat& image2, const Box* boxes2,
                  const NodePair* pairs, int32_t index);

// Paints the image black and n bands of height image.rows / (n + 1) in the
// colours of identities 0 to n - 1, top to bottom.
void drawPalette(cv::Mat& image, int32_t n);

// Sets paletteSize to PALETTE_SIZE and makes and paints paletteImage
// (PALETTE_WIDTH wide, paletteSize * PALETTE_BAND_HEIGHT high, 8-bit, 3 channels).
void createPalette(AnnotationState* state);

// The colour of identity k; black for a negative k. Grows the process-wide
// colour table to n + 1 entries first when it is smaller, reseeding the
// process-wide generator with 1112 (identity k has entry k + 1). A k whose
// entry lies beyond the table gives black; the table is never read outside.
cv::Scalar identityColour(int32_t k, int32_t n);

// The colour of one colour-table entry made from one draw (0 to RANDOM_MAX) of
// the process-wide generator: three base-255 digits of a value spread over 2^24.
cv::Scalar colourOfDraw(int32_t draw);

// ---- Box picking and identity assignment (annotation mouse handlers) ----------

// Mouse handler of "frame": a left press selects, among the boxes above the
// cut-off that contain the pointer, the one whose centre is nearest (lower
// index on ties), or none; refreshFrame = whether selected changed.
void onFrameMouse(int event, int x, int y, int flags, void* userdata);

// Mouse handler of "col": a left press gives box selected the identity
// ((paletteSize + 1) * y) / palette height, prints "%d %d\n" with it and
// paletteSize, removes the identity when it is paletteSize or more, and sets
// refreshSelect. Ignored without a selection or when selected is not below
// boxCount.
void onPaletteMouse(int event, int x, int y, int flags, void* userdata);

// ---- Rectangle selection -------------------------------------------------------

// The process-wide rubber-band selection; every field zero at start.
struct SelectionState {
    cv::Rect rect;    // current rectangle; width and height never negative
    uint8_t dragging; // set by a left press, cleared by the left release
    uint8_t done;     // set by a release ending a drag with positive width and height
    cv::Point anchor; // the point of the last left press
};

// Mouse handler for a window showing the image passed as user datum (a
// cv::Mat*): follows a left-button drag between the press point and the
// pointer, clamped to the image.
void onSelectionMouse(int event, int x, int y, int flags, void* userdata);

// Copies the rectangle into destination (which may be null); returns done as
// 0 or 1.
int getSelection(cv::Rect* destination);

// Clears done.
void resetSelectionDone(void);

// done as 0 or 1.
int isSelectionDone(void);

// dragging as 0 or 1.
int isSelecting(void);

// During a drag with a non-empty rectangle: inverts the rectangle's pixels
// (the part of it on the image) and outlines it in green (one past its right
// and bottom edges); returns 1. Does nothing and returns 0 otherwise or for an
// empty image.
int drawSelection(cv::Mat& image);

// ---- Image and array conversions -------------------------------------------------
// Value arrays hold width * height doubles in row-major order, 1.0 standing for
// 255. Arrays a routine allocates come from malloc; images it creates belong to
// the caller. A caller's destination must have the stated size, depth and
// channels.

// Channel channel (0 to 3) of every pixel divided by 255, into destination
// (allocated when null); returns it. Returns null, writing nothing, for a
// channel outside 0 to 3 or when the array cannot be allocated.
double* channelToDoubles(const cv::Mat& image, int channel, double* destination);

// Channels 0, 1 and 2 divided by 255 into the arrays given; a null array is
// skipped. Nothing is allocated.
void channelsToDoubles(const cv::Mat& image, double* channel0, double* channel1, double* channel2);

// Writes value * 255 (rounded, saturated) into every channel of each pixel of
// the width x height area; creates an 8-bit one-channel image when destination
// is empty. Returns the image. A destination smaller than width x height gets
// only the part that lies on it; with no destination and a width or height of
// 0 or less, returns an empty Mat.
cv::Mat doublesToGreyImage(const double* values, int width, int height, cv::Mat destination);

// False colour from HSV of an 8-bit 3-channel blue-green-red (or red-green-
// blue) source into destination (created when empty); returns it. Returns an
// empty Mat, leaving destination alone, when the source is empty or not 8-bit
// three-channel.
cv::Mat falseColourBgr(const cv::Mat& source, cv::Mat destination);
cv::Mat falseColourRgb(const cv::Mat& source, cv::Mat destination);

// Median filter with a (2k + 1) square aperture; into destination when it is
// not empty, else into a new image of the source's size, depth and channels.
// Returns an empty Mat where cv::medianBlur cannot work: apertures above 5
// (k > 2) take only 8-bit images, 3 and 5 take 8-bit, 16-bit and float, and a
// negative k is refused.
cv::Mat medianSmooth(const cv::Mat& source, cv::Mat destination, int k);

#endif
