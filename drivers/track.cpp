// track.cpp - the tracking program: every frame pair of a range solved, chained into tracks and
// written.
#include "drivers/drivers.h"

#include "files/files.h"
#include "solvers/solvers.h"
#include "tracking/tracking.h"
#include "utils/utils.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

enum {
    MAXIMUM_JOBS = 1024,
    MILLISECONDS_PER_SECOND = 1000,
    PERCENT_FULL = 100,
    MAXIMUM_GAP = 1000
};

// Links as they scored best on the first half of the benchmark footage: a
// match across a gap must weigh above 0.3, less 0.02 for each frame it skips.
static const double DEFAULT_LINK_WEIGHT = 0.3;
static const double DEFAULT_GAP_PENALTY = 0.02;

static const char PROGRAM_NAME[] = "track";
static const char USAGE[] =
    "usage: track DIR [--first A] [--last B] [--solver NAME] [--class C] [--jobs N] [--seed N]\n"
    "             [--verbose] [--mot-offset K] [--gap K] [--link-solver NAME]\n"
    "             [--link-weight W] [--gap-penalty P] [--fill] [--min-chain L]\n"
    "             [--min-length L] [--smooth R]\n"
    "  Solves every frame pair (n, n+1) of frames A to B (default 208 to 365) of the\n"
    "  data directory prefix DIR, writes each selection DIR/x{C}{n}_{n+1}.bin, chains\n"
    "  the selections into tracks and writes DIR/Track{C}{n}.bin and DIR/tracks{C}.txt.\n"
    "  --solver NAME       projected-gradient (the default), best-response, sigmoid,\n"
    "                      consensus or exact\n"
    "  --class C           the class of the file names (default Ped)\n"
    "  --jobs N            read, solve and write on N threads (default: every core)\n"
    "  --seed N            seed the time-seeded solvers with N instead of the clock\n"
    "  --verbose           print the solvers' lines, pair by pair\n"
    "  --mot-offset K      write frame n as n + K in tracks{C}.txt\n"
    "  --smooth R          write each box of tracks{C}.txt on the straight line fitted\n"
    "                      to its track's boxes within R frames (default 0: as detected)\n"
    "  --gap K             link track ends to starts up to K frames later\n"
    "  --link-solver NAME  the solver of the links (default exact)\n"
    "  --link-weight W     the least weight of a link (default 0.3)\n"
    "  --gap-penalty P     what each skipped frame takes off a link (default 0.02)\n"
    "  --fill              write interpolated boxes for the frames a link skips\n"
    "  --min-chain L       take apart the chained tracks of fewer than L boxes\n"
    "                      before linking\n"
    "  --min-length L      take apart the tracks of fewer than L boxes after linking\n"
    "  Options also take the form --option=value.\n";

struct TrackOptions {
    SequenceOptions sequence; // captureSolverLines: 1 with --verbose, whose lines are printed
};

// Every taker is given a null value when the option had none, and says so.
static int needsValue(const char* option) {
    reportLine(PROGRAM_NAME, "%s needs a value", option);
    return 0;
}

static int takeReal(const char* option, const char* text, double* value) {
    if (!text) return needsValue(option);
    if (parseNumber(text, -HUGE_VAL, HUGE_VAL, value)) return 1;
    reportLine(PROGRAM_NAME, "%s takes a number, not \"%s\"", option, text);
    return 0;
}

// The options that take a value, each with the routine that takes it.
typedef int (*ValueTaker)(const char* option, const char* value, TrackOptions* options);

static int takeFirst(const char* option, const char* value, TrackOptions* options) {
    return takeFrameNumber(PROGRAM_NAME, option, value, &options->sequence.first);
}

static int takeLast(const char* option, const char* value, TrackOptions* options) {
    return takeFrameNumber(PROGRAM_NAME, option, value, &options->sequence.last);
}

static int takeSolver(const char*, const char* value, TrackOptions* options) {
    options->sequence.solve = solverNamed(PROGRAM_NAME, value);
    return options->sequence.solve != nullptr;
}

