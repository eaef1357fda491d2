// records.cpp - box, node-pair, square-matrix and selection files, read and written.
#include "files/files.h"

#include "files/record_table_internal.h"
#include "utils/conversion.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t LOW_BYTE = 0xFFu;
constexpr int32_t SELECTION_COLUMNS = 1;

// The table of a double-array file's bytes, read in place: value i of the
// file, whatever the alignment of the bytes.
struct ValueTable {
    ByteSpan bytes;
    int32_t rows;

    double at(int64_t i) const {
        double value;
        memcpy(&value, bytes.data + i * (int64_t)sizeof(double), sizeof value);
        return value;
    }
};

// The rows of a table of columns held in bytes.
ValueTable tableOf(ByteSpan bytes, int32_t columns) {
    int64_t values = (int64_t)(bytes.size / sizeof(double));
    if (values > INT32_MAX) values = INT32_MAX;
    return ValueTable{bytes, (int32_t)(values / columns)};
}

// Converts every row of the table with convertRow(table, row, &record) into
// records, which must hold table.rows of them.
template <typename Record, typename ConvertRow>
void convertRows(const ValueTable& table, ConvertRow convertRow, Record* records) {
    for (int32_t r = 0; r < table.rows; r++)
        convertRow(table, r, &records[r]);
}

template <typename Record, typename ConvertRow>
std::vector<Record> recordsOfBytes(ByteSpan bytes, int32_t columns, ConvertRow convertRow) {
    ValueTable table = tableOf(bytes, columns);
    std::vector<Record> records((size_t)table.rows);
    convertRows(table, convertRow, records.data());
    return records;
}

template <typename Record, typename ConvertRow>
Status loadRecords(const char* path, int32_t columns, ConvertRow convertRow,
                   std::vector<Record>* records) {
    records->clear();
    std::vector<unsigned char> bytes;
    Status read = readFileBytes(path, &bytes);
    if (read.ok()) *records = recordsOfBytes<Record>(spanOf(bytes), columns, convertRow);
    return read;
}

// The readers' C shape: the file's records in destination, or in a malloc
// block (one record at least) when it is null, and their count; a file that
// cannot be read gives 0 records and destination.
template <typename Record, typename ConvertRow>
Record* readRecordsInto(const char* path, int32_t columns, Record* destination,
                        ConvertRow convertRow, int32_t* count) {
    if (count) *count = 0;
    std::vector<unsigned char> bytes;
    if (!readFileBytes(path, &bytes).ok()) return destination;
    ValueTable table = tableOf(spanOf(bytes), columns);
    Record* records = destination;
    if (!records)
        records = (Record*)malloc((size_t)(table.rows > 0 ? table.rows : 1) * sizeof(Record));
    if (!records) return nullptr;
    convertRows(table, convertRow, records);
    if (count) *count = table.rows;
    return records;
}

// ---- Boxes ----------------------------------------------------------------------------

void boxOfRow(const ValueTable& table, int32_t r, Box* box) {
    int64_t rows = table.rows;
    box->x1 = truncateToInt(table.at(r));
    box->y1 = truncateToInt(table.at(rows + r));
    box->x2 = truncateToInt(table.at(2 * rows + r));
    box->y2 = truncateToInt(table.at(3 * rows + r));
    box->score = table.at(4 * rows + r);
    box->id = NO_IDENTITY;
}

void rowOfBox(const Box& box, int32_t rows, int32_t r, double* table) {
    table[r] = box.x1;
    table[rows + r] = box.y1;
    table[2 * rows + r] = box.x2;
    table[3 * rows + r] = box.y2;
    table[4 * rows + r] = box.score;
}

// ---- Node pairs -----------------------------------------------------------------------

// The stored 1-based row number as a 0-based index; saturated values stay put
// rather than wrap.
int32_t zeroBased(double rowNumber) {
    int32_t row = truncateToInt(rowNumber);
    return row == INT32_MIN ? row : row - 1;
}

void pairOfRow(const ValueTable& table, int32_t r, NodePair* pair) {
    pair->first = zeroBased(table.at(r));
    pair->second = zeroBased(table.at((int64_t)table.rows + r));
}

