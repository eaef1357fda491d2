// display.h - the window system, frame images, drawing boxes, identity
// colours and the palette, the annotation mouse handlers, a rubber-band
// rectangle selection, image conversions, and tracks, matches, charts, PNG
// and video output.
//
// Images are cv::Mat; an empty Mat is the null image. Frames are 8-bit, three
// channels in blue, green, red order, rows counted from the top. Colours are
// cv::Scalar (blue, green, red, 0). Drawing routines draw into the image they
// are given and show nothing; every rectangle is cv::rectangle with inclusive
// corners, line type 8 and no fractional bits. No routine here lets an OpenCV
// exception out that the routine's own arguments could not cause.
//
// Sessions with more identities than the band palette holds use the grid
// palette: distinctIdentityColour for their colours, createPaletteGrid and
// onPaletteGridMouse for the window "col", typeIdentityKey for identities
// typed as numbers, and the overlays below for the frame number and the
// identities marked in "frame".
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
    cv::Mat paletteImage; // the palette shown in "col"; made once by createPalette(Grid)
    Box* boxes;       // current frame's boxes (malloc), owned by the driver; null between frames
    int32_t boxCount; // entries in boxes
    int32_t selected; // index into boxes of the selected box, -1 for none (written by onFrameMouse)
    int32_t paletteSize;   // number of identities: PALETTE_SIZE, or createPaletteGrid's n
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
// Fails with StatusCode::missing when no file has that name and
// StatusCode::unreadable when it is no regular file or the image library
// cannot decode it (its exceptions are caught); *image is then empty. Prints
// nothing.
Status readFrameImage(const char* path, cv::Mat* image);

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

// ---- Distinct colours for many identities and for tracks -----------------------
// For more than PALETTE_SIZE identities the colours come from one fixed table,
// chosen greedily farthest-first in CIELAB (sRGB, D65) among the colours whose
// channels are multiples of 15, each entry the candidate farthest (CIE76) from
// BOX_COLOUR, SELECTED_COLOUR, black and every entry before it (lower
// candidate on ties). Every entry lies at least DISTINCT_COLOUR_MIN_DELTA_E from
// those three and from every other entry; the first TRACK_COLOUR_COUNT entries
// at least TRACK_COLOUR_MIN_DELTA_E. The band palette's ten colours do not
// reappear: two of them (identities 2 and 7) are only 12.6 apart.

enum { MAX_IDENTITIES = 100, TRACK_COLOUR_COUNT = 64 };
const double DISTINCT_COLOUR_MIN_DELTA_E = 20.0;
const double TRACK_COLOUR_MIN_DELTA_E = 24.0;

// The colour of identity k in a session of n identities: the band palette's
// identityColour(k, PALETTE_SIZE) when n is at most PALETTE_SIZE, else entry k
// of the distinct table (the same entry for every n above PALETTE_SIZE). Black for
// a k outside 0 to n - 1 or an n outside 1 to MAX_IDENTITIES.
cv::Scalar distinctIdentityColour(int32_t k, int32_t n);

// The colour of track number t: distinct-table entry t modulo TRACK_COLOUR_COUNT,
// so tracks that far apart share a colour. Black for a negative t.
cv::Scalar trackColour(int32_t t);

// Black or white, whichever contrasts more with the background (WCAG relative
// luminance); the contrast ratio is then at least 4.5 for every background.
cv::Scalar contrastingTextColour(const cv::Scalar& background);

// ---- The grid palette for up to MAX_IDENTITIES identities ---------------------
// Numbered square cells in rows of up to PALETTE_GRID_COLUMNS on black, each
// filled with its identity's distinctIdentityColour and carrying its number in
// contrastingTextColour; below them a wider "none" cell, dark grey with a light
// grey border, that removes the identity. Cell k sits in row k / columns and
// column k % columns. For n = 100 the image is 524 x 576 pixels.

