// match_drawing.cpp - the selected matches of a frame pair, in each frame or side by side.
#include "display/match_drawing.h"

#include "display/drawing.h"
#include "display/identity_table.h"
#include "display/track_drawing.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <new>
#include <vector>

// Draws the selected matches of two frames, either into each frame's own image or onto one canvas
// holding both. Every pass over the candidates applies the same test and counts only those that
// pass, so a match keeps one number and one colour in its outlines, its numbers and its joining
// line. The side-by-side form copies both frames into a new canvas, draws the lines, then hands
// views of the canvas to the per-frame routine. That routine supplies zeroed marks recording which
// boxes a match uses.
enum { LINE_TYPE = 8 };

// 1 when candidate i is selected and both of its boxes exist.
static int isMatch(const NodePair* pairs, const unsigned char* selection, int32_t i, int32_t count1,
                   int32_t count2) {
    if (!selection[i]) return 0;
    const NodePair& pair = pairs[i];
    // Indices run from 0 to count - 1: with three boxes, 2 passes while 3 and -1 are refused.
    // Callers index the box arrays only after this test.
    return pair.first >= 0 && pair.first < count1 && pair.second >= 0 && pair.second < count2;
}

static void drawUnused(cv::Mat& image, const Box* boxes, int32_t count, const unsigned char* used,
                       int thickness) {
    for (int32_t i = 0; i < count; i++) {
        // Positive, so that a score that is not a number is not drawn, as in drawBoxes.
        if (!used[i] && boxes[i].score > BOX_SCORE_CUTOFF)
            drawBoxOutline(image, boxes[i], BOX_COLOUR, thickness);
    }
}

// Needs used1 and used2 zeroed, with count1 and count2 bytes. The marks must be complete before
// drawUnused runs, or matched boxes would also be drawn as unused.
static int32_t drawMatchesWithMarks(cv::Mat& image1, const Box* boxes1, int32_t count1,
                                    cv::Mat& image2, const Box* boxes2, int32_t count2,
                                    const NodePair* pairs, const unsigned char* selection,
                                    int32_t n, int thickness, unsigned char* used1,
                                    unsigned char* used2) {
    for (int32_t i = 0; i < n; i++) {
        if (!isMatch(pairs, selection, i, count1, count2)) continue;
        used1[pairs[i].first] = 1;
        used2[pairs[i].second] = 1;
    }
    drawUnused(image1, boxes1, count1, used1, thickness);
    drawUnused(image2, boxes2, count2, used2, thickness);
    int32_t matches = 0;
    for (int32_t i = 0; i < n; i++) {
        if (!isMatch(pairs, selection, i, count1, count2)) continue;
        // Only matches advance the number: if candidates 0 and 2 of three pass, they become
        // matches 0 and 1. A box shared by two matches is outlined twice, the later colour on top.
        cv::Scalar colour = trackColour(matches++);
        drawBoxOutline(image1, boxes1[pairs[i].first], colour, thickness);
        drawBoxOutline(image2, boxes2[pairs[i].second], colour, thickness);
    }
    // Numbers after every outline, so that no outline crosses a number.
    matches = 0;
    for (int32_t i = 0; i < n; i++) {
        if (!isMatch(pairs, selection, i, count1, count2)) continue;
        cv::Scalar colour = trackColour(matches);
        drawBoxNumber(image1, boxes1[pairs[i].first], matches, colour);
        drawBoxNumber(image2, boxes2[pairs[i].second], matches, colour);
        matches++;
    }
    return matches;
}

int32_t drawMatches(cv::Mat& image1, const Box* boxes1, int32_t count1, cv::Mat& image2,
                    const Box* boxes2, int32_t count2, const NodePair* pairs,
                    const unsigned char* selection, int32_t n, int thickness) {
    // A negative count would turn into a huge size_t below; as 0 it makes isMatch refuse every
    // candidate.
    if (count1 < 0) count1 = 0;
    if (count2 < 0) count2 = 0;
    // With n at 0 no candidate is read, yet the unused boxes are still drawn.
    if (!pairs || !selection || n < 0) n = 0;
    try {
        // The vectors start zeroed and are allocated before any drawing, so a failure here leaves
        // both images untouched.
        std::vector<unsigned char> used1((size_t)count1), used2((size_t)count2);
        return drawMatchesWithMarks(image1, boxes1, count1, image2, boxes2, count2, pairs,
                                    selection, n, thickness, used1.data(), used2.data());
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

static void drawMatchLines(cv::Mat& canvas, int xOffset, const Box* boxes1, int32_t count1,
                           const Box* boxes2, int32_t count2, const NodePair* pairs,
                           const unsigned char* selection, int32_t n) {
    if (!pairs || !selection) return;
    int32_t matches = 0;
    for (int32_t i = 0; i < n; i++) {
        if (!isMatch(pairs, selection, i, count1, count2)) continue;
        // Frame 2's boxes are in its own coordinates: with a first frame 640 wide, a centre at x =
        // 40 lands at 680 on the canvas.
        cv::Point to = boxCentre(boxes2[pairs[i].second]) + cv::Point(xOffset, 0);
        cv::line(canvas, boxCentre(boxes1[pairs[i].first]), to, trackColour(matches++),
                 MATCH_LINE_THICKNESS, LINE_TYPE);
    }
}

static int isFrameImage(const cv::Mat& image) {
    return !image.empty() && image.type() == CV_8UC3;
}

static cv::Mat sideBySide(const cv::Mat& image1, const Box* boxes1, int32_t count1,
                          const cv::Mat& image2, const Box* boxes2, int32_t count2,
                          const NodePair* pairs, const unsigned char* selection, int32_t n) {
    // Frames of 640 x 480 and 320 x 240 give a 960 x 480 canvas, black in the 240 rows below the
    // second.
    cv::Mat canvas(std::max(image1.rows, image2.rows), image1.cols + image2.cols, CV_8UC3,
                   cv::Scalar(0, 0, 0, 0));
    // Views into the canvas: what is drawn into them is clipped to their frame.
    cv::Mat left = canvas(cv::Rect(0, 0, image1.cols, image1.rows));
    cv::Mat right = canvas(cv::Rect(image1.cols, 0, image2.cols, image2.rows));
    // copyTo reallocates a destination of another size or type, which would detach the view from
    // the canvas; the matching rectangles and the isFrameImage check prevent that.
    image1.copyTo(left);
    image2.copyTo(right);
    // The lines first, so that boxes and numbers stay readable over them.
    drawMatchLines(canvas, image1.cols, boxes1, count1, boxes2, count2, pairs, selection, n);
    // The views share the canvas's pixels, so boxes need no offset here. Zero matches is a
    // success; only a negative result discards the canvas.
    if (drawMatches(left, boxes1, count1, right, boxes2, count2, pairs, selection, n,
                    LABELLED_BOX_THICKNESS) < 0)
        return cv::Mat();
    return canvas;
}

cv::Mat drawMatchesSideBySide(const cv::Mat& image1, const Box* boxes1, int32_t count1,
                              const cv::Mat& image2, const Box* boxes2, int32_t count2,
                              const NodePair* pairs, const unsigned char* selection, int32_t n) {
    if (!isFrameImage(image1) || !isFrameImage(image2)) return cv::Mat();
    try {
        return sideBySide(image1, boxes1, count1, image2, boxes2, count2, pairs, selection, n);
    } catch (const cv::Exception&) {
        // The canvas could not be allocated.
        return cv::Mat();
    }
}
