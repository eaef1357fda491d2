// video_output.h - images encoded as PNG, and videos written to a temporary file
// that is put in place when complete.
#ifndef DISPLAY_VIDEO_OUTPUT_H
#define DISPLAY_VIDEO_OUTPUT_H

#include <opencv2/core.hpp>

#include <cstdint>
#include <vector>

// The image encoded as PNG into *bytes. False, *bytes empty, for an empty
// image, one PNG cannot hold (a depth other than 8 or 16 bits, channels other
// than 1, 3 or 4), or when encoding fails.
bool encodePng(const cv::Mat& image, std::vector<unsigned char>* bytes);

// Writes the image as a PNG file through writeBytesAtomic. Returns 1; 0 when
// it cannot be encoded or written (path then as it was).
int writePngAtomic(const char* path, const cv::Mat& image);

// Why a video could not be written.
enum VideoStatus {
    VIDEO_OK,
    VIDEO_UNKNOWN_EXTENSION, // not .mp4 or .avi
    VIDEO_CANNOT_CREATE,     // no file can be made beside the target
    VIDEO_CANNOT_OPEN,       // the image library's writer does not open: codec missing
    VIDEO_BAD_FRAME,         // a frame of another size, or not 8-bit three-channel
    VIDEO_WRITE_FAILED       // the writer failed, or the file could not be put in place
};

// A sentence for a failure status, naming the fallback for those a folder of
// PNGs avoids; static text.
const char* videoStatusMessage(VideoStatus status);

// A video being written; opaque.
struct VideoOutput;

// Opens a video of width x height frames at framesPerSecond, written to a
// temporary file beside path (fourcc mp4v for .mp4, MJPG for .avi, by the
// extension in any case) that closeVideoOutput puts in place. Returns a new
// output; null with *status (when not null) saying why.
VideoOutput* openVideoOutput(const char* path, int width, int height, double framesPerSecond,
                             VideoStatus* status);

// Appends one frame; VIDEO_OK, or why not. After a failure the output only
// waits to be closed.
VideoStatus writeVideoFrame(VideoOutput* output, const cv::Mat& frame);

// Finishes the file and puts it at the path when every frame was written;
// otherwise removes it. Releases the output (null is ignored). Returns the
// output's first failure, or VIDEO_OK.
VideoStatus closeVideoOutput(VideoOutput* output);

// 1 when path ends in an extension openVideoOutput writes: .mp4 or .avi, in any case.
int isVideoName(const char* path);

#endif
