// track_drawing.cpp - boxes in track or identity colours, their numbers, trails of centres.
#include "display/track_drawing.h"

#include "display/drawing.h"
#include "display/identity_table.h"

#include <opencv2/imgproc.hpp>

#include <cstring>
#include <new>

static const int NUMBER_FONT = cv::FONT_HERSHEY_SIMPLEX;
static const double NUMBER_SCALE = 0.45;
enum { NUMBER_THICKNESS = 1, NUMBER_PADDING = 2, LINE_TYPE = 8, NUMBER_TEXT_SIZE = 16 };

cv::Scalar labelColour(LabelColours colours, int32_t label) {
    if (colours.kind == LABELS_ARE_IDENTITIES)
        return distinctIdentityColour(label, colours.identityCount);
    return trackColour(label);
}

// The start that puts an extent of length inside 0 to limit, preferring
// wanted; 0 when it cannot fit at all.
static int32_t placedInside(int64_t wanted, int32_t length, int32_t limit) {
    if (wanted + length > limit) wanted = (int64_t)limit - length;
    if (wanted < 0) wanted = 0;
    return (int32_t)wanted;
}

// Far enough outside the image that no outline drawn there reaches it.
enum { OFF_IMAGE_MARGIN = 64 };

static int32_t heldNear(int32_t coordinate, int32_t limit) {
    if (coordinate < -OFF_IMAGE_MARGIN) return -OFF_IMAGE_MARGIN;
    if (coordinate > limit + OFF_IMAGE_MARGIN) return limit + OFF_IMAGE_MARGIN;
    return coordinate;
}

void drawBoxOutline(cv::Mat& image, const Box& box, const cv::Scalar& colour, int thickness) {
    Box near = box;
    near.x1 = heldNear(box.x1, image.cols);
    near.x2 = heldNear(box.x2, image.cols);
    near.y1 = heldNear(box.y1, image.rows);
    near.y2 = heldNear(box.y2, image.rows);
    drawBox(image, near, colour, 0, thickness);
}

cv::Rect drawBoxNumber(cv::Mat& image, const Box& box, int32_t number, const cv::Scalar& colour) {
    if (image.empty()) return cv::Rect();
    char text[NUMBER_TEXT_SIZE];
    snprintf(text, sizeof text, "%d", number);
    int baseline = 0;
    cv::Size size = cv::getTextSize(text, NUMBER_FONT, NUMBER_SCALE, NUMBER_THICKNESS, &baseline);
    int32_t width = size.width + 2 * NUMBER_PADDING;
    int32_t height = size.height + baseline + 2 * NUMBER_PADDING;
    // Above the box unless that leaves the image; then just inside its top.
    int64_t top = (int64_t)box.y1 - height;
    if (top < 0) top = (int64_t)box.y1 + 1;
    cv::Rect label(placedInside(box.x1, width, image.cols), placedInside(top, height, image.rows),
                   width, height);
    label &= cv::Rect(0, 0, image.cols, image.rows);
    image(label).setTo(colour);
    cv::Point origin(label.x + NUMBER_PADDING, label.y + NUMBER_PADDING + size.height);
    cv::putText(image, text, origin, NUMBER_FONT, NUMBER_SCALE, contrastingTextColour(colour),
                NUMBER_THICKNESS, LINE_TYPE);
    return label;
}

void drawLabelledBoxes(cv::Mat& image, const Box* boxes, const int32_t* labels, int32_t count,
                       LabelColours colours) {
    for (int32_t i = 0; i < count; i++) {
        if (labels && labels[i] >= 0) continue;
        if (boxes[i].score > BOX_SCORE_CUTOFF)
            drawBoxOutline(image, boxes[i], BOX_COLOUR, LABELLED_BOX_THICKNESS);
    }
    if (!labels) return;
    // Numbers after every outline, so that no outline crosses a number.
    for (int32_t i = 0; i < count; i++) {
        if (labels[i] < 0) continue;
        drawBoxOutline(image, boxes[i], labelColour(colours, labels[i]), LABELLED_BOX_THICKNESS);
    }
    for (int32_t i = 0; i < count; i++) {
        if (labels[i] < 0) continue;
        drawBoxNumber(image, boxes[i], labels[i], labelColour(colours, labels[i]));
    }
}

// ---- Trails ---------------------------------------------------------------------------

