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
    "       evaluate DIR [--iou T] [--json]\n"
    "  GT, RES   MOTChallenge text files (frame,id,left,top,width,height,conf,x,y,z;\n"
    "            the 9-column ground truth is read too); ground-truth rows of conf 0 are left out\n"
    "  DIR       a data directory: GT is DIR/gt.txt, the ground truth make-sample kept, and\n"
    "            RES DIR/tracksPed.txt, the tracks of track; with DIR/seqinfo.ini only the\n"
    "            ground truth of its frames counts\n"
    "  --iou T   the IoU a match needs, in (0, 1]; default 0.5\n"
    "  --json    one JSON object with ratios as fractions instead of the table\n";

enum { POSITIONAL_COUNT = 2 };
static const char IOU_OPTION[] = "--iou";
static const char JSON_OPTION[] = "--json";
static const char HELP_OPTION[] = "--help";

struct EvaluateOptions {
    const char* files[POSITIONAL_COUNT]; // ground truth, result; or the directory alone
    int32_t fileCount;
    char truthPath[PATH_BUFFER_SIZE]; // the files of the directory form
    char resultPath[PATH_BUFFER_SIZE];
    char infoPath[PATH_BUFFER_SIZE];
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
    *options = EvaluateOptions{{nullptr, nullptr}, 0, "", "", "", DEFAULT_IOU_THRESHOLD, 0, 0};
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
    // One file alone is a ground truth without its result; a directory alone holds both.
    if (options->fileCount == 1 && !isRegularFile(options->files[0])) return 1;
    reportLine(PROGRAM, "a ground-truth file and a result file, or a data directory, are needed");
    return 0;
}

// The directory form: the ground truth and the tracks text of the data directory prefix (a
// directory named without its '/' is taken as one). 0 after reporting names that do not fit.
static int takeDirectory(EvaluateOptions* options) {
    const char* directory = options->files[0];
    size_t length = strlen(directory);
    const char* separator =
        length > 0 && directory[length - 1] != '/' && isDirectory(directory) ? "/" : "";
    char prefix[PATH_BUFFER_SIZE];
    if (!formName(prefix, PATH_BUFFER_SIZE, "%s%s", directory, separator) ||
        !formName(options->truthPath, PATH_BUFFER_SIZE, TRUTH_TEXT_PATTERN, prefix) ||
        !formName(options->resultPath, PATH_BUFFER_SIZE, TRACK_TEXT_PATTERN, prefix,
                  DEFAULT_CLASS) ||
        !formName(options->infoPath, PATH_BUFFER_SIZE, SEQUENCE_INFO_PATTERN, prefix)) {
        reportLine(PROGRAM, "the directory name %s is too long", directory);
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
// frames it describes; a sequence made of part of a benchmark sequence keeps
// all of the benchmark's truth. 0 after reporting a description that cannot be read.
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

static int readBoxesOrReport(const char* path, MotBox** boxes, int32_t* count) {
    char message[MOT_TEXT_MESSAGE_SIZE];
    if (readMotBoxes(path, boxes, count, message) == MOT_TEXT_READ) return 1;
    reportLine(PROGRAM, "%s", message);
    return 0;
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
    if (options.fileCount == 1 && !takeDirectory(&options)) return EXIT_STATUS_FAILURE;
    MotBox* truth = nullptr;
    MotBox* result = nullptr;
    int32_t truthCount = 0, resultCount = 0;
    int status = evaluateFiles(options, &truth, &truthCount, &result, &resultCount);
    free(truth);
    free(result);
    return status;
}
