// export_mot_main.cpp - the export-mot program: the identity, truth or track
// files of a range of frames as one MOTChallenge ground-truth file.
#include "drivers/options.h"
#include "files/files.h"
#include "utils/command_line.h"
#include "utils/console.h"
#include "utils/exit_status.h"
#include "utils/format.h"
#include "utils/status.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

// Gathers the boxes of every frame in the range into one list in memory and writes it with a
// single call at the end, so a frame that stops the run does so before OUT is written. The options
// struct is filled in turn by the command line, the directory prefix and the default range, then
// checked, and the export only reads it. The frame and export functions return 1 to go on and 0 to
// stop, which main turns into the exit status.
static const char PROGRAM[] = "export-mot";
static const char DESCRIPTION[] =
    "  Writes the boxes of frames A to B (default: those of DIR/seqinfo.ini, else the\n"
    "  first and last with a box file) of the data directory DIR that have an\n"
    "  identity as the MOTChallenge file OUT, one line\n"
    "  frame,id,left,top,width,height,1,-1,-1,-1 each, sorted by frame, then id.\n"
    "  A frame without its file contributes nothing and is counted in the summary\n"
    "  line; a range without any is an error.\n";

// Track files hold track numbers that are written as they are; identities
// count from 0 and MOTChallenge ids from 1.
constexpr int32_t IDENTITY_ID_SHIFT = 1;
constexpr int32_t TRACK_ID_SHIFT = 0;
// Any whole number from -1 up is a valid identity or track number here.
constexpr int32_t ANY_IDENTITY = INT32_MAX;

namespace {

// The kinds of file that give the boxes their ids.
enum ExportKind { EXPORT_IDENTITIES, EXPORT_TRUTH, EXPORT_TRACKS };

struct ExportOptions {
    std::string directory; // the prefix, with its trailing separator
    // Not owned; null until main sets it from the positionals, after the range has been checked.
    const char* output;
    // Both ends are inclusive and count in the directory's own numbering; motOffset is added only
    // to the frame number that is written.
    int32_t first, last, motOffset;
    int kind; // an ExportKind
    const char* className;
};

} // namespace

static const char KIND_GROUP[] = "kind";

// The rows hold pointers into options, so the struct must stay in place until the command line is
// parsed. The three kind flags share one target field, and each stores its own ExportKind there.
static CommandLineTable exportCommandLine(ExportOptions* options) {
    return CommandLineTable{
        PROGRAM,
        {"DIR", "OUT"},
        2,
        false,
        DESCRIPTION,
        {
            frameOption("--first", "A", &options->first, "the first frame"),
            frameOption("--last", "B", &options->last, "the last frame"),
            inGroup(flagOption("--ids", &options->kind,
                               "the annotated identities, Ids{C}{n}.bin; id = identity + 1\n"
                               "(the default)",
                               EXPORT_IDENTITIES),
                    KIND_GROUP),
            inGroup(flagOption("--truth", &options->kind,
                               "the truth files Truth{C}{n}.bin; id = identity + 1", EXPORT_TRUTH),
                    KIND_GROUP),
            inGroup(flagOption("--tracks", &options->kind,
                               "the track files Track{C}{n}.bin; id = the track number",
                               EXPORT_TRACKS),
                    KIND_GROUP),
            textOption("--class", "C", &options->className,
                       "the class of the file names (default Ped)"),
            frameOffsetOption("--mot-offset", &options->motOffset,
                              "frame = directory frame + K (default: the motOffset of\n"
                              "DIR/seqinfo.ini, else 0)"),
        }};
}

static Status checkOptions(const ExportOptions* options) {
    if (options->first > options->last)
        return Status(StatusCode::invalidArgument,
                      formatString("the first frame %d comes after the last frame %d",
                                   options->first, options->last));
    // Testing the first frame is enough, because the range ascends and so the first gives the
    // smallest written number. With first = 5, an offset of -5 gives 0 and passes, while -6 gives
    // -1 and is refused.
    if (options->first + options->motOffset < 0)
        return Status(StatusCode::invalidArgument,
                      formatString("--mot-offset %d makes frame %d negative", options->motOffset,
                                   options->first));
    return Status::success();
}

// Any kind other than truth or tracks falls through to the identity files, which are also the
// default.
static const char* kindPattern(int kind) {
    if (kind == EXPORT_TRUTH) return TRUTH_FILE_PATTERN;
    return kind == EXPORT_TRACKS ? TRACK_FILE_PATTERN : IDENTITY_FILE_PATTERN;
}

// ---- Gathering the boxes -----------------------------------------------------------

namespace {

// After a full pass the two counts add up to last - first + 1, since a frame that does not stop
// the run raises exactly one of them.
struct ExportSummary {
    int32_t frames;        // frames with their file
    int32_t missingFrames; // frames without it
};

} // namespace

