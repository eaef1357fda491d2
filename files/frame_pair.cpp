// frame_pair.cpp - the candidate files of a frame pair: their names, read and checked together.
#include "files/files.h"

#include "utils/format.h"

#include <cstdint>
#include <cstdlib>

// formed is formName's result; 0 with a reason when the name did not fit.
static int nameFits(int formed, const char* what, char* reason) {
    if (formed) return 1;
    return failWith(reason, CANDIDATE_REASON_SIZE,
                    "the name of the %s does not fit in %d characters", what, TEXT_BUFFER_SIZE - 1);
}

int formFramePairNames(const char* directory, const char* className, int32_t f1, int32_t f2,
                       FramePairFiles* files, char* reason) {
    const int32_t size = TEXT_BUFFER_SIZE;
    return nameFits(formName(files->boxes1, size, BOX_FILE_PATTERN, directory, className, f1),
                    "first box file", reason) &&
           nameFits(formName(files->boxes2, size, BOX_FILE_PATTERN, directory, className, f2),
                    "second box file", reason) &&
           nameFits(formName(files->nodes, size, NODE_FILE_PATTERN, directory, className, f1, f2),
                    "node file", reason) &&
           nameFits(formName(files->conflicts, size, ASSOCIATION_FILE_PATTERN, directory, className,
                             f1, f2),
                    "association file", reason) &&
           nameFits(
               formName(files->weights, size, WEIGHTS_FILE_PATTERN, directory, className, f1, f2),
               "weights file", reason) &&
           nameFits(formName(files->selection, size, SELECTION_FILE_PATTERN, directory, className,
                             f1, f2),
                    "selection file", reason);
}

// 1 when the read succeeded; else the reason names the file and the cause.
static int readOk(FileStatus status, const char* what, const char* path, char* reason) {
    if (status == FILE_READ) return 1;
    return failWith(reason, CANDIDATE_REASON_SIZE, "cannot open the %s %s (%s)", what, path,
                    fileStatusText(status));
}

// The association file is read as plain values rather than as a square
// matrix: its value count must be n * n, and then its side is n.
static int readCandidateFiles(const FramePairFiles* files, FramePairData* data, char* reason) {
    return readOk(loadNodePairs(files->nodes, &data->pairs, &data->pairCount), "node file",
                  files->nodes, reason) &&
           readOk(loadDoubles(files->conflicts, &data->conflicts, &data->conflictCount),
                  "association file", files->conflicts, reason) &&
           readOk(loadDoubles(files->weights, &data->weights, &data->n), "weights file",
                  files->weights, reason);
}

static int checkPairCount(const FramePairFiles* files, const FramePairData* data, char* reason) {
    if (data->pairCount == data->n) return 1;
    return failWith(reason, CANDIDATE_REASON_SIZE,
                    "the node file %s holds %d candidate matches but the weights file %s "
                    "holds %d weights",
                    files->nodes, data->pairCount, files->weights, data->n);
}

static int checkCounts(const FramePairFiles* files, const FramePairData* data, char* reason) {
    if (!checkPairCount(files, data, reason)) return 0;
    int64_t side = data->n;
    if (data->conflictCount != side * side)
        return failWith(reason, CANDIDATE_REASON_SIZE,
                        "the association file %s holds %d values, not %d x %d for the %d "
                        "weights of %s",
                        files->conflicts, data->conflictCount, data->n, data->n, data->n,
                        files->weights);
    return 1;
}

int readFramePair(const FramePairFiles* files, FramePairData* data, char* reason) {
    return readOk(loadBoxes(files->boxes1, &data->boxes1, &data->boxCount1), "box file",
                  files->boxes1, reason) &&
           readOk(loadBoxes(files->boxes2, &data->boxes2, &data->boxCount2), "box file",
                  files->boxes2, reason) &&
           readPairCandidates(files, data, reason);
}

int readPairCandidates(const FramePairFiles* files, FramePairData* data, char* reason) {
    return readCandidateFiles(files, data, reason) && checkCounts(files, data, reason);
}

int readSparsePairCandidates(const FramePairFiles* files, const char* conflictPath,
                             FramePairData* data, ConflictList* conflicts, char* reason) {
    if (!readOk(loadNodePairs(files->nodes, &data->pairs, &data->pairCount), "node file",
                files->nodes, reason) ||
        !readOk(loadDoubles(files->weights, &data->weights, &data->n), "weights file",
                files->weights, reason))
        return 0;
    if (!checkPairCount(files, data, reason)) return 0;
    Status read = readConflictFile(conflictPath, data->n, *conflicts);
    if (!read.ok()) return failWith(reason, CANDIDATE_REASON_SIZE, "%s", read.message().c_str());
    return 1;
}

int isMatchInFrames(const NodePair& pair, int32_t boxCount1, int32_t boxCount2) {
    return pair.first >= 0 && pair.first < boxCount1 && pair.second >= 0 && pair.second < boxCount2;
}

void releaseFramePair(FramePairData* data) {
    free(data->boxes1);
    free(data->boxes2);
    free(data->pairs);
    free(data->conflicts);
    free(data->weights);
    *data = FramePairData{};
}
