// fuzz_read_boxes.cpp - fuzz target of readBoxes: one box per whole row of five
// columns, corners truncated and saturated, scores kept bit for bit; a file of
// whole-number corners writes back to the same bytes.
#include "files/files.h"
#include "fuzz/support.h"

#include <cstdlib>
#include <cstring>
#include <vector>

enum { INPUT_SLOT };
enum { CORNER_COLUMNS = 4 };

static int32_t corner(const Box& box, int32_t column) {
    const int32_t corners[CORNER_COLUMNS] = {box.x1, box.y1, box.x2, box.y2};
    return corners[column];
}

// Checks the boxes against the file and says whether every corner is stored
// exactly, so that writing them back must give the file's bytes.
static int checkBoxes(const Box* boxes, int32_t rows, const uint8_t* data) {
    int exact = 1;
    for (int32_t r = 0; r < rows; r++) {
        for (int32_t c = 0; c < CORNER_COLUMNS; c++) {
            double stored = fuzzValueAt(data, (size_t)c * (size_t)rows + (size_t)r);
            FUZZ_CHECK(corner(boxes[r], c) == expectedTruncation(stored));
            exact = exact && isExactInteger(stored);
        }
        double score = fuzzValueAt(data, (size_t)CORNER_COLUMNS * (size_t)rows + (size_t)r);
        FUZZ_CHECK(memcmp(&boxes[r].score, &score, sizeof score) == 0);
        FUZZ_CHECK(boxes[r].id == NO_IDENTITY);
    }
    return exact;
}

// The stored table of the boxes, column by column.
static std::vector<double> boxTable(const Box* boxes, int32_t rows) {
    std::vector<double> table((size_t)rows * BOX_FILE_COLUMNS);
    for (int32_t r = 0; r < rows; r++) {
        for (int32_t c = 0; c < CORNER_COLUMNS; c++)
            table[(size_t)c * (size_t)rows + (size_t)r] = (double)corner(boxes[r], c);
        table[(size_t)CORNER_COLUMNS * (size_t)rows + (size_t)r] = boxes[r].score;
    }
    return table;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* path = fuzzFile(INPUT_SLOT, data, size);
    const int32_t rows = (int32_t)(size / sizeof(double) / BOX_FILE_COLUMNS);
    checkRecordReader(
        readBoxes, path, data, rows, BOX_FILE_COLUMNS,
        [&](const Box* boxes) { return checkBoxes(boxes, rows, data); },
        [&](const Box* boxes, const char* copy) { writeTable(copy, boxTable(boxes, rows)); });
    return 0;
}
