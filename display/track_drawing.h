// track_drawing.h - tracks drawn over frames: labelled boxes, their numbers and the
// trails of their recent centres.
#ifndef DISPLAY_TRACK_DRAWING_H
#define DISPLAY_TRACK_DRAWING_H

#include "files/files.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <vector>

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
// memory is bounded by the boxes of those frames. Written only by
// addTrailFrame.
struct TrackTrails {
    std::vector<TrackTrail> trails; // ascending labels
    int32_t frameCount = 0;         // frames fed so far; the newest frame is frameCount - 1
};

// Feeds the next frame: appends the centre of each labelled box to its
// label's trail (a label's first box in the frame only; NO_IDENTITY and other
// negative labels are not followed) and drops trails with no point in the last
// TRAIL_LENGTH frames. A frame with no boxes ages the trails. Returns 1; 0
// when memory runs out, leaving the trails empty.
int addTrailFrame(TrackTrails* trails, const Box* boxes, const int32_t* labels, int32_t count);

// The trail of label, or null when the label has none.
const TrackTrail* findTrail(const TrackTrails* trails, int32_t label);

// Draws as a polyline, in its label's colour, the trail of every label seen in
// the newest frame fed.
void drawTrails(cv::Mat& image, const TrackTrails* trails, LabelColours colours);

// Feeds the frame to the trails, then draws the trails and the labelled boxes
// over them; as addTrailFrame.
int drawTrackedFrame(cv::Mat& image, const Box* boxes, const int32_t* labels, int32_t count,
                     TrackTrails* trails, LabelColours colours);

#endif
