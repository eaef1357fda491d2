// track.cpp - the tracking program: the boxes of a range followed into tracks by the tracker, or
// every frame pair solved and chained, and the tracks written.
#include "drivers/track.h"

#include "drivers/options.h"

#include "files/files.h"
#include "solvers/solvers.h"
#include "tracking/tracking.h"
#include "utils/command_line.h"
#include "utils/console.h"
#include "utils/conversion.h"
#include "utils/exit_status.h"
#include "utils/format.h"
#include "utils/parallel.h"
#include "utils/signals.h"
#include "utils/status.h"
#include "utils/timing.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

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
    "  Tracks the boxes of frames A to B (default: those of DIR/seqinfo.ini, else the\n"
    "  first and last with a box file) of the data directory prefix DIR: tracklets,\n"
    "  linking rounds over growing gaps, short tracks dropped, gaps filled in, boxes\n"
    "  smoothed; writes DIR/Track{C}{n}.bin and DIR/tracks{C}.txt. With --chain it\n"
    "  solves every frame pair (n, n+1) instead, writes each selection\n"
    "  DIR/x{C}{n}_{n+1}.bin and chains the selections into the tracks.\n";

namespace {

struct TrackOptions {
    SequenceOptions sequence; // captureSolverLines: 1 with --verbose, whose lines are printed
    std::string directory;    // the prefix as taken, which sequence.directory points into
    const char* output;       // the tracks text's path; null: DIR/tracks{C}.txt
    SequenceInfo description; // DIR/seqinfo.ini, when described
    bool described;
};

} // namespace

// --link-gaps G1,G2,...: the linking rounds' gaps, each 1 to MAXIMUM_GAP; "none": no round.
static Status takeLinkGaps(const char* name, const char* value, void* target) {
    std::vector<int32_t>* gaps = (std::vector<int32_t>*)target;
    gaps->clear();
    if (strcmp(value, "none") == 0) return Status::success();
    std::string list = value;
    for (size_t from = 0; from <= list.size();) {
        size_t comma = std::min(list.find(',', from), list.size());
        std::string item = list.substr(from, comma - from);
        double gap = 0;
        if (!parseNumber(item.c_str(), 1, MAXIMUM_GAP, &gap) || gap != std::floor(gap))
            return Status(StatusCode::invalidArgument,
                          formatString("%s takes whole numbers from 1 to %d separated by commas, "
                                       "or none, not \"%s\"",
                                       name, MAXIMUM_GAP, value));
        gaps->push_back((int32_t)gap);
        from = comma + 1;
    }
    return Status::success();
}

