// session.cpp - the rules of one frame's annotation session: loading, holding and saving the
// identity file and undo.
#include "annotation/annotation.h"

#include "files/files.h"
#include "utils/console.h"
#include "utils/format.h"

#include <cstdint>

void saveFrameIdentities(const FrameSession* session, const SessionRules* rules) {
    if (!rules->save || session->saveHeld || !session->touched) return;
    Status saved = saveIdentities(session->identityFile, session->boxes, session->boxCount);
    if (saved.ok()) {
        reportLine(rules->program, "saved %s", session->identityFile);
        return;
    }
    // Said at once and every time: the user must know the clicks are not kept.
    warning("cannot save the identities of frame %d to %s: this work is not being kept\n",
            session->frame, saved.message().c_str());
}

static int32_t countIdentified(const Box* boxes, int32_t count) {
    int32_t identified = 0;
    for (int32_t i = 0; i < count; i++)
        identified += boxes[i].id != NO_IDENTITY;
    return identified;
}

// Applies the frame's identity file; a file that cannot be taken is named,
// left as it is, and replaced only once the user changes an identity.
static void loadFrameIdentities(FrameSession* session, const SessionRules* rules) {
    int64_t fileBytes = 0;
    const char* name = session->identityFile;
    Status read =
        loadIdentities(name, session->boxes, session->boxCount, session->paletteSize, &fileBytes);
    session->saveHeld = !read.ok() && read.code() != StatusCode::missing;
    if (read.ok())
        reportLine(rules->program, "loaded %s: %d boxes, %d with an identity", name,
                   session->boxCount, countIdentified(session->boxes, session->boxCount));
    else if (read.code() == StatusCode::malformed && !holdsValueCount(fileBytes, session->boxCount))
        warning("the identity file %s holds %d values for the %d boxes of frame %d: it is left "
                "as it is and the frame starts without identities\n",
                name, (int32_t)(fileBytes / (int64_t)sizeof(double)), session->boxCount,
                session->frame);
    else if (read.code() == StatusCode::malformed)
        warning("the identity file %s holds a value that is no identity from -1 to %d: it is "
                "left as it is and the frame starts without identities\n",
                name, session->paletteSize - 1);
    else if (read.code() != StatusCode::missing)
        warning("cannot read the identity file %s (%s): it is left as it is and the frame starts "
                "without identities\n",
                name, readFailureText(read.code()));
}

// The frame as loaded, its identity file applied, is the state that undo goes
// back to.
void beginFrameSession(FrameSession* session, const SessionRules* rules, int32_t frame, Box* boxes,
                       int32_t boxCount, int32_t paletteSize) {
    session->frame = frame;
    session->boxes = boxes;
    session->boxCount = boxCount;
    session->paletteSize = paletteSize;
    session->touched = 0;
    formName(session->identityFile, TEXT_BUFFER_SIZE, IDENTITY_FILE_PATTERN, rules->directory,
             DEFAULT_CLASS, frame);
    loadFrameIdentities(session, rules);
    if (!startIdentityHistory(&session->history, boxes, boxCount))
        warning("no memory for the undo history of frame %d\n", frame);
}

int32_t noteIdentityChanges(FrameSession* session, const SessionRules* rules) {
    int32_t changes = takeIdentityChanges(&session->history, session->boxes);
    if (changes == 0) return 0;
    session->saveHeld = 0;
    session->touched = 1;
    saveFrameIdentities(session, rules);
    return changes;
}

int32_t undoLastChange(FrameSession* session, const SessionRules* rules) {
    IdentityChange undone;
    if (!undoIdentityChange(&session->history, session->boxes, &undone)) {
        reportLine(rules->program, "nothing to undo in frame %d", session->frame);
        return 0;
    }
    // Box numbers as the box file counts its rows, from 1.
    if (undone.previousId == NO_IDENTITY)
        reportLine(rules->program, "undo: box %d of frame %d back to no identity", undone.box + 1,
                   session->frame);
    else
        reportLine(rules->program, "undo: box %d of frame %d back to identity %d", undone.box + 1,
                   session->frame, undone.previousId);
    session->touched = 1;
    saveFrameIdentities(session, rules);
    return 1;
}

void releaseFrameSession(FrameSession* session) {
    releaseIdentityHistory(&session->history);
    session->boxes = nullptr;
    session->boxCount = 0;
}
