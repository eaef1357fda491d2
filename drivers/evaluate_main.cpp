// evaluate_main.cpp - the evaluate program: a tracking result scored against a ground truth.
#include "drivers/edge.h"
#include "drivers/options.h"
#include "evaluation/evaluation.h"
#include "files/files.h"
#include "utils/command_line.h"
#include "utils/console.h"
#include "utils/exit_status.h"
#include "utils/filesystem.h"
#include "utils/format.h"
#include "utils/status.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

static const char PROGRAM[] = "evaluate";
static const char DESCRIPTION[] =
    "  GT, RES   MOTChallenge text files (frame,id,left,top,width,height,conf,x,y,z;\n"
    "            the 9-column ground truth is read too); ground-truth rows of conf 0\n"
    "            are left out\n"
    "  GT alone may be a data directory DIR: GT is then DIR/gt.txt, the ground truth\n"
    "  make-sample kept, and RES DIR/tracksPed.txt, the tracks of track; with\n"
    "  DIR/seqinfo.ini only the ground truth of its frames counts.\n"
    "  With --sequences the arguments are GT RES pairs, one per sequence of a\n"
    "  benchmark, each scored alone; the figures printed are the benchmark's: the\n"
    "  counts summed over the sequences and every ratio formed from the sums\n";

namespace {

struct EvaluateOptions {
    std::vector<const char*> files; // ground truth, result; a pair per sequence
    double iouThreshold;
    int json;
    int sequences;                    // the files are GT RES pairs of several sequences
    char truthPath[PATH_BUFFER_SIZE]; // the files of the directory form
    char resultPath[PATH_BUFFER_SIZE];
    char infoPath[PATH_BUFFER_SIZE]; // its description; empty in the two-file form
};

} // namespace

static CommandLineTable evaluateCommandLine(EvaluateOptions* options) {
    return CommandLineTable{
        PROGRAM,
        {"GT", "RES"},
        1,
        true,
        DESCRIPTION,
        {
            numberOption("--iou", "T", 0, 1, true, &options->iouThreshold,
                         "the IoU a match needs (default 0.5)"),
            flagOption("--json", &options->json,
                       "one JSON object with ratios as fractions instead of the table"),
            flagOption("--sequences", &options->sequences,
                       "the arguments are GT RES pairs of several sequences, scored together"),
        }};
}

// ---- Output -------------------------------------------------------------------

namespace {

// One line of the table: a ratio or a count of TrackingMetrics.
struct MetricField {
    const char* name;
    double TrackingMetrics::*ratio;  // null for a count
    int32_t TrackingMetrics::*count; // null for a ratio
};

} // namespace

// The order of the table and of the JSON object.
static const MetricField METRIC_FIELDS[] = {
    {"MOTA", &TrackingMetrics::mota, nullptr},
    {"MOTP", &TrackingMetrics::motp, nullptr},
    {"IDF1", &TrackingMetrics::idf1, nullptr},
    {"IDP", &TrackingMetrics::idp, nullptr},
    {"IDR", &TrackingMetrics::idr, nullptr},
    {"HOTA", &TrackingMetrics::hota, nullptr},
    {"DetA", &TrackingMetrics::detA, nullptr},
    {"AssA", &TrackingMetrics::assA, nullptr},
    {"LocA", &TrackingMetrics::locA, nullptr},
    {"DetRe", &TrackingMetrics::detRe, nullptr},
    {"DetPr", &TrackingMetrics::detPr, nullptr},
    {"AssRe", &TrackingMetrics::assRe, nullptr},
    {"AssPr", &TrackingMetrics::assPr, nullptr},
    {"Recall", &TrackingMetrics::recall, nullptr},
    {"Precision", &TrackingMetrics::precision, nullptr},
    {"GT", nullptr, &TrackingMetrics::gt},
    {"TP", nullptr, &TrackingMetrics::tp},
    {"FP", nullptr, &TrackingMetrics::fp},
    {"FN", nullptr, &TrackingMetrics::fn},
    {"IDSW", nullptr, &TrackingMetrics::idsw},
    {"Frag", nullptr, &TrackingMetrics::frag},
    {"MT", nullptr, &TrackingMetrics::mt},
    {"PT", nullptr, &TrackingMetrics::pt},
    {"ML", nullptr, &TrackingMetrics::ml},
    {"IDTP", nullptr, &TrackingMetrics::idtp},
    {"IDFP", nullptr, &TrackingMetrics::idfp},
    {"IDFN", nullptr, &TrackingMetrics::idfn},
};
constexpr double PERCENT = 100.0;