void rowOfPair(const NodePair& pair, int32_t rows, int32_t r, double* table) {
    table[r] = (double)pair.first + 1;
    table[rows + r] = (double)pair.second + 1;
}

// ---- Selections -------------------------------------------------------------------------

void rowOfByte(const unsigned char& byte, int32_t, int32_t r, double* table) {
    table[r] = (double)byte;
}

int isSelectionValue(double value, const void*) {
    return value == 0.0 || value == 1.0;
}

// The low 8 bits of the two's-complement value: -1.0 gives 255.
void byteOfRow(const ValueTable& table, int32_t r, unsigned char* byte) {
    *byte = (unsigned char)((uint32_t)truncateToInt(table.at(r)) & LOW_BYTE);
}

} // namespace

std::vector<Box> boxesOfBytes(ByteSpan bytes) {
    return recordsOfBytes<Box>(bytes, BOX_FILE_COLUMNS, boxOfRow);
}

Status loadBoxes(const char* path, std::vector<Box>* boxes) {
    return loadRecords(path, BOX_FILE_COLUMNS, boxOfRow, boxes);
}

Box* readBoxes(const char* path, Box* destination, int32_t* count) {
    return readRecordsInto(path, BOX_FILE_COLUMNS, destination, boxOfRow, count);
}

int writeBoxes(const char* path, const Box* boxes, int32_t count) {
    return writeRecords(path, boxes, count, BOX_FILE_COLUMNS, rowOfBox, writeDoubles);
}

std::vector<NodePair> nodePairsOfBytes(ByteSpan bytes) {
    return recordsOfBytes<NodePair>(bytes, NODE_FILE_COLUMNS, pairOfRow);
}

Status loadNodePairs(const char* path, std::vector<NodePair>* pairs) {
    return loadRecords(path, NODE_FILE_COLUMNS, pairOfRow, pairs);
}

NodePair* readNodePairs(const char* path, NodePair* destination, int32_t* count) {
    return readRecordsInto(path, NODE_FILE_COLUMNS, destination, pairOfRow, count);
}

int writeNodePairs(const char* path, const NodePair* pairs, int32_t count) {
    return writeRecords(path, pairs, count, NODE_FILE_COLUMNS, rowOfPair, writeDoubles);
}

double* readSquareMatrix(const char* path, double* destination, int32_t* side) {
    int32_t values = 0;
    double* matrix = readDoubles(path, destination, &values);
    if (side) *side = matrix ? truncateToInt(std::sqrt((double)values)) : 0;
    return matrix;
}

int writeSelection(const char* path, const unsigned char* selection, int32_t n) {
    return writeRecords(path, selection, n, SELECTION_COLUMNS, rowOfByte, writeDoublesAtomic).ok();
}

Status stageSelection(const char* path, const unsigned char* selection, int32_t n,
                      StagedFile* staged) {
    auto stage = [staged](const char* name, const double* values, int32_t count) {
        return stageDoubles(name, values, count, staged);
    };
    return writeRecords(path, selection, n, SELECTION_COLUMNS, rowOfByte, stage);
}

Status selectionOfBytes(ByteSpan bytes, const char* name, int32_t n,
                        std::vector<unsigned char>* selection) {
    selection->clear();
    std::vector<double> values;
    Status read = exactDoublesOfBytes(bytes, name, n, isSelectionValue, nullptr, &values);
    if (!read.ok()) return read;
    selection->resize(values.size());
    for (size_t i = 0; i < values.size(); i++)
        (*selection)[i] = (unsigned char)(values[i] == 1.0);
    return read;
}

Status readSelection(const char* path, int32_t n, std::vector<unsigned char>* selection) {
    selection->clear();
    std::vector<unsigned char> bytes;
    Status read = readFileBytes(path, &bytes);
    if (!read.ok()) return read;
    return selectionOfBytes(spanOf(bytes), path, n, selection);
}

unsigned char* readByteValues(const char* path, unsigned char* destination, int32_t* count) {
    return readRecordsInto(path, SELECTION_COLUMNS, destination, byteOfRow, count);
}
