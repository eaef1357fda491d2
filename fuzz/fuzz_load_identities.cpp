// fuzz_load_identities.cpp - fuzz target of identitiesOfBytes, loadIdentities's parser: a file
// loads exactly when it holds one whole identity in range per box, the boxes then hold those values
// and are otherwise left as they were.
//
// Input: the box count (one byte), the palette size (one byte), then the file.
#include "files/files.h"
#include "fuzz/support.h"

#include <cmath>
#include <vector>

enum { HEADER_SIZE = 2 };
// Identities no file may give, to show which boxes were changed.
const int32_t UNTOUCHED_ID = 1000;

static int isIdentity(double value, int32_t paletteSize) {
    return value >= (double)NO_IDENTITY && value <= paletteSize - 1 && std::trunc(value) == value;
}

// 1 when the file holds exactly count identities in range.
static int isIdentityFile(const uint8_t* file, size_t size, int32_t count, int32_t paletteSize) {
    if (size % sizeof(double) != 0 || size / sizeof(double) != (size_t)count) return 0;
    for (int32_t i = 0; i < count; i++)
        if (!isIdentity(fuzzValueAt(file, (size_t)i), paletteSize)) return 0;
    return 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < HEADER_SIZE) return 0;
    const int32_t count = data[0];
    const int32_t paletteSize = data[1];
    const uint8_t* file = data + HEADER_SIZE;
    const size_t fileSize = size - HEADER_SIZE;

    std::vector<Box> boxes((size_t)count);
    for (int32_t i = 0; i < count; i++)
        boxes[(size_t)i].id = UNTOUCHED_ID + i;
    Status read =
        identitiesOfBytes(ByteSpan{file, fileSize}, "input", boxes.data(), count, paletteSize);
    FUZZ_CHECK(read.ok() == (isIdentityFile(file, fileSize, count, paletteSize) == 1));
    FUZZ_CHECK(read.ok() || read.code() == StatusCode::malformed);
    for (int32_t i = 0; i < count; i++) {
        int32_t id = boxes[(size_t)i].id;
        if (read.ok())
            FUZZ_CHECK((double)id == fuzzValueAt(file, (size_t)i));
        else
            FUZZ_CHECK(id == UNTOUCHED_ID + i);
    }
    return 0;
}
