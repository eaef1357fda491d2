// fuzz_read_selection.cpp - fuzz target of readSelection and writeSelection: a
// stored selection is taken exactly when it holds one 0 or 1 per candidate,
// its bytes then say which, and written back it gives the file's bytes.
//
// Input: the candidate count (one byte), then the file.
#include "files/files.h"
#include "fuzz/support.h"

#include <cmath>
#include <cstdlib>

enum { INPUT_SLOT };
enum { HEADER_SIZE = 1 };

static FileStatus expectedStatus(const uint8_t* file, size_t size, int32_t count) {
    if (size != (size_t)count * sizeof(double)) return FILE_WRONG_COUNT;
    for (int32_t i = 0; i < count; i++) {
        double value = fuzzValueAt(file, (size_t)i);
        if (value != 0.0 && value != 1.0) return FILE_BAD_VALUE;
    }
    return FILE_READ;
}

// Negative zero is a 0 too, but is written back as a positive one.
static int hasNegativeZero(const uint8_t* file, int32_t count) {
    for (int32_t i = 0; i < count; i++)
        if (std::signbit(fuzzValueAt(file, (size_t)i))) return 1;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < HEADER_SIZE) return 0;
    const int32_t count = data[0];
    const uint8_t* file = data + HEADER_SIZE;
    const size_t fileSize = size - HEADER_SIZE;
    const char* path = fuzzFile(INPUT_SLOT, file, fileSize);

    unsigned char* selection = nullptr;
    FileStatus status = readSelection(path, count, &selection);
    FUZZ_CHECK(status == expectedStatus(file, fileSize, count));
    if (status != FILE_READ) {
        FUZZ_CHECK(selection == nullptr);
        return 0;
    }
    FUZZ_CHECK(selection != nullptr);
    for (int32_t i = 0; i < count; i++)
        FUZZ_CHECK(selection[i] == (fuzzValueAt(file, (size_t)i) == 1.0));
    if (!hasNegativeZero(file, count)) {
        FUZZ_CHECK(writeSelection(fuzzCopyPath(), selection, count) == 1);
        checkCopyHolds(file, fileSize);
    }
    free(selection);
    return 0;
}
