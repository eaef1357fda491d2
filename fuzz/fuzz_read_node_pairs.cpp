// fuzz_read_node_pairs.cpp - fuzz target of readNodePairs: one pair per whole
// row of two columns, 1-based rows made 0-based without wrapping; a file of
// whole row numbers writes back to the same bytes.
#include "files/files.h"
#include "fuzz/support.h"

#include <cstdlib>
#include <vector>

enum { INPUT_SLOT };

// The 0-based index of a stored row number; the saturated smallest value
// cannot go lower.
static int32_t expectedIndex(double stored) {
    int32_t row = expectedTruncation(stored);
    return row == INT32_MIN ? row : row - 1;
}

// Checks the pairs against the file and says whether every row number is
// stored exactly and survives the step to 0-based and back.
static int checkPairs(const NodePair* pairs, int32_t rows, const uint8_t* data) {
    int exact = 1;
    for (int32_t r = 0; r < rows; r++) {
        double first = fuzzValueAt(data, (size_t)r);
        double second = fuzzValueAt(data, (size_t)rows + (size_t)r);
        FUZZ_CHECK(pairs[r].first == expectedIndex(first));
        FUZZ_CHECK(pairs[r].second == expectedIndex(second));
        exact = exact && isExactInteger(first) && first > INT32_MIN && isExactInteger(second) &&
                second > INT32_MIN;
    }
    return exact;
}

// The stored table of the pairs: 1-based rows, column by column.
static std::vector<double> pairTable(const NodePair* pairs, int32_t rows) {
    std::vector<double> table((size_t)rows * NODE_FILE_COLUMNS);
    for (int32_t r = 0; r < rows; r++) {
        table[(size_t)r] = (double)pairs[r].first + 1;
        table[(size_t)rows + (size_t)r] = (double)pairs[r].second + 1;
    }
    return table;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* path = fuzzFile(INPUT_SLOT, data, size);
    const int32_t rows = (int32_t)(size / sizeof(double) / NODE_FILE_COLUMNS);
    checkRecordReader(
        readNodePairs, path, data, rows, NODE_FILE_COLUMNS,
        [&](const NodePair* pairs) { return checkPairs(pairs, rows, data); },
        [&](const NodePair* pairs, const char* copy) { writeTable(copy, pairTable(pairs, rows)); });
    return 0;
}
