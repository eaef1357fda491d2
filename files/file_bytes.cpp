// file_bytes.cpp - the whole of a file's bytes, read at once, for the text formats and copies.
#include "files/files.h"
#include "utils/filesystem.h"
#include "utils/status.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

// Collects a file's bytes piece by piece in a string local to readFileBytes, which opens and
// closes the file around readOpenFile's loop and gives the caller the result only on success.
static Status readOpenFile(FILE* file, const char* path, size_t limit, std::string* bytes) {
    char buffer[BUFSIZ];
    size_t read = 0;
    // The size is tested before each read, so an oversized file is given up at most one buffer
    // past the limit. With limit 100, a 100-byte file passes the test again and ends on an empty
    // read; 101 bytes stop the loop and fail below.
    while (bytes->size() <= limit && (read = fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes->append(buffer, read);
    // fread gives 0 at the end and on an error alike; only ferror tells them apart.
    if (ferror(file)) return Status(StatusCode::unreadable, std::string(path) + ": cannot be read");
    if (bytes->size() > limit)
        return Status(StatusCode::malformed,
                      std::string(path) + ": larger than " + std::to_string(limit) + " bytes");
    return Status::success();
}

Status readFileBytes(const char* path, size_t limit, std::string* bytes) {
    try {
        // Tested before fopen, which would wait for a writer on a named pipe.
        if (!isRegularFile(path)) {
            bool missing = access(path, F_OK) != 0;
            return Status(missing ? StatusCode::missing : StatusCode::unreadable,
                          std::string(path) +
                              (missing ? ": no such file" : ": not a regular file"));
        }
        FILE* file = fopen(path, "rb");
        if (!file)
            return Status(StatusCode::unreadable,
                          std::string(path) + ": cannot be opened: " + strerror(errno));
        std::string read;
        Status status = readOpenFile(file, path, limit, &read);
        fclose(file);
        if (status.ok()) bytes->swap(read);
        return status;
    } catch (const std::bad_alloc&) {
        return Status(StatusCode::outOfMemory, "not enough memory to read a whole file");
    }
}
