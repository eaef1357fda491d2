// picture_output.h - pictures of a sequence: a video or a folder of PNGs.
#ifndef DISPLAY_PICTURE_OUTPUT_H
#define DISPLAY_PICTURE_OUTPUT_H

#include "utils/format.h"

#include <opencv2/core.hpp>

#include <cstdint>

// A picture output is a video file (by its extension, as openVideoOutput) or a
// folder that receives one PNG per picture, named by FRAME_PICTURE_PATTERN.
// Every file appears complete or not at all.

const char* const FRAME_PICTURE_PATTERN = "%sframe_%d.png"; // folder with its '/', frame
enum { PICTURE_REASON_SIZE = 2 * TEXT_BUFFER_SIZE };

// 1 when path names a folder: an existing directory, or a name ending in '/'.
int namesFolder(const char* path);

// An output being written; opaque.
struct PictureOutput;

// Opens the output at path: a folder is made when missing (not its parents); a
// video opens with the first picture, whose size it takes. Returns a new
// output; null, with a one-line reason in reason (PICTURE_REASON_SIZE
// characters, may be null), when the folder cannot be made or the name is
// neither a folder nor a video.
PictureOutput* openPictureOutput(const char* path, double framesPerSecond, char* reason);

// Writes the picture of frame: the folder's PNG (writePngAtomic) or the
// video's next frame. Returns 1; 0 with a reason. After a video failure every
// later write fails. A folder takes pictures of different frames from several
// threads at once; a video takes them one at a time, in order.
int writePicture(PictureOutput* output, int32_t frame, const cv::Mat& picture, char* reason);

// The pictures written so far.
int32_t picturesWritten(const PictureOutput* output);

// Finishes and releases the output (null is ignored): a video is put in place
// when every picture was written. Returns 1 (also when no picture came, and no
// video was made); 0 with a reason when the video is not in place, a failed
// writePicture included.
int closePictureOutput(PictureOutput* output, char* reason);

#endif
