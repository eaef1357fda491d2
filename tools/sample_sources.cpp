// sample_sources.cpp - frames from a numbered image sequence and boxes from a
// MOTChallenge detection file.
#include "tools/sample.h"

#include "utils/filesystem.h"
#include "utils/format.h"

#include <opencv2/imgcodecs.hpp>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// Without --min-confidence the cut lies this far below the file's lowest conf.
constexpr double DEFAULT_CONFIDENCE_MARGIN = 1.0;
// The longest part of an image name that a message shows: the message fits.
enum { SHOWN_NAME_LENGTH = SAMPLE_ERROR_SIZE - 128 };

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

namespace {

struct ImageRun {
    const char* pattern;
    int32_t first;
    SampleFrame* frames;
    std::atomic<int32_t> firstFailure; // lowest index that could not be decoded, or count
};

} // namespace

static void readOneImage(int32_t index, void* context) {
    ImageRun* run = (ImageRun*)context;
    char path[PATH_BUFFER_SIZE];
    formName(path, PATH_BUFFER_SIZE, run->pattern, run->first + index);
    cv::Mat image;
    try {
        image = cv::imread(path, cv::IMREAD_COLOR);
    } catch (const cv::Exception&) {
        image.release();
    }
    if (image.empty()) {
        int32_t known = run->firstFailure;
        while (index < known && !run->firstFailure.compare_exchange_weak(known, index)) {
        }
        return;
    }
    run->frames[index].image = image;
}

// The first image of the range that is not a regular file, or count.
static int32_t firstMissingImage(const char* pattern, int32_t first, int32_t count, char* path) {
    for (int32_t k = 0; k < count; k++)
        if (!formName(path, PATH_BUFFER_SIZE, pattern, first + k) || !isRegularFile(path)) return k;
    return count;
}

int readImageFrames(const char* pattern, int32_t first, int32_t count, SampleFrame* frames,
                    char* error) {
    char path[PATH_BUFFER_SIZE];
    int32_t missing = firstMissingImage(pattern, first, count, path);
    if (missing < count) {
        if (error)
            snprintf(error, SAMPLE_ERROR_SIZE, "no image %.*s for frame %d (frames %d to %d asked)",
                     (int)SHOWN_NAME_LENGTH, path, first + missing, first, first + count - 1);
        return 0;
    }
    ImageRun run;
    run.pattern = pattern;
    run.first = first;
    run.frames = frames;
    run.firstFailure = count;
    char label[TEXT_BUFFER_SIZE];
    snprintf(label, sizeof label, "reading %d images", count);
    if (!forEachIndex(count, label, readOneImage, &run)) {
        releaseSampleFrames(frames, count);
        if (error) snprintf(error, SAMPLE_ERROR_SIZE, "%s", SAMPLE_STOPPED);
        return 0;
    }
    if (run.firstFailure == count) return 1;
    releaseSampleFrames(frames, count);
    formName(path, PATH_BUFFER_SIZE, pattern, first + run.firstFailure);
    if (error)
        snprintf(error, SAMPLE_ERROR_SIZE, "cannot read %.*s as an image (frame %d)",
                 (int)SHOWN_NAME_LENGTH, path, first + run.firstFailure);
    return 0;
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
                            int32_t first, int32_t count, SampleFrame* frames,
                            DetectionSummary* summary) {
    double cut = options.hasMinConfidence
                     ? options.minConfidence
                     : lowestConfidence(boxes, boxCount) - DEFAULT_CONFIDENCE_MARGIN;
    for (int32_t i = 0; i < boxCount; i++) {
        int32_t k = frameIndex(boxes[i], options.motOffset, first, count);
        if (k < 0) continue;
        SampleFrame& frame = frames[k];
        Box box;
        if (!boxOfMotBox(boxes[i], frame.image.cols, frame.image.rows, &box)) {
            summary->dropped++;
            continue;
        }
        box.score = detectionScore(boxes[i].conf, cut);
        summary->taken++;
        summary->aboveCutoff += box.score > BOX_SCORE_CUTOFF;
        frame.boxes.push_back(box);
    }
}

int readSampleMotFile(const char* path, std::vector<MotBox>* boxes, char* error) {
    Status read = readMotBoxes(path, boxes);
    if (read.ok()) return 1;
    failWith(error, SAMPLE_ERROR_SIZE, "%s", read.message().c_str());
    return 0;
}

int takeDetections(const DetectionOptions& options, int32_t first, int32_t count,
                   SampleFrame* frames, DetectionSummary* summary, char* error) {
    *summary = DetectionSummary{0, 0, 0};
    std::vector<MotBox> boxes;
    if (!readSampleMotFile(options.path, &boxes, error)) return 0;
    int32_t boxCount = (int32_t)boxes.size();
    makeRoom(boxes.data(), boxCount, options, first, count, frames);
    placeDetections(boxes.data(), boxCount, options, first, count, frames, summary);
    return 1;
}
