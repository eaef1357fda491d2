// double_array.cpp - reading and writing headerless files of doubles, and a file's bytes.
#include "files/files.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const int64_t BYTES_PER_VALUE = (int64_t)sizeof(double);

// Opens a regular file for reading and gives its size in bytes. A directory
// opens for reading on this platform but holds no values: it is not a file
// that can be read, and neither is a device or a pipe. On failure errno says
// why (EISDIR for a directory, EINVAL for any other name that is no file).
StatusCode openRegularFile(const char* path, FILE** file, int64_t* bytes) {
    struct stat status;
    if (stat(path, &status) != 0)
        return errno == ENOENT ? StatusCode::missing : StatusCode::unreadable;
    if (!S_ISREG(status.st_mode)) {
        errno = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
        return StatusCode::unreadable;
    }
    *file = fopen(path, "rb");
    if (!*file) return StatusCode::unreadable;
    *bytes = (int64_t)status.st_size;
    return StatusCode::ok;
}

Status cannotRead(StatusCode code, const char* path) {
    return Status(code, std::string(path) + ": cannot be opened: " + strerror(errno));
}

// The number of whole values in so many bytes, at most INT32_MAX.
int32_t wholeValues(int64_t bytes) {
    int64_t count = bytes / BYTES_PER_VALUE;
    return count > INT32_MAX ? INT32_MAX : (int32_t)count;
}

// Reads up to count values and closes the file; returns the number read.
int32_t readAndClose(FILE* file, double* values, int32_t count) {
    size_t read = count > 0 ? fread(values, sizeof(double), (size_t)count, file) : 0;
    fclose(file);
    return (int32_t)read;
}

} // namespace

const char* readFailureText(StatusCode code) {
    switch (code) {
    case StatusCode::ok:
        return "read";
    case StatusCode::missing:
        return "no such file";
    case StatusCode::unreadable:
        return "not a file that can be read";
    case StatusCode::outOfMemory:
        return "not enough memory to read it";
    default:
        return "a content that cannot be read";
    }
}

Status readFileBytes(const char* path, std::vector<unsigned char>* bytes) {
    bytes->clear();
    FILE* file = nullptr;
    int64_t size = 0;
    StatusCode opened = openRegularFile(path, &file, &size);
    if (opened != StatusCode::ok) return cannotRead(opened, path);
    bytes->resize((size_t)size);
    size_t read = size > 0 ? fread(bytes->data(), 1, (size_t)size, file) : 0;
    int failed = ferror(file);
    fclose(file);
    if (failed || read != (size_t)size) {
        bytes->clear();
        return Status(StatusCode::unreadable, std::string(path) + ": cannot be read");
    }
    return Status::success();
}

std::vector<double> doublesOfBytes(ByteSpan bytes) {
    std::vector<double> values((size_t)wholeValues((int64_t)bytes.size));
    if (!values.empty()) memcpy(values.data(), bytes.data, values.size() * sizeof(double));
    return values;
}

Status loadDoubles(const char* path, std::vector<double>* values) {
    values->clear();
    std::vector<unsigned char> bytes;
    Status read = readFileBytes(path, &bytes);
    if (read.ok()) *values = doublesOfBytes(spanOf(bytes));
    return read;
}

Status exactDoublesOfBytes(ByteSpan bytes, const char* name, int32_t n, ValueCheck check,
                           const void* context, std::vector<double>* values) {
    values->clear();
    if (!holdsValueCount((int64_t)bytes.size, n))
        return Status(StatusCode::malformed, std::string(name) + ": the wrong number of values");
    std::vector<double> read = doublesOfBytes(bytes);
    for (double value : read)
        if (check && !check(value, context))
            return Status(StatusCode::malformed,
                          std::string(name) + ": a value that does not belong there");
    *values = std::move(read);
    return Status::success();
}

Status readExactDoubles(const char* path, int32_t n, ValueCheck check, const void* context,
                        std::vector<double>* values, int64_t* fileBytes) {
    values->clear();
    std::vector<unsigned char> bytes;
    Status read = readFileBytes(path, &bytes);
    if (!read.ok()) return read;
    if (fileBytes) *fileBytes = (int64_t)bytes.size();
    return exactDoublesOfBytes(spanOf(bytes), path, n, check, context, values);
}

bool holdsValueCount(int64_t fileBytes, int32_t n) {
    return fileBytes == (int64_t)n * BYTES_PER_VALUE;
}

double* readDoubles(const char* path, double* destination, int32_t* count) {
    FILE* file = nullptr;
    int64_t bytes = 0;
    if (openRegularFile(path, &file, &bytes) != StatusCode::ok) return nullptr;
    int32_t available = wholeValues(bytes);
    // One element at least, so that null always means no memory.
    double* values =
        destination ? destination
                    : (double*)malloc((size_t)(available > 0 ? available : 1) * sizeof(double));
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
