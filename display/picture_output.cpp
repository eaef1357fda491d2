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
    VideoOutput* video;  // null until the first picture of a video
    VideoStatus failure; // the video's first failure, or VIDEO_OK
    // Folder pictures may be written from several threads at once.
    std::atomic<int32_t> written;
};

int namesFolder(const char* path) {
    size_t length = strlen(path);
    return isDirectory(path) || (length > 0 && path[length - 1] == '/');
}

static int openFolder(PictureOutput* output, const char* path, char* reason) {
    size_t length = strlen(path);
    const char* separator = path[length - 1] == '/' ? "" : "/";
    if (!formName(output->path, PATH_BUFFER_SIZE, "%s%s", path, separator))
        return failWith(reason, PICTURE_REASON_SIZE, "the folder name %s is too long", path);
    if (isDirectory(path) || makeDirectory(path)) return 1;
    return failWith(reason, PICTURE_REASON_SIZE,
                    "cannot make the folder %s (its parent must exist, and no file may have its "
                    "name)",
                    path);
}

PictureOutput* openPictureOutput(const char* path, double framesPerSecond, char* reason) {
    int isFolder = namesFolder(path);
    if (!isFolder && !isVideoName(path)) {
        failWith(reason, PICTURE_REASON_SIZE, "%s: %s", path,
                 videoStatusMessage(VIDEO_UNKNOWN_EXTENSION));
        return nullptr;
    }
    PictureOutput* output = new (std::nothrow) PictureOutput();
    if (!output) {
        failWith(reason, PICTURE_REASON_SIZE, "no memory to write %s", path);
        return nullptr;
    }
    output->framesPerSecond = framesPerSecond;
    output->isFolder = isFolder;
    int opened =
        isFolder ? openFolder(output, path, reason)
                 : formName(output->path, PATH_BUFFER_SIZE, "%s", path) ||
                       failWith(reason, PICTURE_REASON_SIZE, "the video name %s is too long", path);
    if (opened) return output;
    delete output;
    return nullptr;
}

static int writeFolderPicture(PictureOutput* output, int32_t frame, const cv::Mat& picture,
                              char* reason) {
    char name[PATH_BUFFER_SIZE];
    if (!formName(name, PATH_BUFFER_SIZE, FRAME_PICTURE_PATTERN, output->path, frame))
        return failWith(reason, PICTURE_REASON_SIZE, "the picture name of frame %d is too long",
                        frame);
    if (writePngAtomic(name, picture)) return 1;
    return failWith(reason, PICTURE_REASON_SIZE, "cannot write the picture %s", name);
}

// A writer that did not open is not tried again: every later picture fails as the first did.
static int writeVideoPicture(PictureOutput* output, const cv::Mat& picture, char* reason) {
    if (!output->video && output->failure == VIDEO_OK)
        output->video = openVideoOutput(output->path, picture.cols, picture.rows,
                                        output->framesPerSecond, &output->failure);
    if (output->video && output->failure == VIDEO_OK)
        output->failure = writeVideoFrame(output->video, picture);
    if (output->failure == VIDEO_OK) return 1;
    return failWith(reason, PICTURE_REASON_SIZE, "cannot write the video %s: %s", output->path,
                    videoStatusMessage(output->failure));
}

int writePicture(PictureOutput* output, int32_t frame, const cv::Mat& picture, char* reason) {
    int written = output->isFolder ? writeFolderPicture(output, frame, picture, reason)
                                   : writeVideoPicture(output, picture, reason);
    if (written) output->written++;
    return written;
}

int32_t picturesWritten(const PictureOutput* output) {
    return output->written;
}

int closePictureOutput(PictureOutput* output, char* reason) {
    if (!output) return 1;
    VideoStatus status = closeVideoOutput(output->video);
    int closed =
        status == VIDEO_OK || failWith(reason, PICTURE_REASON_SIZE, "cannot write the video %s: %s",
                                       output->path, videoStatusMessage(status));
    delete output;
    return closed;
}
