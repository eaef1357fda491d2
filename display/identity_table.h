// identity_table.h - distinct colours for many identities and for track numbers,
// and the text colour that reads on each.
#ifndef DISPLAY_IDENTITY_TABLE_H
#define DISPLAY_IDENTITY_TABLE_H

#include <opencv2/core.hpp>

#include <cstdint>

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

#endif
