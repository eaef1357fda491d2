// fuzz_read_doubles.cpp - fuzz target of readDoubles and writeDoubles: any file
// reads as its whole values, into a new block or the caller's, and writes back
// to the same bytes.
#include "files/files.h"
#include "fuzz/support.h"

#include <cstdlib>
#include <cstring>
#include <vector>

enum { INPUT_SLOT };

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* path = fuzzFile(INPUT_SLOT, data, size);
    const int32_t whole = (int32_t)(size / sizeof(double));
    const size_t wholeBytes = (size_t)whole * sizeof(double);
    int32_t count = -1;
    double* values = readDoubles(path, nullptr, &count);
    FUZZ_CHECK(values != nullptr || whole == 0);
    FUZZ_CHECK(count == whole);
    FUZZ_CHECK(whole == 0 || memcmp(values, data, wholeBytes) == 0);
    checkCallersBlock(readDoubles, path, whole, whole,
                      [&](const double* read) { FUZZ_CHECK(memcmp(read, data, wholeBytes) == 0); });
    FUZZ_CHECK(writeDoubles(fuzzCopyPath(), values, count) == 1);
    checkCopyHolds(data, wholeBytes);
    free(values);
    return 0;
}
