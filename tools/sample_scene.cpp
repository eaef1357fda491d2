// sample_scene.cpp - the synthetic scene: figures walking over a pavement,
// their boxes with true identities, and spurious boxes.
#include "tools/sample.h"

#include "utils/conversion.h"
#include "utils/format.h"
#include "utils/random.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

enum {
    // Joints run at 0, 48, 96 and so on along both axes.
    PAVEMENT_TILE = 48,  // tile side, pixels
    // The grain is drawn modulo this value and shifted down by half of it, so it runs from -12 to
    // 11.
    PAVEMENT_NOISE = 24, // spread of the grain around the base colour
    SCENE_BORDER = 4,    // figures turn this far from the image edge
    PATTERN_PERIOD = 8,  // period of stripes and checks on a coat, pixels
    // The height is this minimum plus a draw modulo the difference of the two limits, so it runs
    // from 60 to 139 and does not reach the maximum.
    SPURIOUS_MIN_HEIGHT = 60,
    SPURIOUS_MAX_HEIGHT = 140
};

const double FIGURE_MIN_HEIGHT = 90.0;
const double FIGURE_MAX_HEIGHT = 150.0;
const double FIGURE_MIN_SPEED = 1.5; // pixels per frame
const double FIGURE_MAX_SPEED = 4.0;
const double FIGURE_MAX_DRIFT = 0.5; // vertical pixels per frame
// With the heights above, figures are between 32.4 and 54 pixels wide.
const double FIGURE_WIDTH_RATIO = 0.36;
// A full swing of the legs takes 2 * pi / 0.35, about 18 frames.
const double STRIDE_PHASE_STEP = 0.35; // radians per frame
const double SPURIOUS_WIDTH_RATIO = 0.4;
const double FIGURE_MIN_SCORE = -1.0;
const double FIGURE_MAX_SCORE = 2.0;
// The highest spurious score, -1.6, stays below the lowest figure score, -1.0, so a threshold
// between the two separates them completely.
const double SPURIOUS_MIN_SCORE = -3.0;
const double SPURIOUS_MAX_SCORE = -1.6;

// Body proportions as shares of the figure's height, from its top.
const double HEAD_RADIUS = 0.09;
// Equals twice HEAD_RADIUS, so the torso begins where the head ends: at height 100 the head covers
// 0 to 18.
const double TORSO_TOP = 0.18;
const double TORSO_BOTTOM = 0.58;
const double LEG_WIDTH = 0.4;   // share of the figure's width
const double LEG_OFFSET = 0.22; // leg centre from the body's axis, share of width
// At full swing a leg's outer edge lies at 0.22 + 0.08 + 0.4 / 2 = 0.5 of the width, just at the
// side of the torso. A larger share here, or in the two above, would push the legs outside the
// figure's box.
const double LEG_SWING = 0.08;  // share of width

// Colours are in OpenCV's usual order: blue, green, red.
const cv::Scalar PAVEMENT_COLOUR(150, 156, 160);
const cv::Scalar JOINT_COLOUR(110, 114, 118);
const cv::Scalar SKIN_COLOUR(120, 160, 210);

namespace {

enum CoatPattern { PLAIN, HORIZONTAL_STRIPES, VERTICAL_STRIPES, CHECKS, TWO_TONE };

struct FigureStyle {
    cv::Scalar coat;
    // The colour of the pattern laid over the coat; a PLAIN coat does not use it.
    cv::Scalar coatShade;
    cv::Scalar trousers;
    CoatPattern pattern;
};

} // namespace

// Coats of clearly different hues, so that colour histograms tell the figures apart.
static const FigureStyle FIGURE_STYLES[SCENE_FIGURE_COUNT] = {
    {cv::Scalar(40, 40, 210), cv::Scalar(20, 20, 120), cv::Scalar(90, 40, 30), HORIZONTAL_STRIPES},
    {cv::Scalar(200, 90, 30), cv::Scalar(120, 50, 10), cv::Scalar(120, 170, 190), PLAIN},
    {cv::Scalar(50, 170, 40), cv::Scalar(20, 90, 20), cv::Scalar(30, 30, 30), CHECKS},
    {cv::Scalar(30, 210, 230), cv::Scalar(20, 130, 150), cv::Scalar(110, 110, 110),
     VERTICAL_STRIPES},
    {cv::Scalar(170, 40, 150), cv::Scalar(90, 20, 80), cv::Scalar(30, 60, 100), TWO_TONE},
};

namespace {

// One walking figure; the identity is its index.
struct Figure {
    // Positions stay fractional and are rounded only for painting and for boxes. Rounding them
    // here would lose a vertical drift of less than half a pixel per frame.
    double centreX;
    // The bottom edge of the figure; its top is footY - height.
    double footY;
    double height;
    double velocityX;
    double velocityY;
    double stridePhase;
};

} // namespace

