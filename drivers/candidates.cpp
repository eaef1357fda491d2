// candidates.cpp - the candidate files of a frame pair, read and checked, and the solver choice.
#include "drivers/drivers.h"

#include "files/files.h"
#include "solvers/solvers.h"
#include "utils/utils.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

struct SolverChoice {
    const char* name;
    SelectionSolver solve;
};

// The first entry is the default.
static const SolverChoice SOLVER_CHOICES[] = {{"projected-gradient", solveSelection},
                                              {"best-response", solveBestResponse},
                                              {"sigmoid", solveSigmoid},
                                              {"consensus", solveConsensus},
                                              {"exact", solveExact}};
static const int SOLVER_CHOICE_COUNT = (int)(sizeof SOLVER_CHOICES / sizeof SOLVER_CHOICES[0]);

SelectionSolver defaultSolver(void) {
    return SOLVER_CHOICES[0].solve;
}

const char* solverNameAt(int32_t index) {
    return index >= 0 && index < SOLVER_CHOICE_COUNT ? SOLVER_CHOICES[index].name : nullptr;
}

static SelectionSolver findSolver(const char* name) {
    for (int i = 0; i < SOLVER_CHOICE_COUNT; i++)
        if (strcmp(SOLVER_CHOICES[i].name, name) == 0) return SOLVER_CHOICES[i].solve;
    return nullptr;
}

// Ends a line on standard error with " (choose NAME, NAME or NAME)".
static void listSolverChoices(void) {
    fputs(" (choose ", stderr);
    for (int i = 0; i < SOLVER_CHOICE_COUNT; i++) {
        const char* separator = i == 0 ? "" : i == SOLVER_CHOICE_COUNT - 1 ? " or " : ", ";
        fprintf(stderr, "%s%s", separator, SOLVER_CHOICES[i].name);
    }
    fputs(")\n", stderr);
}

SelectionSolver solverNamed(const char* program, const char* name) {
    if (!name) {
        fprintf(stderr, "%s: --solver needs a name", program);
        listSolverChoices();
        return nullptr;
    }
    SelectionSolver solve = findSolver(name);
    if (solve) return solve;
    fprintf(stderr, "%s: unknown solver \"%s\"", program, name);
    listSolverChoices();
    return nullptr;
}

// Writes the reason for a failure into the caller's buffer, when there is one.
static int fail(char* reason, const char* format, ...) __attribute__((format(printf, 2, 3)));
static int fail(char* reason, const char* format, ...) {
    if (!reason) return 0;
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(reason, CANDIDATE_REASON_SIZE, format, arguments);
    va_end(arguments);
    return 0;
}

// Copies a name that formatString formed into destination; 0 when it did not fit.
static int keepName(char* destination, const char* formed, const char* what, char* reason) {
    if (!formed)
        return fail(reason, "the name of the %s does not fit in %d characters", what,
                    TEXT_BUFFER_SIZE - 1);
    strcpy(destination, formed);
    return 1;
}

int formFramePairNames(const char* directory, const char* className, int32_t f1, int32_t f2,
                       FramePairFiles* files, char* reason) {
    return keepName(files->boxes1, formatString(BOX_FILE_PATTERN, directory, className, f1),
                    "first box file", reason) &&
           keepName(files->boxes2, formatString(BOX_FILE_PATTERN, directory, className, f2),
                    "second box file", reason) &&
           keepName(files->nodes, formatString(NODE_FILE_PATTERN, directory, className, f1, f2),
                    "node file", reason) &&
           keepName(files->conflicts,
                    formatString(ASSOCIATION_FILE_PATTERN, directory, className, f1, f2),
                    "association file", reason) &&
           keepName(files->weights,
                    formatString(WEIGHTS_FILE_PATTERN, directory, className, f1, f2),
                    "weights file", reason) &&
           keepName(files->selection,
                    formatString(SELECTION_FILE_PATTERN, directory, className, f1, f2),
                    "selection file", reason);
}

// The record readers give 0 records for a file they cannot open, so its
// presence is checked first; a directory opens but holds no values.
static int requireFile(const char* path, const char* what, char* reason) {
    FILE* file = isRegularFile(path) ? fopen(path, "rb") : nullptr;
    if (!file) return fail(reason, "cannot open the %s %s", what, path);
    fclose(file);
    return 1;
}

static double* readValueFile(const char* path, const char* what, int32_t* count, char* reason) {
    double* values = readDoubles(path, nullptr, count);
    if (!values) fail(reason, "cannot open the %s %s", what, path);
    return values;
}

// The association file is read as plain values rather than as a square
// matrix: its value count must be n * n, and then its side is n.
static int readInputs(const FramePairFiles* files, FramePairData* data, char* reason) {
    if (!requireFile(files->boxes1, "box file", reason)) return 0;
    data->boxes1 = readBoxes(files->boxes1, nullptr, &data->boxCount1);
    if (!requireFile(files->boxes2, "box file", reason)) return 0;
    data->boxes2 = readBoxes(files->boxes2, nullptr, &data->boxCount2);
    if (!requireFile(files->nodes, "node file", reason)) return 0;
    data->pairs = readNodePairs(files->nodes, nullptr, &data->pairCount);
    data->conflicts =
        readValueFile(files->conflicts, "association file", &data->conflictCount, reason);
    if (!data->conflicts) return 0;
    data->weights = readValueFile(files->weights, "weights file", &data->n, reason);
    return data->weights != nullptr;
}

static int checkCounts(const FramePairFiles* files, const FramePairData* data, char* reason) {
    if (data->pairCount != data->n)
        return fail(reason,
                    "the node file %s holds %d candidate matches but the weights file %s holds "
                    "%d weights",
                    files->nodes, data->pairCount, files->weights, data->n);
    int64_t side = data->n;
    if (data->conflictCount != side * side)
        return fail(reason,
                    "the association file %s holds %d values, not %d x %d for the %d weights "
                    "of %s",
                    files->conflicts, data->conflictCount, data->n, data->n, data->n,
                    files->weights);
    return 1;
}

int readFramePair(const FramePairFiles* files, FramePairData* data, char* reason) {
    return readInputs(files, data, reason) && checkCounts(files, data, reason);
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
