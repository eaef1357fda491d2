// records.cpp - box, node-pair, square-matrix and selection files.
#include "files/files.h"

#include "utils/utils.h"

#include <cmath>
#include <cstdlib>

enum { BOX_COLUMNS = 5, NODE_COLUMNS = 2 };

// Reads the whole file into a temporary array; a missing file gives 0 values.
static double* readTable(const char* path, int32_t* count) {
    *count = 0;
    return readDoubles(path, nullptr, count);
}

template <typename Record> static Record* recordsFor(Record* destination, int32_t rows) {
    if (destination) return destination;
    return (Record*)malloc((size_t)rows * sizeof(Record));
}

Box* readBoxes(const char* path, Box* destination, int32_t* count) {
    int32_t values;
    double* table = readTable(path, &values);
    int32_t rows = values / BOX_COLUMNS;
    Box* boxes = recordsFor(destination, rows);
    if (!boxes) rows = 0;
    for (int32_t r = 0; r < rows; r++) {
        boxes[r].x1 = truncateToInt(table[r]);
        boxes[r].y1 = truncateToInt(table[rows + r]);
        boxes[r].x2 = truncateToInt(table[2 * rows + r]);
        boxes[r].y2 = truncateToInt(table[3 * rows + r]);
        boxes[r].score = table[4 * rows + r];
        boxes[r].id = NO_IDENTITY;
    }
    free(table);
    if (count) *count = rows;
    return boxes;
}

// The stored 1-based row number as a 0-based index; saturated values stay put
// rather than wrap.
static int32_t zeroBased(double rowNumber) {
    int32_t row = truncateToInt(rowNumber);
    return row == INT32_MIN ? row : row - 1;
}

NodePair* readNodePairs(const char* path, NodePair* destination, int32_t* count) {
    int32_t values;
    double* table = readTable(path, &values);
    int32_t rows = values / NODE_COLUMNS;
    NodePair* pairs = recordsFor(destination, rows);
    if (!pairs) rows = 0;
    for (int32_t r = 0; r < rows; r++) {
        pairs[r].first = zeroBased(table[r]);
        pairs[r].second = zeroBased(table[rows + r]);
    }
    free(table);
    if (count) *count = rows;
    return pairs;
}

double* readSquareMatrix(const char* path, double* destination, int32_t* side) {
    int32_t values = 0;
    double* matrix = readDoubles(path, destination, &values);
    if (side) *side = matrix ? truncateToInt(std::sqrt((double)values)) : 0;
    return matrix;
}

typedef int (*DoublesWriter)(const char* path, const double* values, int32_t count);

// Writes the bytes as doubles with the writer; 0 also when memory runs out.
static int writeBytesAsDoubles(const char* path, const unsigned char* selection, int32_t n,
                               DoublesWriter writer) {
    int32_t count = n > 0 ? n : 0;
    double* values = (double*)malloc((size_t)count * sizeof(double));
    if (!values && count > 0) return 0;
    for (int32_t i = 0; i < count; i++)
        values[i] = (double)selection[i];
    int written = writer(path, values, count);
    free(values);
    return written;
}

int writeSelection(const char* path, const unsigned char* selection, int32_t n) {
    return writeBytesAsDoubles(path, selection, n, writeDoubles);
}

int replaceSelection(const char* path, const unsigned char* selection, int32_t n) {
    return writeBytesAsDoubles(path, selection, n, replaceDoubles);
}

unsigned char* readByteValues(const char* path, unsigned char* destination, int32_t* count) {
    int32_t values;
    double* table = readTable(path, &values);
    unsigned char* bytes = recordsFor(destination, values);
    if (!bytes) values = 0;
    // The low 8 bits of the two's-complement value: -1.0 gives 255.
    for (int32_t i = 0; i < values; i++)
        bytes[i] = (unsigned char)((uint32_t)truncateToInt(table[i]) & 0xFFu);
    free(table);
    if (count) *count = values;
    return bytes;
}
