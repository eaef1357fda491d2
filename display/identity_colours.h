// identity_colours.h - the colours of identities: a process-wide table grown from
// the process-wide generator, one entry per identity.
#ifndef DISPLAY_IDENTITY_COLOURS_H
#define DISPLAY_IDENTITY_COLOURS_H

#include <opencv2/core.hpp>

#include <cstdint>

// The identities of the band palette, and so of a session that gives no other
// number.
constexpr int32_t PALETTE_SIZE = 10;

// The colour of identity k; black for a negative k. Grows the process-wide
// colour table to n + 1 entries first when it is smaller, reseeding the
// process-wide generator with 1112 (identity k has entry k + 1). A k whose
// entry lies beyond the table gives black; the table is never read outside.
cv::Scalar identityColour(int32_t k, int32_t n);

// The colour of one colour-table entry made from one draw (0 to RANDOM_MAX) of
// the process-wide generator: three base-255 digits of a value spread over 2^24.
cv::Scalar colourOfDraw(int32_t draw);

#endif
