// frame_image.cpp - reading a frame image, the image library's failures caught, for every program.
#include "display/frame_image.h"

#include <opencv2/imgcodecs.hpp>

#include <sys/stat.h>

#include <cerrno>
#include <string>

Status readFrameImage(const char* path, cv::Mat* image) {
    image->release();
    struct stat status;
    StatusCode opened = StatusCode::ok;
    if (stat(path, &status) != 0)
        opened = errno == ENOENT ? StatusCode::missing : StatusCode::unreadable;
    else if (!S_ISREG(status.st_mode))
        opened = StatusCode::unreadable;
    if (opened != StatusCode::ok)
        return Status(opened, std::string(path) + ": " + readFailureText(opened));
    try {
        *image = cv::imread(path, cv::IMREAD_COLOR);
    } catch (const cv::Exception&) {
        // A file the decoder rejects is one that cannot be read.
        image->release();
    }
    if (image->empty())
        return Status(StatusCode::unreadable,
                      std::string(path) + ": cannot be decoded as an image");
    return Status::success();
}
