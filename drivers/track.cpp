// track.cpp - the tracking program: every frame pair of a range solved, chained into tracks and
// written.
#include "drivers/track.h"

#include "drivers/options.h"

#include "files/files.h"
#include "solvers/solvers.h"
#include "tracking/tracking.h"
#include "utils/command_line.h"
#include "utils/console.h"
#include "utils/exit_status.h"
#include "utils/format.h"
#include "utils/parallel.h"
#include "utils/signals.h"
#include "utils/status.h"
#include "utils/timing.h"

#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <string>

enum { MAXIMUM_GAP = 1000 };

// Typed, so that they enter floating-point arithmetic without an enumeration.
constexpr double MILLISECONDS_PER_SECOND = 1000.0;
constexpr int32_t PERCENT_FULL = 100;

// Links as they scored best on the first half of the benchmark footage: a
// match across a gap must weigh above 0.3, less 0.02 for each frame it skips.
static const double DEFAULT_LINK_WEIGHT = 0.3;
static const double DEFAULT_GAP_PENALTY = 0.02;

static const char PROGRAM_NAME[] = "track";
static const char DESCRIPTION[] =
    "  Solves every frame pair (n, n+1) of frames A to B (default 208 to 365) of the\n"
    "  data directory prefix DIR, writes each selection DIR/x{C}{n}_{n+1}.bin, chains\n"
    "  the selections into tracks and writes DIR/Track{C}{n}.bin and DIR/tracks{C}.txt.\n";

namespace {

struct TrackOptions {
    SequenceOptions sequence; // captureSolverLines: 1 with --verbose, whose lines are printed
    std::string directory;    // the prefix as taken, which sequence.directory points into
};

} // namespace

// One row per option, each setting its field of options.
static CommandLineSpec trackCommandLine(TrackOptions* options) {
    SequenceOptions* s = &options->sequence;
    return CommandLineSpec{
        PROGRAM_NAME,
        {"DIR"},
        1,
        false,
        DESCRIPTION,
        {
            frameOption("--first", "A", &s->first, "the first frame"),
            frameOption("--last", "B", &s->last, "the last frame"),
            solverOption("--solver", "NAME", &s->solve,
                         "projected-gradient (the default), best-response, sigmoid,\n"
                         "consensus or exact"),
            textOption("--class", "C", &s->className, "the class of the file names (default Ped)"),
            jobsOption(&s->jobs, "read, solve and write on N threads (default: every core)"),
            seedOption(),
            flagOption("--verbose", &s->captureSolverLines,
                       "print the solvers' lines, pair by pair"),
            frameOffsetOption("--mot-offset", &s->motOffset,
                              "write frame n as n + K in tracks{C}.txt"),
            wholeNumberOption("--smooth", "R", 0, MAX_FRAME_NUMBER, &s->smoothRadius,
                              "write each box of tracks{C}.txt on the straight line fitted\n"
                              "to its track's boxes within R frames (default 0: as detected)"),
            wholeNumberOption("--gap", "K", 1, MAXIMUM_GAP, &s->link.gap,
                              "link track ends to starts up to K frames later"),
            solverOption("--link-solver", "NAME", &s->link.solve,
                         "the solver of the links (default exact)"),
            numberOption("--link-weight", "W", -DBL_MAX, DBL_MAX, false, &s->link.minimumWeight,
                         "the least weight of a link (default 0.3)"),
            numberOption("--gap-penalty", "P", -DBL_MAX, DBL_MAX, false, &s->link.gapPenalty,
                         "what each skipped frame takes off a link (default 0.02)"),
            flagOption("--fill", &s->fill, "write interpolated boxes for the frames a link skips"),
            wholeNumberOption("--min-chain", "L", 1, INT32_MAX, &s->minimumChainLength,
                              "take apart the chained tracks of fewer than L boxes\n"
                              "before linking"),
            wholeNumberOption("--min-length", "L", 1, INT32_MAX, &s->minimumLength,
                              "take apart the tracks of fewer than L boxes after linking"),
        }};
}

// Every frame number of the tracks text, frame + K, must be a frame number.
static Status checkMotOffset(const SequenceOptions* sequence) {
    int64_t first = (int64_t)sequence->first + sequence->motOffset;
    int64_t last = (int64_t)sequence->last + sequence->motOffset;
    if (first >= 0 && last <= INT32_MAX) return Status::success();
    return Status(StatusCode::invalidArgument,
                  formatString("--mot-offset %d makes frames %lld to %lld, outside 0 to %d",
                               sequence->motOffset, (long long)first, (long long)last, INT32_MAX));
}

static Status checkRange(const SequenceOptions* sequence) {
    if (sequence->first <= sequence->last) return checkMotOffset(sequence);
    return Status(StatusCode::invalidArgument,
                  formatString("the first frame %d comes after the last frame %d", sequence->first,
                               sequence->last));
}

static void setDefaults(TrackOptions* options) {
    options->sequence =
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
}

// Shown at each whole percent only: every update is a dozen writes to the
// unbuffered standard error, and a long run has thousands of pairs.
static void showProgress(int32_t finished, int32_t count, void*) {
    int64_t percent = (int64_t)finished * PERCENT_FULL / count;
    if (finished > 1 && percent == (int64_t)(finished - 1) * PERCENT_FULL / count) return;
    progressPercent(0, (float)finished * (float)PERCENT_FULL / (float)count);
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
            (long long)summary->conflicts, (double)milliseconds / (double)MILLISECONDS_PER_SECOND);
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
    setDefaults(&options);
    CommandLineSpec spec = trackCommandLine(&options);
    ParsedCommandLine parsed;
    // A --seed is set as it is read, before any thread starts: solvers only read it.
    Status status = parseCommandLine(spec, argc, argv, &parsed);
    if (status.ok() && parsed.help) return showUsage(spec);
    if (status.ok()) status = checkRange(&options.sequence);
    if (!status.ok()) return failWithUsage(spec, status);
    if (!takeDirectoryPrefix(PROGRAM_NAME, parsed.positionals[0], &options.directory))
        return EXIT_STATUS_FAILURE;
    options.sequence.directory = options.directory.c_str();
    stopOnSignals();
    TrackedSequence sequence = {};
    int exitStatus = track(&options, &sequence);
    releaseSequence(&sequence);
    return exitStatus;
}
