// double_array.cpp - reading and writing headerless files of doubles, and why a read failed.
#include "files/files.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

static const int64_t BYTES_PER_VALUE = (int64_t)sizeof(double);

const char* fileStatusText(FileStatus status) {
    switch (status) {
    case FILE_READ:
        return "read";
    case FILE_MISSING:
        return "no such file";
    case FILE_UNREADABLE:
        return "not a file that can be read";
    case FILE_NO_MEMORY:
        return "not enough memory to read it";
    case FILE_WRONG_COUNT:
        return "the wrong number of values";
    case FILE_BAD_VALUE:
        return "a value that does not belong there";
    }
    return "unknown failure";
}

// Opens a regular file for reading and gives its size in bytes. A directory
// opens for reading on this platform but holds no values: it is not a file
// that can be read, and neither is a device or a pipe.
static FileStatus openValueFile(const char* path, FILE** file, int64_t* bytes) {
    struct stat status;
    if (stat(path, &status) != 0) return errno == ENOENT ? FILE_MISSING : FILE_UNREADABLE;
    if (!S_ISREG(status.st_mode)) return FILE_UNREADABLE;
    *file = fopen(path, "rb");
    if (!*file) return FILE_UNREADABLE;
    *bytes = (int64_t)status.st_size;
    return FILE_READ;
}

// The number of whole values in so many bytes, at most INT32_MAX.
static int32_t wholeValues(int64_t bytes) {
    int64_t count = bytes / BYTES_PER_VALUE;
    return count > INT32_MAX ? INT32_MAX : (int32_t)count;
}

// A block for count doubles; one at least, so that null always means no memory.
static double* allocateDoubles(int32_t count) {
    return (double*)malloc((size_t)(count > 0 ? count : 1) * sizeof(double));
}

// Reads up to count values and closes the file; returns the number read.
static int32_t readAndClose(FILE* file, double* values, int32_t count) {
    size_t read = count > 0 ? fread(values, sizeof(double), (size_t)count, file) : 0;
    fclose(file);
    return (int32_t)read;
}

FileStatus loadDoubles(const char* path, double** values, int32_t* count) {
    *values = nullptr;
    *count = 0;
    FILE* file = nullptr;
    int64_t bytes = 0;
    FileStatus status = openValueFile(path, &file, &bytes);
    if (status != FILE_READ) return status;
    int32_t available = wholeValues(bytes);
    double* block = allocateDoubles(available);
    if (!block) {
        fclose(file);
        return FILE_NO_MEMORY;
    }
    if (readAndClose(file, block, available) != available) {
        free(block);
        return FILE_UNREADABLE;
    }
    *values = block;
    *count = available;
    return FILE_READ;
}

static FileStatus firstRefusedValue(const double* values, int32_t n, ValueCheck check,
                                    const void* context) {
    if (!check) return FILE_READ;
    for (int32_t i = 0; i < n; i++)
        if (!check(values[i], context)) return FILE_BAD_VALUE;
    return FILE_READ;
}

FileStatus readExactDoubles(const char* path, int32_t n, ValueCheck check, const void* context,
                            double** values, int32_t* fileCount) {
    *values = nullptr;
    FILE* file = nullptr;
    int64_t bytes = 0;
    FileStatus status = openValueFile(path, &file, &bytes);
    if (status != FILE_READ) return status;
    if (fileCount) *fileCount = wholeValues(bytes);
    if (bytes != (int64_t)n * BYTES_PER_VALUE) {
        fclose(file);
        return FILE_WRONG_COUNT;
    }
    double* block = allocateDoubles(n);
    if (!block) {
        fclose(file);
        return FILE_NO_MEMORY;
    }
    status = readAndClose(file, block, n) == n ? FILE_READ : FILE_UNREADABLE;
    if (status == FILE_READ) status = firstRefusedValue(block, n, check, context);
    if (status != FILE_READ) {
        free(block);
        return status;
    }
    *values = block;
    return FILE_READ;
}

double* readDoubles(const char* path, double* destination, int32_t* count) {
    FILE* file = nullptr;
    int64_t bytes = 0;
    if (openValueFile(path, &file, &bytes) != FILE_READ) return nullptr;
    int32_t available = wholeValues(bytes);
    double* values = destination ? destination : allocateDoubles(available);
    if (!values) {
        fclose(file);
        return nullptr;
    }
    int32_t read = readAndClose(file, values, available);
    if (count) *count = read;
    return values;
}

int writeDoubles(const char* path, const double* values, int32_t count) {
    FILE* file = fopen(path, "wb+");
    if (!file) return 0;
    size_t wanted = count > 0 ? (size_t)count : 0;
    size_t written = wanted > 0 ? fwrite(values, sizeof(double), wanted, file) : 0;
    // A full disk may show only when the buffered bytes are flushed.
    int closed = fclose(file) == 0;
    return written == wanted && closed ? 1 : 0;
}
