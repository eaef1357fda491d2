// annotation_bench.cpp - a scripted annotator that knows the ground truth: it walks a range
// of frames through the session rules of annotate --propagate, corrects every box whose
// identity differs from the truth, and counts its corrections and input actions.
//
// The truth is each frame's truth file (one ground-truth identity per box row,
// -1 for a box on nobody). The annotator gives each person an identity at
// first sight: the identity proposed for that box when no other person has
// it, else the lowest that no person has. Every pickable box whose identity
// then differs is corrected; a correction is a click on the box and the keys
// that type the identity (a click on the "none" cell for a removal).
#include "annotation/annotation.h"
#include "display/identity_table.h"
#include "display/typed_identity.h"
#include "files/files.h"
#include "utils/command_line.h"
#include "utils/console.h"
#include "utils/exit_status.h"
#include "utils/format.h"
#include "utils/status.h"

#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

const char* const PROGRAM_NAME = "annotation_bench";
const char* const DESCRIPTION =
    "  Annotates frames A to B of the data directory prefix DIR as a person who\n"
    "  knows its truth files would, with the proposals of annotate --propagate,\n"
    "  and prints the corrections and input actions it took.\n";
constexpr int32_t DEFAULT_IDENTITIES = 40;
constexpr int32_t TRUTH_IDENTITY_LIMIT = INT32_MAX;
constexpr int32_t PERCENT = 100;

struct BenchOptions {
    int32_t first = FIRST_FRAME;
    int32_t last = LAST_FRAME;
    int32_t identities = DEFAULT_IDENTITIES;
    int byHand = 0; // 1: no proposals, every box is given its identity by hand
    int32_t jobs = 1;
    int list = 0;            // 1: every correction is printed
    int ignoreUnmatched = 0; // 1: a box the truth puts on nobody is left as proposed
};

// The frames as the annotator sees them.
struct Frame {
    std::vector<Box> boxes;
    std::vector<int32_t> truth; // per box, the ground-truth identity or -1
};

Status readFrame(const char* directory, int32_t frame, Frame* read) {
    char name[TEXT_BUFFER_SIZE];
    formName(name, TEXT_BUFFER_SIZE, BOX_FILE_PATTERN, directory, DEFAULT_CLASS, frame);
    std::vector<Box> boxes;
    Status status = loadBoxes(name, &boxes);
    if (status.code() == StatusCode::missing) return Status::success(); // a frame without boxes
    if (!status.ok()) return status;
    formName(name, TEXT_BUFFER_SIZE, TRUTH_FILE_PATTERN, directory, DEFAULT_CLASS, frame);
    status =
        loadIdentities(name, boxes.data(), (int32_t)boxes.size(), TRUTH_IDENTITY_LIMIT, nullptr);
    if (!status.ok()) return status;
    read->boxes = std::move(boxes);
    for (Box& box : read->boxes) {
        read->truth.push_back(box.id);
        box.id = NO_IDENTITY;
    }
    return Status::success();
}

// Keys that type identity in a session of n identities: its digits, and Enter
// when more digits could still follow.
int32_t keysOfIdentity(int32_t identity, int32_t n) {
    std::string digits = std::to_string(identity);
    TypedIdentity typed = {0, 0};
    for (char digit : digits)
        if (typeIdentityKey(&typed, digit, n, nullptr) == TYPED_KEY_COMMITTED)
            return (int32_t)digits.size();
    return (int32_t)digits.size() + 1;
}

// Why a box needed a correction; every correction has one kind.
enum CorrectionKind {
    FIRST_SIGHT,      // a person's first box
    REMOVAL,          // a box on nobody that was proposed an identity
    GIVEN_BACK,       // a person's box on a kept track, after a removal carried along it
    DROPPED,          // a person's box the tracker left out of every kept track
    PROPOSED_NONE,    // a person's box on a kept track proposed none otherwise
    ANOTHER_IDENTITY, // a person's box proposed someone else's identity
    CORRECTION_KINDS
};

