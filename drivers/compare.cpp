// compare.cpp - the solver comparison program: every named solver on every frame pair of a
// range, measured against the exact optimum and the ground truth, as a table, a CSV and a chart.
#include "drivers/drivers.h"

#include "comparison/comparison.h"
#include "utils/utils.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

enum { MAXIMUM_JOBS = 1024, MAXIMUM_SOLVERS = 16, SOLVER_NAME_SIZE = 64, PERCENT_FULL = 100 };

constexpr double MILLISECONDS_PER_SECOND = 1000.0;

static const char PROGRAM_NAME[] = "compare-solvers";
static const char USAGE[] =
    "usage: compare-solvers DIR [--first A] [--last B] [--solvers a,b,...] [--class C] "
    "[--jobs N] [--seed N] [--csv FILE] [--plot FILE.png]\n";
static const char HELP[] =
    "Runs each named solver (default: all) on every frame pair of frames A to B (default 208\n"
    "to 365) of DIR and prints one line per solver: pairs solved, pairs at the exact optimum,\n"
    "pairs whose optimum is not proven (left out of the gap), mean and worst gap to the optimum\n"
    "in percent, one-to-one selections, and, where DIR has ground truth, precision and recall\n"
    "of the selected candidates and MOTA, IDF1 and HOTA of the chained tracks; then the time\n"
    "of the solving alone. --csv FILE: one line per pair and solver; --plot FILE.png: the gap\n"
    "of each solver per pair as a chart.\n";

struct CompareOptions {
    ComparisonOptions comparison;
    ComparedSolver solvers[MAXIMUM_SOLVERS];
    char solverNames[MAXIMUM_SOLVERS][SOLVER_NAME_SIZE];
    const char* csvPath;  // null: no CSV
    const char* plotPath; // null: no chart
    int help;
};

// The value of an option: after its '=' or the next argument; null (after a message) when
// missing.
static const char* optionValue(int argc, char** argv, int* i, const char* inlineValue) {
    if (inlineValue) return inlineValue;
    if (*i + 1 < argc) return argv[++*i];
    reportLine(PROGRAM_NAME, "%s needs a value", argv[*i]);
    return nullptr;
}

static int takeFrame(const char* option, const char* text, int32_t* frame) {
    return takeFrameNumber(PROGRAM_NAME, option, text, frame);
}

static int isNamed(const CompareOptions* options, const char* name) {
    for (int32_t s = 0; s < options->comparison.solverCount; s++)
        if (strcmp(options->solverNames[s], name) == 0) return 1;
    return 0;
}

static int addSolver(CompareOptions* options, const char* name) {
    int32_t* count = &options->comparison.solverCount;
    if (*count == MAXIMUM_SOLVERS || strlen(name) >= SOLVER_NAME_SIZE) {
        reportLine(PROGRAM_NAME, "--solvers takes at most %d names", MAXIMUM_SOLVERS);
        return 0;
    }
    if (isNamed(options, name)) {
        reportLine(PROGRAM_NAME, "--solvers names %s twice", name);
        return 0;
    }
    SelectionSolver solve = solverNamed(PROGRAM_NAME, name);
    if (!solve) return 0;
    snprintf(options->solverNames[*count], SOLVER_NAME_SIZE, "%s", name);
    options->solvers[*count] = ComparedSolver{options->solverNames[*count], solve};
    ++*count;
    return 1;
}

// Takes the comma-separated names in order.
static int takeSolvers(CompareOptions* options, const char* list) {
    if (!list) return 0;
    options->comparison.solverCount = 0;
    char name[SOLVER_NAME_SIZE * 2];
    for (const char* start = list;;) {
        const char* comma = strchr(start, ',');
        size_t length = comma ? (size_t)(comma - start) : strlen(start);
        if (length >= sizeof name) length = sizeof name - 1;
        memcpy(name, start, length);
        name[length] = '\0';
        if (!addSolver(options, name)) return 0;
        if (!comma) return 1;
        start = comma + 1;
    }
}

static int takeDefaultSolvers(CompareOptions* options) {
    for (int32_t s = 0; solverName(s); s++)
        if (!addSolver(options, solverName(s))) return 0;
    return 1;
}

