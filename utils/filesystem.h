// filesystem.h - file status queries and directory creation.
#ifndef UTILS_FILESYSTEM_H
#define UTILS_FILESYSTEM_H

#include <cstdint>

constexpr int32_t FILE_TOO_LARGE = -2;

// 1 when path is a regular file, else 0 (also when the status query fails).
int isRegularFile(const char* path);

// The size in bytes; -1 when the status query fails; FILE_TOO_LARGE (-2), a
// size no file can have, for a file of 2 GiB or more.
int fileSize(const char* path);

// 1 when path is a directory, else 0 (also when the status query fails).
int isDirectory(const char* path);

// Creates the directory (not its parents) and returns isDirectory(path).
int makeDirectory(const char* path);

#endif
