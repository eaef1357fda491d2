// match_drawing.h - the selected matches between two frames, in each frame or side
// by side.
#ifndef DISPLAY_MATCH_DRAWING_H
#define DISPLAY_MATCH_DRAWING_H

#include "files/files.h"

#include <opencv2/core.hpp>

#include <cstdint>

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

#endif