// Takes one option, "--name value" or "--name=value"; 0 after reporting a bad one.
static int takeOption(int argc, char** argv, int* i, CompareOptions* options) {
    char option[SOLVER_NAME_SIZE];
    const char* equals = strchr(argv[*i], '=');
    size_t length = equals ? (size_t)(equals - argv[*i]) : strlen(argv[*i]);
    snprintf(option, sizeof option, "%.*s", (int)length, argv[*i]);
    const char* inlineValue = equals ? equals + 1 : nullptr;
    ComparisonOptions* comparison = &options->comparison;
    if (strcmp(option, "--help") == 0 && !inlineValue) return options->help = 1;
    if (strcmp(option, "--first") == 0)
        return takeFrame(option, optionValue(argc, argv, i, inlineValue), &comparison->first);
    if (strcmp(option, "--last") == 0)
        return takeFrame(option, optionValue(argc, argv, i, inlineValue), &comparison->last);
    if (strcmp(option, "--solvers") == 0)
        return takeSolvers(options, optionValue(argc, argv, i, inlineValue));
    if (strcmp(option, "--class") == 0)
        return (comparison->className = optionValue(argc, argv, i, inlineValue)) != nullptr;
    if (strcmp(option, "--csv") == 0)
        return (options->csvPath = optionValue(argc, argv, i, inlineValue)) != nullptr;
    if (strcmp(option, "--plot") == 0)
        return (options->plotPath = optionValue(argc, argv, i, inlineValue)) != nullptr;
    if (strcmp(option, "--jobs") == 0) {
        return takeWholeNumber(PROGRAM_NAME, option, optionValue(argc, argv, i, inlineValue), 1,
                               MAXIMUM_JOBS, &comparison->jobs);
    }
    if (strcmp(option, "--seed") == 0) {
        const char* seed = optionValue(argc, argv, i, inlineValue);
        return seed && takeSeed(PROGRAM_NAME, seed);
    }
    reportLine(PROGRAM_NAME, "unknown option %s", argv[*i]);
    return 0;
}

// Options may stand anywhere; exactly one other argument, the directory.
// Returns 0 after printing why the command line cannot be used.
// A --seed is set at once, before any thread starts: solvers only read it.
static int parseArguments(int argc, char** argv, CompareOptions* options) {
    ComparisonOptions* comparison = &options->comparison;
    *comparison = ComparisonOptions{
        nullptr, DEFAULT_CLASS, FIRST_FRAME, LAST_FRAME, options->solvers, 0, availableCores()};
    for (int i = 1; i < argc; i++) {
        const char* argument = argv[i];
        if (argument[0] == '-' && argument[1] != '\0') {
            if (!takeOption(argc, argv, &i, options)) return 0;
            if (options->help) return 1;
        } else if (!comparison->directory) {
            comparison->directory = argument;
        } else {
            reportLine(PROGRAM_NAME, "one directory only: \"%s\" is one too many", argument);
            return 0;
        }
    }
    if (!comparison->directory) return 0;
    if (comparison->first >= comparison->last) {
        reportLine(PROGRAM_NAME, "the first frame %d must come before the last frame %d",
                   comparison->first, comparison->last);
        return 0;
    }
    return comparison->solverCount > 0 || takeDefaultSolvers(options);
}

static void showProgress(int32_t finished, int32_t count, void*) {
    progressPercent(0, (float)finished * PERCENT_FULL / (float)count);
}

static void warnAboutPairs(const Comparison* comparison) {
    for (const ComparisonPair& pair : comparison->pairs) {
        if (pair.status != COMPARISON_PAIR_SOLVED && pair.status != COMPARISON_PAIR_STOPPED)
            warning("pair %d_%d: %s; it is left out and the tracks break there\n", pair.frame,
                    pair.frame + 1, pair.failure.message().c_str());
    }
}

// A ratio as a percentage, "-" when undefined.
static void printPercent(double ratio) {
    if (std::isnan(ratio))
        printf(" %9s", "-");
    else
        printf(" %9.2f", ratio * PERCENT_FULL);
}

