// identity_file.cpp - the identity file of a frame: one identity per row of its box file.
#include "files/files.h"

#include "files/record_table_internal.h"
#include "utils/conversion.h"

#include <cstdint>
#include <cstdlib>

constexpr int32_t IDENTITY_COLUMNS = 1;

static void rowOfIdentity(const Box& box, int32_t, int32_t r, double* table) {
    table[r] = (double)box.id;
}

int saveIdentities(const char* path, const Box* boxes, int32_t count) {
    return writeRecords(path, boxes, count, IDENTITY_COLUMNS, rowOfIdentity, writeDoublesAtomic);
}

int stageIdentities(const char* path, const Box* boxes, int32_t count, StagedFile* staged) {
    staged->temporary = nullptr;
    auto stage = [staged](const char* name, const double* values, int32_t valueCount) {
        return stageDoubles(name, values, valueCount, staged);
    };
    return writeRecords(path, boxes, count, IDENTITY_COLUMNS, rowOfIdentity, stage);
}

// A whole number from NO_IDENTITY up to paletteSize - 1; not-a-number fails
// every comparison and so is refused too.
static int isIdentityValue(double value, const void* context) {
    int32_t paletteSize = *(const int32_t*)context;
    if (!(value >= NO_IDENTITY && value <= paletteSize - 1)) return 0;
    return (double)truncateToInt(value) == value;
}

IdentityFileStatus loadIdentities(const char* path, Box* boxes, int32_t count, int32_t paletteSize,
                                  int32_t* fileCount) {
    double* values = nullptr;
    FileStatus status =
        readExactDoubles(path, count, isIdentityValue, &paletteSize, &values, fileCount);
    if (status != FILE_READ) return status;
    for (int32_t i = 0; i < count; i++)
        boxes[i].id = truncateToInt(values[i]);
    free(values);
    return FILE_READ;
}