// The tracker's rows: its cues, stages and weights.
static std::vector<OptionRow> trackerRows(SequenceOptions* s) {
    TrackerOptions* t = &s->tracker;
    return {
        flagOption("--chain", &s->chainSelections,
                   "chain the pairs' selections instead of the tracker"),
        flagOption("--no-motion", &t->motion, "the tracker without its motion model", 0),
        flagOption("--no-appearance", &t->appearance,
                   "the tracker without the colours of the appearance files", 0),
        wholeNumberOption("--tracklet-gap", "K", 1, MAXIMUM_GAP, &t->trackletGap,
                          "tracklets join boxes up to K frames apart (default 2)"),
        numberOption("--tracklet-overlap", "V", -DBL_MAX, DBL_MAX, false, &t->trackletOverlap,
                     "the least overlap of a tracklet's join (default 0.2)"),
        numberOption("--tracklet-margin", "M", -DBL_MAX, DBL_MAX, false, &t->trackletMargin,
                     "leave a join a rival comes within M of (default 0.2)"),
        wholeNumberOption("--velocity-frames", "N", 1, MAX_FRAME_NUMBER, &t->trackletVelocityFrames,
                          "a tracklet's walk over its last N boxes (default 5)"),
        numberOption("--tracklet-appearance-weight", "W", 0, DBL_MAX, false,
                     &t->trackletAppearanceWeight,
                     "the colour distance's weight in a tracklet's join (default 1)"),
        wholeNumberOption("--tracklet-appearance-frames", "N", 1, MAX_FRAME_NUMBER,
                          &t->trackletAppearanceFrames,
                          "a tracklet's colours over its last N boxes (default 5)"),
        numberOption("--split-distance", "D", -DBL_MAX, DBL_MAX, false, &t->splitDistance,
                     "cut a tracklet where its colours change by more than D\n"
                     "(default 0.15; 1: never)"),
        wholeNumberOption("--relink", "N", 0, MAXIMUM_GAP, &t->relinkRounds,
                          "N times: cut the linked tracks where their colours\n"
                          "change and link them again (default 1)"),
        wholeNumberOption("--split-frames", "N", 1, MAX_FRAME_NUMBER, &t->splitFrames,
                          "the boxes on each side of such a change (default 10)"),
        customOption("--link-gaps", "G1,G2,...", "gaps", takeLinkGaps, &t->linkGaps,
                     "the linking rounds' largest gaps (default 5,10,30,60; none)"),
        numberOption("--link-gain", "G", -DBL_MAX, DBL_MAX, false, &t->linkGain,
                     "a link's gain before its costs (default 0.55)"),
        wholeNumberOption("--link-overlap", "K", 0, MAXIMUM_GAP, &t->linkOverlap,
                          "a start may come K frames before the end's last box\n"
                          "(default 3)"),
        numberOption("--motion-weight", "W", -DBL_MAX, DBL_MAX, false, &t->motionWeight,
                     "the motion error's weight in a link (default 0.5)"),
        numberOption("--motion-gap-scale", "F", 0, DBL_MAX, false, &t->motionGapScale,
                     "the motion error divided by 1 + gap / F (default 0: not)"),
        wholeNumberOption("--motion-frames", "N", 1, MAX_FRAME_NUMBER, &t->motionFrames,
                          "the walk fitted over a track's N nearest boxes (default 20)"),
        numberOption("--max-step", "S", -DBL_MAX, DBL_MAX, false, &t->maximumStep,
                     "a link's farthest step, box heights a frame (default 0.5)"),
        numberOption("--gap-cost", "C", -DBL_MAX, DBL_MAX, false, &t->gapCost,
                     "what each skipped frame takes off a join (default 0.002)"),
        numberOption("--overlap-weight", "W", -DBL_MAX, DBL_MAX, false, &t->overlapWeight,
                     "the predicted overlap's weight in a link (default 0)"),
        numberOption("--appearance-weight", "W", 0, DBL_MAX, false, &t->appearanceWeight,
                     "the colour distance's weight in a link (default 1)"),
        numberOption("--appearance-gate", "D", -DBL_MAX, DBL_MAX, false, &t->appearanceGate,
                     "no join of a colour distance above D (default 0.6)"),
        numberOption("--appearance-unknown", "D", -DBL_MAX, DBL_MAX, false, &t->appearanceUnknown,
                     "the distance taken where colours are missing (default 0.3)"),
        wholeNumberOption("--appearance-frames", "N", 1, MAX_FRAME_NUMBER, &t->appearanceFrames,
                          "a track's colours over its N nearest boxes (default 20)"),
        wholeNumberOption("--fill-gap", "K", 0, MAX_FRAME_NUMBER, &t->fillGap,
                          "fill in the gaps of up to K frames (default 20; 0: none)"),
        wholeNumberOption("--smooth-centre", "R", 0, MAX_FRAME_NUMBER, &t->centreRadius,
                          "smooth the tracker's centres within R frames (default 8)"),
        wholeNumberOption("--smooth-size", "R", 0, MAX_FRAME_NUMBER, &t->sizeRadius,
                          "smooth the tracker's sizes within R frames (default 10)"),
    };
}

// One row per option, each setting its field of options.
static CommandLineTable trackCommandLine(TrackOptions* options) {
    SequenceOptions* s = &options->sequence;
    CommandLineTable commandLine = {
        PROGRAM_NAME,
        {"DIR"},
        1,
        false,
        DESCRIPTION,
        {
            frameOption("--first", "A", &s->first, "the first frame"),
            frameOption("--last", "B", &s->last, "the last frame"),
            solverOption("--solver", "NAME", &s->solve,
                         "with --chain: projected-gradient, best-response, sigmoid,\n"
                         "consensus or exact (the default)"),
            textOption("--class", "C", &s->className, "the class of the file names (default Ped)"),
            jobsOption(&s->jobs, "read, solve and write on N threads (default: every core)"),
            seedOption(),
            flagOption("--verbose", &s->captureSolverLines,
                       "print the solvers' lines, pair by pair"),
            frameOffsetOption("--mot-offset", &s->motOffset,
                              "write frame n as n + K in tracks{C}.txt (default: the\n"
                              "motOffset of DIR/seqinfo.ini, else 0)"),
            wholeNumberOption("--smooth", "R", 0, MAX_FRAME_NUMBER, &s->smoothRadius,
                              "write each box of tracks{C}.txt on the straight line fitted\n"
                              "to its track's boxes within R frames (with --chain, default\n"
                              "0: as detected; else both of the tracker's radii)"),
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
                              "take apart the tracks of fewer than L boxes after linking\n"
                              "(default 30; with --chain, 1)"),
            textOption("--output", "FILE", &options->output,
                       "write the tracks text to FILE instead of DIR/tracks{C}.txt"),
        }};
    std::vector<OptionRow> tracker = trackerRows(s);
    commandLine.options.insert(commandLine.options.end(), tracker.begin(), tracker.end());
    return commandLine;
}