enum {
    PALETTE_GRID_COLUMNS = 10,
    PALETTE_CELL_SIZE = 48,   // side of an identity cell, pixels
    PALETTE_CELL_GAP = 4,     // between cells, and around them all
    PALETTE_NONE_COLUMNS = 2, // the none cell is as wide as this many cells and their gap
    PALETTE_MISS = -2         // paletteGridHit's answer for a point on no cell
};

// The grid of a palette, derived from its identity count alone.
struct PaletteGridLayout {
    int32_t identityCount; // n, 1 to MAX_IDENTITIES
    int32_t columns;       // cells per row: n held to PALETTE_NONE_COLUMNS .. PALETTE_GRID_COLUMNS
    int32_t rows;          // rows of identity cells, the none cell's row not counted
    int32_t width;         // of the palette image, pixels
    int32_t height;
};

// Fills layout for n identities and returns 1; returns 0, leaving layout
// unchanged, for an n outside 1 to MAX_IDENTITIES or a null layout.
int paletteGridLayout(int32_t n, PaletteGridLayout* layout);

// The pixels of identity k's cell, or of the none cell for k = NO_IDENTITY; an
// empty rectangle for any other k.
cv::Rect paletteGridCell(const PaletteGridLayout& layout, int32_t k);

// The identity of the cell under (x, y), NO_IDENTITY on the none cell, or
// PALETTE_MISS on a gap, the margin or outside the palette.
int32_t paletteGridHit(const PaletteGridLayout& layout, int x, int y);

// Sets paletteSize to n and makes and paints paletteImage as the grid palette
// (8-bit, 3 channels); returns 1. Returns 0, changing nothing, for an n outside
// 1 to MAX_IDENTITIES or a null state.
int createPaletteGrid(AnnotationState* state, int32_t n);

// Gives box selected the identity (NO_IDENTITY removes it), prints "%d %d\n"
// with it (paletteSize for NO_IDENTITY, as onPaletteMouse prints) and
// paletteSize, sets refreshSelect and returns 1. Returns 0, changing nothing,
// without a frame, without a selection inside boxes, or for an identity
// outside NO_IDENTITY to paletteSize - 1.
int giveSelectedIdentity(AnnotationState* state, int32_t identity);

// Mouse handler of "col" showing createPaletteGrid's image: a left press on a
// cell gives its identity through giveSelectedIdentity. Ignored off the
// cells, and when paletteImage does not have the grid's size for paletteSize.
void onPaletteGridMouse(int event, int x, int y, int flags, void* userdata);

// ---- Identities typed as numbers -------------------------------------------------
// A small state machine over the keys of cv::waitKey (low 8 bits). Digits
// accumulate; a number is committed by Enter, or at once when no further digit
// could make an identity below n (so up to 100 identities every one takes at
// most two keys: "7" Enter, "27", and "0" alone). Backspace or Escape clears a
// number being typed. A digit that would make a number above n - 1 is refused
// and the number typed so far is kept.

enum TypedKeyOutcome {
    TYPED_KEY_NOT_TAKEN, // not the machine's key, or Enter, Backspace, Escape with nothing typed
    TYPED_KEY_PENDING,   // a digit was added; more may follow
    TYPED_KEY_COMMITTED, // *identity holds the identity typed; the machine is cleared
    TYPED_KEY_REFUSED,   // the digit would make no identity below n; nothing changed
    TYPED_KEY_CLEARED    // Backspace or Escape dropped the number being typed
};

// The machine's state; all zero is nothing typed.
struct TypedIdentity {
    int32_t value;      // the number typed so far, 0 to n - 1
    int32_t digitCount; // digits typed; 0 when nothing is being typed
};

// Feeds one key to the machine for a session of n identities. identity may be
// null; it is written only on TYPED_KEY_COMMITTED. A null typed or an n below 1
// takes no key.
TypedKeyOutcome typeIdentityKey(TypedIdentity* typed, int key, int32_t n, int32_t* identity);

// ---- Overlays for long sequences --------------------------------------------------

// Margin and thickness that draw an identity's outline just inside drawBoxes'
// green one, for marking in "frame" the boxes that have an identity.
enum { IDENTITY_MARK_MARGIN = -1, IDENTITY_MARK_THICKNESS = 1 };

