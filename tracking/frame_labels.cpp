// frame_labels.cpp - the boxes of a frame range with their track numbers or identities.
#include "tracking/tracking.h"

#include "files/files.h"
#include "utils/conversion.h"
#include "utils/format.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

const char* const LABEL_PATTERNS[] = {TRACK_FILE_PATTERN, IDENTITY_FILE_PATTERN};
const char* const LABEL_FILE_KINDS[] = {"track file", "identity file"};

// A whole number from NO_TRACK to *limit - 1; not-a-number fails both tests.
int isLabelValue(double value, const void* context) {
    int32_t limit = *(const int32_t*)context;
    return value >= (double)NO_TRACK && value < limit && value == std::floor(value);
}

int readBoxFile(const char* name, LabelledFrame* frame) {
    std::vector<Box> boxes;
    Status read = loadBoxes(name, &boxes);
    if (!read.ok())
        return failWith(frame->reason, TRACK_REASON_SIZE, "cannot read the box file %s: %s", name,
                        readFailureText(read.code()));
    frame->count = (int32_t)boxes.size();
    frame->boxes = (Box*)malloc((boxes.size() > 0 ? boxes.size() : 1) * sizeof(Box));
    if (!frame->boxes)
        return failWith(frame->reason, TRACK_REASON_SIZE, "no memory for the boxes of %s", name);
    if (!boxes.empty()) memcpy(frame->boxes, boxes.data(), boxes.size() * sizeof(Box));
    return 1;
}

int readLabelFile(const char* name, LabelFiles files, int32_t limit, LabelledFrame* frame) {
    std::vector<double> values;
    int64_t fileBytes = 0;
    Status read = readExactDoubles(name, frame->count, isLabelValue, &limit, &values, &fileBytes);
    const char* kind = LABEL_FILE_KINDS[files];
    if (read.code() == StatusCode::malformed && !holdsValueCount(fileBytes, frame->count))
        return failWith(frame->reason, TRACK_REASON_SIZE,
                        "the %s %s holds %d values for the %d boxes of its frame", kind, name,
                        (int32_t)(fileBytes / (int64_t)sizeof(double)), frame->count);
    if (read.code() == StatusCode::malformed)
        return failWith(frame->reason, TRACK_REASON_SIZE,
                        "the %s %s holds a value that is no whole number from %d to %d", kind, name,
                        NO_TRACK, limit - 1);
    if (!read.ok())
        return failWith(frame->reason, TRACK_REASON_SIZE, "cannot read the %s %s: %s", kind, name,
                        readFailureText(read.code()));
    frame->labels =
        (int32_t*)malloc((size_t)(frame->count > 0 ? frame->count : 1) * sizeof(int32_t));
    if (frame->labels) {
        for (int32_t row = 0; row < frame->count; row++)
            frame->labels[row] = truncateToInt(values[(size_t)row]);
    }
    if (frame->labels) return 1;
    return failWith(frame->reason, TRACK_REASON_SIZE, "no memory for the labels of %s", name);
}

void readFrame(const char* directory, const char* className, LabelFiles files, int32_t limit,
               LabelledFrame* frame) {
    char boxFile[TEXT_BUFFER_SIZE];
    char labelFile[TEXT_BUFFER_SIZE];
    if (!formName(boxFile, TEXT_BUFFER_SIZE, BOX_FILE_PATTERN, directory, className,
                  frame->frame) ||
        !formName(labelFile, TEXT_BUFFER_SIZE, LABEL_PATTERNS[files], directory, className,
                  frame->frame)) {
        failWith(frame->reason, TRACK_REASON_SIZE,
                 "the file names of frame %d do not fit in %d characters", frame->frame,
                 TEXT_BUFFER_SIZE - 1);
        return;
    }
    frame->read = readBoxFile(boxFile, frame) && readLabelFile(labelFile, files, limit, frame);
    if (frame->read) return;
    free(frame->boxes);
    frame->boxes = nullptr;
    frame->count = 0;
}

} // namespace

int readLabelledRange(const char* directory, const char* className, int32_t first, int32_t last,
                      LabelFiles files, int32_t limit, LabelledRange* range, char* reason) {
    int64_t frameCount = (int64_t)last - first + 1;
    if (frameCount < 1 || frameCount > INT32_MAX / (int64_t)sizeof(LabelledFrame))
        return failWith(reason, TRACK_REASON_SIZE, "frames %d to %d are no range to read", first,
                        last);
    range->frames = (LabelledFrame*)calloc((size_t)frameCount, sizeof(LabelledFrame));
    if (!range->frames)
        return failWith(reason, TRACK_REASON_SIZE, "no memory for %lld frames",
                        (long long)frameCount);
    range->frameCount = (int32_t)frameCount;
    range->largestLabel = NO_TRACK;
    for (int32_t k = 0; k < range->frameCount; k++) {
        LabelledFrame* frame = &range->frames[k];
        frame->frame = first + k;
        readFrame(directory, className, files, limit, frame);
        if (!frame->read) range->unread++;
        for (int32_t row = 0; row < frame->count; row++)
            if (frame->labels[row] > range->largestLabel) range->largestLabel = frame->labels[row];
    }
    return 1;
}

void releaseLabelledRange(LabelledRange* range) {
    for (int32_t k = 0; k < range->frameCount; k++) {
        free(range->frames[k].boxes);
        free(range->frames[k].labels);
    }
    free(range->frames);
    memset(range, 0, sizeof *range);
}
