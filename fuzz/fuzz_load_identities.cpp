// fuzz_load_identities.cpp - fuzz target of loadIdentities: a file loads
// exactly when it holds one whole identity in range per box, the boxes then
// hold those values and are otherwise left as they were.
//
// Input: the box count (one byte), the palette size (one byte), then the file.
#include "files/files.h"
#include "fuzz/support.h"

#include <cmath>
#include <vector>

enum { INPUT_SLOT };
enum { HEADER_SIZE = 2 };
// Identities no file may give, to show which boxes were changed.
const int32_t UNTOUCHED_ID = 1000;

static int isIdentity(double value, int32_t paletteSize) {
    return value >= (double)NO_IDENTITY && value <= paletteSize - 1 && std::trunc(value) == value;
}

static IdentityFileStatus expectedStatus(const uint8_t* file, size_t size, int32_t count,
                                         int32_t paletteSize) {
    if (size % sizeof(double) != 0 || size / sizeof(double) != (size_t)count)
        return IDENTITY_FILE_WRONG_COUNT;
    for (int32_t i = 0; i < count; i++)
        if (!isIdentity(fuzzValueAt(file, (size_t)i), paletteSize)) return IDENTITY_FILE_BAD_VALUE;
    return IDENTITY_FILE_LOADED;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < HEADER_SIZE) return 0;
    const int32_t count = data[0];
    const int32_t paletteSize = data[1];
    const uint8_t* file = data + HEADER_SIZE;
    const size_t fileSize = size - HEADER_SIZE;
    const char* path = fuzzFile(INPUT_SLOT, file, fileSize);

    std::vector<Box> boxes((size_t)count);
    for (int32_t i = 0; i < count; i++)
        boxes[(size_t)i].id = UNTOUCHED_ID + i;
    int32_t fileCount = -1;
    IdentityFileStatus status = loadIdentities(path, boxes.data(), count, paletteSize, &fileCount);
    FUZZ_CHECK(status == expectedStatus(file, fileSize, count, paletteSize));
    FUZZ_CHECK(fileCount == (int32_t)(fileSize / sizeof(double)));
    for (int32_t i = 0; i < count; i++) {
        int32_t id = boxes[(size_t)i].id;
        if (status == IDENTITY_FILE_LOADED)
            FUZZ_CHECK((double)id == fuzzValueAt(file, (size_t)i));
        else
            FUZZ_CHECK(id == UNTOUCHED_ID + i);
    }
    return 0;
}
