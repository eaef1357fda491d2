// sequence_range.cpp - the frames and offset a program takes by default for a data directory.
#include "files/files.h"
#include "utils/conversion.h"
#include "utils/format.h"
#include "utils/paths.h"
#include "utils/status.h"

#include <dirent.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

namespace {

// The frame number of a box file's name: the name is the prefix's file part,
// "Bbox", the class, the number as %d writes it (no sign, no leading zero)
// and ".bin". -1 for any other name.
int64_t boxFileFrame(const std::string& name, const std::string& lead) {
    const std::string tail = ".bin";
    if (name.size() <= lead.size() + tail.size() || name.compare(0, lead.size(), lead) != 0 ||
        name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
        return -1;
    std::string digits = name.substr(lead.size(), name.size() - lead.size() - tail.size());
    if (digits.size() > 1 && digits[0] == '0') return -1;
    int64_t frame = -1;
    if (digits[0] == '-' || digits[0] == '+' ||
        !parseInteger(digits.c_str(), 0, INT32_MAX - 1, &frame))
        return -1;
    return frame;
}

Status framesPresent(const char* prefix, const char* className, SequenceRange* range) {
    char directory[PATH_BUFFER_SIZE];
    directoryPart(prefix, directory);
    std::string listed = directory[0] ? directory : ".";
    std::string lead = std::string(prefix).substr(strlen(directory)) + "Bbox" + className;
    DIR* folder = opendir(listed.c_str());
    if (!folder)
        return Status(StatusCode::unreadable,
                      "cannot list the directory " + listed + ": " + strerror(errno));
    int64_t first = -1, last = -1;
    while (dirent* entry = readdir(folder)) {
        int64_t frame = boxFileFrame(entry->d_name, lead);
        if (frame < 0) continue;
        if (first < 0 || frame < first) first = frame;
        if (frame > last) last = frame;
    }
    closedir(folder);
    if (first < 0)
        return Status(StatusCode::missing, std::string("no frames in ") + prefix +
                                               ": neither a sequence description " + prefix +
                                               "seqinfo.ini nor any box file " + prefix + "Bbox" +
                                               className + "{n}.bin");
    *range = SequenceRange{(int32_t)first, (int32_t)last, 0, 0};
    return Status::success();
}

Status findRange(const char* prefix, const char* className, SequenceRange* range) {
    char path[PATH_BUFFER_SIZE];
    if (!formName(path, PATH_BUFFER_SIZE, SEQUENCE_INFO_PATTERN, prefix))
        return Status(StatusCode::invalidArgument,
                      std::string("the directory prefix ") + prefix + " is too long");
    SequenceInfo info;
    Status read = readSequenceInfo(path, &info);
    if (read.code() == StatusCode::missing) return framesPresent(prefix, className, range);
    if (!read.ok()) return read;
    *range = SequenceRange{info.firstFrame, info.lastFrame, info.motOffset, 1};
    return Status::success();
}

} // namespace

Status findSequenceRange(const char* prefix, const char* className, SequenceRange* range) {
    try {
        return findRange(prefix, className, range);
    } catch (const std::bad_alloc&) {
        return Status(StatusCode::outOfMemory, "not enough memory to find the frames");
    }
}
