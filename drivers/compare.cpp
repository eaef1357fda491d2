// compare.cpp - the solver comparison program: every named solver on every frame pair of a
// range, measured against the exact optimum and the ground truth, as a table, a CSV and a chart.
#include "drivers/compare.h"

#include "drivers/options.h"

#include "comparison/comparison.h"
#include "utils/command_line.h"
#include "utils/console.h"
#include "utils/exit_status.h"
#include "utils/format.h"
#include "utils/parallel.h"
#include "utils/signals.h"
#include "utils/status.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

enum { MAXIMUM_SOLVERS = 16, SOLVER_NAME_SIZE = 64 };

constexpr int32_t PERCENT_FULL = 100;

constexpr double MILLISECONDS_PER_SECOND = 1000.0;

static const char PROGRAM_NAME[] = "compare-solvers";
static const char DESCRIPTION[] =
    "  Runs each named solver (default: all) on every frame pair of frames A to B\n"
    "  (default: those of DIR/seqinfo.ini, else the first and last with a box file)\n"
    "  of DIR and prints one line per solver: pairs solved, pairs at the exact\n"
    "  optimum, pairs whose optimum is not proven (left out of the gap), mean and\n"
    "  worst gap to the optimum in percent, one-to-one selections, and, where DIR has\n"
    "  ground truth, precision and recall of the selected candidates and MOTA, IDF1\n"
    "  and HOTA of the chained tracks; then the time of the solving alone.\n";

namespace {

struct CompareOptions {
    ComparisonOptions comparison;
    ComparedSolver solvers[MAXIMUM_SOLVERS];
    char solverNames[MAXIMUM_SOLVERS][SOLVER_NAME_SIZE];
    const char* csvPath;   // null: no CSV
    const char* plotPath;  // null: no chart
    std::string directory; // the prefix as taken, which comparison.directory points into
};

} // namespace

static const char SOLVERS_OPTION[] = "--solvers";

static Status usageError(const char* message) {
    return Status(StatusCode::invalidArgument, message);
}

static int isNamed(const CompareOptions* options, const char* name) {
    for (int32_t s = 0; s < options->comparison.solverCount; s++)
        if (strcmp(options->solverNames[s], name) == 0) return 1;
    return 0;
}

static Status addSolver(CompareOptions* options, const char* name) {
    int32_t* count = &options->comparison.solverCount;
    if (*count == MAXIMUM_SOLVERS || strlen(name) >= SOLVER_NAME_SIZE)
        return usageError(formatString("--solvers takes at most %d names", MAXIMUM_SOLVERS));
    if (isNamed(options, name)) return usageError(formatString("--solvers names %s twice", name));
    SelectionSolver solve = nullptr;
    Status found = findNamedSolver(SOLVERS_OPTION, name, &solve);
    if (!found.ok()) return found;
    snprintf(options->solverNames[*count], SOLVER_NAME_SIZE, "%s", name);
    options->solvers[*count] = ComparedSolver{options->solverNames[*count], solve};
    ++*count;
    return Status::success();
}

// Takes the comma-separated names in order.
static Status takeSolvers(const char*, const char* list, void* target) {
    CompareOptions* options = (CompareOptions*)target;
    options->comparison.solverCount = 0;
    char name[SOLVER_NAME_SIZE * 2];
    for (const char* start = list;;) {
        const char* comma = strchr(start, ',');
        size_t length = comma ? (size_t)(comma - start) : strlen(start);
        if (length >= sizeof name) length = sizeof name - 1;
        memcpy(name, start, length);
        name[length] = '\0';
        Status added = addSolver(options, name);
        if (!added.ok() || !comma) return added;
        start = comma + 1;
    }
}

static Status takeDefaultSolvers(CompareOptions* options) {
    for (int32_t s = 0; solverName(s); s++) {
        Status added = addSolver(options, solverName(s));
        if (!added.ok()) return added;
    }
    return Status::success();
}

static CommandLineTable compareCommandLine(CompareOptions* options) {
    ComparisonOptions* c = &options->comparison;
    return CommandLineTable{
        PROGRAM_NAME,
        {"DIR"},
        1,
        false,
        DESCRIPTION,
        {
            frameOption("--first", "A", &c->first, "the first frame"),
            frameOption("--last", "B", &c->last, "the last frame"),
            customOption(SOLVERS_OPTION, "a,b,...", "solver names", takeSolvers, options,
                         "the solvers to compare, in this order (default: all)"),
            textOption("--class", "C", &c->className, "the class of the file names (default Ped)"),
            jobsOption(&c->jobs, "solve on N threads (default: every core)"),
            seedOption(),
            textOption("--csv", "FILE", &options->csvPath, "one line per pair and solver"),
            textOption("--plot", "FILE.png", &options->plotPath,
                       "the gap of each solver per pair as a chart"),
        }};
}

static Status checkRange(const ComparisonOptions* comparison) {
    if (comparison->first < comparison->last) return Status::success();
    return usageError(formatString("the first frame %d must come before the last frame %d",
                                   comparison->first, comparison->last));
}

static void showProgress(int32_t finished, int32_t count, void*) {
    progressPercent(0, (float)finished * (float)PERCENT_FULL / (float)count);
}

static void warnAboutPairs(const Comparison* comparison) {
    for (const ComparisonPair& pair : comparison->pairs) {
        if (!pair.outcome.ok() && pair.outcome.code() != StatusCode::interrupted)
            warning("pair %d_%d: %s; it is left out and the tracks break there\n", pair.frame,
                    pair.frame + 1, pair.outcome.message().c_str());
    }
}

// A ratio as a percentage, "-" when undefined.
static void printPercent(double ratio) {
    if (std::isnan(ratio))
        printf(" %9s", "-");
    else
        printf(" %9.2f", ratio * (double)PERCENT_FULL);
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
    options.comparison = ComparisonOptions{
        nullptr, DEFAULT_CLASS, FIRST_FRAME, LAST_FRAME, options.solvers, 0, availableCores()};
    CommandLineTable commandLine = compareCommandLine(&options);
    ParsedCommandLine parsed;
    // A --seed is set as it is read, before any thread starts: solvers only read it.
    Status status = parseCommandLine(commandLine, argc, argv, &parsed);
    if (status.ok() && parsed.help) return showUsage(commandLine);
    if (status.ok() && options.comparison.solverCount == 0) status = takeDefaultSolvers(&options);
    if (!status.ok()) return failWithUsage(commandLine, status);
    ComparisonOptions* c = &options.comparison;
    if (!takeDirectoryPrefix(PROGRAM_NAME, parsed.positionals[0], &options.directory) ||
        !takeDefaultRange(commandLine, parsed, options.directory.c_str(), c->className,
                          FrameRange{&c->first, &c->last, nullptr}))
        return EXIT_STATUS_FAILURE;
    status = checkRange(c);
    if (!status.ok()) return failWithUsage(commandLine, status);
    c->directory = options.directory.c_str();
    stopOnSignals();
    Comparison comparison;
    return compare(&options, &comparison);
}
