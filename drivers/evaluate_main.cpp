// evaluate_main.cpp - the evaluate program: a tracking result scored against a ground truth.
#include "drivers/edge.h"
#include "evaluation/evaluation.h"
#include "files/files.h"
#include "utils/command_line.h"
#include "utils/console.h"
#include "utils/exit_status.h"
#include "utils/status.h"

#include <cstdio>
#include <cstdlib>

static const char PROGRAM[] = "evaluate";
static const char DESCRIPTION[] =
    "  GT, RES   MOTChallenge text files (frame,id,left,top,width,height,conf,x,y,z;\n"
    "            the 9-column ground truth is read too); ground-truth rows of conf 0\n"
    "            are left out\n";

namespace {

struct EvaluateOptions {
    const char* files[2]; // ground truth, result
    double iouThreshold;
    int json;
};

} // namespace

static CommandLineSpec evaluateCommandLine(EvaluateOptions* options) {
    return CommandLineSpec{
        PROGRAM,
        {"GT", "RES"},
        2,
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

static int evaluateFiles(void* context) {
    const EvaluateOptions& options = *(const EvaluateOptions*)context;
    std::vector<MotBox> truth, result;
    if (!readBoxesOrReport(options.files[0], &truth) ||
        !readBoxesOrReport(options.files[1], &result))
        return EXIT_STATUS_FAILURE;
    TrackingMetrics metrics;
    char message[EVALUATION_MESSAGE_SIZE];
    EvaluationStatus status =
        evaluateTracking(truth.data(), (int32_t)truth.size(), result.data(), (int32_t)result.size(),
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
    warnOfMisalignment(truth.data(), (int32_t)truth.size(), result.data(), (int32_t)result.size());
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
    EvaluateOptions options = {{nullptr, nullptr}, DEFAULT_IOU_THRESHOLD, 0};
    CommandLineSpec spec = evaluateCommandLine(&options);
    ParsedCommandLine parsed;
    Status parsing = parseCommandLine(spec, argc, argv, &parsed);
    if (!parsing.ok()) return failWithUsage(spec, parsing);
    if (parsed.help) return showUsage(spec);
    options.files[0] = parsed.positionals[0];
    options.files[1] = parsed.positionals[1];
    return runAtEdge(PROGRAM, evaluateFiles, &options);
}
