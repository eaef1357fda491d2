// appearance_file.cpp - the appearance file of a frame: one colour descriptor per box.
#include "files/files.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// The largest box count whose table still fits the int32_t value counts of
// the double-array files.
constexpr int32_t MAX_APPEARANCE_BOXES = INT32_MAX / APPEARANCE_COLUMNS;

// A histogram share: a finite number from 0 to 1 (not-a-number fails both
// comparisons and is refused too).
static int isShare(double value, const void*) {
    return value >= 0.0 && value <= 1.0;
}

static Status readFailure(FileStatus status, const std::string& path, int32_t boxCount,
                          int32_t fileCount) {
    std::string name = "the appearance file " + path;
    switch (status) {
    case FILE_MISSING:
        return Status(StatusCode::missing, "there is no appearance file " + path);
    case FILE_NO_MEMORY:
        return Status(StatusCode::outOfMemory, "not enough memory to read " + name);
    case FILE_WRONG_COUNT:
        return Status(StatusCode::malformed,
                      name + " holds " + std::to_string(fileCount) + " values (and " +
                          "perhaps part of one), not the " + std::to_string(APPEARANCE_COLUMNS) +
                          " of each of its frame's " + std::to_string(boxCount) + " boxes");
    case FILE_BAD_VALUE:
        return Status(StatusCode::malformed,
                      name + " holds a value that is no histogram share from 0 to 1");
    default:
        return Status(StatusCode::unreadable, "cannot read " + name);
    }
}

Status readAppearance(const std::string& path, int32_t boxCount, std::vector<double>& descriptors) {
    if (boxCount < 0 || boxCount > MAX_APPEARANCE_BOXES)
        return Status(StatusCode::invalidArgument, "cannot read the appearance file " + path +
                                                       " for " + std::to_string(boxCount) +
                                                       " boxes");
    int32_t valueCount = boxCount * APPEARANCE_COLUMNS;
    double* values = nullptr;
    int32_t fileCount = 0;
    FileStatus status =
        readExactDoubles(path.c_str(), valueCount, isShare, nullptr, &values, &fileCount);
    if (status != FILE_READ) return readFailure(status, path, boxCount, fileCount);
    std::vector<double> rows((size_t)valueCount);
    for (int32_t box = 0; box < boxCount; box++)
        for (int32_t c = 0; c < APPEARANCE_COLUMNS; c++)
            rows[(size_t)(box * APPEARANCE_COLUMNS + c)] = values[c * boxCount + box];
    free(values);
    descriptors.swap(rows);
    return Status::success();
}

// The descriptors column by column, as the file holds them; invalidArgument
// when they are no whole number of rows.
static Status appearanceColumns(const std::string& path, const std::vector<double>& descriptors,
                                std::vector<double>* columns) {
    size_t valueCount = descriptors.size();
    if (valueCount % APPEARANCE_COLUMNS != 0 ||
        valueCount / APPEARANCE_COLUMNS > (size_t)MAX_APPEARANCE_BOXES)
        return Status(StatusCode::invalidArgument, "cannot write the appearance file " + path +
                                                       ": " + std::to_string(valueCount) +
                                                       " values are no whole number of rows of " +
                                                       std::to_string(APPEARANCE_COLUMNS));
    int32_t boxCount = (int32_t)(valueCount / APPEARANCE_COLUMNS);
    columns->assign(valueCount, 0.0);
    for (int32_t box = 0; box < boxCount; box++)
        for (int32_t c = 0; c < APPEARANCE_COLUMNS; c++)
            (*columns)[(size_t)(c * boxCount + box)] =
                descriptors[(size_t)(box * APPEARANCE_COLUMNS + c)];
    return Status::success();
}

static Status writeFailure(const std::string& path) {
    return Status(StatusCode::writeFailed,
                  "cannot write the appearance file " + path + ": " + strerror(errno));
}

Status writeAppearance(const std::string& path, const std::vector<double>& descriptors) {
    std::vector<double> columns;
    Status arranged = appearanceColumns(path, descriptors, &columns);
    if (!arranged.ok()) return arranged;
    errno = 0;
    if (!writeDoublesAtomic(path.c_str(), columns.data(), (int32_t)columns.size()))
        return writeFailure(path);
    return Status::success();
}

Status stageAppearance(const std::string& path, const std::vector<double>& descriptors,
                       StagedFile* staged) {
    staged->temporary = nullptr;
    std::vector<double> columns;
    Status arranged = appearanceColumns(path, descriptors, &columns);
    if (!arranged.ok()) return arranged;
    errno = 0;
    if (!stageDoubles(path.c_str(), columns.data(), (int32_t)columns.size(), staged))
        return writeFailure(path);
    return Status::success();
}
