// frame_pair.cpp - the candidate files of a frame pair: their names, read and checked together.
#include "files/files.h"

#include "utils/format.h"

#include <cstdint>

namespace {

// formed is formName's result; fails naming the file when the name did not fit.
Status nameFits(int formed, const char* what) {
    // A formed of zero means the name did not fit. The limit in the message is one below the
    // buffer size because the terminating zero takes the last character.
    if (formed) return Status::success();
    return failure(StatusCode::invalidArgument, "the name of the %s does not fit in %d characters",
                   what, TEXT_BUFFER_SIZE - 1);
}

// Turns a reader's failure into one that says which of the pair's files it was.
Status readOk(const Status& read, const char* what, const char* path) {
    // A success passes through untouched. A failure keeps its code, so callers can still tell the
    // kinds of failure apart, and only the text is replaced.
    if (read.ok()) return read;
    return failure(read.code(), "cannot open the %s %s (%s)", what, path,
                   readFailureText(read.code()));
}

// The association file is read as plain values rather than as a square
// matrix: its value count must be n * n, and then its side is n.
Status readCandidateFiles(const FramePairFiles* files, FramePairData* data) {
    // Each later read runs only while read is still ok, so the first failure is the one returned
    // and the files after it are not opened.
    Status read = readOk(loadNodePairs(files->nodes, &data->pairs), "node file", files->nodes);
    if (read.ok())
        read = readOk(loadDoubles(files->conflicts, &data->conflicts), "association file",
                      files->conflicts);
    if (read.ok())
        read = readOk(loadDoubles(files->weights, &data->weights), "weights file", files->weights);
    // This also runs after a failed read, so n means something only when the returned status is
    // ok.
    data->n = (int32_t)data->weights.size();
    return read;
}

// The number of weights is the reference: n comes from it, and there must be one node pair per
// weight.
Status checkPairCount(const FramePairFiles* files, const FramePairData* data) {
    int32_t pairCount = (int32_t)data->pairs.size();
    if (pairCount == data->n) return Status::success();
    return failure(StatusCode::malformed,
                   "the node file %s holds %d candidate matches but the weights file %s "
                   "holds %d weights",
                   files->nodes, pairCount, files->weights, data->n);
}

// With 3 weights, n is 3, so the node file must hold 3 pairs and the association file 9 values.
// The pairs are compared first, so a wrong pair count is reported ahead of a wrong matrix size.
Status checkCounts(const FramePairFiles* files, const FramePairData* data) {
    Status paired = checkPairCount(files, data);
    if (!paired.ok()) return paired;
    // The product is taken in 64 bits: a side of 50000 gives 2500000000, which overflows 32 bits.
    int64_t side = data->n;
    if ((int64_t)data->conflicts.size() != side * side)
        return failure(StatusCode::malformed,
                       "the association file %s holds %d values, not %d x %d for the %d "
                       "weights of %s",
                       files->conflicts, (int32_t)data->conflicts.size(), data->n, data->n, data->n,
                       files->weights);
    return Status::success();
}

// Reads a frame's box file into boxes and count.
Status readFrameBoxes(const char* path, std::vector<Box>* boxes, int32_t* count) {
    Status read = readOk(loadBoxes(path, boxes), "box file", path);
    *count = (int32_t)boxes->size();
    // The count is set even when the read failed, so check the status before using it.
    return read;
}

} // namespace

// The names are written straight into files, one after another. The first that does not fit ends
// the work, and the names after it are not formed.
Status formFramePairNames(const char* directory, const char* className, int32_t f1, int32_t f2,
                          FramePairFiles* files) {
    const int32_t size = TEXT_BUFFER_SIZE;
    Status formed =
        nameFits(formName(files->boxes1, size, BOX_FILE_PATTERN, directory, className, f1),
                 "first box file");
    if (formed.ok())
        formed = nameFits(formName(files->boxes2, size, BOX_FILE_PATTERN, directory, className, f2),
                          "second box file");
    if (formed.ok())
        formed =
            nameFits(formName(files->nodes, size, NODE_FILE_PATTERN, directory, className, f1, f2),
                     "node file");
    if (formed.ok())
        formed = nameFits(formName(files->conflicts, size, ASSOCIATION_FILE_PATTERN, directory,
                                   className, f1, f2),
                          "association file");
    if (formed.ok())
        formed = nameFits(
            formName(files->weights, size, WEIGHTS_FILE_PATTERN, directory, className, f1, f2),
            "weights file");
    if (formed.ok())
        formed = nameFits(
            formName(files->selection, size, SELECTION_FILE_PATTERN, directory, className, f1, f2),
            "selection file");
    return formed;
}

// The pairs' indices are not compared with the box counts here; isMatchInFrames makes that test
// for a single pair.
Status readFramePair(const FramePairFiles* files, FramePairData* data) {
    Status read = readFrameBoxes(files->boxes1, &data->boxes1, &data->boxCount1);
    if (read.ok()) read = readFrameBoxes(files->boxes2, &data->boxes2, &data->boxCount2);
    if (read.ok()) read = readPairCandidates(files, data);
    return read;
}

// Uses only the node, association and weights names, and leaves the boxes and box counts in data
// alone.
Status readPairCandidates(const FramePairFiles* files, FramePairData* data) {
    Status read = readCandidateFiles(files, data);
    if (read.ok()) read = checkCounts(files, data);
    return read;
}

// Takes the conflicts as a list from conflictPath instead of the n by n matrix, so neither
// files->conflicts nor data->conflicts is used.
Status readSparsePairCandidates(const FramePairFiles* files, const char* conflictPath,
                                FramePairData* data, ConflictList* conflicts) {
    Status read = readOk(loadNodePairs(files->nodes, &data->pairs), "node file", files->nodes);
    if (read.ok())
        read = readOk(loadDoubles(files->weights, &data->weights), "weights file", files->weights);
    data->n = (int32_t)data->weights.size();
    // The pair count is settled before the conflict file is read, since that read is given n.
    if (read.ok()) read = checkPairCount(files, data);
    if (read.ok()) read = readConflictFile(conflictPath, data->n, *conflicts);
    return read;
}

// Indices count from 0: with boxCount1 at 4, first may be 0 to 3. A frame without boxes admits no
// match.
int isMatchInFrames(const NodePair& pair, int32_t boxCount1, int32_t boxCount2) {
    return pair.first >= 0 && pair.first < boxCount1 && pair.second >= 0 && pair.second < boxCount2;
}
