// atomic_write.cpp - replacing a file so that a crash leaves the old or the new one.
#include "files/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

static const char TEMPORARY_SUFFIX[] = ".XXXXXX";
static const mode_t NEW_FILE_MODE = 0666;

static AtomicWriteStep failingStep = ATOMIC_STEP_COUNT;

void failAtomicWriteStep(AtomicWriteStep step) {
    failingStep = step;
}

// 1 when the test seam asks this step to fail; errno then tells why, as a
// real failure would.
static int injectedFailure(AtomicWriteStep step) {
    if (step != failingStep) return 0;
    errno = EIO;
    return 1;
}

// write() may take fewer bytes than asked (a signal, a nearly full disk).
static int writeAll(int fd, const void* data, size_t size) {
    const char* next = (const char*)data;
    while (size > 0) {
        ssize_t written = write(fd, next, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            if (written == 0) errno = ENOSPC;
            return 0;
        }
        next += written;
        size -= (size_t)written;
    }
    return 1;
}

// mkstemp makes the file readable by its owner only; an identity file should
// be as readable as any file the user makes.
static int giveUsualMode(int fd) {
    mode_t mask = umask(0);
    umask(mask);
    return fchmod(fd, NEW_FILE_MODE & ~mask) == 0;
}

static size_t byteCount(int32_t count) {
    return count > 0 ? (size_t)count * sizeof(double) : 0;
}

static int fillTemporary(int fd, const void* bytes, size_t size) {
    if (!giveUsualMode(fd)) return 0;
    return !injectedFailure(ATOMIC_WRITE) && writeAll(fd, bytes, size);
}

// The directory of path, "." when it names none.
static std::string directoryOf(const char* path) {
    const char* slash = strrchr(path, '/');
    if (!slash) return ".";
    if (slash == path) return "/";
    return std::string(path, (size_t)(slash - path));
}

// The rename is durable only once the directory entry is on disk.
static int syncDirectory(const char* path) {
    if (injectedFailure(ATOMIC_SYNC_DIRECTORY)) return 0;
    int fd = open(directoryOf(path).c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return 0;
    int synced = fsync(fd) == 0;
    int error = errno;
    close(fd);
    errno = error;
    return synced;
}

// Removes the temporary file after a failure, keeping the failure's errno.
static int abandonTemporary(int fd, const char* temporary) {
    int error = errno;
    if (fd >= 0) close(fd);
    unlink(temporary);
    errno = error;
    return 0;
}

// Writes the bytes into a new temporary file beside path, syncing it first
// when asked, and renames it over path; 0 with the temporary removed.
static int renameIntoPlace(const char* path, const void* bytes, size_t size, int syncFirst) {
    std::string temporary = std::string(path) + TEMPORARY_SUFFIX;
    if (injectedFailure(ATOMIC_CREATE)) return 0;
    int fd = mkstemp(&temporary[0]);
    if (fd < 0) return 0;
    if (!fillTemporary(fd, bytes, size)) return abandonTemporary(fd, temporary.c_str());
    // Without this the rename could reach the disk before the data does, and
    // a power cut would leave an empty file under the old name.
    if (syncFirst && (injectedFailure(ATOMIC_SYNC) || fsync(fd) != 0))
        return abandonTemporary(fd, temporary.c_str());
    if (close(fd) != 0) return abandonTemporary(-1, temporary.c_str());
    if (injectedFailure(ATOMIC_RENAME) || rename(temporary.c_str(), path) != 0)
        return abandonTemporary(-1, temporary.c_str());
    return 1;
}

int writeBytesAtomic(const char* path, const void* bytes, size_t size) {
    return renameIntoPlace(path, bytes, size, 1) && syncDirectory(path);
}

enum { COMPARED_CHUNK = 1 << 16 };

// 1 when the open file's next bytes are exactly these, up to its end.
static int readsAs(int fd, const char* bytes, size_t size) {
    char chunk[COMPARED_CHUNK];
    for (;;) {
        ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return 0;
        if (got == 0) return size == 0;
        if ((size_t)got > size || memcmp(chunk, bytes, (size_t)got) != 0) return 0;
        bytes += got;
        size -= (size_t)got;
    }
}

// 1 when path is a regular file that holds exactly these bytes.
static int holdsBytes(const char* path, const void* bytes, size_t size) {
    int fd = open(path, O_RDONLY);
    if (fd < 0) return 0;
    struct stat status;
    int same = fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
               (uintmax_t)status.st_size == (uintmax_t)size &&
               readsAs(fd, (const char*)bytes, size);
    close(fd);
    return same;
}

int replaceFileBytes(const char* path, const void* bytes, size_t size) {
    // A rename over an existing file costs ext4 about a millisecond (it frees
    // the old inode and writes the new data out first); a run that writes
    // hundreds of files again with the same content would spend most of its
    // time there. Reading the file back costs microseconds.
    if (holdsBytes(path, bytes, size)) return 1;
    return renameIntoPlace(path, bytes, size, 0);
}

int replaceDoubles(const char* path, const double* values, int32_t count) {
    return replaceFileBytes(path, values, byteCount(count));
}

int syncFileSystem(const char* path) {
    int fd = open(path, O_RDONLY | O_DIRECTORY);
    if (fd < 0) fd = open(directoryOf(path).c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return 0;
    int synced = syncfs(fd) == 0;
    int error = errno;
    close(fd);
    errno = error;
    return synced;
}

int writeDoublesAtomic(const char* path, const double* values, int32_t count) {
    return writeBytesAtomic(path, values, byteCount(count));
}
