// identity_file.cpp - the identity file of a frame: one identity per row of its box file.
#include "files/files.h"

#include "files/record_table_internal.h"
#include "utils/conversion.h"

#include <cstdint>

namespace {

constexpr int32_t IDENTITY_COLUMNS = 1;

// With a single column, the row number r is itself the index into the table.
void rowOfIdentity(const Box& box, int32_t, int32_t r, double* table) {
    table[r] = (double)box.id;
}

// A whole number from NO_IDENTITY up to paletteSize - 1; not-a-number fails
// every comparison and so is refused too.
int isIdentityValue(double value, const void* context) {
    // The context must point to an int32_t, as the address passed by identitiesOfBytes does.
    int32_t paletteSize = *(const int32_t*)context;
    if (!(value >= NO_IDENTITY && value <= paletteSize - 1)) return 0;
    // The range test comes first, so only values within it are truncated. A value of 2.5 becomes
    // 2, differs and is refused.
    return (double)truncateToInt(value) == value;
}

} // namespace

Status saveIdentities(const char* path, const Box* boxes, int32_t count) {
    return writeRecords(path, boxes, count, IDENTITY_COLUMNS, rowOfIdentity, writeDoublesAtomic);
}

Status stageIdentities(const char* path, const Box* boxes, int32_t count, StagedFile* staged) {
    // Adapts stageDoubles to the three arguments that writeRecords passes, carrying staged along.
    // The rows are laid out as in saveIdentities.
    auto stage = [staged](const char* name, const double* values, int32_t valueCount) {
        return stageDoubles(name, values, valueCount, staged);
    };
    return writeRecords(path, boxes, count, IDENTITY_COLUMNS, rowOfIdentity, stage);
}

// The values go into a separate vector first, so a refused file leaves every box's id as it was.
Status identitiesOfBytes(ByteSpan bytes, const char* name, Box* boxes, int32_t count,
                         int32_t paletteSize) {
    std::vector<double> values;
    Status read = exactDoublesOfBytes(bytes, name, count, isIdentityValue, &paletteSize, &values);
    if (!read.ok()) return read;
    for (int32_t i = 0; i < count; i++)
        boxes[i].id = truncateToInt(values[(size_t)i]);
    return read;
}

Status loadIdentities(const char* path, Box* boxes, int32_t count, int32_t paletteSize,
                      int64_t* fileBytes) {
    std::vector<unsigned char> bytes;
    Status read = readFileBytes(path, &bytes);
    if (!read.ok()) return read;
    // The size is optional and is stored before the values are checked, so it is set even when the
    // contents are then refused.
    if (fileBytes) *fileBytes = (int64_t)bytes.size();
    return identitiesOfBytes(spanOf(bytes), path, boxes, count, paletteSize);
}
