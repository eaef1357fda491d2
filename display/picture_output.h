// picture_output.h - pictures of a sequence: a video or a folder of PNGs.
#ifndef DISPLAY_PICTURE_OUTPUT_H
#define DISPLAY_PICTURE_OUTPUT_H

#include "utils/status.h"

#include <opencv2/core.hpp>

#include <cstdint>

// A picture output is a video file (by its extension, as openVideoOutput) or a
// folder that receives one PNG per picture, named by FRAME_PICTURE_PATTERN.
// Every file appears complete or not at all.

const char* const FRAME_PICTURE_PATTERN = "%sframe_%d.png"; // folder with its '/', frame

// 1 when path names a folder: an existing directory, or a name ending in '/'.
int namesFolder(const char* path);

// An output being written; opaque.
struct PictureOutput;

// Opens the output at path: a folder is made when missing (not its parents); a
// video opens with the first picture, whose size it takes. *output receives a
// new output, which closePictureOutput releases. Fails, *output null, when the
// name is neither a folder nor a video or is too long (invalidArgument), the
// folder cannot be made (writeFailed) or memory runs out (outOfMemory).
Status openPictureOutput(const char* path, double framesPerSecond, PictureOutput** output);

// Writes the picture of frame: the folder's PNG (writePngAtomic) or the
// video's next frame. Fails (writeFailed) naming the file; after a video
// failure every later write fails. A folder takes pictures of different frames
// from several threads at once; a video takes them one at a time, in order.
Status writePicture(PictureOutput* output, int32_t frame, const cv::Mat& picture);

// The pictures written so far.
int32_t picturesWritten(const PictureOutput* output);

// Finishes and releases the output (null is ignored): a video is put in place
// when every picture was written. Succeeds also when no picture came, and no
// video was made; fails (writeFailed) when the video is not in place, a failed
// writePicture included.
Status closePictureOutput(PictureOutput* output);

#endif