static int takeClass(const char* option, const char* value, TrackOptions* options) {
    if (!value) return needsValue(option);
    options->sequence.className = value;
    return 1;
}

static int takeJobs(const char* option, const char* value, TrackOptions* options) {
    return takeWholeNumber(PROGRAM_NAME, option, value, 1, MAXIMUM_JOBS, &options->sequence.jobs);
}

static int takeSeedValue(const char*, const char* value, TrackOptions*) {
    return takeSeed(PROGRAM_NAME, value);
}

static int takeMotOffset(const char* option, const char* value, TrackOptions* options) {
    return takeWholeNumber(PROGRAM_NAME, option, value, INT32_MIN, INT32_MAX,
                           &options->sequence.motOffset);
}

static int takeSmooth(const char* option, const char* value, TrackOptions* options) {
    return takeWholeNumber(PROGRAM_NAME, option, value, 0, INT32_MAX,
                           &options->sequence.smoothRadius);
}

static int takeGap(const char* option, const char* value, TrackOptions* options) {
    return takeWholeNumber(PROGRAM_NAME, option, value, 1, MAXIMUM_GAP,
                           &options->sequence.link.gap);
}

static int takeLinkSolver(const char*, const char* value, TrackOptions* options) {
    options->sequence.link.solve = solverNamed(PROGRAM_NAME, value);
    return options->sequence.link.solve != nullptr;
}

static int takeLinkWeight(const char* option, const char* value, TrackOptions* options) {
    return takeReal(option, value, &options->sequence.link.minimumWeight);
}

static int takeGapPenalty(const char* option, const char* value, TrackOptions* options) {
    return takeReal(option, value, &options->sequence.link.gapPenalty);
}

static int takeMinimumChain(const char* option, const char* value, TrackOptions* options) {
    return takeWholeNumber(PROGRAM_NAME, option, value, 1, INT32_MAX,
                           &options->sequence.minimumChainLength);
}

static int takeMinimumLength(const char* option, const char* value, TrackOptions* options) {
    return takeWholeNumber(PROGRAM_NAME, option, value, 1, INT32_MAX,
                           &options->sequence.minimumLength);
}

struct ValueOption {
    const char* name;
    ValueTaker take;
};

static const ValueOption VALUE_OPTIONS[] = {{"--first", takeFirst},
                                            {"--last", takeLast},
                                            {"--solver", takeSolver},
                                            {"--class", takeClass},
                                            {"--jobs", takeJobs},
                                            {"--seed", takeSeedValue},
                                            {"--mot-offset", takeMotOffset},
                                            {"--smooth", takeSmooth},
                                            {"--gap", takeGap},
                                            {"--link-solver", takeLinkSolver},
                                            {"--link-weight", takeLinkWeight},
                                            {"--gap-penalty", takeGapPenalty},
                                            {"--min-chain", takeMinimumChain},
                                            {"--min-length", takeMinimumLength}};

// Takes one option; 0 after reporting an unknown or incomplete one.
static int takeOption(int argc, char** argv, int* i, TrackOptions* options) {
    const char* option = argv[*i];
    if (strcmp(option, "--verbose") == 0) {
        options->sequence.captureSolverLines = 1;
        return 1;
    }
    if (strcmp(option, "--fill") == 0) {
        options->sequence.fill = 1;
        return 1;
    }
    for (const ValueOption& known : VALUE_OPTIONS) {
        const char* value = nullptr;
        if (!takeOptionValue(argc, argv, i, known.name, &value)) continue;
        return known.take(known.name, value, options);
    }
    reportLine(PROGRAM_NAME, "unknown option %s", option);
    return 0;
}

// Every frame number of the tracks text, frame + K, must be a frame number.
static int checkMotOffset(const SequenceOptions* sequence) {
    int64_t first = (int64_t)sequence->first + sequence->motOffset;
    int64_t last = (int64_t)sequence->last + sequence->motOffset;
    if (first >= 0 && last <= INT32_MAX) return 1;
    reportLine(PROGRAM_NAME, "--mot-offset %d makes frames %lld to %lld, outside 0 to %d",
               sequence->motOffset, (long long)first, (long long)last, INT32_MAX);
    return 0;
}

