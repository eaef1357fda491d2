// evaluate_main.cpp - the evaluate program: a tracking result scored against a ground truth.
#include "drivers/drivers.h"
#include "evaluation/evaluation.h"
#include "files/files.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static const char PROGRAM[] = "evaluate";
static const char USAGE[] =
    "usage: evaluate GT RES [--iou T] [--json]\n"
    "  GT, RES   MOTChallenge text files (frame,id,left,top,width,height,conf,x,y,z;\n"
    "            the 9-column ground truth is read too); ground-truth rows of conf 0 are left out\n"
    "  --iou T   the IoU a match needs, in (0, 1]; default 0.5\n"
    "  --json    one JSON object with ratios as fractions instead of the table\n";

enum { POSITIONAL_COUNT = 2 };
static const char IOU_OPTION[] = "--iou";
static const char JSON_OPTION[] = "--json";
static const char HELP_OPTION[] = "--help";

struct EvaluateOptions {
    const char* files[POSITIONAL_COUNT]; // ground truth, result
    int32_t fileCount;
    double iouThreshold;
    int json;
    int help;
};

// Reads the value of --iou; 0 when it is no number in (0, 1].
static int readThreshold(const char* text, double* threshold) {
    char* end = nullptr;
    double value = text ? strtod(text, &end) : NAN;
    if (!text || end == text || *end != '\0' || !(value > 0 && value <= 1)) return 0;
    *threshold = value;
    return 1;
}

// The value of an option given as "--name=value", or null when the argument
// is not that option with a value.
static const char* attachedValue(const char* argument, const char* name) {
    size_t length = strlen(name);
    if (strncmp(argument, name, length) != 0 || argument[length] != '=') return nullptr;
    return argument + length + 1;
}

static int takeIou(int argc, char** argv, int* i, EvaluateOptions* options) {
    const char* value = attachedValue(argv[*i], IOU_OPTION);
    if (!value && strcmp(argv[*i], IOU_OPTION) == 0) value = *i + 1 < argc ? argv[++*i] : nullptr;
    if (readThreshold(value, &options->iouThreshold)) return 1;
    reportLine(PROGRAM, "--iou needs a number above 0 and at most 1, not \"%s\"",
               value ? value : "");
    return 0;
}

// Fills options; 0 after reporting a usage error.
static int parseOptions(int argc, char** argv, EvaluateOptions* options) {
    *options = EvaluateOptions{{nullptr, nullptr}, 0, DEFAULT_IOU_THRESHOLD, 0, 0};
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (strcmp(argument, HELP_OPTION) == 0) {
            options->help = 1;
        } else if (strcmp(argument, JSON_OPTION) == 0) {
            options->json = 1;
        } else if (strcmp(argument, IOU_OPTION) == 0 || attachedValue(argument, IOU_OPTION)) {
            if (!takeIou(argc, argv, &i, options)) return 0;
        } else if (argument[0] == '-' && argument[1] == '-') {
            reportLine(PROGRAM, "unknown option %s", argument);
            return 0;
        } else if (options->fileCount < POSITIONAL_COUNT) {
            options->files[options->fileCount++] = argument;
        } else {
            reportLine(PROGRAM, "one ground truth and one result, not also %s", argument);
            return 0;
        }
    }
    if (options->help || options->fileCount == POSITIONAL_COUNT) return 1;
    reportLine(PROGRAM, "a ground-truth file and a result file are needed");
    return 0;
}

// ---- Output -------------------------------------------------------------------

// One line of the table: a ratio or a count of TrackingMetrics.
struct MetricField {
    const char* name;
    double TrackingMetrics::*ratio;  // null for a count
    int32_t TrackingMetrics::*count; // null for a ratio
};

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
    EvaluateOptions options;
    if (!parseOptions(argc, argv, &options)) {
        fputs(USAGE, stderr);
        return EXIT_STATUS_USAGE;
    }
    if (options.help) {
        fputs(USAGE, stdout);
        return EXIT_STATUS_SUCCESS;
    }
    return runAtEdge(PROGRAM, evaluateFiles, &options);
}
