// export_mot_main.cpp - the export-mot program: the identity, truth or track
// files of a range of frames as one MOTChallenge ground-truth file.
#include "drivers/drivers.h"
#include "files/files.h"
#include "utils/utils.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <vector>

static const char PROGRAM[] = "export-mot";
static const char USAGE[] =
    "usage: export-mot DIR OUT [--first A] [--last B] [--ids | --truth | --tracks]\n"
    "                  [--class C] [--mot-offset K]\n"
    "  Writes the boxes of frames A to B (default 208 to 365) of the data directory\n"
    "  DIR that have an identity as the MOTChallenge file OUT, one line\n"
    "  frame,id,left,top,width,height,1,-1,-1,-1 each, sorted by frame, then id.\n"
    "  --ids          the annotated identities, Ids{C}{n}.bin; id = identity + 1 (default)\n"
    "  --truth        the truth files Truth{C}{n}.bin; id = identity + 1\n"
    "  --tracks       the track files Track{C}{n}.bin; id = the track number\n"
    "  --class C      the class of the file names (default Ped)\n"
    "  --mot-offset K frame = directory frame + K (default 0)\n"
    "  Options also take the form --option=value. A frame without its file\n"
    "  contributes nothing and is counted in the summary line.\n";

enum { POSITIONAL_COUNT = 2 };
constexpr int64_t MAX_FRAME_NUMBER = 99999999;
// Track files hold track numbers that are written as they are; identities
// count from 0 and MOTChallenge ids from 1.
constexpr int32_t IDENTITY_ID_SHIFT = 1;
constexpr int32_t TRACK_ID_SHIFT = 0;
// Any whole number from -1 up is a valid identity or track number here.
constexpr int32_t ANY_IDENTITY = INT32_MAX;

struct ExportOptions {
    const char* files[POSITIONAL_COUNT]; // directory, output
    int32_t fileCount;
    int64_t first, last, motOffset;
    const char* pattern; // the identity-kind file pattern
    int32_t idShift;     // added to a file's value to make the MOTChallenge id
    const char* className;
    int help;
};

// The value of --name=value or of --name value; null when argument is not
// that option. *missing is set when the option has no value.
static const char* optionValue(int argc, char** argv, int* i, const char* name, bool* missing) {
    size_t length = strlen(name);
    const char* argument = argv[*i];
    if (strncmp(argument, name, length) != 0) return nullptr;
    if (argument[length] == '=') return argument + length + 1;
    if (argument[length] != '\0') return nullptr;
    if (*i + 1 < argc) return argv[++*i];
    *missing = true;
    return nullptr;
}

static int takeFrame(const char* name, const char* value, int64_t minimum, int64_t* frame) {
    if (parseInteger(value, minimum, MAX_FRAME_NUMBER, frame)) return 1;
    reportLine(PROGRAM, "%s takes a whole number from %lld to %lld, not \"%s\"", name,
               (long long)minimum, (long long)MAX_FRAME_NUMBER, value);
    return 0;
}

// Sets the option of argv[*i] when it takes a value; 1 when it was one, 0
// when it is not such an option, -1 after a usage error.
static int takeValueOption(int argc, char** argv, int* i, ExportOptions* options) {
    bool missing = false;
    const char* value = nullptr;
    if ((value = optionValue(argc, argv, i, "--first", &missing)))
        return takeFrame("--first", value, 0, &options->first) ? 1 : -1;
    if ((value = optionValue(argc, argv, i, "--last", &missing)))
        return takeFrame("--last", value, 0, &options->last) ? 1 : -1;
    if ((value = optionValue(argc, argv, i, "--mot-offset", &missing)))
        return takeFrame("--mot-offset", value, -MAX_FRAME_NUMBER, &options->motOffset) ? 1 : -1;
    if ((value = optionValue(argc, argv, i, "--class", &missing))) {
        options->className = value;
        return 1;
    }
    if (!missing) return 0;
    reportLine(PROGRAM, "%s needs a value", argv[*i]);
    return -1;
}

// Sets the kind of file from --ids, --truth or --tracks; 0 when argument is none.
static int takeKind(const char* argument, ExportOptions* options) {
    if (strcmp(argument, "--ids") == 0) {
        options->pattern = IDENTITY_FILE_PATTERN;
        options->idShift = IDENTITY_ID_SHIFT;
    } else if (strcmp(argument, "--truth") == 0) {
        options->pattern = TRUTH_FILE_PATTERN;
        options->idShift = IDENTITY_ID_SHIFT;
    } else if (strcmp(argument, "--tracks") == 0) {
        options->pattern = TRACK_FILE_PATTERN;
        options->idShift = TRACK_ID_SHIFT;
    } else {
        return 0;
    }
    return 1;
}

static int checkOptions(const ExportOptions* options) {
    if (options->help) return 1;
    if (options->fileCount < POSITIONAL_COUNT) {
        reportLine(PROGRAM, "a data directory and an output file are needed");
        return 0;
    }
    if (options->first > options->last) {
        reportLine(PROGRAM, "the first frame %lld comes after the last frame %lld",
                   (long long)options->first, (long long)options->last);
        return 0;
    }
    if (options->first + options->motOffset < 0) {
        reportLine(PROGRAM, "--mot-offset %lld makes frame %lld negative",
                   (long long)options->motOffset, (long long)options->first);
        return 0;
    }
    return 1;
}

