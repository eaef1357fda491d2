// track_proposals.cpp - identities proposed along the tracks of a whole range, corrections
// carried along a track with the exchange that fixes a swap, and their undo.
#include "annotation/annotation.h"

#include "utils/format.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <new>
#include <set>
#include <string>
#include <vector>

namespace {

Status badArgument(const char* text) {
    return Status(StatusCode::invalidArgument, text);
}

// The box of frame k that holds identity, other than box; -1 when none does.
int32_t holderOf(const TrackSession& session, size_t k, int32_t identity, int32_t box) {
    if (identity == NO_IDENTITY) return -1;
    const std::vector<int32_t>& ids = session.identities[k];
    for (size_t b = 0; b < ids.size(); b++)
        if (ids[b] == identity && (int32_t)b != box) return (int32_t)b;
    return -1;
}

// Sets one cell, remembering what it was for the undo step.
void setCell(TrackSession* session, size_t k, int32_t box, int32_t identity, unsigned char given,
             std::vector<TrackCellChange>* step) {
    int32_t& id = session->identities[k][(size_t)box];
    unsigned char& flag = session->given[k][(size_t)box];
    if (id == identity && flag == given) return;
    step->push_back(TrackCellChange{(int32_t)k, box, id, flag});
    id = identity;
    flag = given;
}

// Box takes identity; the box of the frame that held it takes box's old
// identity, so that the frame never holds one identity twice. Returns the box
// that gave identity up, or -1.
int32_t exchangeIdentity(TrackSession* session, size_t k, int32_t box, int32_t identity,
                         unsigned char given, std::vector<TrackCellChange>* step) {
    int32_t old = session->identities[k][(size_t)box];
    int32_t holder = holderOf(*session, k, identity, box);
    setCell(session, k, box, identity, given, step);
    if (holder >= 0) setCell(session, k, holder, old, session->given[k][(size_t)holder], step);
    return holder;
}

// Each track's boxes, in frame order, as (frame index, box) pairs. Fails when a
// frame holds one track twice.
Status indexTracks(const std::vector<std::vector<int32_t>>& tracks, int32_t firstFrame,
                   std::map<int32_t, std::vector<TrackCell>>* cells) {
    for (size_t k = 0; k < tracks.size(); k++) {
        for (size_t b = 0; b < tracks[k].size(); b++) {
            int32_t track = tracks[k][b];
            if (track == NO_TRACK) continue;
            if (track < 0)
                return badArgument(formatString("frame %d gives box %d the track %d",
                                                firstFrame + (int32_t)k, (int32_t)b + 1, track));
            std::vector<TrackCell>& run = (*cells)[track];
            if (!run.empty() && run.back().frame == (int32_t)k)
                return badArgument(formatString("frame %d holds the track %d twice",
                                                firstFrame + (int32_t)k, track));
            run.push_back(TrackCell{(int32_t)k, (int32_t)b});
        }
    }
    return Status::success();
}

Status checkSaved(const std::vector<std::vector<int32_t>>& tracks,
                  const std::vector<std::vector<int32_t>>& saved, int32_t firstFrame,
                  int32_t identityCount) {
    if (saved.size() != tracks.size())
        return badArgument("the saved identities do not cover the frames of the tracks");
    for (size_t k = 0; k < saved.size(); k++) {
        if (saved[k].empty()) continue;
        if (saved[k].size() != tracks[k].size())
            return badArgument(formatString("frame %d has %d saved identities for %d boxes",
                                            firstFrame + (int32_t)k, (int32_t)saved[k].size(),
                                            (int32_t)tracks[k].size()));
        for (int32_t id : saved[k])
            if (id < NO_IDENTITY || id >= identityCount)
                return badArgument(formatString("frame %d holds the saved identity %d",
                                                firstFrame + (int32_t)k, id));
    }
    return Status::success();
}

// Hands out the identities that no saved frame holds, lowest first.
struct FreshIdentities {
    std::set<int32_t> used;
    int32_t next = 0;
    int32_t count = 0;