// Maps a draw of 0 to low and one of RANDOM_MAX to high. Each call takes exactly one draw, so
// adding or moving a call changes every value drawn after it.
static double drawUniform(double low, double high) {
    return low + (high - low) * (double)drawRandom() / (double)RANDOM_MAX;
}

// Rounds halves upwards, also below zero: 2.5 gives 3 and -2.5 gives -2. After the floor the value
// is whole, so truncation takes nothing more off it.
static int32_t roundToInt(double value) {
    return truncateToInt(std::floor(value + 0.5));
}

static int32_t clampInt(int32_t value, int32_t low, int32_t high) {
    return value < low ? low : value > high ? high : value;
}

static cv::Mat makePavement(void) {
    cv::Mat pavement(SCENE_HEIGHT, SCENE_WIDTH, CV_8UC3, PAVEMENT_COLOUR);
    for (int y = 0; y < SCENE_HEIGHT; y++) {
        cv::Vec3b* row = pavement.ptr<cv::Vec3b>(y);
        for (int x = 0; x < SCENE_WIDTH; x++) {
            // One draw serves all three channels, so the grain changes the brightness of a pixel
            // and hardly its hue.
            int grain = drawRandom() % PAVEMENT_NOISE - PAVEMENT_NOISE / 2;
            for (int c = 0; c < 3; c++)
                row[x][c] = cv::saturate_cast<uchar>(row[x][c] + grain);
        }
    }
    // The joints are drawn after the grain, which leaves them an even colour; the blur below then
    // softens both together.
    for (int x = 0; x < SCENE_WIDTH; x += PAVEMENT_TILE)
        cv::line(pavement, cv::Point(x, 0), cv::Point(x, SCENE_HEIGHT - 1), JOINT_COLOUR);
    for (int y = 0; y < SCENE_HEIGHT; y += PAVEMENT_TILE)
        cv::line(pavement, cv::Point(0, y), cv::Point(SCENE_WIDTH - 1, y), JOINT_COLOUR);
    cv::GaussianBlur(pavement, pavement, cv::Size(3, 3), 0);
    return pavement;
}

static double figureWidth(const Figure& figure) {
    return FIGURE_WIDTH_RATIO * figure.height;
}

static Figure placeFigure(void) {
    Figure figure;
    // The height comes first because the ranges of both positions depend on it.
    figure.height = drawUniform(FIGURE_MIN_HEIGHT, FIGURE_MAX_HEIGHT);
    double halfWidth = figureWidth(figure) / 2;
    // Keeps both sides of the figure at least SCENE_BORDER from the image edge, the same limits
    // that advanceFigure tests.
    figure.centreX = drawUniform(halfWidth + (double)SCENE_BORDER,
                                 (double)SCENE_WIDTH - halfWidth - (double)SCENE_BORDER);
    // The lower limit leaves room for the whole body above the feet: at height 100 they stand at
    // 104 or lower in the image, so the top is at 4 or more.
    figure.footY =
        drawUniform(figure.height + (double)SCENE_BORDER, (double)(SCENE_HEIGHT - SCENE_BORDER));
    // Speed and direction are drawn apart, so that no figure is slower than FIGURE_MIN_SPEED; one
    // range from negative to positive would allow figures that nearly stand still.
    figure.velocityX = drawUniform(FIGURE_MIN_SPEED, FIGURE_MAX_SPEED);
    if (drawRandom() % 2) figure.velocityX = -figure.velocityX;
    figure.velocityY = drawUniform(-FIGURE_MAX_DRIFT, FIGURE_MAX_DRIFT);
    figure.stridePhase = drawUniform(0, 2 * M_PI);
    return figure;
}

// Moves the figure one frame on; it turns back where it would leave the scene.
static void advanceFigure(Figure* figure) {
    double halfWidth = figureWidth(*figure) / 2;
    figure->centreX += figure->velocityX;
    if (figure->centreX - halfWidth < (double)SCENE_BORDER ||
        figure->centreX + halfWidth > SCENE_WIDTH - SCENE_BORDER) {
        // The velocity is reversed first, so adding it twice undoes the step just made and takes
        // one the other way. From centre 100 with velocity 3 the figure goes to 103, then by -6 to
        // 97.
        figure->velocityX = -figure->velocityX;
        figure->centreX += 2 * figure->velocityX;
    }
    figure->footY += figure->velocityY;
    // The vertical turn works the same way but independently, so a figure in a corner can reverse
    // both directions in one frame.
    if (figure->footY - figure->height < (double)SCENE_BORDER ||
        figure->footY > SCENE_HEIGHT - SCENE_BORDER) {
        figure->velocityY = -figure->velocityY;
        figure->footY += 2 * figure->velocityY;
    }
    // The phase grows without being wrapped, since only its sine is used.
    figure->stridePhase += STRIDE_PHASE_STEP;
}

