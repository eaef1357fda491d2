// picture_output.cpp - the pictures of a sequence written as a video or as a folder of PNGs.
#include "display/picture_output.h"

#include "display/video_output.h"
#include "utils/filesystem.h"
#include "utils/format.h"

#include <atomic>
#include <cstring>
#include <new>

struct PictureOutput {
    char path[PATH_BUFFER_SIZE]; // the video's name, or the folder's with its '/'
    double framesPerSecond;
    int isFolder;
    VideoOutput* video; // null until the first picture of a video
    Status failure;     // the video's first failure, or ok
    // Folder pictures may be written from several threads at once.
    std::atomic<int32_t> written;
};

int namesFolder(const char* path) {
    size_t length = strlen(path);
    return isDirectory(path) || (length > 0 && path[length - 1] == '/');
}

static Status openFolder(PictureOutput* output, const char* path) {
    size_t length = strlen(path);
    const char* separator = path[length - 1] == '/' ? "" : "/";
    if (!formName(output->path, PATH_BUFFER_SIZE, "%s%s", path, separator))
        return failure(StatusCode::invalidArgument, "the folder name %s is too long", path);
    if (isDirectory(path) || makeDirectory(path)) return Status::success();
    return failure(StatusCode::writeFailed,
                   "cannot make the folder %s (its parent must exist, and no file may have its "
                   "name)",
                   path);
}

static Status openVideo(PictureOutput* output, const char* path) {
    if (formName(output->path, PATH_BUFFER_SIZE, "%s", path)) return Status::success();
    return failure(StatusCode::invalidArgument, "the video name %s is too long", path);
}

Status openPictureOutput(const char* path, double framesPerSecond, PictureOutput** output) {
    *output = nullptr;
    int isFolder = namesFolder(path);
    if (!isFolder && !isVideoName(path))
        return failure(StatusCode::invalidArgument, "%s: %s", path, VIDEO_NAME_RULE);
    PictureOutput* opened = new (std::nothrow) PictureOutput();
    if (!opened) return failure(StatusCode::outOfMemory, "no memory to write %s", path);
    opened->framesPerSecond = framesPerSecond;
    opened->isFolder = isFolder;
    Status status = isFolder ? openFolder(opened, path) : openVideo(opened, path);
    if (status.ok())
        *output = opened;
    else
        delete opened;
    return status;
}

static Status writeFolderPicture(PictureOutput* output, int32_t frame, const cv::Mat& picture) {
    char name[PATH_BUFFER_SIZE];
    if (!formName(name, PATH_BUFFER_SIZE, FRAME_PICTURE_PATTERN, output->path, frame))
        return failure(StatusCode::writeFailed, "the picture name of frame %d is too long", frame);
    if (writePngAtomic(name, picture)) return Status::success();
    return failure(StatusCode::writeFailed, "cannot write the picture %s", name);
}

// A writer that did not open is not tried again: every later picture fails as the first did.
static Status writeVideoPicture(PictureOutput* output, const cv::Mat& picture) {
    if (!output->video && output->failure.ok())
        output->failure = openVideoOutput(output->path, picture.cols, picture.rows,
                                          output->framesPerSecond, &output->video);
    if (output->video && output->failure.ok())
        output->failure = writeVideoFrame(output->video, picture);
    return output->failure;
}

Status writePicture(PictureOutput* output, int32_t frame, const cv::Mat& picture) {
    Status written = output->isFolder ? writeFolderPicture(output, frame, picture)
                                      : writeVideoPicture(output, picture);
    if (written.ok()) output->written++;
    return written;
}

int32_t picturesWritten(const PictureOutput* output) {
    return output->written;
}

Status closePictureOutput(PictureOutput* output) {
    if (!output) return Status::success();
    // A video whose writer never opened has its failure already.
    Status closed = output->video ? closeVideoOutput(output->video) : output->failure;
    delete output;
    return closed;
}
