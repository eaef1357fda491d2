// filesystem.cpp - file status queries and directory creation.
#include "utils/filesystem.h"

#include <sys/stat.h>

static const mode_t NEW_DIRECTORY_MODE = 0777;
static const long long LARGEST_REPORTED_SIZE = INT32_MAX;
static const int SIZE_UNKNOWN = -1;

int isRegularFile(const char* path) {
    struct stat status;
    if (stat(path, &status) != 0) return 0;
    return S_ISREG(status.st_mode) ? 1 : 0;
}

int fileSize(const char* path) {
    struct stat status;
    if (stat(path, &status) != 0) return SIZE_UNKNOWN;
    if ((long long)status.st_size > LARGEST_REPORTED_SIZE) return FILE_TOO_LARGE;
    return (int)status.st_size;
}

int isDirectory(const char* path) {
    struct stat status;
    if (stat(path, &status) != 0) return 0;
    return S_ISDIR(status.st_mode) ? 1 : 0;
}

int makeDirectory(const char* path) {
    // The outcome of mkdir is not needed: an existing directory counts as
    // success and anything else shows in the status query.
    mkdir(path, NEW_DIRECTORY_MODE);
    return isDirectory(path);
}
