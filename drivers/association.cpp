// association.cpp - the association program: choose the candidate matches between two frames.
#include "drivers/drivers.h"

#include "display/display.h"
#include "files/files.h"
#include "solvers/solvers.h"
#include "utils/utils.h"

#include <opencv2/core.hpp>
#include <opencv2/highgui.hpp>
#include <opencv2/imgcodecs.hpp>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

enum {
    SUCCESS_STATUS = 0,
    FAILURE_STATUS = 1,
    BAD_OPTION_STATUS = 2,
    MISSING_FRAMES_RESULT = -3,
    // Positions in the argument vector once the options are taken out.
    DIRECTORY_POSITION = 1,
    FIRST_FRAME_POSITION = 2,
    SECOND_FRAME_POSITION = 3,
    CLASS_POSITION = 4,
    REQUIRED_ARGUMENTS = 4, // program name, directory and the two frames
    KEPT_ARGUMENTS = 5,     // arguments after the class name are ignored
    BOX_THICKNESS = 1,
    FIRST_WINDOW_X = 1,
    FIRST_WINDOW_Y = 300,
    SECOND_WINDOW_X = 500,
    SECOND_WINDOW_Y = 300,
    WAIT_FOREVER = 0
};

static const char PROGRAM_NAME[] = "associate";
static const char DEFAULT_CLASS[] = "Ped";
static const char SOLVER_OPTION[] = "--solver";
static const char NO_SHOW_OPTION[] = "--no-show";
static const char FIRST_WINDOW[] = "frame1";
static const char SECOND_WINDOW[] = "frame2";

static const char BOX_FILE_FORMAT[] = "%sBbox%s%d.bin";
static const char NODE_FILE_FORMAT[] = "%sNodes%s%d_%d.bin";
static const char ASSOCIATION_FILE_FORMAT[] = "%sAssociation%s%d_%d.bin";
static const char WEIGHTS_FILE_FORMAT[] = "%sWeights%s%d_%d.bin";
static const char SELECTION_FILE_FORMAT[] = "%sx%s%d_%d.bin";
static const char FRAME_IMAGE_FORMAT[] = "%simage_00000%d_1.png";

struct SolverChoice {
    const char* name;
    SelectionSolver solve;
};

// The first entry is the default.
static const SolverChoice SOLVER_CHOICES[] = {{"projected-gradient", solveSelection},
                                              {"best-response", solveBestResponse},
                                              {"sigmoid", solveSigmoid},
                                              {"consensus", solveConsensus}};
static const int SOLVER_CHOICE_COUNT = (int)(sizeof SOLVER_CHOICES / sizeof SOLVER_CHOICES[0]);

// The command line with the options taken out.
struct AssociationOptions {
    SelectionSolver solve;
    int show;                              // 0 for --no-show
    const char* arguments[KEPT_ARGUMENTS]; // the first positional arguments, program name first
    int argumentCount;                     // all positional arguments, ignored ones included
};

// Every name the run uses, formed before any file is touched.
struct AssociationFiles {
    char boxes1[TEXT_BUFFER_SIZE];
    char boxes2[TEXT_BUFFER_SIZE];
    char nodes[TEXT_BUFFER_SIZE];
    char conflicts[TEXT_BUFFER_SIZE];
    char weights[TEXT_BUFFER_SIZE];
    char selection[TEXT_BUFFER_SIZE];
    char image1[TEXT_BUFFER_SIZE];
    char image2[TEXT_BUFFER_SIZE];
};

// What the run reads and makes; every array comes from malloc, null until read.
struct AssociationData {
    Box* boxes1;
    int32_t boxCount1;
    Box* boxes2;
    int32_t boxCount2;
    NodePair* pairs;
    int32_t pairCount;
    double* conflicts;     // row-major n x n
    int32_t conflictCount; // values in the association file
    double* weights;       // rescaled in place by the solver
    int32_t n;             // the weights file's value count
    unsigned char* selection;
};

// One line on standard error, behind the program's name.
static void report(const char* format, ...) __attribute__((format(printf, 1, 2)));
static void report(const char* format, ...) {
    fprintf(stderr, "%s: ", PROGRAM_NAME);
    va_list arguments;
    va_start(arguments, format);
    vfprintf(stderr, format, arguments);
    va_end(arguments);
    fputc('\n', stderr);
}

// Ends a line on standard error with the solvers' names.
static void listSolverChoices(void) {
    fputs(" (choose ", stderr);
    for (int i = 0; i < SOLVER_CHOICE_COUNT; i++) {
        const char* separator = i == 0 ? "" : i == SOLVER_CHOICE_COUNT - 1 ? " or " : ", ";
        fprintf(stderr, "%s%s", separator, SOLVER_CHOICES[i].name);
    }
    fputs(")\n", stderr);
}

static SelectionSolver findSolver(const char* name) {
    for (int i = 0; i < SOLVER_CHOICE_COUNT; i++)
        if (strcmp(SOLVER_CHOICES[i].name, name) == 0) return SOLVER_CHOICES[i].solve;
    return nullptr;
}

