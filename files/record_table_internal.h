// record_table_internal.h - the files module's own helpers for turning records
// into a table of doubles and back; not part of its public face.
#ifndef FILES_RECORD_TABLE_INTERNAL_H
#define FILES_RECORD_TABLE_INTERNAL_H

#include "files/files.h"

#include <cstdint>
#include <vector>

// A writer's failure, in its result type, for a table of more values than a
// count holds.
inline int tooManyValues(int, const char*) {
    return 0;
}
inline Status tooManyValues(const Status&, const char* path) {
    return failure(StatusCode::writeFailed, "%s: too many values for one file", path);
}

// Fills the table of rows x columns values (column by column) from the
// records with fillRow(record, rows, row, table) and writes it with
// write(path, table, count) (writeDoubles, writeDoublesAtomic, or a staging
// of the table), whose result it returns.
template <typename Record, typename FillRow, typename Write>
auto writeRecords(const char* path, const Record* records, int32_t rows, int32_t columns,
                  FillRow fillRow, Write write) -> decltype(write(path, nullptr, 0)) {
    int32_t kept = rows > 0 ? rows : 0;
    int64_t values = (int64_t)kept * columns;
    if (values > INT32_MAX) return tooManyValues(decltype(write(path, nullptr, 0))(), path);
    std::vector<double> table((size_t)values);
    for (int32_t r = 0; r < kept; r++)
        fillRow(records[r], kept, r, table.data());
    return write(path, table.data(), (int32_t)values);
}

#endif