static void printGap(double percent) {
    if (std::isnan(percent))
        printf(" %9s", "-");
    else
        printf(" %9.3f", percent);
}

static void printMilliseconds(double seconds) {
    if (std::isnan(seconds))
        printf(" %9s", "-");
    else
        printf(" %9.3f", seconds * MILLISECONDS_PER_SECOND);
}

// One line per solver; the time columns come last, since they alone differ between runs.
static void printTable(const Comparison* comparison) {
    printf("%-18s %5s %7s %8s %9s %9s %10s %9s %9s %9s %9s %9s %9s %9s %9s\n", "solver", "pairs",
           "optimum", "unproven", "mean gap%", "worst gap", "one-to-one", "precision", "recall",
           "MOTA", "IDF1", "HOTA", "total ms", "median ms", "worst ms");
    for (int32_t s = 0; s < comparison->solverCount; s++) {
        const SolverSummary& summary = comparison->summaries[(size_t)s];
        printf("%-18s %5d %7d %8d", comparison->solvers[s].name, summary.pairs, summary.atOptimum,
               summary.unproven);
        printGap(summary.meanGapPercent);
        printGap(summary.worstGapPercent);
        printf(" %10d", summary.oneToOne);
        printPercent(summary.precision);
        printPercent(summary.recall);
        printPercent(summary.mota);
        printPercent(summary.idf1);
        printPercent(summary.hota);
        printMilliseconds(summary.totalSeconds);
        printMilliseconds(summary.medianSeconds);
        printMilliseconds(summary.worstSeconds);
        printf("\n");
    }
    fflush(stdout);
}

static int writeOutputs(const CompareOptions* options, const Comparison* comparison) {
    const Status outputs[] = {
        options->csvPath ? writeComparisonCsv(options->csvPath, comparison) : Status::success(),
        options->plotPath ? writeComparisonPlot(options->plotPath, comparison) : Status::success()};
    int written = 1;
    for (const Status& output : outputs) {
        if (output.ok()) continue;
        reportLine(PROGRAM_NAME, "%s", output.message().c_str());
        written = 0;
    }
    return written;
}

static int compare(const CompareOptions* options, Comparison* comparison) {
    if (!usableDirectoryPrefix(PROGRAM_NAME, options->comparison.directory))
        return EXIT_STATUS_FAILURE;
    Status opened = openComparison(&options->comparison, comparison);
    if (!opened.ok()) {
        reportLine(PROGRAM_NAME, "%s", opened.message().c_str());
        return EXIT_STATUS_FAILURE;
    }
    fprintf(stderr, "%s: solving %d pairs with %d solvers on %d threads", PROGRAM_NAME,
            (int32_t)comparison->pairs.size(), comparison->solverCount, options->comparison.jobs);
    int32_t failed = runComparison(&options->comparison, comparison, showProgress, nullptr);
    fputc('\n', stderr);
    warnAboutPairs(comparison);
    if (stopRequested()) {
        reportLine(PROGRAM_NAME, "stopped by a signal; nothing was written");
        return EXIT_STATUS_FAILURE;
    }
    Status summarised = summariseComparison(comparison);
    if (!summarised.ok()) {
        reportLine(PROGRAM_NAME, "%s", summarised.message().c_str());
        return EXIT_STATUS_FAILURE;
    }
    if (!comparison->evaluationMessage.empty())
        warning("the tracks cannot be scored: %s\n", comparison->evaluationMessage.c_str());
    printTable(comparison);
    if (!writeOutputs(options, comparison)) return EXIT_STATUS_FAILURE;
    return failed > 0 || !comparison->evaluationMessage.empty() ? EXIT_STATUS_FAILURE
                                                                : EXIT_STATUS_SUCCESS;
}

int compareMain(int argc, char** argv) {
    static CompareOptions options; // the solver names live here for the whole run
    if (!parseArguments(argc, argv, &options)) {
        fputs(USAGE, stderr);
        return EXIT_STATUS_USAGE;
    }
    if (options.help) {
        fputs(USAGE, stdout);
        fputs(HELP, stdout);
        return EXIT_STATUS_SUCCESS;
    }
    stopOnSignals();
    Comparison comparison;
    return compare(&options, &comparison);
}