static void keepArgument(AssociationOptions* options, const char* argument) {
    if (options->argumentCount < KEPT_ARGUMENTS)
        options->arguments[options->argumentCount] = argument;
    options->argumentCount++;
}

// Sets the solver of that name (null when the option has no name); 0 after
// reporting a missing or unknown name.
static int takeSolver(AssociationOptions* options, const char* name) {
    if (!name) {
        fprintf(stderr, "%s: %s needs a name", PROGRAM_NAME, SOLVER_OPTION);
        listSolverChoices();
        return 0;
    }
    options->solve = findSolver(name);
    if (options->solve) return 1;
    fprintf(stderr, "%s: unknown solver \"%s\"", PROGRAM_NAME, name);
    listSolverChoices();
    return 0;
}

// Takes the options out of the command line, wherever they stand; 0 after
// reporting a bad --solver.
static int parseOptions(int argc, char** argv, AssociationOptions* options) {
    options->solve = SOLVER_CHOICES[0].solve;
    options->show = 1;
    options->argumentCount = 0;
    if (argc > 0) keepArgument(options, argv[0]);
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], NO_SHOW_OPTION) == 0) {
            options->show = 0;
        } else if (strcmp(argv[i], SOLVER_OPTION) == 0) {
            const char* name = i + 1 < argc ? argv[++i] : nullptr;
            if (!takeSolver(options, name)) return 0;
        } else {
            keepArgument(options, argv[i]);
        }
    }
    return 1;
}

static int reportMissingFrames(void) {
    printf("\nERROR: specify the frames!\n");
    printf("PRESS ENTER TO EXIT\n");
    fflush(stdout);
    // A console delivers the character once Enter is pressed; at end of
    // input getchar returns at once.
    getchar();
    return MISSING_FRAMES_RESULT;
}

// Copies a name that formatString formed into destination; 0 after reporting
// a name that did not fit.
static int keepName(char* destination, const char* formed, const char* what) {
    if (!formed) {
        report("the name of the %s does not fit in %d characters", what, TEXT_BUFFER_SIZE - 1);
        return 0;
    }
    strcpy(destination, formed);
    return 1;
}

static int formNames(const AssociationOptions* options, AssociationFiles* files) {
    const char* directory = options->arguments[DIRECTORY_POSITION];
    const char* className = options->argumentCount > CLASS_POSITION
                                ? options->arguments[CLASS_POSITION]
                                : DEFAULT_CLASS;
    int f1 = atoi(options->arguments[FIRST_FRAME_POSITION]);
    int f2 = atoi(options->arguments[SECOND_FRAME_POSITION]);
    return keepName(files->boxes1, formatString(BOX_FILE_FORMAT, directory, className, f1),
                    "first box file") &&
           keepName(files->boxes2, formatString(BOX_FILE_FORMAT, directory, className, f2),
                    "second box file") &&
           keepName(files->nodes, formatString(NODE_FILE_FORMAT, directory, className, f1, f2),
                    "node file") &&
           keepName(files->conflicts,
                    formatString(ASSOCIATION_FILE_FORMAT, directory, className, f1, f2),
                    "association file") &&
           keepName(files->weights, formatString(WEIGHTS_FILE_FORMAT, directory, className, f1, f2),
                    "weights file") &&
           keepName(files->selection,
                    formatString(SELECTION_FILE_FORMAT, directory, className, f1, f2),
                    "selection file") &&
           keepName(files->image1, formatString(FRAME_IMAGE_FORMAT, directory, f1),
                    "first frame image") &&
           keepName(files->image2, formatString(FRAME_IMAGE_FORMAT, directory, f2),
                    "second frame image");
}

// The record readers give 0 records for a file they cannot open, so its
// presence is checked first; a directory opens but holds no values.
static int requireFile(const char* path, const char* what) {
    FILE* file = isRegularFile(path) ? fopen(path, "rb") : nullptr;
    if (!file) {
        report("cannot open the %s %s", what, path);
        return 0;
    }
    fclose(file);
    return 1;
}

static double* readValueFile(const char* path, const char* what, int32_t* count) {
    double* values = readDoubles(path, nullptr, count);
    if (!values) report("cannot open the %s %s", what, path);
    return values;
}

// The association file is read as plain values rather than as a square
// matrix: its value count must be n * n, and then its side is n.
static int readInputs(const AssociationFiles* files, AssociationData* data) {
    if (!requireFile(files->boxes1, "box file")) return 0;
    data->boxes1 = readBoxes(files->boxes1, nullptr, &data->boxCount1);
    if (!requireFile(files->boxes2, "box file")) return 0;
    data->boxes2 = readBoxes(files->boxes2, nullptr, &data->boxCount2);
    if (!requireFile(files->nodes, "node file")) return 0;
    data->pairs = readNodePairs(files->nodes, nullptr, &data->pairCount);
    data->conflicts = readValueFile(files->conflicts, "association file", &data->conflictCount);
    if (!data->conflicts) return 0;
    data->weights = readValueFile(files->weights, "weights file", &data->n);
    return data->weights != nullptr;
}

