// conflict_file.cpp - the conflict file of a frame pair: its share cost and its listed entries.
#include "files/files.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

// The largest entry count whose file still fits the int32_t value counts of
// the double-array files.
constexpr int32_t MAX_CONFLICT_ENTRIES = (INT32_MAX - 1) / CONFLICT_ENTRY_COLUMNS;

// Codes without a message of their own are reported as unreadable.
static Status loadFailure(StatusCode code, const std::string& path) {
    switch (code) {
    case StatusCode::missing:
        return Status(StatusCode::missing, "there is no conflict file " + path);
    case StatusCode::outOfMemory:
        return Status(StatusCode::outOfMemory,
                      "not enough memory to read the conflict file " + path);
    default:
        return Status(StatusCode::unreadable, "cannot read the conflict file " + path);
    }
}

static Status malformed(const std::string& path, const std::string& what) {
    return Status(StatusCode::malformed, "the conflict file " + path + " " + what);
}

// A 1-based index of the matrix: a whole number from 1 to n.
static bool isIndex(double value, int32_t n) {
    // Not-a-number and infinity fail the range comparisons, and 2.5 fails the floor, so a value
    // that passes converts to int32_t exactly.
    return value >= 1 && value <= n && value == std::floor(value);
}

// Checks entry k of the table and appends it, 0-based, to list.
static Status takeEntry(const std::string& path, const double* table, int32_t entries, int32_t k,
                        int32_t n, ConflictList& list) {
    // The table holds all rows, then all columns, then all values: with 4 entries, entry k = 1 is
    // at places 1, 5 and 9.
    double row = table[k], column = table[entries + k], value = table[2 * entries + k];
    std::string name = "entry " + std::to_string(k + 1);
    if (!isIndex(row, n) || !isIndex(column, n))
        return malformed(path, "has " + name + " outside the " + std::to_string(n) + " x " +
                                   std::to_string(n) + " matrix of its pair");
    if (!std::isfinite(value)) return malformed(path, "has " + name + " of no finite value");
    // Converted only after isIndex has passed, since casting an out-of-range double to an integer
    // is undefined.
    int32_t r = (int32_t)row - 1, c = (int32_t)column - 1;
    // Entries must rise strictly by row, then by column, so comparing with the last one taken also
    // refuses a repeated position.
    if (!list.rows.empty() &&
        (r < list.rows.back() || (r == list.rows.back() && c <= list.columns.back())))
        return malformed(path, "has " + name + " out of row and column order");
    list.rows.push_back(r);
    list.columns.push_back(c);
    list.values.push_back(value);
    return Status::success();
}

static Status parseConflicts(const std::string& path, const std::vector<double>& values, int32_t n,
                             ConflictList& list) {
    if (values.size() > (size_t)INT32_MAX)
        return malformed(path, "holds more values than a double-array file can");
    int32_t count = (int32_t)values.size();
    // One value alone is a share cost with no entries and is accepted; 7 values are a share cost
    // and 2 entries; an empty file is refused.
    if (count < 1 || (count - 1) % CONFLICT_ENTRY_COLUMNS != 0)
        return malformed(path, "holds " + std::to_string(count) +
                                   " values, not a share cost and 3 per entry");
    if (!std::isfinite(values[0])) return malformed(path, "has a share cost of no finite value");
    int32_t entries = (count - 1) / CONFLICT_ENTRY_COLUMNS;
    list.shareCost = values[0];
    list.rows.reserve((size_t)entries);
    list.columns.reserve((size_t)entries);
    list.values.reserve((size_t)entries);
    for (int32_t k = 0; k < entries; k++) {
        // The table starts after the share cost. The first bad entry ends the parse.
        Status taken = takeEntry(path, values.data() + 1, entries, k, n, list);
        if (!taken.ok()) return taken;
    }
    return Status::success();
}

Status readConflictFile(const std::string& path, int32_t n, ConflictList& list) {
    std::vector<double> values;
    Status loaded = loadDoubles(path.c_str(), &values);
    if (!loaded.ok()) return loadFailure(loaded.code(), path);
    // Parsing fills a separate list, so a file that fails halfway leaves the caller's list as it
    // was.
    ConflictList read;
    Status parsed = Status::success();
    try {
        parsed = parseConflicts(path, values, n, read);
    } catch (const std::bad_alloc&) {
        // The lists and the messages allocate as they grow; running out of memory there becomes a
        // status instead of an exception that leaves this function.
        parsed = loadFailure(StatusCode::outOfMemory, path);
    }
    if (parsed.ok()) list = std::move(read);
    return parsed;
}

// Entries go out in the order given, without the checks of takeEntry, so the caller has to supply
// them in strict row and column order with finite values for readConflictFile to accept the file.
Status writeConflictFile(const std::string& path, const ConflictList& list) {
    size_t entries = list.rows.size();
    // The three lists are parallel and are indexed together below, so their lengths must agree.
    // The upper bound keeps the total value count within int32_t.
    if (list.columns.size() != entries || list.values.size() != entries ||
        entries > (size_t)MAX_CONFLICT_ENTRIES)
        return Status(StatusCode::invalidArgument,
                      "cannot write the conflict file " + path + ": its entries do not fit");
    std::vector<double> values(1 + CONFLICT_ENTRY_COLUMNS * entries);
    values[0] = list.shareCost;
    for (size_t k = 0; k < entries; k++) {
        // Indices are 0-based in memory and 1-based in the file; adding 1.0 does the shift in
        // double, where it cannot overflow.
        values[1 + k] = list.rows[k] + 1.0;
        values[1 + entries + k] = list.columns[k] + 1.0;
        values[1 + 2 * entries + k] = list.values[k];
    }
    // Cleared so that a failure which sets no errno is not explained by an older, unrelated error.
    errno = 0;
    if (!writeDoubles(path.c_str(), values.data(), (int32_t)values.size()))
        return Status(StatusCode::writeFailed,
                      "cannot write the conflict file " + path + ": " + strerror(errno));
    return Status::success();
}
