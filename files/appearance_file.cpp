// appearance_file.cpp - the appearance file of a frame: one colour descriptor per box.
#include "files/files.h"

#include <cmath>
#include <cstdint>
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

// The reader's failure in the appearance file's own words.
static Status readFailure(const Status& read, const std::string& path, int32_t boxCount,
                          int64_t fileBytes) {
    std::string name = "the appearance file " + path;
    // Cannot overflow: readAppearance refuses box counts above MAX_APPEARANCE_BOXES before it
    // reads.
    int32_t valueCount = boxCount * APPEARANCE_COLUMNS;
    // The division drops a trailing part of a value, which is why the message speaks of perhaps
    // part of one.
    int64_t fileCount = fileBytes / (int64_t)sizeof(double);
    switch (read.code()) {
    case StatusCode::missing:
        return Status(StatusCode::missing, "there is no appearance file " + path);
    case StatusCode::malformed:
        // The reader gives the same code for a wrong size and for a refused value; the byte count
        // tells the two apart.
        if (!holdsValueCount(fileBytes, valueCount))
            return Status(StatusCode::malformed,
                          name + " holds " + std::to_string(fileCount) + " values (and " +
                              "perhaps part of one), not the " +
                              std::to_string(APPEARANCE_COLUMNS) + " of each of its frame's " +
                              std::to_string(boxCount) + " boxes");
        return Status(StatusCode::malformed,
                      name + " holds a value that is no histogram share from 0 to 1");
    default:
        return Status(StatusCode::unreadable, "cannot read " + name);
    }
}

// Reads a table stored column by column and hands it back row by row, one descriptor after
// another. The caller's vector changes only on success.
Status readAppearance(const std::string& path, int32_t boxCount, std::vector<double>& descriptors) {
    if (boxCount < 0 || boxCount > MAX_APPEARANCE_BOXES)
        return Status(StatusCode::invalidArgument, "cannot read the appearance file " + path +
                                                       " for " + std::to_string(boxCount) +
                                                       " boxes");
    // The range check above keeps this product, and the index arithmetic below, within int32_t.
    int32_t valueCount = boxCount * APPEARANCE_COLUMNS;
    std::vector<double> values;
    int64_t fileBytes = 0;
    Status read = readExactDoubles(path.c_str(), valueCount, isShare, nullptr, &values, &fileBytes);
    if (!read.ok()) return readFailure(read, path, boxCount, fileBytes);
    std::vector<double> rows((size_t)valueCount);
    // With 2 boxes, column 3 of box 1 is read from values[3 * 2 + 1], the eighth value of the
    // file, and goes to place 3 of the second row.
    for (int32_t box = 0; box < boxCount; box++)
        for (int32_t c = 0; c < APPEARANCE_COLUMNS; c++)
            rows[(size_t)(box * APPEARANCE_COLUMNS + c)] = values[(size_t)(c * boxCount + box)];
    descriptors.swap(rows);
    return Status::success();
}

// The descriptors column by column, as the file holds them; invalidArgument
// when they are no whole number of rows.
static Status appearanceColumns(const std::string& path, const std::vector<double>& descriptors,
                                std::vector<double>* columns) {
    size_t valueCount = descriptors.size();
    // The row count is bounded before it is narrowed to int32_t. An empty vector passes as zero
    // rows and gives an empty file.
    if (valueCount % APPEARANCE_COLUMNS != 0 ||
        valueCount / APPEARANCE_COLUMNS > (size_t)MAX_APPEARANCE_BOXES)
        return Status(StatusCode::invalidArgument, "cannot write the appearance file " + path +
                                                       ": " + std::to_string(valueCount) +
                                                       " values are no whole number of rows of " +
                                                       std::to_string(APPEARANCE_COLUMNS));
    int32_t boxCount = (int32_t)(valueCount / APPEARANCE_COLUMNS);
    columns->assign(valueCount, 0.0);
    // The inverse of the loop in readAppearance, so a table that is written and read again keeps
    // its order.
    for (int32_t box = 0; box < boxCount; box++)
        for (int32_t c = 0; c < APPEARANCE_COLUMNS; c++)
            (*columns)[(size_t)(c * boxCount + box)] =
                descriptors[(size_t)(box * APPEARANCE_COLUMNS + c)];
    return Status::success();
}

// A failed write's status, naming the appearance file.
static Status writeFailure(const Status& written) {
    if (written.ok()) return written;
    // Whatever code the failed write carried, the caller gets writeFailed; the path and the
    // system's reason are already in the message.
    return Status(StatusCode::writeFailed, "cannot write the appearance file " + written.message());
}

// Replaces the file at once, through a synced temporary and a rename. Descriptors of the wrong
// shape are refused before the disk is touched.
Status writeAppearance(const std::string& path, const std::vector<double>& descriptors) {
    std::vector<double> columns;
    Status arranged = appearanceColumns(path, descriptors, &columns);
    if (!arranged.ok()) return arranged;
    // The cast is exact because appearanceColumns has bounded the number of values.
    return writeFailure(writeDoublesAtomic(path.c_str(), columns.data(), (int32_t)columns.size()));
}

// Prepares the file without putting it under its name: that takes commitStagedFile with the same
// path, and a StagedFile destroyed before then deletes its temporary. When the file already holds
// these values nothing is staged, and the commit succeeds without doing anything.
Status stageAppearance(const std::string& path, const std::vector<double>& descriptors,
                       StagedFile* staged) {
    std::vector<double> columns;
    Status arranged = appearanceColumns(path, descriptors, &columns);
    // Returns before staging begins, so whatever staged held from an earlier call is still there.
    if (!arranged.ok()) return arranged;
    return writeFailure(
        stageDoubles(path.c_str(), columns.data(), (int32_t)columns.size(), staged));
}
