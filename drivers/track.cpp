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
    SUCCESS_STATUS = 0,
    FAILURE_STATUS = 1,
    USAGE_STATUS = 2,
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
static const char USAGE[] = "usage: track DIR [--first A] [--last B] [--solver NAME] [--class C] "
                            "[--jobs N] [--seed N] [--verbose]\n"
                            "             [--mot-offset K] [--gap K] [--link-solver NAME] "
                            "[--link-weight W]\n"
                            "             [--gap-penalty P] [--fill]\n";

struct TrackOptions {
    SequenceOptions sequence;
    int verbose; // 1: the solvers' lines are printed
};

// The value of an option that takes one; null (after a message) when missing.
static const char* optionValue(int argc, char** argv, int* i) {
    if (*i + 1 < argc) return argv[++*i];
    reportLine(PROGRAM_NAME, "%s needs a value", argv[*i]);
    return nullptr;
}

static int takeFrame(const char* option, const char* text, int32_t* frame) {
    return text && takeFrameNumber(PROGRAM_NAME, option, text, frame);
}

static int takeReal(const char* option, const char* text, double* value) {
    if (!text) return 0;
    if (parseNumber(text, -HUGE_VAL, HUGE_VAL, value)) return 1;
    reportLine(PROGRAM_NAME, "%s takes a number, not \"%s\"", option, text);
    return 0;
}

// Takes an option of the output or of linking across gaps; 0 after reporting
// an unknown or incomplete one.
static int takeLinkOption(int argc, char** argv, int* i, SequenceOptions* sequence) {
    const char* option = argv[*i];
    if (strcmp(option, "--fill") == 0) {
        sequence->fill = 1;
        return 1;
    }
    if (strcmp(option, "--mot-offset") == 0) {
        const char* offset = optionValue(argc, argv, i);
        return offset && takeWholeNumber(PROGRAM_NAME, option, offset, INT32_MIN, INT32_MAX,
                                         &sequence->motOffset);
    }
    if (strcmp(option, "--gap") == 0) {
        const char* gap = optionValue(argc, argv, i);
        return gap &&
               takeWholeNumber(PROGRAM_NAME, option, gap, 1, MAXIMUM_GAP, &sequence->link.gap);
    }
    if (strcmp(option, "--link-solver") == 0) {
        sequence->link.solve = solverNamed(PROGRAM_NAME, *i + 1 < argc ? argv[++*i] : nullptr);
        return sequence->link.solve != nullptr;
    }
    if (strcmp(option, "--link-weight") == 0)
        return takeReal(option, optionValue(argc, argv, i), &sequence->link.minimumWeight);
    if (strcmp(option, "--gap-penalty") == 0)
        return takeReal(option, optionValue(argc, argv, i), &sequence->link.gapPenalty);
    reportLine(PROGRAM_NAME, "unknown option %s", option);
    return 0;
}

