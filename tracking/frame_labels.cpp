// frame_labels.cpp - the boxes of a frame range with their track numbers or identities.
#include "tracking/tracking.h"

#include "files/files.h"
#include "utils/conversion.h"
#include "utils/format.h"

#include <cmath>
#include <vector>

namespace {

// Both tables are indexed by a LabelFiles value, so their entries must stay in the order of its
// enumerators.
const char* const LABEL_PATTERNS[] = {TRACK_FILE_PATTERN, IDENTITY_FILE_PATTERN};
const char* const LABEL_FILE_KINDS[] = {"track file", "identity file"};

// A whole number from NO_TRACK to *limit - 1; not-a-number fails both tests.
int isLabelValue(double value, const void* context) {
    // The context is the address of the limit that readLabelFile hands to readExactDoubles along
    // with this test.
    int32_t limit = *(const int32_t*)context;
    return value >= (double)NO_TRACK && value < limit && value == std::floor(value);
}

// Sets the frame's count from the boxes loaded; readLabelFile relies on it as the number of values
// to expect, so this has to run first.
Status readBoxFile(const char* name, LabelledFrame* frame) {
    Status read = loadBoxes(name, &frame->boxes);
    if (!read.ok())
        return failure(read.code(), "cannot read the box file %s: %s", name,
                       readFailureText(read.code()));
    frame->count = (int32_t)frame->boxes.size();
    return Status::success();
}

Status readLabelFile(const char* name, LabelFiles files, int32_t limit, LabelledFrame* frame) {
    std::vector<double> values;
    int64_t fileBytes = 0;
    Status read = readExactDoubles(name, frame->count, isLabelValue, &limit, &values, &fileBytes);
    const char* kind = LABEL_FILE_KINDS[files];
    // A malformed result has two causes, told apart by the file's size: 32 bytes for 5 boxes is
    // reported as 4 values, while a file of the right size must hold a bad value.
    if (read.code() == StatusCode::malformed && !holdsValueCount(fileBytes, frame->count))
        return failure(StatusCode::malformed,
                       "the %s %s holds %d values for the %d boxes of its frame", kind, name,
                       (int32_t)(fileBytes / (int64_t)sizeof(double)), frame->count);
    if (read.code() == StatusCode::malformed)
        return failure(StatusCode::malformed,
                       "the %s %s holds a value that is no whole number from %d to %d", kind, name,
                       NO_TRACK, limit - 1);
    if (!read.ok())
        return failure(read.code(), "cannot read the %s %s: %s", kind, name,
                       readFailureText(read.code()));
    frame->labels.resize((size_t)frame->count);
    // Truncation loses nothing here, since isLabelValue admits only whole numbers below a 32-bit
    // limit.
    for (size_t row = 0; row < frame->labels.size(); row++)
        frame->labels[row] = truncateToInt(values[row]);
    return Status::success();
}

// The outcome goes into frame->read instead of being returned, so one unreadable frame does not
// stop the rest of the range.
void readFrame(const char* directory, const char* className, LabelFiles files, int32_t limit,
               LabelledFrame* frame) {
    char boxFile[TEXT_BUFFER_SIZE];
    char labelFile[TEXT_BUFFER_SIZE];
    if (!formName(boxFile, TEXT_BUFFER_SIZE, BOX_FILE_PATTERN, directory, className,
                  frame->frame) ||
        !formName(labelFile, TEXT_BUFFER_SIZE, LABEL_PATTERNS[files], directory, className,
                  frame->frame)) {
        frame->read = failure(StatusCode::invalidArgument,
                              "the file names of frame %d do not fit in %d characters",
                              frame->frame, TEXT_BUFFER_SIZE - 1);
        return;
    }
    frame->read = readBoxFile(boxFile, frame);
    if (frame->read.ok()) frame->read = readLabelFile(labelFile, files, limit, frame);
    if (frame->read.ok()) return;
    // The boxes may have loaded before the labels failed; dropping them keeps a failed frame from
    // showing boxes that have no labels.
    frame->boxes.clear();
    frame->count = 0;
}

} // namespace

// Success means only that the range was valid: callers find failed frames through unread and each
// frame's own read status.
Status readLabelledRange(const char* directory, const char* className, int32_t first, int32_t last,
                         LabelFiles files, int32_t limit, LabelledRange* range) {
    // Widened before subtracting, so 0 to INT32_MAX gives 2147483648 without overflow and is then
    // refused; 10 to 9 gives 0 and is refused too.
    int64_t frameCount = (int64_t)last - first + 1;
    if (frameCount < 1 || frameCount > INT32_MAX / (int64_t)sizeof(LabelledFrame))
        return failure(StatusCode::invalidArgument, "frames %d to %d are no range to read", first,
                       last);
    range->frames.resize((size_t)frameCount);
    range->frameCount = (int32_t)frameCount;
    range->largestLabel = NO_TRACK;
    for (int32_t k = 0; k < range->frameCount; k++) {
        LabelledFrame* frame = &range->frames[(size_t)k];
        frame->frame = first + k;
        readFrame(directory, className, files, limit, frame);
        if (!frame->read.ok()) range->unread++;
        // With no label above NO_TRACK in the range, largestLabel stays NO_TRACK.
        for (int32_t label : frame->labels)
            if (label > range->largestLabel) range->largestLabel = label;
    }
    return Status::success();
}
