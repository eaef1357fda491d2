// support.h - what the fuzz targets share: fuzz inputs handed to the
// readers as files, the bytes of a file, and checks of the readers' promises.
//
// The readers take paths, so each input is written to an in-memory file
// (memfd) of this process, one per slot, named by its /proc/self/fd path; no
// such file is left behind however the process ends. What a target writes
// back goes to the copy file, in a directory of its own under TMPDIR (or /tmp)
// because the atomic writers rename a file beside it; the directory goes when
// the process exits or a check fails (a sanitizer's report leaves it). A
// broken invariant prints the check and its line and aborts, which libFuzzer
// reports as a crash with the input that caused it.
#ifndef FUZZ_SUPPORT_H
#define FUZZ_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

// The slots of in-memory files for a target's inputs.
enum { FUZZ_FILE_SLOTS = 8 };

// Replaces the contents of the slot's file with size bytes and returns its
// path, valid for the whole process. Aborts when no file can be made.
const char* fuzzFile(int32_t slot, const uint8_t* data, size_t size);

// A path of its own for each slot that names no file.
const char* missingFuzzFile(int32_t slot);

// The path of the copy file that a target writes back to, valid for the
// whole process; the file may be missing. Aborts when no directory can be made.
const char* fuzzCopyPath();

// Every byte of the copy file; aborts when it cannot be read.
std::string fuzzCopyBytes();

// The double stored at value index i of data (little-endian, unaligned).
double fuzzValueAt(const uint8_t* data, size_t i);

// The integer part of value, saturated to the int32_t range, 0 for
// not-a-number: what the readers must store for a stored corner or row.
int32_t expectedTruncation(double value);

// 1 when value is stored again byte for byte once truncated and widened: a
// whole number in the int32_t range that is not negative zero.
int isExactInteger(double value);

// Prints the failed check with its line and aborts.
[[noreturn]] void failInvariant(const char* check, const char* file, int line);

#define FUZZ_CHECK(condition)                                                                      \
    ((condition) ? (void)0 : failInvariant(#condition, __FILE__, __LINE__))

// Checks that the copy file holds exactly the first size bytes of data.
void checkCopyHolds(const uint8_t* data, size_t size);

// Writes the values to path with writeDoubles, which must succeed.
void writeTable(const char* path, const std::vector<double>& values);

// Reads path again into a caller's block of exactly records elements, so that
// the sanitizer sees a write past it, and checks that the reader filled that
// block and stored expected; check then looks at the records.
template <typename Record, typename Check>
void checkCallersBlock(Record* (*reader)(const char*, Record*, int32_t*), const char* path,
                       int32_t records, int32_t expected, Check check) {
    std::vector<Record> block((size_t)records);
    int32_t stored = -1;
    Record* read = reader(path, records > 0 ? block.data() : nullptr, &stored);
    FUZZ_CHECK(stored == expected);
    if (records == 0) {
        free(read);
        return;
    }
    FUZZ_CHECK(read == block.data());
    check(read);
}

// The checks of a record reader over a file of rows records of columns
// values each: read into a new block and into the caller's, check (which
// returns 1 when the records hold the file's values exactly) on both, and for
// an exact file writeBack, which writes the records to the copy file's path,
// must give the file's bytes.
template <typename Record, typename Check, typename WriteBack>
void checkRecordReader(Record* (*reader)(const char*, Record*, int32_t*), const char* path,
                       const uint8_t* data, int32_t rows, int32_t columns, Check check,
                       WriteBack writeBack) {
    int32_t count = -1;
    Record* records = reader(path, nullptr, &count);
    FUZZ_CHECK(count == rows);
    FUZZ_CHECK(records != nullptr || rows == 0);
    int exact = check(records);
    checkCallersBlock(reader, path, rows, rows, check);
    if (exact) {
        writeBack(records, fuzzCopyPath());
        checkCopyHolds(data, (size_t)rows * (size_t)columns * sizeof(double));
    }
    free(records);
}

#endif
