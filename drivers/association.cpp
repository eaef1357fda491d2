// association.cpp - the association program: choose the candidate matches between two frames.
#include "drivers/association.h"

#include "drivers/guard.h"
#include "drivers/options.h"

#include "display/drawing.h"
#include "display/frame_image.h"
#include "display/match_drawing.h"
#include "display/window_layout.h"
#include "display/window_system.h"
#include "files/files.h"
#include "solvers/solvers.h"
#include "utils/command_line.h"
#include "utils/console.h"
#include "utils/exit_status.h"
#include "utils/format.h"
#include "utils/status.h"

#include <opencv2/core.hpp>
#include <opencv2/highgui.hpp>
#include <opencv2/imgcodecs.hpp>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

enum {
    // Positions among the arguments once the options are taken out; any after
    // the class name are ignored.
    DIRECTORY_POSITION = 0,
    FIRST_FRAME_POSITION = 1,
    SECOND_FRAME_POSITION = 2,
    CLASS_POSITION = 3,
    REQUIRED_POSITIONALS = 3, // the directory and the two frames
    BOX_THICKNESS = 1,
    FRAME_WINDOWS = 2,
    WAIT_FOREVER = 0
};

static const char PROGRAM_NAME[] = "associate";
static const char DESCRIPTION[] =
    "  Chooses the candidate matches between the boxes of frames F1 and F2 of the\n"
    "  data directory prefix DIR (usually ending in /) and writes the selection to\n"
    "  DIR/x{CLASS}{F1}_{F2}.bin; CLASS is Ped unless given.\n";
static const char FIRST_WINDOW[] = "frame1";
static const char SECOND_WINDOW[] = "frame2";
// Where the windows stand when neither covers the other there.
static const cv::Point FIRST_CORNER(1, 300), SECOND_CORNER(500, 300);

namespace {

// The command line with the options taken out.
struct AssociationOptions {
    SelectionSolver solve;
    const char* output;    // --output FILE; null for the directory's file
    int noShow;            // 1 for --no-show
    int showMatches;       // 1 for --show-matches
    std::string directory; // the prefix as taken
    const char* className;
    int f1, f2;
};

} // namespace

static CommandLineTable associationCommandLine(AssociationOptions* options) {
    return CommandLineTable{
        PROGRAM_NAME,
        {"DIR", "F1", "F2", "CLASS"},
        REQUIRED_POSITIONALS,
        true,
        DESCRIPTION,
        {
            solverOption("--solver", "NAME", &options->solve,
                         "projected-gradient (the default), best-response, sigmoid,\n"
                         "consensus or exact"),
            seedOption(),
            textOption("--output", "FILE", &options->output, "write the selection to FILE instead"),
            flagOption("--no-show", &options->noShow,
                       "do not show the two frames and wait for a key"),
            flagOption("--show-matches", &options->showMatches,
                       "draw each selected match's boxes in a colour of its own, with\n"
                       "its number, and print the matches selected and the objective"),
        }};
}

namespace {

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

} // namespace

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
    const char* directory = options->directory.c_str();
    int f1 = options->f1;
    int f2 = options->f2;
    Status formed = formFramePairNames(directory, options->className, f1, f2, &files->pair);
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

static void showFrame(const char* window, cv::Point position, const cv::Mat& image) {
    // Without GUI_NORMAL the Qt backend adds bars, and the window is no longer
    // the size of its image.
    cv::namedWindow(window, cv::WINDOW_AUTOSIZE | cv::WINDOW_GUI_NORMAL);
    cv::moveWindow(window, position.x, position.y);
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
    if (options->noShow) return EXIT_STATUS_SUCCESS;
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
    // At their own corners when there neither covers the other, else side by
    // side when the screen allows.
    const cv::Size sizes[FRAME_WINDOWS] = {first.size(), second.size()};
    cv::Point positions[FRAME_WINDOWS] = {FIRST_CORNER, SECOND_CORNER};
    cv::Rect screen = screenArea();
    if (!windowsFitAt(sizes, positions, FRAME_WINDOWS, screen, WINDOW_DECORATION))
        placeWindows(sizes, FRAME_WINDOWS, screen, WINDOW_DECORATION, positions);
    showFrame(FIRST_WINDOW, positions[0], first);
    showFrame(SECOND_WINDOW, positions[1], second);
    // The solver's lines should be on the console before the wait.
    fflush(stdout);
    cv::waitKey(WAIT_FOREVER);
    return EXIT_STATUS_SUCCESS;
}

static int associate(int argc, char** argv, AssociationData* data) {
    AssociationOptions options = {defaultSolver(), nullptr, 0, 0, "", DEFAULT_CLASS, 0, 0};
    CommandLineTable commandLine = associationCommandLine(&options);
    ParsedCommandLine parsed;
    Status status = parseCommandLine(commandLine, argc, argv, &parsed);
    if (status.ok() && parsed.help) return showUsage(commandLine);
    // Fewer than the directory and two frames keeps its own message and result.
    if (status.code() == StatusCode::missing) return reportMissingFrames();
    if (!status.ok()) return failWithUsage(commandLine, status);
    const std::vector<const char*>& positionals = parsed.positionals;
    if (!takeDirectoryPrefix(PROGRAM_NAME, positionals[DIRECTORY_POSITION], &options.directory))
        return EXIT_STATUS_FAILURE;
    options.f1 = atoi(positionals[FIRST_FRAME_POSITION]);
    options.f2 = atoi(positionals[SECOND_FRAME_POSITION]);
    if (positionals.size() > CLASS_POSITION) options.className = positionals[CLASS_POSITION];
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

namespace {

// The command line and what the run reads, for runGuarded.
struct AssociationRun {
    int argc;
    char** argv;
    AssociationData* data;
};

} // namespace

static int runAssociation(void* context) {
    AssociationRun* run = (AssociationRun*)context;
    return associate(run->argc, run->argv, run->data);
}

int associationMain(int argc, char** argv) {
    AssociationData data;
    AssociationRun run = {argc, argv, &data};
    return runGuarded(PROGRAM_NAME, runAssociation, &run);
}
