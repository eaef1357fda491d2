// identity_colours.cpp - the process-wide identity colour table.
#include "display/identity_colours.h"

#include "utils/conversion.h"
#include "utils/random.h"

#include <cstdlib>

// Every growth reseeds with this, so the same calls give the same colours in
// every run of the process.
static const uint32_t COLOUR_SEED = 1112u;
static const double DRAW_SPAN = 0.99;
static const double DRAW_OFFSET = 0.01;
static const double COLOUR_VALUE_RANGE = 16777216.0;
enum { DIGIT_BASE = 255 };

static const cv::Scalar BLACK(0, 0, 0, 0);

namespace {

struct TableColour {
    uint8_t blue;
    uint8_t green;
    uint8_t red;
};

} // namespace

// Entry 0 is filled but never handed out: identity k has entry k + 1.
static TableColour* colourTable = nullptr;
static int32_t colourCount = 0;

static uint8_t wrapDigit(int32_t digit) {
    return (uint8_t)((digit + DIGIT_BASE) % DIGIT_BASE);
}

static TableColour tableColourOfDraw(int32_t draw) {
    double value = ((draw * DRAW_SPAN) / RANDOM_MAX + DRAW_OFFSET) * COLOUR_VALUE_RANGE;
    int32_t high = truncateToInt(value / (DIGIT_BASE * DIGIT_BASE));
    double rest = value - high * DIGIT_BASE * DIGIT_BASE;
    int32_t middle = truncateToInt(rest / (double)DIGIT_BASE);
    int32_t low = truncateToInt(rest - middle * DIGIT_BASE);
    // The high digit runs from 2 to 258; the wrap takes 255 to 258 to 0 to 3.
    return TableColour{wrapDigit(low), wrapDigit(middle), wrapDigit(high)};
}

static cv::Scalar scalarOf(TableColour colour) {
    return cv::Scalar(colour.blue, colour.green, colour.red, 0);
}

cv::Scalar colourOfDraw(int32_t draw) {
    return scalarOf(tableColourOfDraw(draw));
}

// New entries repeat the draws of the first fill, since the generator is
// seeded again. When memory runs out the table stays as it was.
static void growTable(int32_t entryCount) {
    seedRandom(COLOUR_SEED);
    TableColour* grown = (TableColour*)realloc(colourTable, (size_t)entryCount * sizeof *grown);
    if (!grown) return;
    colourTable = grown;
    for (int32_t j = colourCount; j < entryCount; j++)
        colourTable[j] = tableColourOfDraw(drawRandom());
    colourCount = entryCount;
}

cv::Scalar identityColour(int32_t k, int32_t n) {
    // An n of INT32_MAX would need more entries than a count can hold.
    if (n >= colourCount && n < INT32_MAX) growTable(n + 1);
    if (k < 0 || k >= colourCount - 1) return BLACK;
    return scalarOf(colourTable[k + 1]);
}