    int32_t take() {
        while (next < count && used.count(next))
            next++;
        return next < count ? next++ : NO_IDENTITY;
    }
};

// Every box that no saved frame covers gets its track's identity: the one a
// person last gave the track, else the track's own fresh identity; a box
// without a track, or whose identity a box of its frame holds already, none.
void proposeAlongTracks(TrackSession* session, FreshIdentities* fresh) {
    std::map<int32_t, int32_t> trackIdentity;
    for (size_t k = 0; k < session->tracks.size(); k++) {
        const std::vector<int32_t>& tracks = session->tracks[k];
        std::set<int32_t> held;
        for (size_t b = 0; b < tracks.size(); b++) {
            if (!session->given[k][b]) continue;
            held.insert(session->identities[k][b]);
            if (tracks[b] != NO_TRACK) trackIdentity[tracks[b]] = session->identities[k][b];
        }
        for (size_t b = 0; b < tracks.size(); b++) {
            if (session->given[k][b] || tracks[b] == NO_TRACK) continue;
            auto known = trackIdentity.find(tracks[b]);
            if (known == trackIdentity.end()) {
                int32_t own = session->unproposed.count(tracks[b]) ? NO_IDENTITY : fresh->take();
                known = trackIdentity.emplace(tracks[b], own).first;
            }
            int32_t id = known->second;
            if (id == NO_IDENTITY || held.count(id)) continue;
            session->identities[k][b] = id;
            held.insert(id);
        }
    }
}

// The cells of track in frame order; none for a track the session lacks.
const std::vector<TrackCell>& cellsOf(const TrackSession& session, int32_t track) {
    static const std::vector<TrackCell> none;
    auto found = session.trackCells.find(track);
    return found == session.trackCells.end() ? none : found->second;
}

// The box of track in frame k, or -1.
int32_t boxOfTrack(const TrackSession& session, int32_t track, size_t k) {
    if (track == NO_TRACK) return -1;
    const std::vector<TrackCell>& run = cellsOf(session, track);
    auto at =
        std::lower_bound(run.begin(), run.end(), (int32_t)k,
                         [](const TrackCell& cell, int32_t frame) { return cell.frame < frame; });
    return at != run.end() && at->frame == (int32_t)k ? at->box : -1;
}

// What one correction carries into the frames after its own.
struct Carry {
    int32_t track;       // the corrected box's track
    int32_t identity;    // what it was given
    int32_t partner;     // the track of the box that gave the identity up, or NO_TRACK
    int32_t partnerTook; // what that box took in exchange
};

// One frame of the carry. Returns false where a person's identity on the
// track, or on the box that would give the identity up, ends it.
bool carryIntoFrame(TrackSession* session, const Carry& carry, size_t k,
                    std::vector<TrackCellChange>* step) {
    int32_t box = boxOfTrack(*session, carry.track, k);
    if (box >= 0) {
        if (session->given[k][(size_t)box]) return false;
        int32_t holder = holderOf(*session, k, carry.identity, box);
        if (holder >= 0 && session->given[k][(size_t)holder]) return false;
        exchangeIdentity(session, k, box, carry.identity, 0, step);
    }
    // Where the corrected track has no box, the partner still gives the identity up.
    int32_t partnerBox = boxOfTrack(*session, carry.partner, k);
    if (partnerBox >= 0 && !session->given[k][(size_t)partnerBox] &&
        session->identities[k][(size_t)partnerBox] == carry.identity)
        exchangeIdentity(session, k, partnerBox, carry.partnerTook, 0, step);
    return true;
}

// The frames of a step, as the directory numbers them, ascending.
std::vector<int32_t> framesOf(const TrackSession& session,
                              const std::vector<TrackCellChange>& step) {
    std::set<int32_t> frames;
    for (const TrackCellChange& change : step)
        frames.insert(session.firstFrame + change.frame);
    return std::vector<int32_t>(frames.begin(), frames.end());
}

bool hasFrame(const TrackSession& session, int32_t frame) {
    int64_t k = (int64_t)frame - session.firstFrame;
    return k >= 0 && k < (int64_t)session.tracks.size();
}

bool hasCell(const TrackSession& session, int32_t frame, int32_t box) {
    return hasFrame(session, frame) && box >= 0 &&
           box < (int32_t)session.tracks[(size_t)(frame - session.firstFrame)].size();
}

Status checkCell(const TrackSession& session, int32_t frame, int32_t box) {
    if (!hasFrame(session, frame))
        return badArgument(formatString("frame %d lies outside the session's frames", frame));
    if (!hasCell(session, frame, box))
        return badArgument(formatString("frame %d has no box %d", frame, box + 1));
    return Status::success();
}

} // namespace