static void printTable(const TrackingMetrics& metrics) {
    for (const MetricField& field : METRIC_FIELDS) {
        if (field.ratio)
            printf("%-10s %.2f\n", field.name, metrics.*field.ratio * PERCENT);
        else
            printf("%-10s %d\n", field.name, metrics.*field.count);
    }
}

static void printJson(const TrackingMetrics& metrics) {
    printf("{");
    const char* separator = "";
    for (const MetricField& field : METRIC_FIELDS) {
        printf("%s\"%s\": ", separator, field.name);
        if (field.ratio)
            printf("%.17g", metrics.*field.ratio);
        else
            printf("%d", metrics.*field.count);
        separator = ", ";
    }
    printf("}\n");
}

// ---- Evaluation ----------------------------------------------------------------

static int readBoxesOrReport(const char* path, std::vector<MotBox>* boxes) {
    Status read = readMotBoxes(path, boxes);
    if (read.ok()) return 1;
    reportLine(PROGRAM, "%s", read.message().c_str());
    return 0;
}

// Warns when the result's frames do not line up with the ground truth's.
static void warnOfMisalignment(const MotBox* truth, int32_t truthCount, const MotBox* result,
                               int32_t resultCount) {
    FrameCoverage coverage;
    if (!measureFrameCoverage(truth, truthCount, result, resultCount, &coverage)) return;
    if (coversTooFewTruthFrames(coverage))
        reportLine(PROGRAM, "warning: only %d of the %d ground-truth frames have a result row",
                   coverage.coveredTruthFrames, coverage.truthFrames);
    if (coverage.resultFramesOutside > 0)
        reportLine(PROGRAM,
                   "warning: %d of the %d result frames lie outside the ground truth's "
                   "frames %d to %d",
                   coverage.resultFramesOutside, coverage.resultFrames, coverage.firstTruthFrame,
                   coverage.lastTruthFrame);
}

// The directory form: the ground truth and the tracks text of the data
// directory prefix. 0 after reporting a prefix that is unusable or whose names
// do not fit, or a directory without its ground truth.
static int takeDirectory(const char* given, EvaluateOptions* options) {
    std::string prefix;
    if (!takeDirectoryPrefix(PROGRAM, given, &prefix)) return 0;
    if (!formName(options->truthPath, PATH_BUFFER_SIZE, TRUTH_TEXT_PATTERN, prefix.c_str()) ||
        !formName(options->resultPath, PATH_BUFFER_SIZE, TRACK_TEXT_PATTERN, prefix.c_str(),
                  DEFAULT_CLASS) ||
        !formName(options->infoPath, PATH_BUFFER_SIZE, SEQUENCE_INFO_PATTERN, prefix.c_str())) {
        reportLine(PROGRAM, "the directory name %s is too long", given);
        return 0;
    }
    options->files = {options->truthPath, options->resultPath};
    if (isRegularFile(options->truthPath)) return 1;
    reportLine(PROGRAM,
               "%s: no such file; make-sample keeps the ground truth there when it is given one "
               "(--ground-truth, or --mot-sequence with gt/gt.txt)",
               options->truthPath);
    return 0;
}

// In the directory form with a sequence description, the ground truth of the
// frames it describes only: gt.txt holds every row of the benchmark's truth,
// also for a directory made of part of its sequence. 0 after reporting a
// description that cannot be read.
static int keepDescribedFrames(const char* infoPath, const char* truthPath, MotBox* truth,
                               int32_t* count) {
    if (!infoPath[0] || !isRegularFile(infoPath)) return 1;
    SequenceInfo info;
    Status read = readSequenceInfo(infoPath, &info);
    if (!read.ok()) {
        reportLine(PROGRAM, "%s", read.message().c_str());
        return 0;
    }
    int64_t first = (int64_t)info.firstFrame + info.motOffset;
    int64_t last = (int64_t)info.lastFrame + info.motOffset;
    int32_t kept = 0;
    for (int32_t k = 0; k < *count; k++)
        if (truth[k].frame >= first && truth[k].frame <= last) truth[kept++] = truth[k];
    if (kept < *count)
        reportLine(PROGRAM,
                   "%d rows of %s lie outside frames %lld to %lld, those of %s, and are left out",
                   *count - kept, truthPath, (long long)first, (long long)last, infoPath);
    *count = kept;
    return 1;
}

