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

// Whether the prefix's directory part is a directory.
static bool isInDirectory(const char* prefix) {
    char directory[PATH_BUFFER_SIZE];
    directoryPart(prefix, directory);
    // directoryPart gives "" for a bare name and keeps the trailing '/'.
    return directory[0] == '\0' || isDirectory(directory);
}

Status completeDirectoryPrefix(const char* given, std::string* prefix, bool* completed) {
    size_t length = strlen(given);
    *completed =
        length > 0 && given[length - 1] != '/' && isDirectory(given) && !matchesFiles(given);
    if (!*completed && !isInDirectory(given))
        return failure(StatusCode::missing,
                       "no directory holds the files of %s: DIR is a prefix of the file names, "
                       "such as data/ for data/image_00000208_1.png",
                       given);
    *prefix = given;
    if (*completed) *prefix += "/";
    return Status::success();
}