const char* const CORRECTION_KIND_NAMES[CORRECTION_KINDS] = {
    "first sights",
    "removals from a box on nobody",
    "given back after a removal carried along the track",
    "on a box the tracker dropped",
    "proposed none on a kept track",
    "another person's identity",
};

struct Figures {
    int32_t boxes = 0;       // pickable boxes
    int32_t onPersons = 0;   // of them, on a person of the truth
    int32_t corrections = 0; // boxes corrected
    int32_t kinds[CORRECTION_KINDS] = {};
    int32_t onPersonCorrections = 0; // corrections of a box on a person
    int32_t actions = 0;             // clicks and keys
};

// What the annotator remembers between frames.
struct Annotator {
    std::map<int32_t, int32_t> chosen; // each person's identity
    std::set<int32_t> taken;           // the identities chosen
    std::set<int32_t> removedTracks;   // tracks whose last correction was a removal
};

// The person's identity: the one already chosen, or at first sight the box's
// proposal when no person has it, else the lowest identity no person has.
int32_t identityOfPerson(int32_t person, int32_t proposal, std::map<int32_t, int32_t>* chosen,
                         std::set<int32_t>* taken, bool* firstSight) {
    auto known = chosen->find(person);
    *firstSight = known == chosen->end();
    if (!*firstSight) return known->second;
    int32_t identity = proposal;
    if (identity == NO_IDENTITY || taken->count(identity)) {
        identity = 0;
        while (taken->count(identity))
            identity++;
    }
    chosen->emplace(person, identity);
    taken->insert(identity);
    return identity;
}

CorrectionKind kindOf(const TrackSession& session, int32_t track, int32_t shown, int32_t wanted,
                      bool firstSight, const Annotator& annotator) {
    if (firstSight) return FIRST_SIGHT;
    if (wanted == NO_IDENTITY) return REMOVAL;
    if (shown != NO_IDENTITY) return ANOTHER_IDENTITY;
    if (track == NO_TRACK || session.unproposed.count(track)) return DROPPED;
    return annotator.removedTracks.count(track) ? GIVEN_BACK : PROPOSED_NONE;
}

Status annotateFrame(TrackSession* session, int32_t frame, const Frame& read,
                     const BenchOptions& options, Annotator* annotator, Figures* figures) {
    int32_t identities = options.identities;
    for (int32_t b = 0; b < (int32_t)read.boxes.size(); b++) {
        if (!(read.boxes[(size_t)b].score > BOX_SCORE_CUTOFF)) continue;
        figures->boxes++;
        int32_t person = read.truth[(size_t)b];
        int32_t shown = trackFrameIdentity(*session, frame, b);
        int32_t track = session->tracks[(size_t)(frame - session->firstFrame)][(size_t)b];
        bool firstSight = false;
        int32_t wanted = NO_IDENTITY;
        if (person != NO_IDENTITY) {
            figures->onPersons++;
            wanted =
                identityOfPerson(person, shown, &annotator->chosen, &annotator->taken, &firstSight);
        }
        if (wanted == shown || (person == NO_IDENTITY && options.ignoreUnmatched)) continue;
        if (wanted >= identities)
            return Status(StatusCode::invalidArgument,
                          formatString("more people than the %d identities", identities));
        CorrectionKind kind = kindOf(*session, track, shown, wanted, firstSight, *annotator);
        if (options.list)
            printf("frame %d box %d (track %d, person %d): %d -> %d (%s)\n", frame, b + 1, track,
                   person, shown, wanted, CORRECTION_KIND_NAMES[kind]);
        Status status = giveTrackIdentity(session, frame, b, wanted, nullptr);
        if (!status.ok()) return status;
        if (track != NO_TRACK && wanted == NO_IDENTITY) annotator->removedTracks.insert(track);
        if (track != NO_TRACK && wanted != NO_IDENTITY) annotator->removedTracks.erase(track);
        figures->corrections++;
        figures->kinds[kind]++;
        figures->onPersonCorrections += person != NO_IDENTITY;
        figures->actions += 1 + (wanted == NO_IDENTITY ? 1 : keysOfIdentity(wanted, identities));
    }
    acceptTrackFrame(session, frame);
    return Status::success();
}

