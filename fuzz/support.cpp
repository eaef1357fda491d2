// support.cpp - in-memory files for the fuzz targets and the checks they share.
#include "fuzz/support.h"

#include "files/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static const size_t PATH_SIZE = 64;
static const char MISSING_FILE_PATTERN[] = "/nonexistent-fuzz-directory/missing-%d.bin";
static const char COPY_DIRECTORY_PATTERN[] = "fuzz-copies-XXXXXX";
static const char COPY_FILE_NAME[] = "copy";
static const char DEFAULT_TEMPORARY_DIRECTORY[] = "/tmp";

static int slotDescriptors[FUZZ_FILE_SLOTS];
static char slotPaths[FUZZ_FILE_SLOTS][PATH_SIZE];
static char missingPaths[FUZZ_FILE_SLOTS][PATH_SIZE];
static std::string copyDirectory;
static std::string copyPath;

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

const char* missingFuzzFile(int32_t slot) {
    if (slot < 0 || slot >= FUZZ_FILE_SLOTS) failInvariant("slot in range", __FILE__, __LINE__);
    snprintf(missingPaths[slot], PATH_SIZE, MISSING_FILE_PATTERN, slot);
    return missingPaths[slot];
}

// Removes the copy directory with what the writers left in it; it holds no
// subdirectory.
static void removeCopyDirectory() {
    if (copyDirectory.empty()) return;
    DIR* directory = opendir(copyDirectory.c_str());
    if (directory) {
        while (const dirent* entry = readdir(directory))
            if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
                unlink((copyDirectory + "/" + entry->d_name).c_str());
        closedir(directory);
    }
    rmdir(copyDirectory.c_str());
    copyDirectory.clear();
}

const char* fuzzCopyPath() {
    if (!copyPath.empty()) return copyPath.c_str();
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : DEFAULT_TEMPORARY_DIRECTORY) + "/" +
                          COPY_DIRECTORY_PATTERN;
    if (!mkdtemp(&pattern[0])) failInvariant("mkdtemp", __FILE__, __LINE__);
    copyDirectory = pattern;
    atexit(removeCopyDirectory);
    copyPath = copyDirectory + "/" + COPY_FILE_NAME;
    return copyPath.c_str();
}

std::string fuzzCopyBytes() {
    int fd = open(fuzzCopyPath(), O_RDONLY);
    if (fd < 0) failInvariant("open the copy", __FILE__, __LINE__);
    std::string bytes;
    char block[4096];
    for (;;) {
        ssize_t got = read(fd, block, sizeof block);
        if (got < 0) failInvariant("read the copy", __FILE__, __LINE__);
        if (got == 0) break;
        bytes.append(block, (size_t)got);
    }
    close(fd);
    return bytes;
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
    removeCopyDirectory();
    abort();
}

void checkCopyHolds(const uint8_t* data, size_t size) {
    FUZZ_CHECK(fuzzCopyBytes() == std::string((const char*)data, size));
}

void writeTable(const char* path, const std::vector<double>& values) {
    FUZZ_CHECK(writeDoubles(path, values.data(), (int32_t)values.size()) == 1);
}