// Options may stand anywhere; exactly one other argument, the directory.
// A --seed is set at once, before any thread starts: solvers only read it.
static CommandLine parseArguments(int argc, char** argv, TrackOptions* options) {
    *options = TrackOptions{};
    SequenceOptions* sequence = &options->sequence;
    *sequence =
        SequenceOptions{nullptr,
                        DEFAULT_CLASS,
                        FIRST_FRAME,
                        LAST_FRAME,
                        defaultSolver(),
                        availableCores(),
                        0,
                        0,
                        LinkOptions{1, DEFAULT_LINK_WEIGHT, DEFAULT_GAP_PENALTY, solveExact},
                        0,
                        1,
                        1,
                        0};
    for (int i = 1; i < argc; i++) {
        const char* argument = argv[i];
        if (isHelpOption(argument)) return COMMAND_LINE_HELP;
        if (argument[0] == '-' && argument[1] != '\0') {
            if (!takeOption(argc, argv, &i, options)) return COMMAND_LINE_BAD;
        } else if (!sequence->directory) {
            sequence->directory = argument;
        } else {
            reportLine(PROGRAM_NAME, "one directory only: \"%s\" is one too many", argument);
            return COMMAND_LINE_BAD;
        }
    }
    if (!sequence->directory) return COMMAND_LINE_BAD;
    if (sequence->first > sequence->last) {
        reportLine(PROGRAM_NAME, "the first frame %d comes after the last frame %d",
                   sequence->first, sequence->last);
        return COMMAND_LINE_BAD;
    }
    return checkMotOffset(sequence) ? COMMAND_LINE_USABLE : COMMAND_LINE_BAD;
}

// Shown at each whole percent only: every update is a dozen writes to the
// unbuffered standard error, and a long run has thousands of pairs.
static void showProgress(int32_t finished, int32_t count, void*) {
    int64_t percent = (int64_t)finished * PERCENT_FULL / count;
    if (finished > 1 && percent == (int64_t)(finished - 1) * PERCENT_FULL / count) return;
    progressPercent(0, (float)finished * PERCENT_FULL / (float)count);
}

// The solvers' lines of every pair, in pair order.
static void printSolverLines(const TrackedSequence* sequence) {
    for (int32_t k = 0; k < sequence->pairCount; k++) {
        const SequencePair& pair = sequence->pairs[k];
        fwrite(pair.lines.text.data(), 1, pair.lines.text.size(), stdout);
        if (!pair.lines.complete)
            warning("pair %d_%d: no memory for all of the solver's lines\n", pair.frame,
                    pair.frame + 1);
    }
    fflush(stdout);
}

static void warnAboutPairs(const TrackedSequence* sequence) {
    for (int32_t k = 0; k < sequence->pairCount; k++) {
        const SequencePair& pair = sequence->pairs[k];
        if (pair.status != PAIR_SOLVED && pair.status != PAIR_STOPPED)
            warning("pair %d_%d: %s; %s\n", pair.frame, pair.frame + 1, pair.reason,
                    pair.status == PAIR_UNWRITTEN ? "its tracks are chained all the same"
                                                  : "the tracks break there");
        if (pair.strayMatches > 0)
            warning("pair %d_%d: %d candidate matches name boxes the frames lack; they are not "
                    "chained\n",
                    pair.frame, pair.frame + 1, pair.strayMatches);
    }
}

static void reportSummary(const TrackSummary* summary, int milliseconds) {
    fprintf(stderr,
            "%s: %d pairs, %lld candidates, %lld selected, %d tracks, %lld boxes without a "
            "track, %lld conflicts resolved, %.2f s\n",
            PROGRAM_NAME, summary->pairs, (long long)summary->candidates,
            (long long)summary->selected, summary->tracks, (long long)summary->untracked,
            (long long)summary->conflicts, (double)milliseconds / MILLISECONDS_PER_SECOND);
}

