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

// A default cv::Mat reports 8-bit depth and one channel, so only the empty() test turns it away.
// CV_16UC3 passes; CV_32FC1 fails on depth and CV_8UC2 on channels.
static int pngCanHold(const cv::Mat& image) {
    int channels = image.channels();
    int depthFits = image.depth() == CV_8U || image.depth() == CV_16U;
    return !image.empty() && depthFits && (channels == 1 || channels == 3 || channels == 4);
}

bool encodePng(const cv::Mat& image, std::vector<unsigned char>* bytes) {
    // Cleared before the check, so a caller reusing a vector from an earlier image doesn't find
    // the old bytes after a refusal.
    bytes->clear();
    // The encoder would convert other depths silently, losing values.
    if (!pngCanHold(image)) return false;
    // The encoder can fail by returning false or by throwing; both paths reach the reset below,
    // which drops any partial bytes together with their memory.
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
    // The && stops before the write when encoding fails, so the path is touched only once a
    // complete PNG is in memory.
    return encodePng(image, &bytes) && writeBytesAtomic(path, bytes.data(), bytes.size()).ok();
}

// ---- Videos ------------------------------------------------------------------------------

struct VideoOutput {
    cv::VideoWriter writer;
    cv::Size size;
    // Set once and never overwritten: writeVideoFrame returns it for later frames, and
    // closeVideoOutput uses it to choose between placing the file and removing it.
    Status failure; // the first failure, or ok
    char path[PATH_BUFFER_SIZE];
    // An empty string means no file was made, which failedOpen relies on before it unlinks.
    char temporary[PATH_BUFFER_SIZE];
};

namespace {

struct VideoFormat {
    const char* extension;
    // Four characters without a terminating zero, so not to be used as a C string.
    char fourcc[4];
};

} // namespace

const char* const VIDEO_NAME_RULE =
    "a video file name must end in .mp4 or .avi; or name a folder for PNGs";

// Both work with this machine's image library (FFmpeg back end) and read back
// with cv::VideoCapture; mp4v needs no encoder beyond FFmpeg's own.
static const VideoFormat VIDEO_FORMATS[] = {{"mp4", {'m', 'p', '4', 'v'}},
                                            {"avi", {'M', 'J', 'P', 'G'}}};

// The failures a folder of PNGs avoids say so.
static const char* const PNG_FALLBACK = "; write a folder of PNGs instead";

// Looks only at what follows the last dot, and only if that dot is in the last path component:
// "a.b.MP4" gives mp4, while "runs.mp4/frames" gives null because its dot belongs to the folder.
// path must not be null.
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

// Needs output->temporary and output->size already set. An exception counts as a failure to open,
// so the caller has one result to test.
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

// The output, with the temporary file made for it, is released.
static Status failedOpen(VideoOutput* output, Status why) {
    // The unlink comes before the delete because the file's name is stored inside the output.
    if (output && output->temporary[0]) unlink(output->temporary);
    delete output;
    return why;
}

Status openVideoOutput(const char* path, int width, int height, double framesPerSecond,
                       VideoOutput** output) {
    *output = nullptr;
    const VideoFormat* format = formatOf(path);
    if (!format) return failure(StatusCode::invalidArgument, "%s: %s", path, VIDEO_NAME_RULE);
    // A length equal to PATH_BUFFER_SIZE is refused too, since the terminating zero needs a byte;
    // the copy below therefore never cuts the name short.
    if (strlen(path) >= PATH_BUFFER_SIZE)
        return failure(StatusCode::invalidArgument, "the video name %s is too long", path);
    // Written as !(rate > 0) rather than rate <= 0 so that NaN, for which every comparison is
    // false, is refused as well.
    if (width <= 0 || height <= 0 || !(framesPerSecond > 0.0))
        return failure(StatusCode::invalidArgument,
                       "cannot write the video %s: %dx%d at %g frames "
                       "a second is no video",
                       path, width, height, framesPerSecond);
    VideoOutput* opened = new (std::nothrow) VideoOutput();
    if (!opened) return failure(StatusCode::outOfMemory, "no memory to write the video %s", path);
    opened->size = cv::Size(width, height);
    snprintf(opened->path, sizeof opened->path, "%s", path);
    if (!createTemporaryBeside(path, opened->temporary, PATH_BUFFER_SIZE).ok()) {
        // Blanks whatever the failed call may have left in the buffer, so failedOpen doesn't
        // unlink a file that was not made here.
        opened->temporary[0] = 0;
        return failedOpen(opened, failure(StatusCode::writeFailed,
                                          "cannot write the video %s: no file can be created "
                                          "beside its name",
                                          path));
    }
    // From here the temporary file exists, so a failure has to go through failedOpen to remove it.
    if (!openWriter(opened, format, framesPerSecond))
        return failedOpen(opened, failure(StatusCode::writeFailed,
                                          "cannot write the video %s: the image library cannot "
                                          "open a video writer for this format (codec missing)%s",
                                          path, PNG_FALLBACK));
    *output = opened;
    return Status::success();
}

Status writeVideoFrame(VideoOutput* output, const cv::Mat& frame) {
    if (!output->failure.ok()) return output->failure;
    // The writer was opened for colour frames of one fixed size. A single 640x480 frame given to a
    // 1280x720 video fails the whole output, even if later frames fit.
    if (frame.type() != CV_8UC3 || frame.size() != output->size) {
        output->failure = failure(StatusCode::invalidArgument,
                                  "cannot write the video %s: a frame does not have the video's "
                                  "size or is not 8-bit colour",
                                  output->path);
        return output->failure;
    }
    try {
        // write returns nothing, so an exception is the only failure that can be noticed here.
        output->writer.write(frame);
    } catch (const std::exception&) {
        output->failure =
            failure(StatusCode::writeFailed, "cannot write the video %s: the video writer failed%s",
                    output->path, PNG_FALLBACK);
    }
    return output->failure;
}

Status closeVideoOutput(VideoOutput* output) {
    if (!output) return Status::success();
    try {
        // Released before the file is moved, because the writer completes the file only on
        // release; moving it earlier could put an unfinished video at the path.
        output->writer.release();
    } catch (const std::exception&) {
        // An earlier failure is kept, as it is the one the caller should see.
        if (output->failure.ok())
            output->failure = failure(StatusCode::writeFailed,
                                      "cannot write the video %s: the video writer failed%s",
                                      output->path, PNG_FALLBACK);
    }
    // Copied out because the output is deleted before the return.
    Status status = output->failure;
    if (status.ok() && !replaceWithTemporary(output->temporary, output->path).ok())
        status = failure(StatusCode::writeFailed,
                         "cannot write the video %s: it could not be put in place%s", output->path,
                         PNG_FALLBACK);
    else if (!status.ok())
        unlink(output->temporary);
    // Comes last, since the move, the unlink and the messages above all read names held in the
    // output.
    delete output;
    return status;
}