Status startTrackSession(int32_t firstFrame, const std::vector<std::vector<int32_t>>& tracks,
                         const std::vector<std::vector<int32_t>>& saved, int32_t identityCount,
                         TrackSession* session, const std::vector<int32_t>& unproposed) {
    Status status = checkSaved(tracks, saved, firstFrame, identityCount);
    if (!status.ok()) return status;
    try {
        TrackSession made;
        made.firstFrame = firstFrame;
        made.identityCount = identityCount;
        made.tracks = tracks;
        made.unproposed.insert(unproposed.begin(), unproposed.end());
        status = indexTracks(tracks, firstFrame, &made.trackCells);
        if (!status.ok()) return status;
        FreshIdentities fresh;
        fresh.count = identityCount;
        for (size_t k = 0; k < tracks.size(); k++) {
            made.identities.emplace_back(tracks[k].size(), NO_IDENTITY);
            made.given.emplace_back(tracks[k].size(), 0);
            if (saved[k].empty()) continue;
            made.identities[k] = saved[k];
            made.given[k].assign(tracks[k].size(), 1);
            fresh.used.insert(saved[k].begin(), saved[k].end());
        }
        proposeAlongTracks(&made, &fresh);
        *session = std::move(made);
    } catch (const std::bad_alloc&) {
        return Status(StatusCode::outOfMemory, "no memory for the proposals of the tracks");
    }
    return Status::success();
}

Status giveTrackIdentity(TrackSession* session, int32_t frame, int32_t box, int32_t identity,
                         std::vector<int32_t>* touched) {
    Status status = checkCell(*session, frame, box);
    if (!status.ok()) return status;
    if (identity < NO_IDENTITY || identity >= session->identityCount)
        return badArgument(formatString("%d is no identity of the session", identity));
    size_t k = (size_t)(frame - session->firstFrame);
    try {
        std::vector<TrackCellChange> step;
        Carry carry{session->tracks[k][(size_t)box], identity, NO_TRACK,
                    session->identities[k][(size_t)box]};
        int32_t holder = exchangeIdentity(session, k, box, identity, 1, &step);
        if (holder >= 0) carry.partner = session->tracks[k][(size_t)holder];
        if (carry.partner == carry.track) carry.partner = NO_TRACK;
        if (carry.track != NO_TRACK)
            for (size_t h = k + 1; h < session->tracks.size(); h++)
                if (!carryIntoFrame(session, carry, h, &step)) break;
        if (touched) *touched = framesOf(*session, step);
        if (!step.empty()) session->steps.push_back(TrackStep{frame, box, std::move(step)});
    } catch (const std::bad_alloc&) {
        return Status(StatusCode::outOfMemory, "no memory to carry the identity along its track");
    }
    return Status::success();
}

bool undoTrackStep(TrackSession* session, std::vector<int32_t>* touched) {
    if (session->steps.empty()) return false;
    std::vector<TrackCellChange> step = std::move(session->steps.back().cells);
    session->steps.pop_back();
    for (auto change = step.rbegin(); change != step.rend(); ++change) {
        session->identities[(size_t)change->frame][(size_t)change->box] = change->previousId;
        session->given[(size_t)change->frame][(size_t)change->box] = change->previouslyGiven;
    }
    if (touched) *touched = framesOf(*session, step);
    return true;
}

void acceptTrackFrame(TrackSession* session, int32_t frame) {
    if (!hasFrame(*session, frame)) return;
    std::vector<unsigned char>& given = session->given[(size_t)(frame - session->firstFrame)];
    std::fill(given.begin(), given.end(), 1);
}

int32_t trackFrameIdentity(const TrackSession& session, int32_t frame, int32_t box) {
    if (!hasCell(session, frame, box)) return NO_IDENTITY;
    return session.identities[(size_t)(frame - session.firstFrame)][(size_t)box];
}

bool trackIdentityGiven(const TrackSession& session, int32_t frame, int32_t box) {
    if (!hasCell(session, frame, box)) return false;
    return session.given[(size_t)(frame - session.firstFrame)][(size_t)box] != 0;
}