static void printLinkLines(const TrackedSequence* sequence) {
    const SolverOutput& lines = sequence->linkLines;
    fwrite(lines.text.data(), 1, lines.text.size(), stdout);
    if (!lines.complete) warning("linking: no memory for all of the solver's lines\n");
    fflush(stdout);
}

static void warnAboutGapPairs(const TrackedSequence* sequence) {
    for (int32_t k = 0; k < sequence->gapFaultCount; k++) {
        const GapPairFault& fault = sequence->gapFaults[k];
        warning("gap pair %d_%d: %s; no tracks are linked across it\n", fault.first, fault.second,
                fault.reason);
    }
}

static void reportLinks(const TrackedSequence* sequence, int32_t gap) {
    const LinkSummary& links = sequence->links;
    fprintf(stderr,
            "%s: across gaps of up to %d frames: %d ends, %d starts, %d candidates, %d linked, "
            "%d conflicts resolved, %d tracks, %d boxes filled in\n",
            PROGRAM_NAME, gap, links.ends, links.starts, links.candidates, links.linked,
            links.conflicts, links.tracks, sequence->filledCount);
}

// when: " before linking", or "" after it.
static void reportShortTracks(const ShortTrackSummary* tracks, int32_t minimumLength,
                              const char* when) {
    fprintf(stderr,
            "%s: %d tracks of fewer than %d boxes taken apart%s (%lld boxes), %d tracks kept\n",
            PROGRAM_NAME, tracks->dropped, minimumLength, when, (long long)tracks->boxes,
            tracks->tracks);
}

static int track(const TrackOptions* options, TrackedSequence* sequence) {
    if (!usableDirectoryPrefix(PROGRAM_NAME, options->sequence.directory))
        return EXIT_STATUS_FAILURE;
    char reason[TRACK_REASON_SIZE];
    if (!openSequence(&options->sequence, sequence, reason)) {
        reportLine(PROGRAM_NAME, "%s", reason);
        return EXIT_STATUS_FAILURE;
    }
    fprintf(stderr, "%s: solving %d pairs on %d threads", PROGRAM_NAME, sequence->pairCount,
            options->sequence.jobs);
    int32_t failed = solveSequence(&options->sequence, sequence, showProgress, nullptr);
    fputc('\n', stderr);
    if (options->sequence.captureSolverLines) printSolverLines(sequence);
    warnAboutPairs(sequence);
    if (stopRequested()) {
        reportLine(PROGRAM_NAME, "stopped by a signal; no file was written");
        return EXIT_STATUS_FAILURE;
    }
    if (!chainSequence(sequence, reason) || !linkSequence(&options->sequence, sequence, reason)) {
        reportLine(PROGRAM_NAME, "%s", reason);
        return EXIT_STATUS_FAILURE;
    }
    if (options->sequence.captureSolverLines) printLinkLines(sequence);
    warnAboutGapPairs(sequence);
    if (!writeSequence(sequence, options->sequence.directory, options->sequence.jobs, reason)) {
        reportLine(PROGRAM_NAME, "%s", reason);
        return EXIT_STATUS_FAILURE;
    }
    reportSummary(&sequence->summary, elapsedTicks());
    if (options->sequence.link.gap > 1) reportLinks(sequence, options->sequence.link.gap);
    if (options->sequence.minimumChainLength > 1)
        reportShortTracks(&sequence->shortChains, options->sequence.minimumChainLength,
                          " before linking");
    if (options->sequence.minimumLength > 1)
        reportShortTracks(&sequence->shortTracks, options->sequence.minimumLength, "");
    return failed > 0 || sequence->gapFaultCount > 0 ? EXIT_STATUS_FAILURE : EXIT_STATUS_SUCCESS;
}

int trackMain(int argc, char** argv) {
    startTimer();
    TrackOptions options;
    CommandLine parsed = parseArguments(argc, argv, &options);
    if (parsed != COMMAND_LINE_USABLE) return endWithUsage(parsed, USAGE);
    stopOnSignals();
    TrackedSequence sequence = {};
    int status = track(&options, &sequence);
    releaseSequence(&sequence);
    return status;
}
