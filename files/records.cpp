// records.cpp - box, node-pair, square-matrix and selection files, read and written.
#include "files/files.h"

#include "files/record_table_internal.h"
#include "utils/conversion.h"

#include <cmath>
#include <cstdlib>

constexpr uint32_t LOW_BYTE = 0xFFu;
constexpr int32_t SELECTION_COLUMNS = 1;

// Reads the file as a table of columns and converts each row with
// convertRow(table, rows, row, &record) into destination, or into a malloc
// block (one record at least) when it is null. On failure *records is
// destination and *count 0.
template <typename Record, typename ConvertRow>
static FileStatus readRecords(const char* path, int32_t columns, Record* destination,
                              ConvertRow convertRow, Record** records, int32_t* count) {
    *records = destination;
    *count = 0;
    double* table = nullptr;
    int32_t values = 0;
    FileStatus status = loadDoubles(path, &table, &values);
    if (status != FILE_READ) return status;
    int32_t rows = values / columns;
    Record* block = destination;
    if (!block) block = (Record*)malloc((size_t)(rows > 0 ? rows : 1) * sizeof(Record));
    if (!block) {
        free(table);
        return FILE_NO_MEMORY;
    }
    for (int32_t r = 0; r < rows; r++)
        convertRow(table, rows, r, &block[r]);
    free(table);
    *records = block;
    *count = rows;
    return FILE_READ;
}

// readRecords in the readers' older shape: the records (destination when
// given) and their count, 0 for a file that cannot be read.
template <typename Record, typename ConvertRow>
static Record* readRecordsOrNone(const char* path, int32_t columns, Record* destination,
                                 ConvertRow convertRow, int32_t* count) {
    Record* records = nullptr;
    int32_t rows = 0;
    readRecords(path, columns, destination, convertRow, &records, &rows);
    if (count) *count = rows;
    return records;
}

// ---- Boxes ----------------------------------------------------------------------------

static void boxOfRow(const double* table, int32_t rows, int32_t r, Box* box) {
    box->x1 = truncateToInt(table[r]);
    box->y1 = truncateToInt(table[rows + r]);
    box->x2 = truncateToInt(table[2 * rows + r]);
    box->y2 = truncateToInt(table[3 * rows + r]);
    box->score = table[4 * rows + r];
    box->id = NO_IDENTITY;
}

static void rowOfBox(const Box& box, int32_t rows, int32_t r, double* table) {
    table[r] = box.x1;
    table[rows + r] = box.y1;
    table[2 * rows + r] = box.x2;
    table[3 * rows + r] = box.y2;
    table[4 * rows + r] = box.score;
}

FileStatus loadBoxes(const char* path, Box** boxes, int32_t* count) {
    return readRecords(path, BOX_FILE_COLUMNS, (Box*)nullptr, boxOfRow, boxes, count);
}

Box* readBoxes(const char* path, Box* destination, int32_t* count) {
    return readRecordsOrNone(path, BOX_FILE_COLUMNS, destination, boxOfRow, count);
}

int writeBoxes(const char* path, const Box* boxes, int32_t count) {
    return writeRecords(path, boxes, count, BOX_FILE_COLUMNS, rowOfBox, writeDoubles);
}

// ---- Node pairs -----------------------------------------------------------------------

// The stored 1-based row number as a 0-based index; saturated values stay put
// rather than wrap.
static int32_t zeroBased(double rowNumber) {
    int32_t row = truncateToInt(rowNumber);
    return row == INT32_MIN ? row : row - 1;
}

static void pairOfRow(const double* table, int32_t rows, int32_t r, NodePair* pair) {
    pair->first = zeroBased(table[r]);
    pair->second = zeroBased(table[rows + r]);
}

static void rowOfPair(const NodePair& pair, int32_t rows, int32_t r, double* table) {
    table[r] = (double)pair.first + 1;
    table[rows + r] = (double)pair.second + 1;
}

FileStatus loadNodePairs(const char* path, NodePair** pairs, int32_t* count) {
    return readRecords(path, NODE_FILE_COLUMNS, (NodePair*)nullptr, pairOfRow, pairs, count);
}

NodePair* readNodePairs(const char* path, NodePair* destination, int32_t* count) {
    return readRecordsOrNone(path, NODE_FILE_COLUMNS, destination, pairOfRow, count);
}

int writeNodePairs(const char* path, const NodePair* pairs, int32_t count) {
    return writeRecords(path, pairs, count, NODE_FILE_COLUMNS, rowOfPair, writeDoubles);
}

// ---- Square matrices ------------------------------------------------------------------

double* readSquareMatrix(const char* path, double* destination, int32_t* side) {
    int32_t values = 0;
    double* matrix = readDoubles(path, destination, &values);
    if (side) *side = matrix ? truncateToInt(std::sqrt((double)values)) : 0;
    return matrix;
}

// ---- Selections -------------------------------------------------------------------------

static void rowOfByte(const unsigned char& byte, int32_t, int32_t r, double* table) {
    table[r] = (double)byte;
}

int writeSelection(const char* path, const unsigned char* selection, int32_t n) {
    return writeRecords(path, selection, n, SELECTION_COLUMNS, rowOfByte, writeDoublesAtomic);
}

int stageSelection(const char* path, const unsigned char* selection, int32_t n,
                   StagedFile* staged) {
    staged->temporary = nullptr;
    auto stage = [staged](const char* name, const double* values, int32_t count) {
        return stageDoubles(name, values, count, staged);
    };
    return writeRecords(path, selection, n, SELECTION_COLUMNS, rowOfByte, stage);
}

static int isSelectionValue(double value, const void*) {
    return value == 0.0 || value == 1.0;
}

FileStatus readSelection(const char* path, int32_t n, unsigned char** selection) {
    *selection = nullptr;
    double* values = nullptr;
    FileStatus status = readExactDoubles(path, n, isSelectionValue, nullptr, &values, nullptr);
    if (status != FILE_READ) return status;
    unsigned char* bytes = (unsigned char*)malloc(n > 0 ? (size_t)n : 1);
    if (bytes) {
        for (int32_t i = 0; i < n; i++)
            bytes[i] = (unsigned char)(values[i] == 1.0);
    }
    free(values);
    *selection = bytes;
    return bytes ? FILE_READ : FILE_NO_MEMORY;
}

// The low 8 bits of the two's-complement value: -1.0 gives 255.
static void byteOfRow(const double* table, int32_t, int32_t r, unsigned char* byte) {
    *byte = (unsigned char)((uint32_t)truncateToInt(table[r]) & LOW_BYTE);
}

unsigned char* readByteValues(const char* path, unsigned char* destination, int32_t* count) {
    return readRecordsOrNone(path, SELECTION_COLUMNS, destination, byteOfRow, count);
}