static void shadeArea(cv::Mat& image, const cv::Rect& area, const cv::Rect& torso,
                      const FigureStyle& style) {
    // The intersection trims a stripe or check that would run past the torso's right or bottom
    // edge.
    cv::rectangle(image, area & torso, style.coatShade, cv::FILLED);
}

static void paintCoat(cv::Mat& image, const cv::Rect& torso, const FigureStyle& style) {
    cv::rectangle(image, torso, style.coat, cv::FILLED);
    // Half a period is shaded and the other half keeps the coat colour: 4 pixels of each.
    const int stripe = PATTERN_PERIOD / 2;
    switch (style.pattern) {
    case PLAIN:
        return;
    case HORIZONTAL_STRIPES:
        for (int dy = 0; dy < torso.height; dy += PATTERN_PERIOD)
            shadeArea(image, cv::Rect(torso.x, torso.y + dy, torso.width, stripe), torso, style);
        return;
    case VERTICAL_STRIPES:
        for (int dx = 0; dx < torso.width; dx += PATTERN_PERIOD)
            shadeArea(image, cv::Rect(torso.x + dx, torso.y, stripe, torso.height), torso, style);
        return;
    case CHECKS:
        // Each row of checks is one stripe high, and every second row starts one stripe further
        // right: at dy = 4 the offset is 4 / 4 % 2 * 4 = 4, at dy = 8 it is 0 again.
        for (int dy = 0; dy < torso.height; dy += stripe)
            for (int dx = (dy / stripe) % 2 * stripe; dx < torso.width; dx += PATTERN_PERIOD)
                shadeArea(image, cv::Rect(torso.x + dx, torso.y + dy, stripe, stripe), torso,
                          style);
        return;
    case TWO_TONE:
        shadeArea(image,
                  cv::Rect(torso.x, torso.y + torso.height / 2, torso.width, torso.height / 2),
                  torso, style);
        return;
    }
}

static void paintFigure(cv::Mat& image, const Figure& figure, const FigureStyle& style) {
    double height = figure.height;
    double width = figureWidth(figure);
    double top = figure.footY - height;
    int32_t left = roundToInt(figure.centreX - width / 2);
    cv::Point headCentre(roundToInt(figure.centreX), roundToInt(top + HEAD_RADIUS * height));
    cv::circle(image, headCentre, roundToInt(HEAD_RADIUS * height), SKIN_COLOUR, cv::FILLED,
               cv::LINE_AA);
    // Both torso edges are rounded as positions in the image, and the legs start at the same
    // torsoBottom, so rounding opens no gap between them. With the feet at 200 and height 100 the
    // torso spans 118 to 158 and the legs 158 to 200.
    int32_t torsoTop = roundToInt(top + TORSO_TOP * height);
    int32_t torsoBottom = roundToInt(top + TORSO_BOTTOM * height);
    paintCoat(image, cv::Rect(left, torsoTop, roundToInt(width), torsoBottom - torsoTop), style);
    // The swing is added before the side's sign is applied, so the legs open and close
    // symmetrically: their centres lie between 0.14 and 0.30 of the width from the axis.
    double swing = LEG_SWING * width * std::sin(figure.stridePhase);
    double legWidth = LEG_WIDTH * width;
    const double sides[2] = {-1.0, 1.0};
    for (double side : sides) {
        double legCentre = figure.centreX + side * (LEG_OFFSET * width + swing);
        cv::Rect leg(roundToInt(legCentre - legWidth / 2), torsoBottom, roundToInt(legWidth),
                     roundToInt(figure.footY) - torsoBottom);
        cv::rectangle(image, leg, style.trousers, cv::FILLED);
    }
}

// The figure's outline, each edge shifted by up to SCENE_BOX_JITTER pixels,
// within the image.
static Box figureBox(const Figure& figure, int32_t identity) {
    double halfWidth = figureWidth(figure) / 2;
    // A draw modulo 2 * J + 1, less J, gives each whole shift from -J to J.
    int32_t span = 2 * SCENE_BOX_JITTER + 1;
    Box box;
    box.x1 = roundToInt(figure.centreX - halfWidth) + drawRandom() % span - SCENE_BOX_JITTER;
    box.y1 = roundToInt(figure.footY - figure.height) + drawRandom() % span - SCENE_BOX_JITTER;
    box.x2 = roundToInt(figure.centreX + halfWidth) + drawRandom() % span - SCENE_BOX_JITTER;
    box.y2 = roundToInt(figure.footY) + drawRandom() % span - SCENE_BOX_JITTER;
    // The first corner is clamped before the second, whose lower limit it is; jitter and clamping
    // thus cannot turn a box inside out.
    box.x1 = clampInt(box.x1, 0, SCENE_WIDTH - 1);
    box.x2 = clampInt(box.x2, box.x1, SCENE_WIDTH - 1);
    box.y1 = clampInt(box.y1, 0, SCENE_HEIGHT - 1);
    box.y2 = clampInt(box.y2, box.y1, SCENE_HEIGHT - 1);
    box.score = drawUniform(FIGURE_MIN_SCORE, FIGURE_MAX_SCORE);
    box.id = identity;
    return box;
}

