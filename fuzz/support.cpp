// support.cpp - in-memory files for the fuzz targets and the checks they share.
#include "fuzz/support.h"

#include "files/files.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static const size_t PATH_SIZE = 64;
static const char MISSING_FILE_PATTERN[] = "/nonexistent-fuzz-directory/missing-%d.bin";

static int slotDescriptors[FUZZ_FILE_SLOTS];
static char slotPaths[FUZZ_FILE_SLOTS][PATH_SIZE];
static char missingPaths[FUZZ_FILE_SLOTS][PATH_SIZE];

// Makes the slot's file on first use; the descriptor stays open, so the path
// keeps naming the same file.
static int slotDescriptor(int32_t slot) {
    if (slot < 0 || slot >= FUZZ_FILE_SLOTS) failInvariant("slot in range", __FILE__, __LINE__);
    if (slotDescriptors[slot] > 0) return slotDescriptors[slot];
    int fd = memfd_create("fuzz-input", 0);
    if (fd < 0) failInvariant("memfd_create", __FILE__, __LINE__);
    slotDescriptors[slot] = fd;
    snprintf(slotPaths[slot], PATH_SIZE, "/proc/self/fd/%d", fd);
    return fd;
}

const char* fuzzFile(int32_t slot, const uint8_t* data, size_t size) {
    int fd = slotDescriptor(slot);
    if (ftruncate(fd, 0) != 0) failInvariant("ftruncate", __FILE__, __LINE__);
    size_t done = 0;
    while (done < size) {
        ssize_t written = pwrite(fd, data + done, size - done, (off_t)done);
        if (written <= 0) failInvariant("pwrite", __FILE__, __LINE__);
        done += (size_t)written;
    }
    return slotPaths[slot];
}

const char* fuzzFilePath(int32_t slot) {
    slotDescriptor(slot);
    return slotPaths[slot];
}

const char* missingFuzzFile(int32_t slot) {
    if (slot < 0 || slot >= FUZZ_FILE_SLOTS) failInvariant("slot in range", __FILE__, __LINE__);
    snprintf(missingPaths[slot], PATH_SIZE, MISSING_FILE_PATTERN, slot);
    return missingPaths[slot];
}

std::string fuzzFileBytes(int32_t slot) {
    int fd = slotDescriptor(slot);
    std::string bytes;
    char block[4096];
    off_t offset = 0;
    for (;;) {
        ssize_t got = pread(fd, block, sizeof block, offset);
        if (got < 0) failInvariant("pread", __FILE__, __LINE__);
        if (got == 0) return bytes;
        bytes.append(block, (size_t)got);
        offset += got;
    }
}

double fuzzValueAt(const uint8_t* data, size_t i) {
    double value;
    memcpy(&value, data + i * sizeof value, sizeof value);
    return value;
}

// Written apart from the library's conversion, so that a fault there shows.
int32_t expectedTruncation(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483648.0) return INT32_MAX;
    if (value < -2147483648.0) return INT32_MIN;
    return (int32_t)std::trunc(value);
}

int isExactInteger(double value) {
    if (!(value >= -2147483648.0 && value <= 2147483647.0)) return 0;
    if (value == 0.0 && std::signbit(value)) return 0;
    return std::trunc(value) == value;
}

void failInvariant(const char* check, const char* file, int line) {
    fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, check);
    abort();
}

void checkCopyHolds(const uint8_t* data, size_t size) {
    FUZZ_CHECK(fuzzFileBytes(FUZZ_COPY_SLOT) == std::string((const char*)data, size));
}

void writeTable(const char* path, const std::vector<double>& values) {
    FUZZ_CHECK(writeDoubles(path, values.data(), (int32_t)values.size()) == 1);
}