// Fills options; 0 after reporting a usage error.
static int parseOptions(int argc, char** argv, ExportOptions* options) {
    *options = ExportOptions{
        {nullptr, nullptr}, 0, FIRST_FRAME, LAST_FRAME, 0, IDENTITY_FILE_PATTERN, IDENTITY_ID_SHIFT,
        DEFAULT_CLASS,      0};
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        int taken = takeValueOption(argc, argv, &i, options);
        if (taken < 0) return 0;
        if (taken > 0 || takeKind(argument, options)) continue;
        if (strcmp(argument, "--help") == 0) {
            options->help = 1;
        } else if (argument[0] == '-' && argument[1] != '\0') {
            reportLine(PROGRAM, "unknown option %s", argument);
            return 0;
        } else if (options->fileCount < POSITIONAL_COUNT) {
            options->files[options->fileCount++] = argument;
        } else {
            reportLine(PROGRAM, "one directory and one output file, not also %s", argument);
            return 0;
        }
    }
    return checkOptions(options);
}

// ---- Gathering the boxes -----------------------------------------------------------

struct ExportSummary {
    int32_t frames;        // frames with their file
    int32_t missingFrames; // frames without it
};

// The directory as a file-name prefix: with its trailing separator.
static void directoryPrefix(const char* directory, char* prefix) {
    size_t length = strlen(directory);
    bool separated = length > 0 && directory[length - 1] == '/';
    snprintf(prefix, PATH_BUFFER_SIZE, "%s%s", directory, separated ? "" : "/");
}

// What is wrong with an identity file that loadIdentities refused.
static const char* faultText(const Status& read, int64_t fileBytes, int32_t count) {
    if (read.code() != StatusCode::malformed) return "cannot be read";
    if (!holdsValueCount(fileBytes, count))
        return "does not hold one whole value per box of its box file";
    return "holds a value that is no whole number from -1 up";
}

// Adds the boxes of frame n that have an identity to boxes; 0 after reporting
// a file that is wrong.
static int gatherFrame(const ExportOptions* options, const char* prefix, int32_t n,
                       std::vector<MotBox>* boxes, ExportSummary* summary) {
    char boxPath[PATH_BUFFER_SIZE], idPath[PATH_BUFFER_SIZE];
    if (!formatString(BOX_FILE_PATTERN, prefix, options->className, n)) {
        reportLine(PROGRAM, "the file names of %s do not fit", prefix);
        return 0;
    }
    snprintf(boxPath, sizeof boxPath, "%s", textBuffer);
    // The pattern is one of files.h's identity-kind patterns.
    if (!formatString(options->pattern, prefix, options->className, n)) return 0;
    snprintf(idPath, sizeof idPath, "%s", textBuffer);
    // A box file that cannot be read holds no boxes: its identity file must be empty.
    std::vector<Box> frameBoxes;
    loadBoxes(boxPath, &frameBoxes);
    int32_t count = (int32_t)frameBoxes.size();
    int64_t fileBytes = 0;
    Status read = loadIdentities(idPath, frameBoxes.data(), count, ANY_IDENTITY, &fileBytes);
    if (read.code() == StatusCode::missing) {
        summary->missingFrames++;
        return 1;
    }
    if (!read.ok()) {
        reportLine(PROGRAM, "%s %s", idPath, faultText(read, fileBytes, count));
        return 0;
    }
    int32_t motFrame = (int32_t)(n + options->motOffset);
    for (const Box& box : frameBoxes)
        if (box.id != NO_IDENTITY)
            boxes->push_back(motBoxOfBox(box, motFrame, box.id + options->idShift));
    summary->frames++;
    return 1;
}

static int exportBoxes(const ExportOptions* options) {
    char prefix[PATH_BUFFER_SIZE];
    directoryPrefix(options->files[0], prefix);
    if (!isDirectory(options->files[0])) {
        reportLine(PROGRAM, "%s is not a directory", options->files[0]);
        return 0;
    }
    std::vector<MotBox> boxes;
    ExportSummary summary = {0, 0};
    for (int64_t n = options->first; n <= options->last; n++)
        if (!gatherFrame(options, prefix, (int32_t)n, &boxes, &summary)) return 0;
    Status written = writeMotBoxesAtomic(options->files[1], boxes.data(), (int32_t)boxes.size());
    if (!written.ok()) {
        reportLine(PROGRAM, "cannot write %s", written.message().c_str());
        return 0;
    }
    printf("exported %zu boxes of %d frames %lld to %lld to %s; %d frames without their file\n",
           boxes.size(), summary.frames, (long long)options->first, (long long)options->last,
           options->files[1], summary.missingFrames);
    return 1;
}

int main(int argc, char** argv) {
    ExportOptions options;
    int parsed = parseOptions(argc, argv, &options);
    // The usage goes to standard output when asked for, else with the error.
    if (!parsed || options.help) fputs(USAGE, parsed ? stdout : stderr);
    if (!parsed) return EXIT_STATUS_USAGE;
    if (options.help) return EXIT_STATUS_SUCCESS;
    try {
        return exportBoxes(&options) ? EXIT_STATUS_SUCCESS : EXIT_STATUS_FAILURE;
    } catch (const std::exception&) {
        reportLine(PROGRAM, "not enough memory for the boxes");
        return EXIT_STATUS_FAILURE;
    }
}