// Draws every box whose id is 0 to n - 1 in distinctIdentityColour(id, n),
// grown by margin (negative shrinks) with the given thickness; scores are not
// looked at. With n = PALETTE_SIZE and margin 0 it draws what drawIdentityBoxes
// draws for the boxes whose ids are below n.
void drawDistinctIdentityBoxes(cv::Mat& image, const Box* boxes, int32_t count, int32_t n,
                               int margin, int thickness);

// Writes text in white on a black rectangle in the image's top-left corner,
// readable on any picture; returns the rectangle painted (clipped to the
// image). An empty image or a null or empty text draws nothing and returns an
// empty rectangle.
cv::Rect drawCornerLabel(cv::Mat& image, const char* text);

// ==== Tracks, matches, charts and image and video output =========================
// Pictures of results, drawn into images the caller owns; nothing is shown.
// Boxes carry labels (track numbers or identities, NO_IDENTITY for none) in a
// parallel int32_t array. A label's number is printed beside its box on a
// filled rectangle of the box's colour in contrastingTextColour, kept inside
// the image. Lines and outlines are drawn with line type 8, so every pixel is
// the same in every run.

// How labels become colours: trackColour(label) for LABELS_ARE_TRACKS,
// distinctIdentityColour(label, identityCount) for LABELS_ARE_IDENTITIES.
enum LabelKind { LABELS_ARE_TRACKS, LABELS_ARE_IDENTITIES };
struct LabelColours {
    LabelKind kind;
    int32_t identityCount; // n of distinctIdentityColour; unused for tracks
};

enum {
    TRAIL_LENGTH = 12, // centres kept per track: those of the last frames fed
    LABELLED_BOX_THICKNESS = 2,
    TRAIL_THICKNESS = 2,
    MATCH_LINE_THICKNESS = 1
};

// The centre of the box, halves dropped toward zero; exact for any corners.
cv::Point boxCentre(const Box& box);

// Draws the box as drawBox does with margin 0, after bringing corners far off
// the image to just outside it: the same pixels, but a thick outline of a box
// with corners near the int range's ends costs no time.
void drawBoxOutline(cv::Mat& image, const Box& box, const cv::Scalar& colour, int thickness);

// The colour of label; black for a negative label.
cv::Scalar labelColour(LabelColours colours, int32_t label);

// Draws number beside the box: above its top-left corner, or just inside its
// top when there is no room above, moved into the image. Returns the
// rectangle painted (clipped to the image); empty for an empty image.
cv::Rect drawBoxNumber(cv::Mat& image, const Box& box, int32_t number, const cv::Scalar& colour);

// Draws every box with a label of 0 or more in its label's colour, thickness
// LABELLED_BOX_THICKNESS, with the label beside it; boxes without a label as
// drawBoxes does. Scores of labelled boxes are not looked at. A null labels
// draws every box as unlabelled.
void drawLabelledBoxes(cv::Mat& image, const Box* boxes, const int32_t* labels, int32_t count,
                       LabelColours colours);

// One centre of a box, and the frame (counted from 0 by the trails) it was in.
struct TrailPoint {
    int32_t x;
    int32_t y;
    int32_t frame;
};

// The recent centres of one label, oldest first; length is 1 to TRAIL_LENGTH
// and every point's frame lies in the last TRAIL_LENGTH frames fed.
struct TrackTrail {
    int32_t label;
    int32_t length;
    TrailPoint points[TRAIL_LENGTH];
};

// The trails of the labels seen in the last TRAIL_LENGTH frames fed, so its
// memory is bounded by the boxes of those frames. All zero is empty; written
// only by addTrailFrame and freeTrackTrails.
struct TrackTrails {
    TrackTrail* trails; // malloc, ascending labels, count entries
    int32_t count;
    int32_t capacity;   // entries allocated
    int32_t frameCount; // frames fed so far; the newest frame is frameCount - 1
};

