// fuzz_read_selection.cpp - fuzz target of selectionOfBytes (readSelection's parser) and
// writeSelection: a stored selection is taken exactly when it holds one 0 or 1 per candidate, its
// bytes then say which, and written back it gives the file's bytes.
//
// Input: the candidate count (one byte), then the file.
#include "files/files.h"
#include "fuzz/support.h"

#include <cmath>
#include <vector>

enum { HEADER_SIZE = 1 };

// 1 when the file holds exactly count values, each 0 or 1.
static int isSelectionFile(const uint8_t* file, size_t size, int32_t count) {
    if (size != (size_t)count * sizeof(double)) return 0;
    for (int32_t i = 0; i < count; i++) {
        double value = fuzzValueAt(file, (size_t)i);
        if (value != 0.0 && value != 1.0) return 0;
    }
    return 1;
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

    std::vector<unsigned char> selection;
    Status read = selectionOfBytes(ByteSpan{file, fileSize}, "input", count, &selection);
    FUZZ_CHECK(read.ok() == (isSelectionFile(file, fileSize, count) == 1));
    if (!read.ok()) {
        FUZZ_CHECK(read.code() == StatusCode::malformed && selection.empty());
        return 0;
    }
    FUZZ_CHECK(selection.size() == (size_t)count);
    for (int32_t i = 0; i < count; i++)
        FUZZ_CHECK(selection[(size_t)i] == (fuzzValueAt(file, (size_t)i) == 1.0));
    if (!hasNegativeZero(file, count)) {
        FUZZ_CHECK(writeSelection(fuzzCopyPath(), selection.data(), count) == 1);
        checkCopyHolds(file, fileSize);
    }
    return 0;
}
