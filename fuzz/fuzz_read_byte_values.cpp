// fuzz_read_byte_values.cpp - fuzz target of readByteValues and writeSelection:
// each whole value becomes the low 8 bits of its integer part, and a file of
// the whole numbers 0 to 255 writes back to the same bytes.
#include "files/files.h"
#include "fuzz/support.h"

#include <cstdlib>
#include <vector>

enum { INPUT_SLOT };
static const double LARGEST_BYTE = 255.0;

// Checks the bytes against the file and says whether every value is a byte
// stored exactly.
static int checkBytes(const unsigned char* bytes, int32_t count, const uint8_t* data) {
    int exact = 1;
    for (int32_t i = 0; i < count; i++) {
        double stored = fuzzValueAt(data, (size_t)i);
        FUZZ_CHECK(bytes[i] == (unsigned char)((uint32_t)expectedTruncation(stored) % 256u));
        exact = exact && isExactInteger(stored) && stored >= 0 && stored <= LARGEST_BYTE;
    }
    return exact;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* path = fuzzFile(INPUT_SLOT, data, size);
    const int32_t whole = (int32_t)(size / sizeof(double));
    checkRecordReader(
        readByteValues, path, data, whole, 1,
        [&](const unsigned char* bytes) { return checkBytes(bytes, whole, data); },
        [&](const unsigned char* bytes, const char* copy) {
            FUZZ_CHECK(writeSelection(copy, bytes, whole) == 1);
        });
    return 0;
}
