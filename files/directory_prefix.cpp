// directory_prefix.cpp - what a data directory prefix names, for the programs that take one.
#include "files/files.h"

#include "utils/filesystem.h"
#include "utils/format.h"
#include "utils/paths.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

// Every data directory holds frame images and box files.
static const char* const DATA_FILE_STARTS[] = {"image_", "Bbox"};

// Whether a frame image or box file of the prefix lies beside its last part,
// as "data/run1_image_00000208_1.png" does for the prefix "data/run1_".
static bool matchesFiles(const char* prefix) {
    fs::path path(prefix);
    fs::path parent = path.has_parent_path() ? path.parent_path() : fs::path(".");
    std::string base = path.filename().string();
    std::error_code error;
    for (fs::directory_iterator entry(parent, error), end; !error && entry != end;
         entry.increment(error)) {
        std::string name = entry->path().filename().string();
        if (name.compare(0, base.size(), base) != 0) continue;
        for (const char* start : DATA_FILE_STARTS)
            if (name.compare(base.size(), strlen(start), start) == 0) return true;
    }
    return false;
}

PrefixStatus checkDirectoryPrefix(const char* prefix) {
    size_t length = strlen(prefix);
    if (length > 0 && prefix[length - 1] != '/' && isDirectory(prefix) && !matchesFiles(prefix))
        return PREFIX_NAMES_DIRECTORY;
    char directory[PATH_BUFFER_SIZE];
    directoryPart(prefix, directory);
    // directoryPart gives "" for a bare name and keeps the trailing '/'.
    if (directory[0] == '\0') return PREFIX_USABLE;
    return isDirectory(directory) ? PREFIX_USABLE : PREFIX_NO_DIRECTORY;
}
