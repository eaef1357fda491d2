// display_track_drawing_test.cpp - tests of boxes in label colours, their numbers, and the trails.
#include "display/drawing.h"
#include "display/identity_colours.h"
#include "display/identity_table.h"
#include "display/track_drawing.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <climits>
#include <vector>

namespace {

// The fourth component is 0 to match what pixel() returns, because comparing two cv::Scalar values
// looks at all four.
const cv::Scalar GREY(128, 128, 128, 0);
// The second member is the number of identities in the session when labels are identities; with
// track labels the tests pass 0.
const LabelColours TRACKS = {LABELS_ARE_TRACKS, 0};

// Takes x before y, while cv::Mat::at wants the row first. The point must lie inside the image.
cv::Scalar pixel(const cv::Mat& image, int x, int y) {
    cv::Vec3b value = image.at<cv::Vec3b>(y, x);
    return cv::Scalar(value[0], value[1], value[2], 0);
}

// The right and bottom ends of the area are excluded, as usual for cv::Rect, and the area must lie
// inside the image. Each comparison adds 0 or 1 to the count.
int pixelsOf(const cv::Mat& image, const cv::Rect& area, const cv::Scalar& colour) {
    int found = 0;
    for (int y = area.y; y < area.y + area.height; y++) {
        for (int x = area.x; x < area.x + area.width; x++)
            found += pixel(image, x, y) == colour;
    }
    return found;
}

// The score 0.0 keeps the box above the drawing cut-off. Its own id stays NO_IDENTITY because the
// drawing and trail routines get their labels from a separate array.
Box boxAt(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    return Box{x1, y1, x2, y2, 0.0, NO_IDENTITY};
}

// ---- Labelled boxes and their numbers -----------------------------------------------

TEST(DrawLabelledBoxes, OutlineInTheLabelsColourAndTheNumberReadableInsideTheImage) {
    // The positions put the number where there is no room beside or above the box, and the last
    // box has corners so far out that careless 32-bit arithmetic on them would overflow.
    const struct {
        const char* where;
        Box box;
        int32_t label;
    } cases[] = {
        {"middle", boxAt(60, 50, 90, 110), 3},
        {"top edge, no room above", boxAt(20, 0, 50, 40), 17},
        {"right edge", boxAt(170, 60, 199, 100), 64},
        {"bottom-right, partly outside", boxAt(185, 130, 230, 170), 1234},
        {"far outside the int range's middle", boxAt(INT32_MIN, INT32_MIN, 10, 10), 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        cv::Mat image(150, 200, CV_8UC3, GREY);
        drawLabelledBoxes(image, &c.box, &c.label, 1, TRACKS);
        cv::Scalar colour = trackColour(c.label);
        // The box's bottom-left corner is moved into the 200 by 150 image: the box from (185, 130)
        // to (230, 170) is probed at (185, 149), where its left edge leaves the picture.
        cv::Point corner(std::max(c.box.x1, 0), std::min(c.box.y2, 149));
        EXPECT_EQ(pixel(image, corner.x, corner.y), colour) << "bottom-left corner";
        // The number is drawn alone on a second blank image, so the pixel counts below cannot
        // include parts of the box outline, which has the same colour.
        cv::Mat again(150, 200, CV_8UC3, GREY);
        cv::Rect label = drawBoxNumber(again, c.box, c.label, colour);
        ASSERT_FALSE(label.empty());
        // Intersecting with the image leaves the rectangle unchanged only if it was completely
        // inside.
        EXPECT_EQ(label & cv::Rect(0, 0, 200, 150), label) << "the number stays inside";
        EXPECT_GT(label.width, 8);
        int background = pixelsOf(again, label, colour);
        int text = pixelsOf(again, label, contrastingTextColour(colour));
        EXPECT_GT(text, 5);
        // The sum matches the area only if neither the grey frame nor blended edge pixels of the
        // text appear within the label.
        EXPECT_EQ(background + text, label.area()) << "only two colours on the label";
    }
}

TEST(DrawLabelledBoxes, IdentitiesTakeTheirSessionsColoursAndUnlabelledBoxesStayGreen) {
    // The fourth box has the score -2.0 and must not be drawn at all, while the third has a normal
    // score but no label.
    Box boxes[] = {boxAt(10, 30, 40, 60),
                   boxAt(60, 30, 90, 60),
                   boxAt(110, 30, 140, 60),
                   {150, 30, 180, 60, -2.0, NO_IDENTITY}};
    int32_t labels[] = {7, 35, NO_IDENTITY, NO_IDENTITY};
    // The same labels are drawn for two session sizes: 35 is out of range for the smaller one and
    // a regular identity among 40.
    for (int32_t n : {(int32_t)PALETTE_SIZE, 40}) {
        SCOPED_TRACE(n);
        cv::Mat image(80, 200, CV_8UC3, GREY);
        drawLabelledBoxes(image, boxes, labels, 4, LabelColours{LABELS_ARE_IDENTITIES, n});
        // The probes sit on each box's left edge, halfway down at y = 45, away from the corners.
        EXPECT_EQ(pixel(image, 10, 45), distinctIdentityColour(7, n));
        // 35 is no identity of a ten-identity session: black, as the colour routine says.
        EXPECT_EQ(pixel(image, 60, 45), distinctIdentityColour(35, n));
        EXPECT_EQ(pixel(image, 110, 45), BOX_COLOUR);
        EXPECT_EQ(pixel(image, 150, 45), GREY) << "below the cut-off, as drawBoxes";
    }
    cv::Mat plain(80, 200, CV_8UC3, GREY);
    // Passing no label array is allowed and gives the same colour as labelling the boxes
    // NO_IDENTITY.
    drawLabelledBoxes(plain, boxes, nullptr, 4, TRACKS);
    EXPECT_EQ(pixel(plain, 10, 45), BOX_COLOUR) << "no labels: every box is unlabelled";
}

// ---- Trails --------------------------------------------------------------------------

TEST(TrackTrails, KeepTheLastCentresOfEachLabelOldestFirst) {
    TrackTrails trails = {};
    // Five frames more than a trail can hold, so frames 0 to 4 must have dropped out at the end.
    const int32_t frames = TRAIL_LENGTH + 5;
    for (int32_t f = 0; f < frames; f++) {
        // Label 4 moves right; label 9 shows every other frame; the second box
        // labelled 4 in a frame is not followed; -1 never is.
        std::vector<Box> boxes = {boxAt(10 * f, 0, 10 * f + 4, 10), boxAt(0, 100, 2, 102),
                                  boxAt(7, 7, 9, 9), boxAt(500, 500, 510, 510)};
        std::vector<int32_t> labels = {4, f % 2 ? 9 : NO_IDENTITY, NO_IDENTITY, 4};
        ASSERT_EQ(addTrailFrame(&trails, boxes.data(), labels.data(), 4), 1);
    }
    EXPECT_EQ(trails.frameCount, frames);
    // Labels 4 and 9 are the two trails; the unlabelled boxes and the repeated label 4 create
    // none.
    ASSERT_EQ(trails.trails.size(), 2u);
    const TrackTrail* moving = findTrail(&trails, 4);
    ASSERT_NE(moving, nullptr);
    ASSERT_EQ(moving->length, TRAIL_LENGTH);
    for (int32_t j = 0; j < TRAIL_LENGTH; j++) {
        // Point 0 is the oldest one kept. It comes from frame 5, where the box spans x 50 to 54
        // and its centre is therefore 52.
        int32_t f = frames - TRAIL_LENGTH + j;
        EXPECT_EQ(moving->points[j].x, 10 * f + 2) << j;
        EXPECT_EQ(moving->points[j].y, 5) << j;
        EXPECT_EQ(moving->points[j].frame, f) << j;
    }
    const TrackTrail* blinking = findTrail(&trails, 9);
    ASSERT_NE(blinking, nullptr);
    // Points expire by frame number and not by count. Label 9 appeared in odd frames, so its
    // points of frames 1 and 3 are gone even though its trail was not full.
    EXPECT_EQ(blinking->length, TRAIL_LENGTH / 2) << "only the frames it was in";
    EXPECT_EQ(findTrail(&trails, NO_IDENTITY), nullptr);
}

TEST(TrackTrails, LabelsGoneForTheTrailsLengthAreDroppedSoMemoryStaysBounded) {
    TrackTrails trails = {};
    const int32_t perFrame = 3;
    for (int32_t f = 0; f < 200; f++) {
        // Every frame brings new labels, in descending order to exercise the sorted insertion.
        Box boxes[perFrame] = {boxAt(0, 0, 4, 4), boxAt(10, 0, 14, 4), boxAt(20, 0, 24, 4)};
        int32_t labels[perFrame] = {3 * f + 2, 3 * f + 1, 3 * f};
        ASSERT_EQ(addTrailFrame(&trails, boxes, labels, perFrame), 1);
        // At most TRAIL_LENGTH frames are remembered and each brings three new labels, which
        // limits the number of trails.
        ASSERT_LE(trails.trails.size(), (size_t)(TRAIL_LENGTH * perFrame));
        // Labels must be strictly ascending after each frame, which also rules out two trails for
        // one label.
        for (size_t i = 1; i < trails.trails.size(); i++)
            ASSERT_LT(trails.trails[i - 1].label, trails.trails[i].label);
    }
    // After frame 199 the window starts at frame 200 - TRAIL_LENGTH. The label from one frame
    // earlier has just gone, and the one checked next is the oldest still present.
    EXPECT_EQ(findTrail(&trails, 3 * (199 - TRAIL_LENGTH)), nullptr);
    EXPECT_NE(findTrail(&trails, 3 * (199 - TRAIL_LENGTH + 1)), nullptr);
    // A frame without boxes may pass null arrays and still counts as a frame, so old points go on
    // ageing.
    for (int32_t f = 0; f < TRAIL_LENGTH; f++)
        ASSERT_EQ(addTrailFrame(&trails, nullptr, nullptr, 0), 1);
    EXPECT_TRUE(trails.trails.empty()) << "empty frames age every trail away";
}

TEST(TrackTrails, CentresOfBoxesAtTheIntRangesEdgesAreExact) {
    TrackTrails trails = {};
    // Adding the two x values, or the two y values, would overflow 32 bits. Both sums are even, so
    // the exact centres INT32_MAX - 2 and INT32_MIN + 3 need no rounding.
    Box box = {INT32_MAX - 4, INT32_MIN, INT32_MAX, INT32_MIN + 6, 0.0, NO_IDENTITY};
    int32_t label = 1;
    ASSERT_EQ(addTrailFrame(&trails, &box, &label, 1), 1);
    const TrackTrail* trail = findTrail(&trails, 1);
    ASSERT_NE(trail, nullptr);
    EXPECT_EQ(trail->points[0].x, INT32_MAX - 2);
    EXPECT_EQ(trail->points[0].y, INT32_MIN + 3);
}

TEST(DrawTrackedFrame, TrailsOfVisibleTracksRunThroughTheirCentresUnderTheBoxes) {
    TrackTrails trails = {};
    cv::Mat image;
    // Track 2 walks from x = 20 to x = 120 in steps of 20; track 5 leaves after frame 1.
    for (int32_t f = 0; f < 6; f++) {
        // Each frame starts from a blank image, so what remains of earlier positions at the end
        // was drawn from the stored trail.
        image = cv::Mat(100, 200, CV_8UC3, GREY);
        Box boxes[] = {boxAt(20 * f + 10, 40, 20 * f + 30, 60), boxAt(150, 70, 170, 90)};
        int32_t labels[] = {2, f < 2 ? 5 : NO_IDENTITY};
        // From frame 2 on the count is 1, which removes the box of track 5 from the frame as well
        // as its label.
        ASSERT_EQ(drawTrackedFrame(image, boxes, labels, f < 2 ? 2 : 1, &trails, TRACKS), 1);
    }
    // The centres of frames 0 and 1 are (20, 50) and (40, 50), and the last box begins at x = 110.
    // This point can therefore be coloured only by the line joining the centres.
    EXPECT_EQ(pixel(image, 30, 50), trackColour(2)) << "on the trail between frame 0 and 1";
    EXPECT_EQ(pixel(image, 75, 50), trackColour(2)) << "on the trail, frames 2 to 3";
    EXPECT_EQ(pixel(image, 120, 40), trackColour(2)) << "the box";
    // The area surrounds the place where track 5 stood, from (150, 70) to (170, 90), so a leftover
    // box, number or trail there would be counted.
    EXPECT_EQ(pixelsOf(image, cv::Rect(140, 60, 40, 40), trackColour(5)), 0)
        << "a track absent from the newest frame shows no trail";
}

} // namespace
