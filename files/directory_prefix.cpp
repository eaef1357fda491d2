// directory_prefix.cpp - what a data directory prefix names, for the hint a newcomer needs.
#include "files/files.h"

#include "utils/filesystem.h"
#include "utils/format.h"
#include "utils/paths.h"

#include <cstring>

PrefixStatus checkDirectoryPrefix(const char* prefix) {
    size_t length = strlen(prefix);
    if (length > 0 && prefix[length - 1] != '/' && isDirectory(prefix))
        return PREFIX_NAMES_DIRECTORY;
    char directory[PATH_BUFFER_SIZE];
    directoryPart(prefix, directory);
    // directoryPart gives "" for a bare name and keeps the trailing '/'.
    if (directory[0] == '\0') return PREFIX_USABLE;
    return isDirectory(directory) ? PREFIX_USABLE : PREFIX_NO_DIRECTORY;
}