// The index of label's trail, or where it would go (-1 - index) when absent.
static int32_t trailIndex(const TrackTrails* trails, int32_t label) {
    int32_t low = 0, high = (int32_t)trails->trails.size();
    while (low < high) {
        int32_t middle = low + (high - low) / 2;
        int32_t found = trails->trails[(size_t)middle].label;
        if (found == label) return middle;
        if (found < label)
            low = middle + 1;
        else
            high = middle;
    }
    return -1 - low;
}

const TrackTrail* findTrail(const TrackTrails* trails, int32_t label) {
    int32_t index = trailIndex(trails, label);
    return index >= 0 ? &trails->trails[(size_t)index] : nullptr;
}

cv::Point boxCentre(const Box& box) {
    // In 64 bits: the sum of two corners can leave the int range.
    return cv::Point((int)(((int64_t)box.x1 + box.x2) / 2), (int)(((int64_t)box.y1 + box.y2) / 2));
}

// Opens an empty trail for label at index; throws std::bad_alloc when memory runs out.
static void insertTrail(TrackTrails* trails, int32_t index, int32_t label) {
    TrackTrail trail = {};
    trail.label = label;
    trails->trails.insert(trails->trails.begin() + index, trail);
}

static void appendPoint(TrackTrail* trail, TrailPoint point) {
    if (trail->length == TRAIL_LENGTH) {
        memmove(trail->points, trail->points + 1, (TRAIL_LENGTH - 1) * sizeof *trail->points);
        trail->length--;
    }
    trail->points[trail->length++] = point;
}

// Keeps the points of the last TRAIL_LENGTH frames and the trails left with any.
static void dropOldPoints(TrackTrails* trails) {
    int32_t oldest = trails->frameCount - TRAIL_LENGTH;
    size_t kept = 0;
    for (size_t i = 0; i < trails->trails.size(); i++) {
        TrackTrail* trail = &trails->trails[i];
        int32_t stale = 0;
        while (stale < trail->length && trail->points[stale].frame < oldest)
            stale++;
        trail->length -= stale;
        memmove(trail->points, trail->points + stale, (size_t)trail->length * sizeof(TrailPoint));
        if (trail->length > 0) trails->trails[kept++] = *trail;
    }
    trails->trails.resize(kept);
}

// Appends the frame's centres to their trails; throws std::bad_alloc when memory runs out.
static void addCentres(TrackTrails* trails, const Box* boxes, const int32_t* labels,
                       int32_t count) {
    int32_t frame = trails->frameCount;
    for (int32_t i = 0; labels && i < count; i++) {
        if (labels[i] < 0) continue;
        int32_t index = trailIndex(trails, labels[i]);
        if (index < 0) {
            index = -1 - index;
            insertTrail(trails, index, labels[i]);
        }
        TrackTrail* trail = &trails->trails[(size_t)index];
        // A label given to two boxes of one frame follows its first.
        if (trail->length > 0 && trail->points[trail->length - 1].frame == frame) continue;
        cv::Point centre = boxCentre(boxes[i]);
        appendPoint(trail, TrailPoint{centre.x, centre.y, frame});
    }
}

int addTrailFrame(TrackTrails* trails, const Box* boxes, const int32_t* labels, int32_t count) {
    try {
        addCentres(trails, boxes, labels, count);
    } catch (const std::bad_alloc&) {
        trails->trails = std::vector<TrackTrail>();
        return 0;
    }
    trails->frameCount++;
    dropOldPoints(trails);
    return 1;
}

void drawTrails(cv::Mat& image, const TrackTrails* trails, LabelColours colours) {
    int32_t newest = trails->frameCount - 1;
    for (const TrackTrail& trail : trails->trails) {
        if (trail.points[trail.length - 1].frame != newest) continue;
        cv::Scalar colour = labelColour(colours, trail.label);
        for (int32_t j = 1; j < trail.length; j++) {
            cv::Point from(trail.points[j - 1].x, trail.points[j - 1].y);
            cv::Point to(trail.points[j].x, trail.points[j].y);
            cv::line(image, from, to, colour, TRAIL_THICKNESS, LINE_TYPE);
        }
    }
}

int drawTrackedFrame(cv::Mat& image, const Box* boxes, const int32_t* labels, int32_t count,
                     TrackTrails* trails, LabelColours colours) {
    if (!addTrailFrame(trails, boxes, labels, count)) return 0;
    drawTrails(image, trails, colours);
    drawLabelledBoxes(image, boxes, labels, count, colours);
    return 1;
}
