// fuzz_read_frame_pair.cpp - fuzz target of readFramePair, the candidate-file
// checks of the association: it accepts exactly the frame pairs whose files
// all exist and whose counts agree, keeps what it read, and names the file
// that is wrong.
//
// Input: five 16-bit little-endian byte lengths, then the bytes of the first
// and second box file, the node, association and weights file one after
// another. A length past the input's end is cut there; MISSING_LENGTH means
// the file does not exist.
#include "files/files.h"
#include "fuzz/support.h"

#include <cstring>
#include <string>

enum { BOXES1, BOXES2, NODES, CONFLICTS, WEIGHTS, FILE_COUNT };
enum { LENGTH_SIZE = 2 };
const uint32_t MISSING_LENGTH = 0xFFFF;

namespace {

struct PairInput {
    const char* paths[FILE_COUNT];
    const uint8_t* bytes[FILE_COUNT];
    size_t sizes[FILE_COUNT];
    bool present[FILE_COUNT];
};

} // namespace

// Splits the input into the five files; false when it has no full header.
static bool splitInput(const uint8_t* data, size_t size, PairInput* input) {
    const size_t header = FILE_COUNT * LENGTH_SIZE;
    if (size < header) return false;
    size_t offset = header;
    for (int32_t f = 0; f < FILE_COUNT; f++) {
        uint32_t length = (uint32_t)data[f * LENGTH_SIZE] | (uint32_t)data[f * LENGTH_SIZE + 1]
                                                                << 8;
        input->present[f] = length != MISSING_LENGTH;
        size_t taken = input->present[f] ? length : 0;
        if (taken > size - offset) taken = size - offset;
        input->bytes[f] = data + offset;
        input->sizes[f] = taken;
        input->paths[f] =
            input->present[f] ? fuzzFile(f, data + offset, taken) : missingFuzzFile(f);
        offset += taken;
    }
    return true;
}

static int64_t wholeValues(const PairInput& input, int32_t f) {
    return (int64_t)(input.sizes[f] / sizeof(double));
}

// The file whose fault the checks must report, or FILE_COUNT when all agree:
// the first missing file, else the node file when its rows and the weights
// disagree, else the association file when it is not n x n.
static int32_t faultyFile(const PairInput& input) {
    for (int32_t f = 0; f < FILE_COUNT; f++)
        if (!input.present[f]) return f;
    int64_t n = wholeValues(input, WEIGHTS);
    if (wholeValues(input, NODES) / NODE_FILE_COLUMNS != n) return NODES;
    if (wholeValues(input, CONFLICTS) != n * n) return CONFLICTS;
    return FILE_COUNT;
}

static void checkAccepted(const PairInput& input, const FramePairData& data) {
    FUZZ_CHECK(data.boxCount1 == wholeValues(input, BOXES1) / BOX_FILE_COLUMNS);
    FUZZ_CHECK(data.boxCount2 == wholeValues(input, BOXES2) / BOX_FILE_COLUMNS);
    FUZZ_CHECK(data.boxes1.size() == (size_t)data.boxCount1);
    FUZZ_CHECK(data.boxes2.size() == (size_t)data.boxCount2);
    FUZZ_CHECK(data.pairs.size() == (size_t)data.n && data.n == wholeValues(input, WEIGHTS));
    FUZZ_CHECK((int64_t)data.conflicts.size() == (int64_t)data.n * data.n);
    FUZZ_CHECK(data.n == 0 || memcmp(data.weights.data(), input.bytes[WEIGHTS],
                                     (size_t)data.n * sizeof(double)) == 0);
    FUZZ_CHECK(data.conflicts.empty() || memcmp(data.conflicts.data(), input.bytes[CONFLICTS],
                                                data.conflicts.size() * sizeof(double)) == 0);
    for (int32_t r = 0; r < data.n; r++) {
        double first = fuzzValueAt(input.bytes[NODES], (size_t)r);
        int32_t row = expectedTruncation(first);
        FUZZ_CHECK(data.pairs[(size_t)r].first == (row == INT32_MIN ? row : row - 1));
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    PairInput input;
    if (!splitInput(bytes, size, &input)) return 0;
    FramePairFiles files;
    char* names[FILE_COUNT] = {files.boxes1, files.boxes2, files.nodes, files.conflicts,
                               files.weights};
    for (int32_t f = 0; f < FILE_COUNT; f++)
        FUZZ_CHECK(formName(names[f], TEXT_BUFFER_SIZE, "%s", input.paths[f]) == 1);
    FUZZ_CHECK(formName(files.selection, TEXT_BUFFER_SIZE, "%s", missingFuzzFile(FILE_COUNT)) == 1);

    FramePairData data;
    Status read = readFramePair(&files, &data);
    int32_t faulty = faultyFile(input);
    FUZZ_CHECK(read.ok() == (faulty == FILE_COUNT));
    if (read.ok())
        checkAccepted(input, data);
    else
        FUZZ_CHECK(read.message().find(input.paths[faulty]) != std::string::npos);
    return 0;
}
