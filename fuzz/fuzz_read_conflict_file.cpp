// fuzz_read_conflict_file.cpp - fuzz target of readConflictFile and
// writeConflictFile: a list that reads lies inside its matrix in order and,
// written back, is the file's whole values byte for byte; a refused file is
// named and leaves the list as it was.
#include "files/files.h"
#include "fuzz/support.h"

#include <cmath>
#include <cstring>
#include <string>

enum { INPUT_SLOT };

// The side of the matrix the file is read for.
constexpr int32_t FUZZ_CANDIDATES = 6;
constexpr double UNTOUCHED_COST = 7.5;

static void checkInvariants(const ConflictList& list) {
    FUZZ_CHECK(std::isfinite(list.shareCost));
    FUZZ_CHECK(list.columns.size() == list.rows.size() && list.values.size() == list.rows.size());
    for (size_t k = 0; k < list.rows.size(); k++) {
        FUZZ_CHECK(list.rows[k] >= 0 && list.rows[k] < FUZZ_CANDIDATES);
        FUZZ_CHECK(list.columns[k] >= 0 && list.columns[k] < FUZZ_CANDIDATES);
        FUZZ_CHECK(std::isfinite(list.values[k]));
        FUZZ_CHECK(k == 0 || list.rows[k - 1] < list.rows[k] ||
                   (list.rows[k - 1] == list.rows[k] && list.columns[k - 1] < list.columns[k]));
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* path = fuzzFile(INPUT_SLOT, data, size);
    ConflictList list;
    list.shareCost = UNTOUCHED_COST;
    Status status = readConflictFile(path, FUZZ_CANDIDATES, list);
    if (!status.ok()) {
        FUZZ_CHECK(status.code() == StatusCode::malformed);
        FUZZ_CHECK(status.message().find(path) != std::string::npos);
        FUZZ_CHECK(list.shareCost == UNTOUCHED_COST && list.rows.empty());
        return 0;
    }
    checkInvariants(list);
    FUZZ_CHECK(writeConflictFile(fuzzCopyPath(), list).ok());
    // A reader takes whole values only: a cut last value is not written back.
    checkCopyHolds(data, size - size % sizeof(double));
    return 0;
}
