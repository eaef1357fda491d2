// identity_file.cpp - the identity file of a frame: one identity per row of its box file.
#include "files/files.h"

#include "utils/utils.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <sys/stat.h>

int saveIdentities(const char* path, const Box* boxes, int32_t count) {
    int32_t kept = count > 0 ? count : 0;
    double* values = (double*)malloc((size_t)kept * sizeof(double));
    if (!values && kept > 0) return 0;
    for (int32_t i = 0; i < kept; i++)
        values[i] = (double)boxes[i].id;
    int written = writeDoublesAtomic(path, values, kept);
    free(values);
    return written;
}

// A whole number from NO_IDENTITY up to paletteSize - 1; not-a-number fails
// every comparison and so is refused too.
static int isIdentityValue(double value, int32_t paletteSize) {
    if (!(value >= NO_IDENTITY && value <= paletteSize - 1)) return 0;
    return (double)truncateToInt(value) == value;
}

static int allIdentityValues(const double* values, int32_t count, int32_t paletteSize) {
    for (int32_t i = 0; i < count; i++)
        if (!isIdentityValue(values[i], paletteSize)) return 0;
    return 1;
}

// A directory or other non-file under the name is not a missing file: it must
// not be taken for an empty frame and replaced.
static IdentityFileStatus statusOfMissingFile(const char* path) {
    struct stat status;
    if (stat(path, &status) != 0 && errno == ENOENT) return IDENTITY_FILE_MISSING;
    return IDENTITY_FILE_UNREADABLE;
}

IdentityFileStatus loadIdentities(const char* path, Box* boxes, int32_t count, int32_t paletteSize,
                                  int32_t* fileCount) {
    if (!isRegularFile(path)) return statusOfMissingFile(path);
    // readDoubles leaves the count alone when it cannot open or hold the file.
    int32_t valueCount = -1;
    double* values = readDoubles(path, nullptr, &valueCount);
    if (valueCount < 0) return IDENTITY_FILE_UNREADABLE;
    if (fileCount) *fileCount = valueCount;
    // A file cut inside its last value is as wrong as one with a value too few.
    int64_t wholeSize = (int64_t)valueCount * (int64_t)sizeof(double);
    IdentityFileStatus result = IDENTITY_FILE_LOADED;
    if (valueCount != count || (int64_t)fileSize(path) != wholeSize) {
        result = IDENTITY_FILE_WRONG_COUNT;
    } else if (!allIdentityValues(values, count, paletteSize)) {
        result = IDENTITY_FILE_BAD_VALUE;
    } else {
        for (int32_t i = 0; i < count; i++)
            boxes[i].id = truncateToInt(values[i]);
    }
    free(values);
    return result;
}