// What is wrong with an identity file that loadIdentities refused.
static const char* faultText(const Status& read, int64_t fileBytes, int32_t count) {
    if (read.code() != StatusCode::malformed) return "cannot be read";
    // The length is tested before the values are blamed: a malformed file of the right length can
    // only be described by its contents.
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
    // formatString leaves its text in the shared textBuffer, which the next call overwrites, so
    // this path is copied out before the id file's name is formed.
    snprintf(boxPath, sizeof boxPath, "%s", textBuffer);
    // The pattern is one of files.h's identity-kind patterns.
    if (!formatString(kindPattern(options->kind), prefix, options->className, n)) return 0;
    snprintf(idPath, sizeof idPath, "%s", textBuffer);
    // A box file that cannot be read holds no boxes: its identity file must be empty.
    std::vector<Box> frameBoxes;
    loadBoxes(boxPath, &frameBoxes);
    int32_t count = (int32_t)frameBoxes.size();
    int64_t fileBytes = 0;
    // The ids are stored into frameBoxes in place, and fileBytes is kept so that faultText can
    // tell a wrong length from a wrong value.
    Status read = loadIdentities(idPath, frameBoxes.data(), count, ANY_IDENTITY, &fileBytes);
    // This comes before the general failure test because missing is also a status that is not ok;
    // below it, one absent file would end the whole export.
    if (read.code() == StatusCode::missing) {
        summary->missingFrames++;
        return 1;
    }
    if (!read.ok()) {
        reportLine(PROGRAM, "%s %s", idPath, faultText(read, fileBytes, count));
        return 0;
    }
    // With motOffset = -9, directory frame 10 is written as frame 1. Identity 0 then becomes id 1,
    // while track number 4 stays 4.
    int32_t motFrame = n + options->motOffset;
    int32_t idShift = options->kind == EXPORT_TRACKS ? TRACK_ID_SHIFT : IDENTITY_ID_SHIFT;
    for (const Box& box : frameBoxes)
        if (box.id != NO_IDENTITY) boxes->push_back(motBoxOfBox(box, motFrame, box.id + idShift));
    // Counts the file, not its boxes: a range whose files name no identity still passes the check
    // in exportBoxes and goes on to write OUT from an empty list.
    summary->frames++;
    return 1;
}

static int exportBoxes(const ExportOptions* options) {
    const char* prefix = options->directory.c_str();
    std::vector<MotBox> boxes;
    ExportSummary summary = {0, 0};
    for (int32_t n = options->first; n <= options->last; n++)
        if (!gatherFrame(options, prefix, n, &boxes, &summary)) return 0;
    if (summary.frames == 0) {
        // The pattern is one of files.h's identity-kind patterns.
        formatString(kindPattern(options->kind), prefix, options->className, options->first);
        // textBuffer still holds the sample name formed just above from the first frame, so no
        // other formatString call may come between the two.
        reportLine(PROGRAM, "frames %d to %d of %s have no file such as %s, so nothing is exported",
                   options->first, options->last, prefix, textBuffer);
        return 0;
    }
    Status written = writeMotBoxesAtomic(options->output, boxes.data(), (int32_t)boxes.size());
    if (!written.ok()) {
        reportLine(PROGRAM, "cannot write %s", written.message().c_str());
        return 0;
    }
    printf("exported %zu boxes of %d frames %d to %d to %s; %d frames without their file\n",
           boxes.size(), summary.frames, options->first, options->last, options->output,
           summary.missingFrames);
    return 1;
}

int main(int argc, char** argv) {
    // These values stand for options that are not given; takeDefaultRange may then replace both
    // ends and the offset with those found for the directory.
    ExportOptions options = {"", nullptr,           FIRST_FRAME,  LAST_FRAME,
                             0,  EXPORT_IDENTITIES, DEFAULT_CLASS};
    CommandLineTable commandLine = exportCommandLine(&options);
    ParsedCommandLine parsed;
    Status status = parseCommandLine(commandLine, argc, argv, &parsed);
    if (status.ok() && parsed.help) return showUsage(commandLine);
    if (!status.ok()) return failWithUsage(commandLine, status);
    // The order matters: the default range is looked up with the completed prefix and the parsed
    // class name. Both calls report their own errors, so only the exit status is left to return.
    if (!takeDirectoryPrefix(PROGRAM, parsed.positionals[0], &options.directory) ||
        !takeDefaultRange(commandLine, parsed, options.directory.c_str(), options.className,
                          FrameRange{&options.first, &options.last, &options.motOffset}))
        return EXIT_STATUS_FAILURE;
    // Checked only now because either end or the offset may have come from the directory, and a
    // given end can clash with a default one.
    status = checkOptions(&options);
    if (!status.ok()) return failWithUsage(commandLine, status);
    options.output = parsed.positionals[1];
    // Growing the box lists can throw std::bad_alloc; catching it here ends the program with a
    // message and a failure status.
    try {
        return exportBoxes(&options) ? EXIT_STATUS_SUCCESS : EXIT_STATUS_FAILURE;
    } catch (const std::exception&) {
        reportLine(PROGRAM, "not enough memory for the boxes");
        return EXIT_STATUS_FAILURE;
    }
}
