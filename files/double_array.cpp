// double_array.cpp - reading and writing headerless files of doubles.
#include "files/files.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

static const long BYTES_PER_VALUE = (long)sizeof(double);

// The number of whole values in the open file, at most INT32_MAX; rewinds it.
static int32_t countValues(FILE* file) {
    if (fseek(file, 0, SEEK_END) != 0) return 0;
    long size = ftell(file);
    rewind(file);
    if (size <= 0) return 0;
    long count = size / BYTES_PER_VALUE;
    return count > INT32_MAX ? INT32_MAX : (int32_t)count;
}

// A directory opens for reading on this platform but holds no values: it is
// not a file that can be read.
static FILE* openForReading(const char* path) {
    FILE* file = fopen(path, "rb");
    struct stat status;
    if (file && fstat(fileno(file), &status) == 0 && S_ISDIR(status.st_mode)) {
        fclose(file);
        return nullptr;
    }
    return file;
}

double* readDoubles(const char* path, double* destination, int32_t* count) {
    FILE* file = openForReading(path);
    if (!file) return nullptr;
    int32_t available = countValues(file);
    double* values = destination;
    if (!values) values = (double*)malloc((size_t)available * sizeof(double));
    if (!values && available > 0) {
        fclose(file);
        return nullptr;
    }
    size_t read = available > 0 ? fread(values, sizeof(double), (size_t)available, file) : 0;
    fclose(file);
    if (count) *count = (int32_t)read;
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
