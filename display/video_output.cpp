// video_output.cpp - PNG bytes in memory, atomic PNG files, and videos put in place when complete.
#include "display/video_output.h"

#include "files/files.h"
#include "utils/format.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

static int pngCanHold(const cv::Mat& image) {
    int channels = image.channels();
    int depthFits = image.depth() == CV_8U || image.depth() == CV_16U;
    return !image.empty() && depthFits && (channels == 1 || channels == 3 || channels == 4);
}

bool encodePng(const cv::Mat& image, std::vector<unsigned char>* bytes) {
    bytes->clear();
    // The encoder would convert other depths silently, losing values.
    if (!pngCanHold(image)) return false;
    try {
        if (cv::imencode(".png", image, *bytes)) return true;
    } catch (const std::exception&) {
        // cv::Exception for a depth or channel count PNG cannot hold, bad_alloc.
    }
    *bytes = std::vector<unsigned char>();
    return false;
}

int writePngAtomic(const char* path, const cv::Mat& image) {
    std::vector<unsigned char> bytes;
    return encodePng(image, &bytes) && writeBytesAtomic(path, bytes.data(), bytes.size()).ok();
}

// ---- Videos ------------------------------------------------------------------------------

struct VideoOutput {
    cv::VideoWriter writer;
    cv::Size size;
    VideoStatus status; // the first failure, or VIDEO_OK
    char path[PATH_BUFFER_SIZE];
    char temporary[PATH_BUFFER_SIZE];
};

namespace {

struct VideoFormat {
    const char* extension;
    char fourcc[4];
};

} // namespace

// Both work with this machine's image library (FFmpeg back end) and read back
// with cv::VideoCapture; mp4v needs no encoder beyond FFmpeg's own.
static const VideoFormat VIDEO_FORMATS[] = {{"mp4", {'m', 'p', '4', 'v'}},
                                            {"avi", {'M', 'J', 'P', 'G'}}};

const char* videoStatusMessage(VideoStatus status) {
    switch (status) {
    case VIDEO_OK:
        return "the video was written";
    case VIDEO_UNKNOWN_EXTENSION:
        return "a video file name must end in .mp4 or .avi; or name a folder for PNGs";
    case VIDEO_CANNOT_CREATE:
        return "no file can be created beside the video's name";
    case VIDEO_CANNOT_OPEN:
        return "the image library cannot open a video writer for this format (codec missing)"
               "; write a folder of PNGs instead";
    case VIDEO_BAD_FRAME:
        return "a frame does not have the video's size or is not 8-bit colour";
    case VIDEO_WRITE_FAILED:
        return "the video writer failed or the video could not be put in place"
               "; write a folder of PNGs instead";
    }
    return "the video could not be written";
}

static const VideoFormat* formatOf(const char* path) {
    const char* dot = strrchr(path, '.');
    const char* slash = strrchr(path, '/');
    if (!dot || (slash && dot < slash)) return nullptr;
    for (const VideoFormat& format : VIDEO_FORMATS) {
        if (strcasecmp(dot + 1, format.extension) == 0) return &format;
    }
    return nullptr;
}

int isVideoName(const char* path) {
    return path && formatOf(path) != nullptr;
}

static int openWriter(VideoOutput* output, const VideoFormat* format, double framesPerSecond) {
    int fourcc = cv::VideoWriter::fourcc(format->fourcc[0], format->fourcc[1], format->fourcc[2],
                                         format->fourcc[3]);
    try {
        return output->writer.open(output->temporary, cv::CAP_FFMPEG, fourcc, framesPerSecond,
                                   output->size, true) &&
               output->writer.isOpened();
    } catch (const std::exception&) {
        return 0;
    }
}

static VideoOutput* failedOpen(VideoOutput* output, VideoStatus why, VideoStatus* status) {
    if (status) *status = why;
    if (output && output->temporary[0]) unlink(output->temporary);
    delete output;
    return nullptr;
}

VideoOutput* openVideoOutput(const char* path, int width, int height, double framesPerSecond,
                             VideoStatus* status) {
    const VideoFormat* format = path ? formatOf(path) : nullptr;
    if (!format) return failedOpen(nullptr, VIDEO_UNKNOWN_EXTENSION, status);
    if (width <= 0 || height <= 0 || !(framesPerSecond > 0.0) || strlen(path) >= PATH_BUFFER_SIZE)
        return failedOpen(nullptr, VIDEO_CANNOT_OPEN, status);
    VideoOutput* output = new (std::nothrow) VideoOutput();
    if (!output) return failedOpen(nullptr, VIDEO_CANNOT_OPEN, status);
    output->size = cv::Size(width, height);
    output->status = VIDEO_OK;
    // A path too long for the buffer was refused above (VIDEO_CANNOT_OPEN, nothing
    // created); the bounded copy would cut one rather than write past the buffer.
    snprintf(output->path, sizeof output->path, "%s", path);
    if (!createTemporaryBeside(path, output->temporary, PATH_BUFFER_SIZE).ok()) {
        output->temporary[0] = 0;
        return failedOpen(output, VIDEO_CANNOT_CREATE, status);
    }
    if (!openWriter(output, format, framesPerSecond))
        return failedOpen(output, VIDEO_CANNOT_OPEN, status);
    if (status) *status = VIDEO_OK;
    return output;
}

VideoStatus writeVideoFrame(VideoOutput* output, const cv::Mat& frame) {
    if (output->status != VIDEO_OK) return output->status;
    if (frame.type() != CV_8UC3 || frame.size() != output->size) {
        output->status = VIDEO_BAD_FRAME;
        return output->status;
    }
    try {
        output->writer.write(frame);
    } catch (const std::exception&) {
        output->status = VIDEO_WRITE_FAILED;
    }
    return output->status;
}

VideoStatus closeVideoOutput(VideoOutput* output) {
    if (!output) return VIDEO_OK;
    try {
        output->writer.release();
    } catch (const std::exception&) {
        if (output->status == VIDEO_OK) output->status = VIDEO_WRITE_FAILED;
    }
    VideoStatus status = output->status;
    if (status == VIDEO_OK && !replaceWithTemporary(output->temporary, output->path).ok())
        status = VIDEO_WRITE_FAILED;
    else if (status != VIDEO_OK)
        unlink(output->temporary);
    delete output;
    return status;
}