// Takes one option; 0 after reporting an unknown or incomplete one.
static int takeOption(int argc, char** argv, int* i, TrackOptions* options) {
    const char* option = argv[*i];
    SequenceOptions* sequence = &options->sequence;
    if (strcmp(option, "--verbose") == 0) {
        options->verbose = 1;
        return 1;
    }
    if (strcmp(option, "--first") == 0)
        return takeFrame(option, optionValue(argc, argv, i), &sequence->first);
    if (strcmp(option, "--last") == 0)
        return takeFrame(option, optionValue(argc, argv, i), &sequence->last);
    if (strcmp(option, "--solver") == 0) {
        sequence->solve = solverNamed(PROGRAM_NAME, *i + 1 < argc ? argv[++*i] : nullptr);
        return sequence->solve != nullptr;
    }
    if (strcmp(option, "--class") == 0) {
        sequence->className = optionValue(argc, argv, i);
        return sequence->className != nullptr;
    }
    if (strcmp(option, "--jobs") == 0) {
        const char* jobs = optionValue(argc, argv, i);
        return jobs &&
               takeWholeNumber(PROGRAM_NAME, option, jobs, 1, MAXIMUM_JOBS, &sequence->jobs);
    }
    if (strcmp(option, "--seed") == 0)
        return takeSeed(PROGRAM_NAME, *i + 1 < argc ? argv[++*i] : nullptr);
    return takeLinkOption(argc, argv, i, sequence);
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
// Returns 0 after printing why the command line cannot be used.
// A --seed is set at once, before any thread starts: solvers only read it.
static int parseArguments(int argc, char** argv, TrackOptions* options) {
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
                        0};
    for (int i = 1; i < argc; i++) {
        const char* argument = argv[i];
        if (argument[0] == '-' && argument[1] != '\0') {
            if (!takeOption(argc, argv, &i, options)) return 0;
        } else if (!sequence->directory) {
            sequence->directory = argument;
        } else {
            reportLine(PROGRAM_NAME, "one directory only: \"%s\" is one too many", argument);
            return 0;
        }
    }
    if (!sequence->directory) return 0;
    if (sequence->first > sequence->last) {
        reportLine(PROGRAM_NAME, "the first frame %d comes after the last frame %d",
                   sequence->first, sequence->last);
        return 0;
    }
    return checkMotOffset(sequence);
}

static void showProgress(int32_t finished, int32_t count, void*) {
    progressPercent(0, (float)finished * PERCENT_FULL / (float)count);
}

// The solvers' lines of every pair, in pair order.
static void printSolverLines(const TrackedSequence* sequence) {
    for (int32_t k = 0; k < sequence->pairCount; k++) {
        const SequencePair& pair = sequence->pairs[k];
        if (pair.lines.length > 0) fwrite(pair.lines.text, 1, (size_t)pair.lines.length, stdout);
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
    if (lines.length > 0) fwrite(lines.text, 1, (size_t)lines.length, stdout);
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

static int track(const TrackOptions* options, TrackedSequence* sequence) {
    char reason[TRACK_REASON_SIZE];
    if (!openSequence(&options->sequence, sequence, reason)) {
        reportLine(PROGRAM_NAME, "%s", reason);
        return FAILURE_STATUS;
    }
    fprintf(stderr, "%s: solving %d pairs on %d threads", PROGRAM_NAME, sequence->pairCount,
            options->sequence.jobs);
    int32_t failed = solveSequence(&options->sequence, sequence, showProgress, nullptr);
    fputc('\n', stderr);
    if (options->verbose) printSolverLines(sequence);
    warnAboutPairs(sequence);
    if (stopRequested()) {
        reportLine(PROGRAM_NAME, "stopped by a signal; no track files were written");
        return FAILURE_STATUS;
    }
    if (!chainSequence(sequence, reason) || !linkSequence(&options->sequence, sequence, reason)) {
        reportLine(PROGRAM_NAME, "%s", reason);
        return FAILURE_STATUS;
    }
    if (options->verbose) printLinkLines(sequence);
    warnAboutGapPairs(sequence);
    if (!writeSequence(sequence, options->sequence.directory, reason)) {
        reportLine(PROGRAM_NAME, "%s", reason);
        return FAILURE_STATUS;
    }
    reportSummary(&sequence->summary, elapsedTicks());
    if (options->sequence.link.gap > 1) reportLinks(sequence, options->sequence.link.gap);
    return failed > 0 || sequence->gapFaultCount > 0 ? FAILURE_STATUS : SUCCESS_STATUS;
}

int trackMain(int argc, char** argv) {
    startTimer();
    TrackOptions options;
    if (!parseArguments(argc, argv, &options)) {
        fputs(USAGE, stderr);
        return USAGE_STATUS;
    }
    stopOnSignals();
    TrackedSequence sequence = {};
    int status = track(&options, &sequence);
    releaseSequence(&sequence);
    return status;
}
