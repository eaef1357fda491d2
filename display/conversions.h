// conversions.h - images to arrays of doubles and back, false colour and the
// median filter.
#ifndef DISPLAY_CONVERSIONS_H
#define DISPLAY_CONVERSIONS_H

#include <opencv2/core.hpp>

// Value arrays hold width * height doubles in row-major order, 1.0 standing for
// 255. Arrays a routine allocates come from malloc; images it creates belong to
// the caller. A caller's destination must have the stated size, depth and
// channels.

// Channel channel (0 to 3) of every pixel divided by 255, into destination
// (allocated when null); returns it. Returns null, writing nothing, for a
// channel outside 0 to 3 or when the array cannot be allocated.
double* channelToDoubles(const cv::Mat& image, int channel, double* destination);

// Channels 0, 1 and 2 divided by 255 into the arrays given; a null array is
// skipped. Nothing is allocated.
void channelsToDoubles(const cv::Mat& image, double* channel0, double* channel1, double* channel2);

// Writes value * 255 (rounded, saturated) into every channel of each pixel of
// the width x height area; creates an 8-bit one-channel image when destination
// is empty. Returns the image. A destination smaller than width x height gets
// only the part that lies on it; with no destination and a width or height of
// 0 or less, returns an empty Mat.
cv::Mat doublesToGreyImage(const double* values, int width, int height, cv::Mat destination);

// False colour from HSV of an 8-bit 3-channel blue-green-red (or red-green-
// blue) source into destination (created when empty); returns it. Returns an
// empty Mat, leaving destination alone, when the source is empty or not 8-bit
// three-channel.
cv::Mat falseColourBgr(const cv::Mat& source, cv::Mat destination);
cv::Mat falseColourRgb(const cv::Mat& source, cv::Mat destination);

// Median filter with a (2k + 1) square aperture; into destination when it is
// not empty, else into a new image of the source's size, depth and channels.
// Returns an empty Mat where cv::medianBlur cannot work: apertures above 5
// (k > 2) take only 8-bit images, 3 and 5 take 8-bit, 16-bit and float, and a
// negative k is refused.
cv::Mat medianSmooth(const cv::Mat& source, cv::Mat destination, int k);

#endif