// The options that the chaining and the tracker share, given once for both.
static void shareOptions(const CommandLineTable& commandLine, const ParsedCommandLine& parsed,
                         SequenceOptions* sequence) {
    if (parsed.wasGiven(commandLine, "--min-length"))
        sequence->tracker.minimumLength = sequence->minimumLength;
    if (parsed.wasGiven(commandLine, "--smooth"))
        sequence->tracker.centreRadius = sequence->tracker.sizeRadius = sequence->smoothRadius;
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
    options->output = nullptr;
    options->sequence =
        SequenceOptions{nullptr,
                        DEFAULT_CLASS,
                        FIRST_FRAME,
                        LAST_FRAME,
                        solveExact,
                        availableCores(),
                        0,
                        0,
                        LinkOptions{1, DEFAULT_LINK_WEIGHT, DEFAULT_GAP_PENALTY, solveExact},
                        0,
                        1,
                        1,
                        0,
                        0,
                        TrackerOptions{}};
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
        const SequencePair& pair = sequence->pairs[(size_t)k];
        fwrite(pair.lines.text.data(), 1, pair.lines.text.size(), stdout);
        if (!pair.lines.complete)
            warning("pair %d_%d: no memory for all of the solver's lines\n", pair.frame,
                    pair.frame + 1);
    }
    fflush(stdout);
}

