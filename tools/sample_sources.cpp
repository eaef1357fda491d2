// sample_sources.cpp - frames read in order from a video or a numbered image
// sequence, and boxes from a MOTChallenge detection file.
#include "tools/sample.h"

#include "utils/filesystem.h"
#include "utils/format.h"
#include "utils/signals.h"

#include <opencv2/core/utils/logger.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

// Without --min-confidence the cut lies this far below the file's lowest conf.
constexpr double DEFAULT_CONFIDENCE_MARGIN = 1.0;

// ---- Image sequences -------------------------------------------------------------

static const char* skipConversionFlags(const char* c) {
    while (*c == '0' || *c == '-' || *c == '+' || *c == ' ')
        c++;
    while (*c >= '0' && *c <= '9')
        c++;
    return c;
}

int isFramePattern(const char* pattern) {
    if (!pattern) return 0;
    int conversions = 0;
    for (const char* c = pattern; *c; c++) {
        if (*c != '%') continue;
        if (c[1] == '%') {
            c++;
            continue;
        }
        c = skipConversionFlags(c + 1);
        if (*c != 'd' && *c != 'i') return 0;
        conversions++;
    }
    return conversions == 1;
}

// ---- Frames read in order ---------------------------------------------------------

class FrameReader {
  public:
    cv::VideoCapture video; // open when reading a video
    const char* videoPath;  // null for an image sequence
    const char* pattern;    // the image pattern, for an image sequence
    int32_t next;           // the number of the next frame
    int32_t first, last;    // the range asked for, for the messages
};

void FrameReaderDeleter::operator()(FrameReader* reader) const {
    delete reader;
}

// The frame as 8-bit blue, green, red; empty for a pixel format without such a view.
static cv::Mat colourFrame(const cv::Mat& frame) {
    if (frame.depth() != CV_8U) return cv::Mat();
    if (frame.channels() == 3) return frame;
    cv::Mat colour;
    if (frame.channels() == 1) cv::cvtColor(frame, colour, cv::COLOR_GRAY2BGR);
    if (frame.channels() == 4) cv::cvtColor(frame, colour, cv::COLOR_BGRA2BGR);
    return colour;
}

// The reason for a video that ended before the frame about to be read.
static Status videoEnded(const FrameReader* reader) {
    return failure(StatusCode::malformed,
                   "the video %s has %d frames, fewer than the %d needed for frames %d to %d",
                   reader->videoPath, reader->next, reader->last + 1, reader->first, reader->last);
}

// Opens the video and passes the frames before the first.
static Status openVideo(FrameReader* reader) {
    const char* path = reader->videoPath;
    if (!isRegularFile(path))
        return failure(StatusCode::missing, "cannot read the video %s: no such file", path);
    // Every backend that cannot read the file logs its own complaint; the one
    // clear message below says it all.
    cv::utils::logging::LogLevel logLevel = cv::utils::logging::getLogLevel();
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
    bool opened = reader->video.open(path);
    cv::utils::logging::setLogLevel(logLevel);
    if (!opened) return failure(StatusCode::unreadable, "cannot open %s as a video", path);
    // Passing a long stretch of video takes a while: a stop signal ends it.
    for (; reader->next < reader->first; reader->next++) {
        if (stopRequested()) return Status(StatusCode::interrupted, SAMPLE_STOPPED);
        if (!reader->video.grab()) return videoEnded(reader);
    }
    return Status::success();
}

Status openFrameReader(const char* video, const char* pattern, int32_t first, int32_t last,
                       FrameReaderHandle* opened) {
    FrameReaderHandle reader(new (std::nothrow) FrameReader);
    if (!reader) return Status(StatusCode::outOfMemory, "not enough memory to read the frames");
    reader->videoPath = pattern ? nullptr : video;
    reader->pattern = pattern;
    reader->next = pattern ? first : 0;
    reader->first = first;
    reader->last = last;
    try {
        Status open = pattern ? Status::success() : openVideo(reader.get());
        if (open.ok()) *opened = std::move(reader);
        return open;
    } catch (const std::exception& exception) {
        return failure(StatusCode::unreadable, "cannot read the video %s: %s", video,
                       exception.what());
    }
}

static Status readNextImage(FrameReader* reader, cv::Mat* image) {
    char path[PATH_BUFFER_SIZE];
    int32_t number = reader->next++;
    if (!formName(path, PATH_BUFFER_SIZE, reader->pattern, number) || !isRegularFile(path))
        return failure(StatusCode::missing, "no image %s for frame %d", path, number);
    if (!image) return Status::success();
    *image = cv::imread(path, cv::IMREAD_COLOR);
    if (!image->empty()) return Status::success();
    return failure(StatusCode::malformed, "cannot read %s as an image (frame %d)", path, number);
}

