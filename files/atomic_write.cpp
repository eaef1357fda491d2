// atomic_write.cpp - replacing a file so that a crash leaves the old or the new one.
#include "files/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

static const char TEMPORARY_SUFFIX[] = ".XXXXXX";
static const size_t TEMPORARY_SUFFIX_LENGTH = sizeof TEMPORARY_SUFFIX - 1;
// The characters that mkstemp puts in place of the X's.
static const char TEMPORARY_CHARACTERS[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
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

// The file name of path: the text after its last '/'.
static const char* namePart(const char* path) {
    const char* slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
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

// A device, a pipe or a directory under the name is not a file of values:
// renaming over it would replace, say, /dev/full for every other process.
static int replaceableName(const char* path) {
    struct stat status;
    if (stat(path, &status) != 0) return errno == ENOENT;
    if (S_ISREG(status.st_mode)) return 1;
    errno = EINVAL;
    return 0;
}

// Renames the finished, closed temporary file over path; the temporary goes
// when the rename fails.
static int renameOver(const char* temporary, const char* path) {
    if (injectedFailure(ATOMIC_RENAME) || rename(temporary, path) != 0)
        return abandonTemporary(-1, temporary);
    return 1;
}

// Writes the bytes into a new temporary file beside path, named in temporary,
// syncing it when asked, and closes it; 0 with nothing left behind.
static int writeTemporary(const char* path, const void* bytes, size_t size, int syncIt,
                          std::string* temporary) {
    if (!replaceableName(path)) return 0;
    *temporary = std::string(path) + TEMPORARY_SUFFIX;
    if (injectedFailure(ATOMIC_CREATE)) return 0;
    int fd = mkstemp(&(*temporary)[0]);
    if (fd < 0) return 0;
    if (!fillTemporary(fd, bytes, size)) return abandonTemporary(fd, temporary->c_str());
    if (syncIt && (injectedFailure(ATOMIC_SYNC) || fsync(fd) != 0))
        return abandonTemporary(fd, temporary->c_str());
    if (close(fd) != 0) return abandonTemporary(-1, temporary->c_str());
    return 1;
}

// The failure of a step on path, told with the system's reason the step left in errno.
static Status writeFailure(const char* path) {
    return Status(StatusCode::writeFailed, std::string(path) + ": " + strerror(errno));
}

// A step's result as a Status.
static Status stepDone(int done, const char* path) {
    return done ? Status::success() : writeFailure(path);
}

Status writeBytesAtomic(const char* path, const void* bytes, size_t size) {
    std::string temporary;
    // Synced before the rename: else the rename could reach the disk before
    // the data does, and a power cut would leave an empty file under the name.
    return stepDone(writeTemporary(path, bytes, size, 1, &temporary) &&
                        renameOver(temporary.c_str(), path) && syncDirectory(path),
                    path);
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

// 1 when both open files reach their ends with the same bytes.
static int readsSame(int fd, int otherFd) {
    char chunk[COMPARED_CHUNK], otherChunk[COMPARED_CHUNK];
    for (;;) {
        ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return 0;
        ssize_t otherGot = 0;
        while (otherGot < got) {
            ssize_t more = read(otherFd, otherChunk + otherGot, (size_t)(got - otherGot));
            if (more < 0 && errno == EINTR) continue;
            if (more <= 0) return 0;
            otherGot += more;
        }
        if (got == 0) return read(otherFd, otherChunk, 1) == 0;
        if (memcmp(chunk, otherChunk, (size_t)got) != 0) return 0;
    }
}

// The open file's size when it is a regular file; -1 otherwise.
static intmax_t regularFileSize(int fd) {
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return -1;
    return (intmax_t)status.st_size;
}

int holdSameBytes(const char* path, const char* otherPath) {
    int fd = open(path, O_RDONLY);
    if (fd < 0) return 0;
    int otherFd = open(otherPath, O_RDONLY);
    int same = 0;
    if (otherFd >= 0) {
        intmax_t size = regularFileSize(fd);
        same = size >= 0 && size == regularFileSize(otherFd) && readsSame(fd, otherFd);
        close(otherFd);
    }
    close(fd);
    return same;
}

StagedFile::StagedFile(StagedFile&& other) noexcept : temporary_(std::move(other.temporary_)) {
    other.temporary_.clear();
}

StagedFile& StagedFile::operator=(StagedFile&& other) noexcept {
    if (this != &other) {
        abandonStagedFile(this);
        temporary_ = std::move(other.temporary_);
        other.temporary_.clear();
    }
    return *this;
}

StagedFile::~StagedFile() {
    abandonStagedFile(this);
}

Status stageFileBytes(const char* path, const void* bytes, size_t size, StagedFile* staged) {
    abandonStagedFile(staged);
    // A rename over an existing file costs ext4 about a millisecond (it frees
    // the old inode); a run that writes hundreds of files again with the same
    // content would spend most of its time there. Reading the file back costs
    // microseconds.
    if (holdsBytes(path, bytes, size)) return Status::success();
    std::string temporary;
    if (!writeTemporary(path, bytes, size, 0, &temporary)) return writeFailure(path);
    staged->temporary_ = std::move(temporary);
    return Status::success();
}

// Writes every part into the open temporary; 0 when a part or a write fails.
static int fillParts(int fd, FilePart next, void* context) {
    if (!giveUsualMode(fd) || injectedFailure(ATOMIC_WRITE)) return 0;
    std::string part;
    for (;;) {
        part.clear();
        int made = next(&part, context);
        if (made <= 0) return made == 0;
        if (!writeAll(fd, part.data(), part.size())) return 0;
    }
}

Status stageFileParts(const char* path, FilePart next, void* context, StagedFile* staged) {
    abandonStagedFile(staged);
    if (!replaceableName(path)) return writeFailure(path);
    std::string temporary = std::string(path) + TEMPORARY_SUFFIX;
    if (injectedFailure(ATOMIC_CREATE)) return writeFailure(path);
    int fd = mkstemp(&temporary[0]);
    if (fd < 0) return writeFailure(path);
    if (!fillParts(fd, next, context)) {
        abandonTemporary(fd, temporary.c_str());
        return writeFailure(path);
    }
    if (close(fd) != 0) {
        abandonTemporary(-1, temporary.c_str());
        return writeFailure(path);
    }
    // As stageFileBytes: a file that holds these bytes already stays as it is.
    if (holdSameBytes(temporary.c_str(), path))
        unlink(temporary.c_str());
    else
        staged->temporary_ = std::move(temporary);
    return Status::success();
}

Status stageDoubles(const char* path, const double* values, int32_t count, StagedFile* staged) {
    return stageFileBytes(path, values, byteCount(count), staged);
}

Status commitStagedFile(StagedFile* staged, const char* path) {
    std::string temporary = std::move(staged->temporary_);
    staged->temporary_.clear();
    if (temporary.empty()) return Status::success();
    return stepDone(renameOver(temporary.c_str(), path), path);
}

void abandonStagedFile(StagedFile* staged) {
    if (!staged->temporary_.empty()) unlink(staged->temporary_.c_str());
    staged->temporary_.clear();
}

Status syncFileSystem(const char* path) {
    int fd = open(path, O_RDONLY | O_DIRECTORY);
    if (fd < 0) fd = open(directoryOf(path).c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return writeFailure(path);
    int synced = syncfs(fd) == 0;
    int error = errno;
    close(fd);
    errno = error;
    return stepDone(synced, path);
}

Status writeDoublesAtomic(const char* path, const double* values, int32_t count) {
    return writeBytesAtomic(path, values, byteCount(count));
}

// createTemporaryBeside's steps, errno telling why one failed.
static int createEmptyBeside(const char* path, char* temporary, int32_t capacity) {
    const char* extension = strrchr(path, '.');
    const char* slash = strrchr(path, '/');
    // A dot in a folder's name is no extension.
    if (!extension || (slash && extension < slash)) extension = path + strlen(path);
    std::string name = std::string(path, (size_t)(extension - path)) + TEMPORARY_SUFFIX + extension;
    if ((int64_t)name.size() >= (int64_t)capacity) {
        errno = ENAMETOOLONG;
        return 0;
    }
    if (injectedFailure(ATOMIC_CREATE)) return 0;
    int fd = mkstemps(&name[0], (int)strlen(extension));
    if (fd < 0) return 0;
    int usual = giveUsualMode(fd);
    close(fd);
    memcpy(temporary, name.c_str(), name.size() + 1);
    if (!usual) return abandonTemporary(-1, temporary);
    return 1;
}

Status createTemporaryBeside(const char* path, char* temporary, int32_t capacity) {
    return stepDone(createEmptyBeside(path, temporary, capacity), path);
}

// replaceWithTemporary's steps, errno telling why one failed.
static int replaceByTemporary(const char* temporary, const char* path) {
    if (!replaceableName(path)) return abandonTemporary(-1, temporary);
    int fd = open(temporary, O_RDONLY);
    if (fd < 0) return abandonTemporary(-1, temporary);
    if (injectedFailure(ATOMIC_SYNC) || fsync(fd) != 0) return abandonTemporary(fd, temporary);
    if (close(fd) != 0) return abandonTemporary(-1, temporary);
    return renameOver(temporary, path) && syncDirectory(path);
}

Status replaceWithTemporary(const char* temporary, const char* path) {
    return stepDone(replaceByTemporary(temporary, path), path);
}

// The final name that the temporary file name stands for, or "" when the
// name does not end as mkstemp ends the names it makes.
static std::string finalNameOf(const char* temporaryName) {
    size_t length = strlen(temporaryName);
    if (length <= TEMPORARY_SUFFIX_LENGTH) return "";
    const char* suffix = temporaryName + length - TEMPORARY_SUFFIX_LENGTH;
    if (suffix[0] != '.') return "";
    if (strspn(suffix + 1, TEMPORARY_CHARACTERS) != TEMPORARY_SUFFIX_LENGTH - 1) return "";
    return std::string(temporaryName, (size_t)(suffix - temporaryName));
}

static int isFinalNameIn(const char* const* paths, int32_t count, const std::string& directory,
                         const std::string& name) {
    for (int32_t i = 0; i < count; i++)
        if (name == namePart(paths[i]) && directory == directoryOf(paths[i])) return 1;
    return 0;
}

// A symbolic link or a directory of that name is no file this module left.
static int isRegularEntry(const std::string& path) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

static int32_t removeLeftoversIn(const std::string& directory, const char* const* paths,
                                 int32_t count) {
    DIR* listing = opendir(directory.c_str());
    if (!listing) return 0;
    int32_t removed = 0;
    while (const struct dirent* entry = readdir(listing)) {
        std::string finalName = finalNameOf(entry->d_name);
        if (finalName.empty() || !isFinalNameIn(paths, count, directory, finalName)) continue;
        std::string leftover = directory + "/" + entry->d_name;
        if (isRegularEntry(leftover) && unlink(leftover.c_str()) == 0) removed++;
    }
    closedir(listing);
    return removed;
}

int32_t removeAtomicLeftovers(const char* const* paths, int32_t count) {
    std::vector<std::string> searched;
    int32_t removed = 0;
    for (int32_t i = 0; i < count; i++) {
        std::string directory = directoryOf(paths[i]);
        if (std::find(searched.begin(), searched.end(), directory) != searched.end()) continue;
        searched.push_back(directory);
        removed += removeLeftoversIn(directory, paths, count);
    }
    return removed;
}
