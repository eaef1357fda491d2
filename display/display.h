// display.h - the module display: the window system, frame images, drawing
// boxes, identity colours, overlays, a rubber-band rectangle selection, image
// conversions, and tracks, matches, charts, PNG and video output.
//
// Images are cv::Mat; an empty Mat is the null image. Frames are 8-bit, three
// channels in blue, green, red order, rows counted from the top. Colours are
// cv::Scalar (blue, green, red, 0). Drawing routines draw into the image they
// are given and show nothing; every rectangle is cv::rectangle with inclusive
// corners, line type 8 and no fractional bits. No routine here lets an OpenCV
// exception out that the routine's own arguments could not cause.
//
// Sessions with more identities than the band palette holds take their
// colours from distinctIdentityColour, and the overlays mark the frame number
// and the identities in "frame". The annotation record, its palettes and its
// mouse handlers are here; the annotation program's event loop lives in
// annotation_window/.
//
// The whole public face of the module, one header per concern; the project's
// own files include the header of the concern they use.
#ifndef DISPLAY_DISPLAY_H
#define DISPLAY_DISPLAY_H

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
=======
#include "display/annotation_overlay.h"
#include "display/annotation_state.h"
#include "display/chart.h"
#include "display/conversions.h"
#include "display/drawing.h"
#include "display/frame_image.h"
#include "display/identity_colours.h"
#include "display/identity_table.h"
#include "display/match_drawing.h"
#include "display/palette.h"
#include "display/palette_grid.h"
#include "display/picking.h"
#include "display/picture_output.h"
#include "display/selection.h"
#include "display/track_drawing.h"
#include "display/typed_identity.h"
#include "display/video_output.h"
#include "display/window_layout.h"
#include "display/window_system.h"

#endif
