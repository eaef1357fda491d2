// evaluate_main.cpp - the evaluate program: a tracking result scored against a ground truth.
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

static const char PROGRAM[] = "evaluate";
static const char DESCRIPTION[] =
    "  GT, RES   MOTChallenge text files (frame,id,left,top,width,height,conf,x,y,z;\n"
    "            the 9-column ground truth is read too); ground-truth rows of conf 0\n"
    "            are left out\n"
    "  GT alone may be a data directory DIR: GT is then DIR/gt.txt, the ground truth\n"
    "  make-sample kept, and RES DIR/tracksPed.txt, the tracks of track; with\n"
    "  DIR/seqinfo.ini only the ground truth of its frames counts.\n";

namespace {

struct EvaluateOptions {
    const char* files[2]; // ground truth, result
    double iouThreshold;
    int json;
    char truthPath[PATH_BUFFER_SIZE]; // the files of the directory form
    char resultPath[PATH_BUFFER_SIZE];
    char infoPath[PATH_BUFFER_SIZE]; // its description; empty in the two-file form
};

} // namespace

static CommandLineSpec evaluateCommandLine(EvaluateOptions* options) {
    return CommandLineSpec{
        PROGRAM,
        {"GT", "RES"},
        1,
        false,
        DESCRIPTION,
        {
            numberOption("--iou", "T", 0, 1, true, &options->iouThreshold,
                         "the IoU a match needs (default 0.5)"),
            flagOption("--json", &options->json,
                       "one JSON object with ratios as fractions instead of the table"),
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

static int readBoxesOrReport(const char* path, MotBox** boxes, int32_t* count) {
    char message[MOT_TEXT_MESSAGE_SIZE];
    if (readMotBoxes(path, boxes, count, message) == MOT_TEXT_READ) return 1;
    reportLine(PROGRAM, "%s", message);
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
    options->files[0] = options->truthPath;
    options->files[1] = options->resultPath;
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
static int keepDescribedFrames(const EvaluateOptions& options, MotBox* truth, int32_t* count) {
    if (!options.infoPath[0] || !isRegularFile(options.infoPath)) return 1;
    SequenceInfo info;
    Status read = readSequenceInfo(options.infoPath, &info);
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
        reportLine(
            PROGRAM, "%d rows of %s lie outside frames %lld to %lld, those of %s, and are left out",
            *count - kept, options.truthPath, (long long)first, (long long)last, options.infoPath);
    *count = kept;
    return 1;
}

static int evaluateFiles(const EvaluateOptions& options, MotBox** truth, int32_t* truthCount,
                         MotBox** result, int32_t* resultCount) {
    if (!readBoxesOrReport(options.files[0], truth, truthCount) ||
        !readBoxesOrReport(options.files[1], result, resultCount) ||
        !keepDescribedFrames(options, *truth, truthCount))
        return EXIT_STATUS_FAILURE;
    TrackingMetrics metrics;
    char message[EVALUATION_MESSAGE_SIZE];
    EvaluationStatus status = evaluateTracking(*truth, *truthCount, *result, *resultCount,
                                               options.iouThreshold, &metrics, message);
    if (status == EVALUATION_DUPLICATE_IN_TRUTH || status == EVALUATION_DUPLICATE_IN_RESULT) {
        const char* path = options.files[status == EVALUATION_DUPLICATE_IN_TRUTH ? 0 : 1];
        reportLine(PROGRAM, "%s: %s", path, message);
        return EXIT_STATUS_FAILURE;
    }
    if (status != EVALUATION_DONE) {
        reportLine(PROGRAM, "%s", message);
        return EXIT_STATUS_FAILURE;
    }
    warnOfMisalignment(*truth, *truthCount, *result, *resultCount);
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

int main(int argc, char** argv) {
    EvaluateOptions options = {{nullptr, nullptr}, DEFAULT_IOU_THRESHOLD, 0, "", "", ""};
    CommandLineSpec spec = evaluateCommandLine(&options);
    ParsedCommandLine parsed;
    Status parsing = parseCommandLine(spec, argc, argv, &parsed);
    if (!parsing.ok()) return failWithUsage(spec, parsing);
    if (parsed.help) return showUsage(spec);
    const char* first = parsed.positionals[0];
    // One file alone is a ground truth without its result; a directory alone holds both.
    if (parsed.positionals.size() == 1 && isRegularFile(first))
        return failWithUsage(
            spec, Status(StatusCode::missing, "RES is missing (or give a data directory alone)"));
    if (parsed.positionals.size() == 1 && !takeDirectory(first, &options))
        return EXIT_STATUS_FAILURE;
    if (parsed.positionals.size() == 2) {
        options.files[0] = first;
        options.files[1] = parsed.positionals[1];
    }
    MotBox* truth = nullptr;
    MotBox* result = nullptr;
    int32_t truthCount = 0, resultCount = 0;
    int status = evaluateFiles(options, &truth, &truthCount, &result, &resultCount);
    free(truth);
    free(result);
    return status;
}
