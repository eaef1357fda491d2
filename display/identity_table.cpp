// identity_table.cpp - distinct colours for many identities and for track numbers.
#include "display/identity_table.h"

#include "display/drawing.h"
#include "display/identity_colours.h"

#include <cmath>
#include <mutex>

// The candidates are the colours whose channels are multiples of CANDIDATE_STEP.
enum {
    CANDIDATE_STEP = 15,
    CANDIDATE_LEVELS = 255 / CANDIDATE_STEP + 1,
    CANDIDATE_COUNT = CANDIDATE_LEVELS * CANDIDATE_LEVELS * CANDIDATE_LEVELS
};

static const double CHANNEL_MAX = 255.0;
// The sRGB transfer function and its linear segment.
static const double SRGB_LINEAR_LIMIT = 0.04045;
static const double SRGB_LINEAR_SLOPE = 12.92;
static const double SRGB_OFFSET = 0.055;
static const double SRGB_GAMMA = 2.4;
// Rows X, Y, Z of the linear sRGB (red, green, blue) to CIE XYZ matrix, each
// divided by the D65 white's component so that white maps to (1, 1, 1).
static const double XYZ_OF_RGB[3][3] = {
    {0.4124564 / 0.95047, 0.3575761 / 0.95047, 0.1804375 / 0.95047},
    {0.2126729, 0.7151522, 0.0721750},
    {0.0193339 / 1.08883, 0.1191920 / 1.08883, 0.9503041 / 1.08883},
};
// CIELAB's cube root and the linear segment below (6/29)^3.
static const double LAB_EPSILON = 216.0 / 24389.0;
static const double LAB_KAPPA = 24389.0 / 27.0;
static const double LAB_L_SCALE = 116.0, LAB_L_OFFSET = 16.0;
static const double LAB_A_SCALE = 500.0, LAB_B_SCALE = 200.0;
// WCAG: black text is chosen where it contrasts more than white, that is where
// (L + 0.05) / 0.05 > 1.05 / (L + 0.05).
static const double CONTRAST_FLARE = 0.05;
static const double WHITE_LUMINANCE = 1.0;

static const cv::Scalar BLACK(0, 0, 0, 0);
static const cv::Scalar WHITE(255, 255, 255, 0);

namespace {

struct LabColour {
    double l;
    double a;
    double b;
};

} // namespace

static double linearChannel(double value) {
    double c = value / CHANNEL_MAX;
    if (c <= SRGB_LINEAR_LIMIT) return c / SRGB_LINEAR_SLOPE;
    return std::pow((c + SRGB_OFFSET) / (1.0 + SRGB_OFFSET), SRGB_GAMMA);
}

static double labCurve(double t) {
    if (t > LAB_EPSILON) return std::cbrt(t);
    return (LAB_KAPPA * t + LAB_L_OFFSET) / LAB_L_SCALE;
}

// colour is blue, green, red as everywhere in this module.
static LabColour labOf(const cv::Scalar& colour) {
    double linear[3] = {linearChannel(colour[2]), linearChannel(colour[1]),
                        linearChannel(colour[0])};
    double curve[3];
    for (int row = 0; row < 3; row++) {
        const double* m = XYZ_OF_RGB[row];
        curve[row] = labCurve(m[0] * linear[0] + m[1] * linear[1] + m[2] * linear[2]);
    }
    return LabColour{LAB_L_SCALE * curve[1] - LAB_L_OFFSET, LAB_A_SCALE * (curve[0] - curve[1]),
                     LAB_B_SCALE * (curve[1] - curve[2])};
}

// Squared CIE76 distance; the greedy choice needs only its order.
static double squaredDeltaE(const LabColour& p, const LabColour& q) {
    double dl = p.l - q.l, da = p.a - q.a, db = p.b - q.b;
    return dl * dl + da * da + db * db;
}

static cv::Scalar candidateColour(int32_t index) {
    int32_t blue = index % CANDIDATE_LEVELS;
    int32_t green = index / CANDIDATE_LEVELS % CANDIDATE_LEVELS;
    int32_t red = index / (CANDIDATE_LEVELS * CANDIDATE_LEVELS);
    return cv::Scalar(blue * CANDIDATE_STEP, green * CANDIDATE_STEP, red * CANDIDATE_STEP, 0);
}

static cv::Scalar distinctTable[MAX_IDENTITIES];
static std::once_flag distinctTableFilled;
static LabColour candidateLab[CANDIDATE_COUNT];
// Squared distance of each candidate to the nearest colour taken so far.
static double nearestTaken[CANDIDATE_COUNT];

static void takeColour(const LabColour& taken) {
    for (int32_t i = 0; i < CANDIDATE_COUNT; i++) {
        double distance = squaredDeltaE(taken, candidateLab[i]);
        if (distance < nearestTaken[i]) nearestTaken[i] = distance;
    }
}

static int32_t farthestCandidate(void) {
    int32_t farthest = 0;
    for (int32_t i = 1; i < CANDIDATE_COUNT; i++) {
        if (nearestTaken[i] > nearestTaken[farthest]) farthest = i;
    }
    return farthest;
}

// Made once, on first use; the same on every call of the process.
static void fillDistinctTable(void) {
    for (int32_t i = 0; i < CANDIDATE_COUNT; i++) {
        candidateLab[i] = labOf(candidateColour(i));
        nearestTaken[i] = INFINITY;
    }
    // The outlines drawn beside identity colours and the palette's background.
    takeColour(labOf(BOX_COLOUR));
    takeColour(labOf(SELECTED_COLOUR));
    takeColour(labOf(BLACK));
    for (int32_t k = 0; k < MAX_IDENTITIES; k++) {
        int32_t chosen = farthestCandidate();
        distinctTable[k] = candidateColour(chosen);
        takeColour(candidateLab[chosen]);
    }
}

static cv::Scalar distinctTableEntry(int32_t k) {
    // Threads that draw at once (render's) must not fill it twice or read it half filled.
    std::call_once(distinctTableFilled, fillDistinctTable);
    return distinctTable[k];
}

cv::Scalar distinctIdentityColour(int32_t k, int32_t n) {
    if (n < 1 || n > MAX_IDENTITIES || k < 0 || k >= n) return BLACK;
    // PALETTE_SIZE, not n: a smaller first growth of the band palette's table
    // would give its later entries other draws.
    if (n <= PALETTE_SIZE) return identityColour(k, PALETTE_SIZE);
    return distinctTableEntry(k);
}

cv::Scalar trackColour(int32_t t) {
    if (t < 0) return BLACK;
    return distinctTableEntry(t % TRACK_COLOUR_COUNT);
}

cv::Scalar contrastingTextColour(const cv::Scalar& background) {
    double luminance = XYZ_OF_RGB[1][0] * linearChannel(background[2]) +
                       XYZ_OF_RGB[1][1] * linearChannel(background[1]) +
                       XYZ_OF_RGB[1][2] * linearChannel(background[0]);
    double againstBlack = (luminance + CONTRAST_FLARE) / CONTRAST_FLARE;
    double againstWhite = (WHITE_LUMINANCE + CONTRAST_FLARE) / (luminance + CONTRAST_FLARE);
    return againstBlack > againstWhite ? BLACK : WHITE;
}