static Status readNextVideoFrame(FrameReader* reader, cv::Mat* image) {
    const char* path = reader->videoPath;
    cv::Mat frame;
    bool got = image ? reader->video.read(frame) : reader->video.grab();
    if (!got || (image && frame.empty())) return videoEnded(reader);
    reader->next++;
    if (!image) return Status::success();
    cv::Mat colour = colourFrame(frame);
    if (colour.empty())
        return failure(StatusCode::malformed, "the video %s has frames of an unusable format",
                       path);
    // A capture may hand out its own buffer, which it reuses for the next
    // frame: such a frame is copied. One that only this Mat holds (what
    // OpenCV's usual backends give) is kept as it is, saving a copy of
    // every frame on the reading thread.
    bool shared = colour.data == frame.data && !(frame.u && frame.u->refcount == 1);
    *image = shared ? colour.clone() : colour;
    return Status::success();
}

Status readNextFrame(FrameReader* reader, cv::Mat* image) {
    try {
        if (reader->pattern) return readNextImage(reader, image);
        return readNextVideoFrame(reader, image);
    } catch (const std::exception& exception) {
        return failure(StatusCode::unreadable, "cannot read frame %d: %s", reader->next - 1,
                       exception.what());
    }
}

// ---- Detections ---------------------------------------------------------------------

double detectionScore(double conf, double minConfidence) {
    double score = (conf - minConfidence) + BOX_SCORE_CUTOFF;
    // conf - C has the sign of the exact difference, but a tiny positive one
    // vanishes when the cut-off is added: keep such a box above it.
    if (conf > minConfidence && !(score > BOX_SCORE_CUTOFF))
        score = std::nextafter(BOX_SCORE_CUTOFF, INFINITY);
    return score;
}

static double lowestConfidence(const MotBox* boxes, int32_t count) {
    double lowest = INFINITY;
    for (int32_t i = 0; i < count; i++)
        lowest = std::fmin(lowest, boxes[i].conf);
    return lowest;
}

// The frame index of a MOTChallenge box, or -1 when it lies outside the range.
static int32_t frameIndex(const MotBox& box, int32_t motOffset, int32_t first, int32_t count) {
    int64_t index = (int64_t)box.frame - motOffset - first;
    return index >= 0 && index < count ? (int32_t)index : -1;
}

// Empties every frame's boxes and makes room for its detections.
static void makeRoom(const MotBox* boxes, int32_t boxCount, const DetectionOptions& options,
                     int32_t first, int32_t count, SampleFrame* frames) {
    std::vector<size_t> room((size_t)count, 0);
    for (int32_t i = 0; i < boxCount; i++) {
        int32_t k = frameIndex(boxes[i], options.motOffset, first, count);
        if (k >= 0) room[(size_t)k]++;
    }
    for (int32_t k = 0; k < count; k++) {
        frames[k].boxes.clear();
        frames[k].boxes.reserve(room[(size_t)k]);
    }
}

static void placeDetections(const MotBox* boxes, int32_t boxCount, const DetectionOptions& options,
                            int32_t first, int32_t count, const cv::Size& frameSize,
                            SampleFrame* frames, DetectionSummary* summary) {
    double cut = options.hasMinConfidence
                     ? options.minConfidence
                     : lowestConfidence(boxes, boxCount) - DEFAULT_CONFIDENCE_MARGIN;
    summary->minConfidence = cut;
    for (int32_t i = 0; i < boxCount; i++) {
        int32_t k = frameIndex(boxes[i], options.motOffset, first, count);
        if (k < 0) continue;
        SampleFrame& frame = frames[k];
        Box box;
        if (!boxOfMotBox(boxes[i], frameSize.width, frameSize.height, &box)) {
            summary->dropped++;
            continue;
        }
        box.score = detectionScore(boxes[i].conf, cut);
        summary->taken++;
        summary->aboveCutoff += box.score > BOX_SCORE_CUTOFF;
        frame.boxes.push_back(box);
    }
}

Status takeDetections(const DetectionOptions& options, int32_t first, int32_t count,
                      const cv::Size& frameSize, SampleFrame* frames, DetectionSummary* summary) {
    *summary = DetectionSummary{0, 0, 0, NAN};
    std::vector<MotBox> boxes;
    Status read = readMotBoxes(options.path, &boxes);
    if (!read.ok()) return read;
    try {
        int32_t boxCount = (int32_t)boxes.size();
        makeRoom(boxes.data(), boxCount, options, first, count, frames);
        placeDetections(boxes.data(), boxCount, options, first, count, frameSize, frames, summary);
    } catch (const std::exception&) {
        for (int32_t k = 0; k < count; k++)
            frames[k].boxes.clear();
        return failure(StatusCode::outOfMemory, "not enough memory for the boxes of %s",
                       options.path);
    }
    return Status::success();
}