// Feeds the next frame: appends the centre of each labelled box to its
// label's trail (a label's first box in the frame only; NO_IDENTITY and other
// negative labels are not followed) and drops trails with no point in the last
// TRAIL_LENGTH frames. A frame with no boxes ages the trails. Returns 1; 0
// when memory runs out, leaving the trails empty (reported on standard error).
int addTrailFrame(TrackTrails* trails, const Box* boxes, const int32_t* labels, int32_t count);

// The trail of label, or null when the label has none.
const TrackTrail* findTrail(const TrackTrails* trails, int32_t label);

// Releases the trails' memory and makes them empty.
void freeTrackTrails(TrackTrails* trails);

// Draws as a polyline, in its label's colour, the trail of every label seen in
// the newest frame fed.
void drawTrails(cv::Mat& image, const TrackTrails* trails, LabelColours colours);

// Feeds the frame to the trails, then draws the trails and the labelled boxes
// over them; as addTrailFrame.
int drawTrackedFrame(cv::Mat& image, const Box* boxes, const int32_t* labels, int32_t count,
                     TrackTrails* trails, LabelColours colours);

// ---- Selected matches ------------------------------------------------------------
// A selection holds n bytes, one per candidate of pairs (nonzero: selected);
// null pairs or a null selection select nothing. The selected candidates
// whose two boxes exist in the frames are the matches, numbered from 0 in
// candidate order; match m is drawn in trackColour(m), its number beside both
// boxes. Candidates naming boxes outside the frames are skipped.

// Into each frame's own image: the boxes no match uses as drawBoxes draws
// them, then each match's two boxes with the given thickness and its number.
// Returns the number of matches drawn; -1, drawing nothing, when memory runs
// out.
int32_t drawMatches(cv::Mat& image1, const Box* boxes1, int32_t count1, cv::Mat& image2,
                    const Box* boxes2, int32_t count2, const NodePair* pairs,
                    const unsigned char* selection, int32_t n, int thickness);

// A new image, frame 1 on the left and frame 2 on the right (width the sum of
// theirs, height the larger, black below the shorter), drawn as drawMatches
// draws with LABELLED_BOX_THICKNESS and a line of MATCH_LINE_THICKNESS joining
// each match's box centres. The caller owns the image; empty when either image
// is empty or not 8-bit three-channel, or memory runs out.
cv::Mat drawMatchesSideBySide(const cv::Mat& image1, const Box* boxes1, int32_t count1,
                              const cv::Mat& image2, const Box* boxes2, int32_t count2,
                              const NodePair* pairs, const unsigned char* selection, int32_t n);

// ---- Line charts -------------------------------------------------------------------
// A chart on white: plot area with axes, ticks and their numbers, the axis
// labels, a title above and a legend to the right, one line per series in
// chartSeriesColour(i). Values that are not finite leave gaps; a point with
// gaps on both sides is drawn as a dot. The axes span the finite values (the
// y axis [0, 1] when there are none) widened to round tick steps.

enum { CHART_MIN_WIDTH = 240, CHART_MIN_HEIGHT = 160, CHART_COLOUR_COUNT = 10 };

struct ChartSeries {
    const char* name;     // legend text; null shows as "series i"
    const double* values; // one per point of the chart; null draws no line
};

struct LineChart {
    const char* title; // null for none, as for the labels
    const char* xLabel;
    const char* yLabel;
    const int32_t* frames; // x of each point (frame numbers), pointCount entries
    int32_t pointCount;
    const ChartSeries* series;
    int32_t seriesCount;
};

// Where drawLineChart put the plot area and the legend.
struct ChartLayout {
    cv::Rect plot;
    cv::Rect legend;
};

// The colour of series i: a table of CHART_COLOUR_COUNT colours dark enough
// for a white ground, cycled. Black for a negative i.
cv::Scalar chartSeriesColour(int32_t i);

// Draws the chart over the whole of image (8-bit, three channels, at least
// CHART_MIN_WIDTH x CHART_MIN_HEIGHT) and returns 1, filling layout when it is
// not null. Returns 0, drawing nothing, for a smaller or other image, a null
// chart, null frames or series where points or series are counted, negative
// counts, or an image too small to leave a plot area beside the legend.
int drawLineChart(cv::Mat& image, const LineChart* chart, ChartLayout* layout);