static Box spuriousBox(void) {
    // Nothing compares the place with the figures', so a spurious box may overlap one of them.
    int32_t height =
        SPURIOUS_MIN_HEIGHT + drawRandom() % (SPURIOUS_MAX_HEIGHT - SPURIOUS_MIN_HEIGHT);
    int32_t width = roundToInt(SPURIOUS_WIDTH_RATIO * height);
    Box box;
    // The modulus keeps the whole box inside the image, provided the scene is larger than the box
    // in both directions.
    box.x1 = drawRandom() % (SCENE_WIDTH - width);
    box.y1 = drawRandom() % (SCENE_HEIGHT - height);
    // Corners are inclusive, hence the 1 taken off: a box 24 wide at x1 = 10 ends at 33.
    box.x2 = box.x1 + width - 1;
    box.y2 = box.y1 + height - 1;
    box.score = drawUniform(SPURIOUS_MIN_SCORE, SPURIOUS_MAX_SCORE);
    box.id = NO_IDENTITY;
    return box;
}

// The frame's boxes, figures' and spurious ones, rows in random order.
static std::vector<Box> sceneBoxes(const Figure* figures) {
    // At least one spurious box and at most SCENE_MAX_SPURIOUS in each frame.
    int32_t spurious = 1 + drawRandom() % SCENE_MAX_SPURIOUS;
    int32_t total = SCENE_FIGURE_COUNT + spurious;
    std::vector<Box> boxes((size_t)total);
    for (int32_t i = 0; i < SCENE_FIGURE_COUNT; i++)
        boxes[(size_t)i] = figureBox(figures[i], i);
    for (int32_t i = SCENE_FIGURE_COUNT; i < total; i++)
        boxes[(size_t)i] = spuriousBox();
    // A Fisher-Yates shuffle: row i swaps with one of rows 0 to i, itself included. Without it a
    // box's row would give away its identity.
    for (int32_t i = total - 1; i > 0; i--)
        std::swap(boxes[(size_t)i], boxes[(size_t)(drawRandom() % (i + 1))]);
    return boxes;
}

static cv::Mat paintScene(const cv::Mat& pavement, const Figure* figures) {
    // Paints on a copy, because the same pavement serves all frames.
    cv::Mat image = pavement.clone();
    int32_t order[SCENE_FIGURE_COUNT];
    for (int32_t i = 0; i < SCENE_FIGURE_COUNT; i++)
        order[i] = i;
    // Farther figures stand higher on the image and are painted first.
    std::sort(order, order + SCENE_FIGURE_COUNT,
              [figures](int32_t a, int32_t b) { return figures[a].footY < figures[b].footY; });
    // The style goes by the figure's index, not its place in the painting order, so a figure keeps
    // its coat when the order changes.
    for (int32_t i : order)
        paintFigure(image, figures[i], FIGURE_STYLES[i]);
    return image;
}

static void makeFrames(int32_t count, SampleFrame* frames) {
    // Every random value follows from this seed in a fixed order: pavement, figures, then the
    // boxes frame by frame. Painting and advancing draw nothing, and count only ends the loop, so
    // a longer run begins with the same frames as a shorter one.
    seedRandom(SCENE_SEED);
    cv::Mat pavement = makePavement();
    Figure figures[SCENE_FIGURE_COUNT];
    for (Figure& figure : figures)
        figure = placeFigure();
    for (int32_t k = 0; k < count; k++) {
        // Image and boxes are both made before the figures move, so they show the same positions.
        frames[k].image = paintScene(pavement, figures);
        frames[k].boxes = sceneBoxes(figures);
        for (Figure& figure : figures)
            advanceFigure(&figure);
    }
}

Status makeSceneFrames(int32_t count, SampleFrame* frames) {
    releaseSampleFrames(frames, count);
    try {
        makeFrames(count, frames);
        return Status::success();
    } catch (const std::exception&) {
    }
    // An exception can leave some frames filled, so they are released again before the failure is
    // returned.
    releaseSampleFrames(frames, count);
    return Status(StatusCode::outOfMemory, "not enough memory for the synthetic scene");
}
