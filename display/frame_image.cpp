// frame_image.cpp - reading a frame image, the image library's failures caught, for every program.
#include "display/frame_image.h"

#include <opencv2/imgcodecs.hpp>

#include <sys/stat.h>

#include <cerrno>

FileStatus readFrameImage(const char* path, cv::Mat* image) {
    image->release();
    struct stat status;
    if (stat(path, &status) != 0) return errno == ENOENT ? FILE_MISSING : FILE_UNREADABLE;
    if (!S_ISREG(status.st_mode)) return FILE_UNREADABLE;
    try {
        *image = cv::imread(path, cv::IMREAD_COLOR);
    } catch (const cv::Exception&) {
        // A file the decoder rejects is one that cannot be read.
        image->release();
    }
    return image->empty() ? FILE_UNREADABLE : FILE_READ;
}