static void warnAboutPairs(const TrackedSequence* sequence) {
    for (int32_t k = 0; k < sequence->pairCount; k++) {
        const SequencePair& pair = sequence->pairs[(size_t)k];
        if (!pair.outcome.ok() && pair.outcome.code() != StatusCode::interrupted)
            warning("pair %d_%d: %s; %s\n", pair.frame, pair.frame + 1,
                    pair.outcome.message().c_str(),
                    pair.solved ? "its tracks are chained all the same" : "the tracks break there");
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
    for (const GapPairFault& fault : sequence->gapFaults) {
        warning("gap pair %d_%d: %s; no tracks are linked across it\n", fault.first, fault.second,
                fault.failure.message().c_str());
    }
}

static void reportLinks(const TrackedSequence* sequence, int32_t gap) {
    const LinkSummary& links = sequence->links;
    fprintf(stderr,
            "%s: across gaps of up to %d frames: %d ends, %d starts, %d candidates, %d linked, "
            "%d conflicts resolved, %d tracks, %d boxes filled in\n",
            PROGRAM_NAME, gap, links.ends, links.starts, links.candidates, links.linked,
            links.conflicts, links.tracks, (int32_t)sequence->filled.size());
}

static void reportTracker(const TrackerSummary* summary, int milliseconds) {
    std::string rounds;
    for (int32_t links : summary->roundLinks)
        rounds += (rounds.empty() ? "" : ", ") + std::to_string(links);
    fprintf(stderr,
            "%s: %d tracklets, links by round: %s; %d tracks of fewer than the least length "
            "dropped, %d tracks kept, %d boxes filled in, %.2f s\n",
            PROGRAM_NAME, summary->tracklets, rounds.empty() ? "none" : rounds.c_str(),
            summary->dropped, summary->tracks, summary->filled,
            (double)milliseconds / MILLISECONDS_PER_SECOND);
}

// when: " before linking", or "" after it.
static void reportShortTracks(const ShortTrackSummary* tracks, int32_t minimumLength,
                              const char* when) {
    fprintf(stderr,
            "%s: %d tracks of fewer than %d boxes taken apart%s (%lld boxes), %d tracks kept\n",
            PROGRAM_NAME, tracks->dropped, minimumLength, when, (long long)tracks->boxes,
            tracks->tracks);
}

// Prints a failed status once; true when it failed.
static bool reportFailure(const Status& status) {
    if (status.ok()) return false;
    reportLine(PROGRAM_NAME, "%s", status.message().c_str());
    return true;
}

// The tracks of the sequence, from the boxes or by chaining and linking the pairs' selections.
static Status buildSequenceTracks(const TrackOptions* options, TrackedSequence* sequence) {
    if (!options->sequence.chainSelections) return trackSequence(&options->sequence, sequence);
    Status chained = chainSequence(sequence);
    if (!chained.ok()) return chained;
    return linkSequence(&options->sequence, sequence);
}

static int track(const TrackOptions* options, TrackedSequence* sequence) {
    if (reportFailure(openSequence(&options->sequence, sequence))) return EXIT_STATUS_FAILURE;
    if (options->output &&
        !formName(sequence->trackText, TEXT_BUFFER_SIZE, "%s", options->output)) {
        reportLine(PROGRAM_NAME, "the --output name %s is too long", options->output);
        return EXIT_STATUS_FAILURE;
    }
    int32_t failed = 0;
    if (options->sequence.chainSelections) {
        fprintf(stderr, "%s: solving %d pairs on %d threads", PROGRAM_NAME, sequence->pairCount,
                options->sequence.jobs);
        failed = solveSequence(&options->sequence, sequence, showProgress, nullptr);
        fputc('\n', stderr);
        if (options->sequence.captureSolverLines) printSolverLines(sequence);
        warnAboutPairs(sequence);
    }
    if (stopRequested()) {
        reportLine(PROGRAM_NAME, "stopped by a signal; no file was written");
        return EXIT_STATUS_FAILURE;
    }
    if (reportFailure(buildSequenceTracks(options, sequence))) return EXIT_STATUS_FAILURE;
    if (options->sequence.captureSolverLines) printLinkLines(sequence);
    warnAboutGapPairs(sequence);
    if (reportFailure(writeSequence(sequence, options->sequence.directory, options->sequence.jobs)))
        return EXIT_STATUS_FAILURE;
    if (!options->sequence.chainSelections) {
        reportTracker(&sequence->tracker, elapsedTicks());
        return EXIT_STATUS_SUCCESS;
    }
    reportSummary(&sequence->summary, elapsedTicks());
    if (options->sequence.link.gap > 1) reportLinks(sequence, options->sequence.link.gap);
    if (options->sequence.minimumChainLength > 1)
        reportShortTracks(&sequence->shortChains, options->sequence.minimumChainLength,
                          " before linking");
    if (options->sequence.minimumLength > 1)
        reportShortTracks(&sequence->shortTracks, options->sequence.minimumLength, "");
    return failed > 0 || !sequence->gapFaults.empty() ? EXIT_STATUS_FAILURE : EXIT_STATUS_SUCCESS;
}

int trackMain(int argc, char** argv) {
    startTimer();
    TrackOptions options;
    setDefaults(&options);
    CommandLineTable commandLine = trackCommandLine(&options);
    ParsedCommandLine parsed;
    // A --seed is set as it is read, before any thread starts: solvers only read it.
    Status status = parseCommandLine(commandLine, argc, argv, &parsed);
    if (status.ok() && parsed.help) return showUsage(commandLine);
    if (status.ok()) shareOptions(commandLine, parsed, &options.sequence);
    if (!status.ok()) return failWithUsage(commandLine, status);
    SequenceOptions* s = &options.sequence;
    if (!takeDirectoryPrefix(PROGRAM_NAME, parsed.positionals[0], &options.directory) ||
        !takeDefaultRange(commandLine, parsed, options.directory.c_str(), s->className,
                          FrameRange{&s->first, &s->last, &s->motOffset}))
        return EXIT_STATUS_FAILURE;
    status = checkRange(s);
    if (!status.ok()) return failWithUsage(commandLine, status);
    s->directory = options.directory.c_str();
    if (!takeSequenceDescription(PROGRAM_NAME, s->directory, &options.description,
                                 &options.described))
        return EXIT_STATUS_FAILURE;
    if (options.described) s->description = &options.description;
    s->formPairs = s->chainSelections; // the tracker reads no pair file
    stopOnSignals();
    TrackedSequence sequence = {};
    int exitStatus = track(&options, &sequence);
    releaseSequence(&sequence);
    return exitStatus;
}