Status annotate(const char* directory, const BenchOptions& options, Figures* figures,
                TrackSource* source) {
    std::vector<Frame> frames((size_t)(options.last - options.first + 1));
    for (int32_t k = 0; k < (int32_t)frames.size(); k++) {
        Status status = readFrame(directory, options.first + k, &frames[(size_t)k]);
        if (!status.ok()) return status;
    }
    std::vector<std::vector<int32_t>> tracks;
    std::vector<int32_t> shortTracks;
    if (options.byHand) {
        for (const Frame& frame : frames)
            tracks.emplace_back(frame.boxes.size(), NO_TRACK);
    } else {
        Status status = tracksOfRange(directory, options.first, options.last, options.jobs, &tracks,
                                      &shortTracks, source);
        if (!status.ok()) return status;
    }
    TrackSession session;
    Status status =
        startTrackSession(options.first, tracks, std::vector<std::vector<int32_t>>(tracks.size()),
                          options.identities, &session, shortTracks);
    Annotator annotator;
    for (int32_t k = 0; status.ok() && k < (int32_t)frames.size(); k++)
        status = annotateFrame(&session, options.first + k, frames[(size_t)k], options, &annotator,
                               figures);
    return status;
}

void printFigures(const Figures& figures, const BenchOptions& options, TrackSource source) {
    const char* setting = options.byHand
                              ? "by hand (no proposals)"
                              : (source == TrackSource::trackFiles ? "--propagate (the track files)"
                                                                   : "--propagate (the tracker)");
    printf("frames %d to %d: %d boxes that can be picked, %d of them on a person\n", options.first,
           options.last, figures.boxes, figures.onPersons);
    printf("| setting | corrections | of the boxes | input actions per box |\n");
    printf("|---|---|---|---|\n");
    double boxes = figures.boxes > 0 ? (double)figures.boxes : 1.0;
    printf("| %s | %d | %.1f %% | %.2f |\n", setting, figures.corrections,
           PERCENT * (double)figures.corrections / boxes, (double)figures.actions / boxes);
    printf("corrections of a box on a person: %d (%.1f %% of the boxes on a person)\n",
           figures.onPersonCorrections,
           PERCENT * (double)figures.onPersonCorrections /
               (figures.onPersons > 0 ? (double)figures.onPersons : 1.0));
    printf("where the corrections go:\n");
    for (int kind = 0; kind < CORRECTION_KINDS; kind++)
        printf("  %4d %s\n", figures.kinds[kind], CORRECTION_KIND_NAMES[kind]);
}

} // namespace

int main(int argc, char** argv) {
    BenchOptions options;
    CommandLineTable commandLine{
        PROGRAM_NAME,
        {"DIR"},
        1,
        false,
        DESCRIPTION,
        {
            frameOption("--first", "A", &options.first, "the first frame (default 208)"),
            frameOption("--last", "B", &options.last, "the last frame (default 365)"),
            wholeNumberOption("--identities", "N", 1, MAX_IDENTITIES, &options.identities,
                              "identities 0 to N - 1 (default 40)"),
            flagOption("--by-hand", &options.byHand, "no proposals: every box by hand"),
            flagOption("--list", &options.list, "print every correction"),
            flagOption("--ignore-unmatched", &options.ignoreUnmatched,
                       "leave the boxes the truth puts on nobody as proposed"),
        }};
    ParsedCommandLine parsed;
    Status status = parseCommandLine(commandLine, argc, argv, &parsed);
    if (status.ok() && parsed.help) return showUsage(commandLine);
    if (status.ok() && options.first > options.last)
        status = Status(StatusCode::invalidArgument, "the first frame comes after the last");
    if (!status.ok()) return failWithUsage(commandLine, status);
    Figures figures;
    TrackSource source = TrackSource::tracker;
    status = annotate(parsed.positionals[0], options, &figures, &source);
    if (!status.ok()) {
        reportLine(PROGRAM_NAME, "%s", status.message().c_str());
        return EXIT_STATUS_FAILURE;
    }
    printFigures(figures, options, source);
    return EXIT_STATUS_SUCCESS;
}