static int checkCounts(const AssociationFiles* files, const AssociationData* data) {
    if (data->pairCount != data->n) {
        report("the node file %s holds %d candidate matches but the weights file %s holds %d "
               "weights",
               files->nodes, data->pairCount, files->weights, data->n);
        return 0;
    }
    int64_t side = data->n;
    if (data->conflictCount != side * side) {
        report("the association file %s holds %d values, not %d x %d for the %d weights of %s",
               files->conflicts, data->conflictCount, data->n, data->n, data->n, files->weights);
        return 0;
    }
    return 1;
}

static int isBoxIndex(int32_t index, int32_t boxCount) {
    return index >= 0 && index < boxCount;
}

// A match that names a box its frame does not have is a fault in the data,
// but the selection does not depend on the boxes, so the run goes on.
static void warnAboutStrayMatches(const AssociationFiles* files, const AssociationData* data) {
    for (int32_t row = 0; row < data->pairCount; row++) {
        const NodePair& pair = data->pairs[row];
        int firstFits = isBoxIndex(pair.first, data->boxCount1);
        if (firstFits && isBoxIndex(pair.second, data->boxCount2)) continue;
        // Rows and box numbers as the files count them, from 1.
        report("warning: row %d of the node file %s names box %lld of %s, which holds %d boxes",
               row + 1, files->nodes, (long long)(firstFits ? pair.second : pair.first) + 1,
               firstFits ? files->boxes2 : files->boxes1,
               firstFits ? data->boxCount2 : data->boxCount1);
        return;
    }
}

static int solveAndWrite(const AssociationOptions* options, const AssociationFiles* files,
                         AssociationData* data) {
    data->selection = options->solve(data->weights, data->conflicts, data->n, nullptr);
    if (!data->selection && data->n > 0) {
        report("no memory for the selection of %d candidate matches", data->n);
        return 0;
    }
    if (!writeSelection(files->selection, data->selection, data->n)) {
        report("cannot write the selection file %s", files->selection);
        return 0;
    }
    return 1;
}

static cv::Mat loadFrame(const char* path) {
    cv::Mat image = cv::imread(path, cv::IMREAD_COLOR);
    if (image.empty()) report("warning: cannot load the frame image %s", path);
    return image;
}

static void showFrame(const char* window, int x, int y, cv::Mat& image, const Box* boxes,
                      int32_t boxCount) {
    // Without GUI_NORMAL the Qt backend adds bars, and the window is no longer
    // the size of its image.
    cv::namedWindow(window, cv::WINDOW_AUTOSIZE | cv::WINDOW_GUI_NORMAL);
    cv::moveWindow(window, x, y);
    drawBoxes(image, boxes, boxCount, BOX_THICKNESS);
    cv::imshow(window, image);
}

static int showFrames(const AssociationOptions* options, const AssociationFiles* files,
                      const AssociationData* data) {
    if (!options->show) return SUCCESS_STATUS;
    if (!hasDisplay()) {
        report("no display to show the frames on, so they are not shown");
        return SUCCESS_STATUS;
    }
    cv::Mat first = loadFrame(files->image1);
    cv::Mat second = loadFrame(files->image2);
    if (first.empty() || second.empty()) return FAILURE_STATUS;
    showFrame(FIRST_WINDOW, FIRST_WINDOW_X, FIRST_WINDOW_Y, first, data->boxes1, data->boxCount1);
    showFrame(SECOND_WINDOW, SECOND_WINDOW_X, SECOND_WINDOW_Y, second, data->boxes2,
              data->boxCount2);
    // The solver's lines should be on the console before the wait.
    fflush(stdout);
    cv::waitKey(WAIT_FOREVER);
    return SUCCESS_STATUS;
}

static int associate(int argc, char** argv, AssociationData* data) {
    AssociationOptions options;
    if (!parseOptions(argc, argv, &options)) return BAD_OPTION_STATUS;
    if (options.argumentCount < REQUIRED_ARGUMENTS) return reportMissingFrames();
    AssociationFiles files;
    if (!formNames(&options, &files)) return FAILURE_STATUS;
    if (!readInputs(&files, data) || !checkCounts(&files, data)) return FAILURE_STATUS;
    warnAboutStrayMatches(&files, data);
    if (!solveAndWrite(&options, &files, data)) return FAILURE_STATUS;
    return showFrames(&options, &files, data);
}

static int associateGuarded(int argc, char** argv, AssociationData* data) {
    try {
        return associate(argc, argv, data);
    } catch (const cv::Exception& error) {
        report("the image library failed: %s (in %s)", error.err.c_str(), error.func.c_str());
    } catch (const std::exception& error) {
        report("%s", error.what());
    } catch (...) {
        report("unexpected failure");
    }
    return FAILURE_STATUS;
}

int associationMain(int argc, char** argv) {
    AssociationData data = {};
    int status = associateGuarded(argc, argv, &data);
    free(data.boxes1);
    free(data.boxes2);
    free(data.pairs);
    free(data.conflicts);
    free(data.weights);
    free(data.selection);
    return status;
}
