// identity_history.cpp - the identity changes of a frame, found by comparison and undone one by
// one.
#include "annotation/annotation.h"

#include "utils/arrays.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

int startIdentityHistory(IdentityHistory* history, const Box* boxes, int32_t count) {
    releaseIdentityHistory(history);
    if (count <= 0) return 1;
    history->knownIds = (int32_t*)malloc((size_t)count * sizeof(int32_t));
    if (!history->knownIds) return 0;
    history->boxCount = count;
    for (int32_t i = 0; i < count; i++)
        history->knownIds[i] = boxes[i].id;
    return 1;
}

// A change that cannot be kept for lack of memory stays in the boxes (and is
// saved); only its undo is lost, since a failed growth keeps the old block
// and with it every earlier change.
static void pushChange(IdentityHistory* history, int32_t box, int32_t previousId) {
    if (history->changeCount == history->changeCapacity) {
        int capacity = growArray((void**)&history->changes, history->changeCapacity,
                                 (int)sizeof(IdentityChange));
        if (capacity == 0) return;
        history->changeCapacity = capacity;
    }
    history->changes[history->changeCount].box = box;
    history->changes[history->changeCount].previousId = previousId;
    history->changeCount++;
}

int32_t takeIdentityChanges(IdentityHistory* history, const Box* boxes) {
    int32_t found = 0;
    for (int32_t i = 0; i < history->boxCount; i++) {
        if (boxes[i].id == history->knownIds[i]) continue;
        pushChange(history, i, history->knownIds[i]);
        history->knownIds[i] = boxes[i].id;
        found++;
    }
    return found;
}

int undoIdentityChange(IdentityHistory* history, Box* boxes, IdentityChange* undone) {
    if (history->changeCount == 0) return 0;
    IdentityChange change = history->changes[--history->changeCount];
    boxes[change.box].id = change.previousId;
    history->knownIds[change.box] = change.previousId;
    if (undone) *undone = change;
    return 1;
}

void releaseIdentityHistory(IdentityHistory* history) {
    free(history->knownIds);
    free(history->changes);
    memset(history, 0, sizeof *history);
}
