// fuzz_read_square_matrix.cpp - fuzz target of readSquareMatrix: every whole
// value kept bit for bit, and the side the largest n with n * n values.
#include "files/files.h"
#include "fuzz/support.h"

#include <cstdlib>
#include <cstring>

enum { INPUT_SLOT };

// The side found by counting up, apart from the reader's square root.
static int32_t largestSide(int64_t count) {
    int64_t side = 0;
    while ((side + 1) * (side + 1) <= count)
        side++;
    return (int32_t)side;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* path = fuzzFile(INPUT_SLOT, data, size);
    const int32_t whole = (int32_t)(size / sizeof(double));
    const size_t wholeBytes = (size_t)whole * sizeof(double);
    const int32_t side = largestSide(whole);
    int32_t storedSide = -1;
    double* matrix = readSquareMatrix(path, nullptr, &storedSide);
    FUZZ_CHECK(matrix != nullptr || whole == 0);
    FUZZ_CHECK(storedSide == side);
    FUZZ_CHECK(whole == 0 || memcmp(matrix, data, wholeBytes) == 0);
    free(matrix);
    checkCallersBlock(readSquareMatrix, path, whole, side,
                      [&](const double* read) { FUZZ_CHECK(memcmp(read, data, wholeBytes) == 0); });
    return 0;
}
