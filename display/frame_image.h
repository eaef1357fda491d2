// frame_image.h - reading a frame image as an 8-bit, three-channel colour image.
#ifndef DISPLAY_FRAME_IMAGE_H
#define DISPLAY_FRAME_IMAGE_H

#include "files/files.h"

#include <opencv2/core.hpp>

// Reads the image at path as an 8-bit, 3-channel colour image into *image.
// Fails with StatusCode::missing when no file has that name and
// StatusCode::unreadable when it is no regular file or the image library
// cannot decode it (its exceptions are caught); *image is then empty. Prints
// nothing.
Status readFrameImage(const char* path, cv::Mat* image);

#endif
