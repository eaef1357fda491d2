// video_output.h - images encoded as PNG, and videos written to a temporary file
// that is put in place when complete.
#ifndef DISPLAY_VIDEO_OUTPUT_H
#define DISPLAY_VIDEO_OUTPUT_H

#include "utils/status.h"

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

// What a video's name must be, as a sentence a failure can end with.
extern const char* const VIDEO_NAME_RULE;

// A video being written; opaque.
struct VideoOutput;

// Opens a video of width x height frames at framesPerSecond, written to a
// temporary file beside path (fourcc mp4v for .mp4, MJPG for .avi, by the
// extension in any case) that closeVideoOutput puts in place. *output
// receives a new output, which closeVideoOutput releases. Fails, *output null
// and nothing made, naming the video: invalidArgument for a name without
// either extension or too long, or a size or rate that is not positive;
// writeFailed when no file can be made beside the name, or when the image
// library's writer does not open (a codec missing: the message says to write
// a folder of PNGs instead).
Status openVideoOutput(const char* path, int width, int height, double framesPerSecond,
                       VideoOutput** output);

// Appends one frame. Fails with invalidArgument for a frame of another size
// or not 8-bit three-channel, writeFailed when the writer fails; after a
// failure the output only waits to be closed, and every write fails as the
// first did.
Status writeVideoFrame(VideoOutput* output, const cv::Mat& frame);

// Finishes the file and puts it at the path when every frame was written;
// otherwise removes it. Releases the output (null is ignored). Fails with the
// output's first failure, or writeFailed when the file cannot be put in place.
Status closeVideoOutput(VideoOutput* output);

// 1 when path ends in an extension openVideoOutput writes: .mp4 or .avi, in any case.
int isVideoName(const char* path);

#endif
