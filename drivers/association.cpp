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

enum {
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
static const char SOLVER_OPTION[] = "--solver";
static const char OUTPUT_OPTION[] = "--output";
static const char NO_SHOW_OPTION[] = "--no-show";
static const char SEED_OPTION[] = "--seed";
static const char SHOW_MATCHES_OPTION[] = "--show-matches";
static const char USAGE[] =
    "usage: associate DIR F1 F2 [CLASS] [--solver NAME] [--seed N] [--output FILE] [--no-show]\n"
    "                 [--show-matches]\n"
    "  Chooses the candidate matches between the boxes of frames F1 and F2 of the\n"
    "  data directory prefix DIR (usually ending in /) and writes the selection to\n"
    "  DIR/x{CLASS}{F1}_{F2}.bin; CLASS is Ped unless given.\n"
    "  --solver NAME  projected-gradient (the default), best-response, sigmoid,\n"
    "                 consensus or exact\n"
    "  --seed N       seed the time-seeded solvers with N instead of the clock\n"
    "  --output FILE  write the selection to FILE instead\n"
    "  --no-show      do not show the two frames and wait for a key\n"
    "  --show-matches draw each selected match's boxes in a colour of its own, with\n"
    "                 its number, and print the matches selected and the objective\n";
static const char FIRST_WINDOW[] = "frame1";
static const char SECOND_WINDOW[] = "frame2";

// The command line with the options taken out.
struct AssociationOptions {
    SelectionSolver solve;
    const char* output;                    // --output FILE; null for the directory's file
    int show;                              // 0 for --no-show
    int showMatches;                       // 1 for --show-matches
    const char* arguments[KEPT_ARGUMENTS]; // the first positional arguments, program name first
    int argumentCount;                     // all positional arguments, ignored ones included
};

// Every name the run uses, formed before any file is touched.
struct AssociationFiles {
    FramePairFiles pair;
    char image1[TEXT_BUFFER_SIZE];
    char image2[TEXT_BUFFER_SIZE];
};

// What the run reads and makes.
struct AssociationData {
    FramePairData pair;
    std::vector<unsigned char> selection; // empty until solved
};

static void keepArgument(AssociationOptions* options, const char* argument) {
    if (options->argumentCount < KEPT_ARGUMENTS)
        options->arguments[options->argumentCount] = argument;
    options->argumentCount++;
}

// Takes the options out of the command line, wherever they stand.
static CommandLine parseOptions(int argc, char** argv, AssociationOptions* options) {
    options->solve = defaultSolver();
    options->output = nullptr;
    options->show = 1;
    options->showMatches = 0;
    options->argumentCount = 0;
    if (argc > 0) keepArgument(options, argv[0]);
    for (int i = 1; i < argc; i++) {
        const char* value = nullptr;
        if (isHelpOption(argv[i])) return COMMAND_LINE_HELP;
        if (strcmp(argv[i], NO_SHOW_OPTION) == 0) {
            options->show = 0;
        } else if (strcmp(argv[i], SHOW_MATCHES_OPTION) == 0) {
            options->showMatches = 1;
        } else if (takeOptionValue(argc, argv, &i, SOLVER_OPTION, &value)) {
            options->solve = solverNamed(PROGRAM_NAME, value);
            if (!options->solve) return COMMAND_LINE_BAD;
        } else if (takeOptionValue(argc, argv, &i, OUTPUT_OPTION, &value)) {
            if (!value) {
                reportLine(PROGRAM_NAME, "--output needs a file name");
                return COMMAND_LINE_BAD;
            }
            options->output = value;
        } else if (takeOptionValue(argc, argv, &i, SEED_OPTION, &value)) {
            if (!takeSeed(PROGRAM_NAME, value)) return COMMAND_LINE_BAD;
        } else {
            keepArgument(options, argv[i]);
        }
    }
    return COMMAND_LINE_USABLE;
}

static int reportMissingFrames(void) {
    printf("\nERROR: specify the frames!\n");
    waitForEnter(stdout);
    return EXIT_STATUS_MISSING_FRAMES;
}

// Forms the name of the image of frame into destination; 0 after reporting a
// name that did not fit.
static int formImageName(char* destination, const char* directory, int frame, const char* what) {
    if (formName(destination, TEXT_BUFFER_SIZE, FRAME_IMAGE_PATTERN, directory, frame)) return 1;
    reportLine(PROGRAM_NAME, "the name of the %s does not fit in %d characters", what,
               TEXT_BUFFER_SIZE - 1);
    return 0;
}

static int formNames(const AssociationOptions* options, AssociationFiles* files) {
    const char* directory = options->arguments[DIRECTORY_POSITION];
    const char* className = options->argumentCount > CLASS_POSITION
                                ? options->arguments[CLASS_POSITION]
                                : DEFAULT_CLASS;
    int f1 = atoi(options->arguments[FIRST_FRAME_POSITION]);
    int f2 = atoi(options->arguments[SECOND_FRAME_POSITION]);
    Status formed = formFramePairNames(directory, className, f1, f2, &files->pair);
    if (!formed.ok()) {
        reportLine(PROGRAM_NAME, "%s", formed.message().c_str());
        return 0;
    }
    if (options->output &&
        !formName(files->pair.selection, TEXT_BUFFER_SIZE, "%s", options->output)) {
        reportLine(PROGRAM_NAME, "the name of the --output file does not fit in %d characters",
                   TEXT_BUFFER_SIZE - 1);
        return 0;
    }
    return formImageName(files->image1, directory, f1, "first frame image") &&
           formImageName(files->image2, directory, f2, "second frame image");
}

static int readPair(const AssociationFiles* files, AssociationData* data) {
    Status read = readFramePair(&files->pair, &data->pair);
    if (read.ok()) return 1;
    reportLine(PROGRAM_NAME, "%s", read.message().c_str());
    return 0;
}

// A match that names a box its frame does not have is a fault in the data,
// but the selection does not depend on the boxes, so the run goes on.
static void warnAboutStrayMatches(const AssociationFiles* files, const AssociationData* data) {
    const FramePairData& pair = data->pair;
    for (int32_t row = 0; row < (int32_t)pair.pairs.size(); row++) {
        const NodePair& match = pair.pairs[(size_t)row];
        if (isMatchInFrames(match, pair.boxCount1, pair.boxCount2)) continue;
        int firstFits = match.first >= 0 && match.first < pair.boxCount1;
        // Rows and box numbers as the files count them, from 1.
        warning("row %d of the node file %s names box %lld of %s, which holds %d boxes\n", row + 1,
                files->pair.nodes, (long long)(firstFits ? match.second : match.first) + 1,
                firstFits ? files->pair.boxes2 : files->pair.boxes1,
                firstFits ? pair.boxCount2 : pair.boxCount1);
        return;
    }
}

// The exact solver reports whether its answer is proven; the others cannot.
static std::vector<unsigned char> solvePair(const AssociationOptions* options, FramePairData* pair,
                                            ExactOutcome* outcome) {
    outcome->proven = 1;
    if (options->solve != solveExact)
        return solvedSelection(options->solve, pair->weights.data(), pair->conflicts.data(),
                               pair->n);
    auto solveWithReport = [outcome](double* weights, const double* conflicts, int32_t n,
                                     unsigned char* output) {
        return solveExactReport(weights, conflicts, n, output, outcome);
    };
    return solvedSelection(solveWithReport, pair->weights.data(), pair->conflicts.data(), pair->n);
}

static void reportNotProven(const ExactOutcome* outcome) {
    reportLine(PROGRAM_NAME,
               "the selection is not proven optimal: objective %f, and no selection scores above "
               "%f",
               outcome->objective, outcome->bound);
}

static int solveAndWrite(const AssociationOptions* options, const AssociationFiles* files,
                         AssociationData* data, ExactOutcome* outcome) {
    FramePairData& pair = data->pair;
    data->selection = solvePair(options, &pair, outcome);
    if (!writeSelection(files->pair.selection, data->selection.data(), pair.n)) {
        reportLine(PROGRAM_NAME, "cannot write the selection file %s", files->pair.selection);
        return 0;
    }
    return 1;
}

static cv::Mat loadFrame(const char* path) {
    cv::Mat image;
    if (!readFrameImage(path, &image).ok()) warning("cannot load the frame image %s\n", path);
    return image;
}

static void showFrame(const char* window, int x, int y, const cv::Mat& image) {
    // Without GUI_NORMAL the Qt backend adds bars, and the window is no longer
    // the size of its image.
    cv::namedWindow(window, cv::WINDOW_AUTOSIZE | cv::WINDOW_GUI_NORMAL);
    cv::moveWindow(window, x, y);
    cv::imshow(window, image);
}

// The selected candidates and the objective on the weights as the solver rescaled them.
static void printMatchLine(const AssociationData* data) {
    const FramePairData& pair = data->pair;
    int32_t selected = 0;
    for (unsigned char chosen : data->selection)
        if (chosen) selected++;
    printf("matches: %d of %d candidates selected, objective %f\n", selected, pair.n,
           selectionObjective(pair.weights.data(), pair.conflicts.data(), pair.n,
                              data->selection.data()));
}

static int showFrames(const AssociationOptions* options, const AssociationFiles* files,
                      const AssociationData* data) {
    if (options->showMatches) printMatchLine(data);
    if (!options->show) return EXIT_STATUS_SUCCESS;
    if (!hasDisplay()) {
        reportLine(PROGRAM_NAME, "no display to show the frames on, so they are not shown");
        return EXIT_STATUS_SUCCESS;
    }
    quietWindowSystem();
    cv::Mat first = loadFrame(files->image1);
    cv::Mat second = loadFrame(files->image2);
    if (first.empty() || second.empty()) return EXIT_STATUS_FAILURE;
    const FramePairData& pair = data->pair;
    if (options->showMatches) {
        if (drawMatches(first, pair.boxes1.data(), pair.boxCount1, second, pair.boxes2.data(),
                        pair.boxCount2, pair.pairs.data(), data->selection.data(), pair.n,
                        BOX_THICKNESS) < 0)
            warning("no memory to draw the matches; the frames are shown without boxes\n");
    } else {
        drawBoxes(first, pair.boxes1.data(), pair.boxCount1, BOX_THICKNESS);
        drawBoxes(second, pair.boxes2.data(), pair.boxCount2, BOX_THICKNESS);
    }
    showFrame(FIRST_WINDOW, FIRST_WINDOW_X, FIRST_WINDOW_Y, first);
    showFrame(SECOND_WINDOW, SECOND_WINDOW_X, SECOND_WINDOW_Y, second);
    // The solver's lines should be on the console before the wait.
    fflush(stdout);
    cv::waitKey(WAIT_FOREVER);
    return EXIT_STATUS_SUCCESS;
}

static int associate(int argc, char** argv, AssociationData* data) {
    AssociationOptions options;
    CommandLine parsed = parseOptions(argc, argv, &options);
    if (parsed == COMMAND_LINE_HELP) return endWithUsage(parsed, USAGE);
    if (parsed == COMMAND_LINE_BAD) return EXIT_STATUS_USAGE;
    if (options.argumentCount < REQUIRED_ARGUMENTS) return reportMissingFrames();
    if (!usableDirectoryPrefix(PROGRAM_NAME, options.arguments[DIRECTORY_POSITION]))
        return EXIT_STATUS_FAILURE;
    AssociationFiles files;
    if (!formNames(&options, &files)) return EXIT_STATUS_FAILURE;
    if (!readPair(&files, data)) return EXIT_STATUS_FAILURE;
    warnAboutStrayMatches(&files, data);
    ExactOutcome outcome;
    if (!solveAndWrite(&options, &files, data, &outcome)) return EXIT_STATUS_FAILURE;
    if (!outcome.proven) reportNotProven(&outcome);
    int shown = showFrames(&options, &files, data);
    return shown == EXIT_STATUS_SUCCESS && !outcome.proven ? EXIT_STATUS_NOT_PROVEN : shown;
}

// The command line and what the run reads, for runGuarded.
struct AssociationRun {
    int argc;
    char** argv;
    AssociationData* data;
};

static int runAssociation(void* context) {
    AssociationRun* run = (AssociationRun*)context;
    return associate(run->argc, run->argv, run->data);
}

int associationMain(int argc, char** argv) {
    AssociationData data;
    AssociationRun run = {argc, argv, &data};
    return runGuarded(PROGRAM_NAME, runAssociation, &run);
}