// Scores one sequence's result file against its ground-truth file, the truth
// kept to the frames of infoPath when it names a description; 0 after
// reporting what is wrong.
static int evaluatePair(const char* truthPath, const char* resultPath, const char* infoPath,
                        double iouThreshold, TrackingMetrics* metrics) {
    std::vector<MotBox> truth, result;
    if (!readBoxesOrReport(truthPath, &truth) || !readBoxesOrReport(resultPath, &result)) return 0;
    int32_t truthCount = (int32_t)truth.size();
    if (!keepDescribedFrames(infoPath, truthPath, truth.data(), &truthCount)) return 0;
    truth.resize((size_t)truthCount);
    Status status =
        evaluateTracking(truth.data(), (int32_t)truth.size(), result.data(), (int32_t)result.size(),
                         iouThreshold, metrics, truthPath, resultPath);
    if (!status.ok()) {
        reportLine(PROGRAM, "%s", status.message().c_str());
        return 0;
    }
    warnOfMisalignment(truth.data(), (int32_t)truth.size(), result.data(), (int32_t)result.size());
    return 1;
}

static int evaluateFiles(void* context) {
    const EvaluateOptions& options = *(const EvaluateOptions*)context;
    std::vector<TrackingMetrics> sequences(options.files.size() / 2);
    for (size_t s = 0; s < sequences.size(); s++)
        if (!evaluatePair(options.files[2 * s], options.files[2 * s + 1], options.infoPath,
                          options.iouThreshold, &sequences[s]))
            return EXIT_STATUS_FAILURE;
    TrackingMetrics metrics = options.sequences
                                  ? combineSequences(sequences.data(), (int32_t)sequences.size())
                                  : sequences[0];
    if (options.json)
        printJson(metrics);
    else
        printTable(metrics);
    if (fflush(stdout) != 0) {
        reportLine(PROGRAM, "the figures could not be written to standard output");
        return EXIT_STATUS_FAILURE;
    }
    return EXIT_STATUS_SUCCESS;
}

// Two files or a directory, or with --sequences any number of GT RES pairs.
static Status checkFileCount(const EvaluateOptions& options, size_t count) {
    if (options.sequences && count % 2 != 0)
        return Status(StatusCode::invalidArgument, "--sequences takes GT RES pairs, but " +
                                                       std::to_string(count) + " files were given");
    if (!options.sequences && count > 2)
        return Status(StatusCode::invalidArgument,
                      "one GT and one RES are scored; give --sequences for several sequences");
    return Status();
}

int main(int argc, char** argv) {
    EvaluateOptions options = {{}, DEFAULT_IOU_THRESHOLD, 0, 0, "", "", ""};
    CommandLineTable commandLine = evaluateCommandLine(&options);
    ParsedCommandLine parsed;
    Status parsing = parseCommandLine(commandLine, argc, argv, &parsed);
    if (!parsing.ok()) return failWithUsage(commandLine, parsing);
    if (parsed.help) return showUsage(commandLine);
    size_t count = parsed.positionals.size();
    Status counted = checkFileCount(options, count);
    if (!counted.ok()) return failWithUsage(commandLine, counted);
    const char* first = parsed.positionals[0];
    // One file alone is a ground truth without its result; a directory alone holds both.
    if (count == 1 && isRegularFile(first))
        return failWithUsage(
            commandLine,
            Status(StatusCode::missing, "RES is missing (or give a data directory alone)"));
    if (count == 1 && !takeDirectory(first, &options)) return EXIT_STATUS_FAILURE;
    if (count >= 2) options.files = parsed.positionals;
    return runAtEdge(PROGRAM, evaluateFiles, &options);
}
