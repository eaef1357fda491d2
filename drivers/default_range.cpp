// default_range.cpp - the frames and offset a program takes when its command line names none.
#include "drivers/drivers.h"

#include "files/files.h"
#include "utils/status.h"
#include "utils/utils.h"

int takeDefaultRange(const char* program, const char* prefix, const char* className, int32_t* first,
                     int32_t* last, int32_t* motOffset) {
    bool offsetSet = !motOffset || *motOffset != UNSET_OFFSET;
    if (*first != UNSET_FRAME && *last != UNSET_FRAME && offsetSet) return 1;
    SequenceRange range = {};
    Status found = findSequenceRange(prefix, className, &range);
    if (!found.ok()) {
        reportLine(program, "%s", found.message().c_str());
        return 0;
    }
    if (*first == UNSET_FRAME) *first = range.first;
    if (*last == UNSET_FRAME) *last = range.last;
    if (!offsetSet) *motOffset = range.motOffset;
    return 1;
}
