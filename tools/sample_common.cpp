// sample_common.cpp - what the sample routines share: the frame array and
// the parallel batch runner with its progress.
#include "tools/sample.h"

#include <opencv2/core/utility.hpp>

#include <cstdio>
#include <cstdlib>
#include <new>

void releaseSampleFrames(SampleFrame* frames, int32_t count) {
    for (int32_t k = 0; k < count; k++) {
        frames[k].image.release();
        free(frames[k].boxes);
        frames[k].boxes = nullptr;
        frames[k].boxCount = 0;
    }
}

SampleFrame* allocateSampleFrames(int32_t count) {
    if (count < 1) return nullptr;
    SampleFrame* frames = (SampleFrame*)malloc((size_t)count * sizeof(SampleFrame));
    if (!frames) return nullptr;
    // The images are C++ objects: each is constructed in place and destroyed
    // by freeSampleFrames before the block goes.
    for (int32_t k = 0; k < count; k++)
        new (&frames[k]) SampleFrame{cv::Mat(), nullptr, 0};
    return frames;
}

void freeSampleFrames(SampleFrame* frames, int32_t count) {
    if (!frames) return;
    releaseSampleFrames(frames, count);
    for (int32_t k = 0; k < count; k++)
        frames[k].~SampleFrame();
    free(frames);
}

int forEachIndex(int32_t count, const char* label, IndexTask task, void* context) {
    // Batches of one index per thread keep every core busy while the
    // progress indicators, which are not thread-safe, stay on this thread.
    int32_t batchSize = cv::getNumThreads() > 0 ? cv::getNumThreads() : 1;
    for (int32_t start = 0; start < count; start += batchSize) {
        if (stopRequested()) {
            progressMessage(1, "%s stopped\n", label);
            return 0;
        }
        progressMessage(0, "%s %3d%%", label, (int)((int64_t)start * PERCENT_FULL / count));
        int32_t end = count - start < batchSize ? count : start + batchSize;
        cv::parallel_for_(cv::Range(start, end), [task, context](const cv::Range& range) {
            for (int32_t i = range.start; i < range.end; i++)
                task(i, context);
        });
    }
    progressMessage(1, "%s %3d%%\n", label, (int)PERCENT_FULL);
    return 1;
}
