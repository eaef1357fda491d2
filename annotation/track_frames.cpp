// track_frames.cpp - the proposals along the tracks in an annotation run: the run's track
// session started from the directory, the frame on screen shown from it, the user's changes
// taken into it as corrections, and their undo saved.
#include "annotation/annotation.h"

#include "files/files.h"
#include "utils/console.h"
#include "utils/filesystem.h"
#include "utils/format.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

bool hasBoxFile(const char* directory, int32_t frame) {
    char name[TEXT_BUFFER_SIZE];
    return formName(name, TEXT_BUFFER_SIZE, BOX_FILE_PATTERN, directory, DEFAULT_CLASS, frame) &&
           isRegularFile(name);
}

// The frame's identity file when it holds one identity per box; empty otherwise.
std::vector<int32_t> savedIdentities(const char* directory, int32_t frame, size_t boxCount,
                                     int32_t identityCount) {
    char name[TEXT_BUFFER_SIZE];
    std::vector<Box> boxes(boxCount, Box{0, 0, 0, 0, 0, NO_IDENTITY});
    if (!formName(name, TEXT_BUFFER_SIZE, IDENTITY_FILE_PATTERN, directory, DEFAULT_CLASS, frame) ||
        !loadIdentities(name, boxes.data(), (int32_t)boxCount, identityCount, nullptr).ok())
        return {};
    std::vector<int32_t> ids;
    for (const Box& box : boxes)
        ids.push_back(box.id);
    return ids;
}

// Whether the session knows the frame with that many boxes: a box file that
// changed since the start leaves the frame to the plain session.
bool holdsFrame(const TrackSession& session, int32_t frame, int32_t boxCount) {
    int64_t k = (int64_t)frame - session.firstFrame;
    return k >= 0 && k < (int64_t)session.tracks.size() &&
           (int64_t)session.tracks[(size_t)k].size() == boxCount;
}

void copyIdentities(const TrackSession& session, int32_t frame, Box* boxes, int32_t boxCount) {
    for (int32_t b = 0; b < boxCount; b++)
        boxes[b].id = trackFrameIdentity(session, frame, b);
}

// Rewrites a frame other than the one on screen that an undo restored, when a
// valid identity file of it is there: the user left the frame with it.
void resaveFrame(const TrackSession& session, const SessionRules* rules, int32_t frame) {
    size_t boxCount = session.tracks[(size_t)(frame - session.firstFrame)].size();
    char name[TEXT_BUFFER_SIZE];
    if (!rules->save ||
        savedIdentities(rules->directory, frame, boxCount, session.identityCount).empty() ||
        !formName(name, TEXT_BUFFER_SIZE, IDENTITY_FILE_PATTERN, rules->directory, DEFAULT_CLASS,
                  frame))
        return;
    std::vector<Box> boxes(boxCount, Box{0, 0, 0, 0, 0, NO_IDENTITY});
    copyIdentities(session, frame, boxes.data(), (int32_t)boxCount);
    Status saved = saveIdentities(name, boxes.data(), (int32_t)boxCount);
    if (saved.ok())
        reportLine(rules->program, "saved %s", name);
    else
        warning("cannot save the identities of frame %d to %s: this work is not being kept\n",
                frame, saved.message().c_str());
}

} // namespace

Status startRunProposals(const SessionRules* rules, int32_t first, int32_t last,
                         int32_t identityCount, int32_t jobs, TrackSession* session,
                         TrackSource* source) {
    startTrackSession(first, {}, {}, identityCount, session);
    int32_t tracked = first, trackedLast = last;
    while (tracked <= last && !hasBoxFile(rules->directory, tracked))
        tracked++;
    while (trackedLast >= tracked && !hasBoxFile(rules->directory, trackedLast))
        trackedLast--;
    if (tracked > trackedLast)
        return Status(StatusCode::missing,
                      formatString("frames %d to %d have no box file", first, last));
    std::vector<std::vector<int32_t>> tracks;
    std::vector<int32_t> shortTracks;
    Status status =
        tracksOfRange(rules->directory, tracked, trackedLast, jobs, &tracks, &shortTracks, source);
    if (!status.ok()) return status;
    tracks.insert(tracks.begin(), (size_t)(tracked - first), {});
    std::vector<std::vector<int32_t>> saved;
    for (size_t k = 0; k < tracks.size(); k++)
        saved.push_back(
            savedIdentities(rules->directory, first + (int32_t)k, tracks[k].size(), identityCount));
    return startTrackSession(first, tracks, saved, identityCount, session, shortTracks);
}

void showTrackIdentities(const TrackSession& tracks, FrameSession* session) {
    if (!holdsFrame(tracks, session->frame, session->boxCount)) return;
    // A frame shown with proposals is annotated once it is left: it is saved then.
    for (int32_t b = 0; b < session->boxCount; b++)
        if (session->boxes[b].id != trackFrameIdentity(tracks, session->frame, b))
            session->touched = 1;
    copyIdentities(tracks, session->frame, session->boxes, session->boxCount);
    if (!startIdentityHistory(&session->history, session->boxes, session->boxCount))
        warning("no memory for the undo history of frame %d\n", session->frame);
}

int32_t takeTrackCorrections(TrackSession* tracks, FrameSession* session) {
    if (!holdsFrame(*tracks, session->frame, session->boxCount)) return 0;
    // Found before any is given: an exchange changes the session, not the boxes.
    std::vector<int32_t> changed;
    for (int32_t b = 0; b < session->boxCount; b++)
        if (session->boxes[b].id != trackFrameIdentity(*tracks, session->frame, b))
            changed.push_back(b);
    int32_t corrections = 0;
    for (int32_t b : changed)
        corrections +=
            giveTrackIdentity(tracks, session->frame, b, session->boxes[b].id, nullptr).ok();
    copyIdentities(*tracks, session->frame, session->boxes, session->boxCount);
    return corrections;
}

int32_t undoTrackCorrection(TrackSession* tracks, FrameSession* session,
                            const SessionRules* rules) {
    if (!holdsFrame(*tracks, session->frame, session->boxCount))
        return undoLastChange(session, rules);
    if (tracks->steps.empty() || tracks->steps.back().frame != session->frame) {
        reportLine(rules->program, "nothing to undo in frame %d", session->frame);
        return 0;
    }
    const TrackStep& step = tracks->steps.back();
    int32_t box = step.box, previous = NO_IDENTITY, others = (int32_t)step.cells.size();
    for (const TrackCellChange& cell : step.cells)
        if (cell.box == box && cell.frame == session->frame - tracks->firstFrame) {
            previous = cell.previousId;
            others--;
        }
    std::vector<int32_t> touched;
    undoTrackStep(tracks, &touched);
    // Box numbers as the box file counts its rows, from 1.
    std::string back = previous == NO_IDENTITY ? std::string("no identity")
                                               : "identity " + std::to_string(previous);
    if (others == 0)
        reportLine(rules->program, "undo: box %d of frame %d back to %s", box + 1, session->frame,
                   back.c_str());
    else
        reportLine(rules->program,
                   "undo: box %d of frame %d back to %s, and %d more %s along the tracks up to "
                   "frame %d",
                   box + 1, session->frame, back.c_str(), others, others == 1 ? "box" : "boxes",
                   touched.back());
    copyIdentities(*tracks, session->frame, session->boxes, session->boxCount);
    for (int32_t frame : touched)
        if (frame != session->frame) resaveFrame(*tracks, rules, frame);
    return 1;
}