// ---- Image and video output ----------------------------------------------------------

// The image encoded as PNG, in a malloc block of *size bytes that the caller
// frees. Null, *size untouched, for an empty image, one PNG cannot hold (a
// depth other than 8 or 16 bits, channels other than 1, 3 or 4), or when
// encoding fails.
unsigned char* encodePng(const cv::Mat& image, int32_t* size);

// Writes the image as a PNG file through writeBytesAtomic. Returns 1; 0 when
// it cannot be encoded or written (path then as it was).
int writePngAtomic(const char* path, const cv::Mat& image);

// Why a video could not be written.
enum VideoStatus {
    VIDEO_OK,
    VIDEO_UNKNOWN_EXTENSION, // not .mp4 or .avi
    VIDEO_CANNOT_CREATE,     // no file can be made beside the target
    VIDEO_CANNOT_OPEN,       // the image library's writer does not open: codec missing
    VIDEO_BAD_FRAME,         // a frame of another size, or not 8-bit three-channel
    VIDEO_WRITE_FAILED       // the writer failed, or the file could not be put in place
};

// A sentence for a failure status, naming the fallback for those a folder of
// PNGs avoids; static text.
const char* videoStatusMessage(VideoStatus status);

// A video being written; opaque.
struct VideoOutput;

// Opens a video of width x height frames at framesPerSecond, written to a
// temporary file beside path (fourcc mp4v for .mp4, MJPG for .avi, by the
// extension in any case) that closeVideoOutput puts in place. Returns a new
// output; null with *status (when not null) saying why.
VideoOutput* openVideoOutput(const char* path, int width, int height, double framesPerSecond,
                             VideoStatus* status);

// Appends one frame; VIDEO_OK, or why not. After a failure the output only
// waits to be closed.
VideoStatus writeVideoFrame(VideoOutput* output, const cv::Mat& frame);

// Finishes the file and puts it at the path when every frame was written;
// otherwise removes it. Releases the output (null is ignored). Returns the
// output's first failure, or VIDEO_OK.
VideoStatus closeVideoOutput(VideoOutput* output);

// 1 when path ends in an extension openVideoOutput writes: .mp4 or .avi, in any case.
int isVideoName(const char* path);

// ---- Pictures of a sequence: a video or a folder of PNGs ----------------------------
// A picture output is a video file (by its extension, as openVideoOutput) or a
// folder that receives one PNG per picture, named by FRAME_PICTURE_PATTERN.
// Every file appears complete or not at all.

const char* const FRAME_PICTURE_PATTERN = "%sframe_%d.png"; // folder with its '/', frame
enum { PICTURE_REASON_SIZE = 2 * TEXT_BUFFER_SIZE };

// 1 when path names a folder: an existing directory, or a name ending in '/'.
int namesFolder(const char* path);

// An output being written; opaque.
struct PictureOutput;

// Opens the output at path: a folder is made when missing (not its parents); a
// video opens with the first picture, whose size it takes. Returns a new
// output; null, with a one-line reason in reason (PICTURE_REASON_SIZE
// characters, may be null), when the folder cannot be made or the name is
// neither a folder nor a video.
PictureOutput* openPictureOutput(const char* path, double framesPerSecond, char* reason);

// Writes the picture of frame: the folder's PNG (writePngAtomic) or the
// video's next frame. Returns 1; 0 with a reason. After a video failure every
// later write fails.
int writePicture(PictureOutput* output, int32_t frame, const cv::Mat& picture, char* reason);

// The pictures written so far.
int32_t picturesWritten(const PictureOutput* output);

// Finishes and releases the output (null is ignored): a video is put in place
// when every picture was written. Returns 1 (also when no picture came, and no
// video was made); 0 with a reason when the video is not in place, a failed
// writePicture included.
int closePictureOutput(PictureOutput* output, char* reason);

#endif
