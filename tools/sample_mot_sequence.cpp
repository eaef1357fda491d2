// sample_mot_sequence.cpp - a benchmark sequence folder as it is: its description, images,
// detections and ground truth.
#include "tools/sample.h"

#include "files/files.h"
#include "utils/filesystem.h"
#include "utils/format.h"
#include "utils/status.h"

#include <new>
#include <string>

namespace {

const char* const FOLDER_DESCRIPTION = "seqinfo.ini";
const char* const FOLDER_DETECTIONS = "det/det.txt";
const char* const FOLDER_GROUND_TRUTH = "gt/gt.txt";
// The benchmark names the image of frame n by n in six digits.
const char* const IMAGE_NUMBER = "%06d";

// The folder with one trailing '/'.
std::string folderPrefix(const char* folder) {
    std::string prefix = folder;
    while (prefix.size() > 1 && prefix.back() == '/')
        prefix.pop_back();
    return prefix + "/";
}

// A printf pattern that forms the text as it is: every '%' doubled.
std::string literalPattern(const std::string& text) {
    std::string pattern;
    for (char c : text) {
        pattern += c;
        if (c == '%') pattern += '%';
    }
    return pattern;
}

// The path when it names a regular file, else the empty string.
std::string presentFile(const std::string& path) {
    return isRegularFile(path.c_str()) ? path : std::string();
}

Status openFolder(const char* folder, MotSequenceFolder* sequence) {
    if (!isDirectory(folder))
        return Status(StatusCode::missing,
                      std::string("the sequence folder ") + folder + " is not a directory");
    std::string prefix = folderPrefix(folder);
    std::string description = prefix + FOLDER_DESCRIPTION;
    MotSequenceFolder found;
    Status read = readSequenceInfo(description.c_str(), &found.info);
    if (!read.ok()) return read;
    found.imagePattern = literalPattern(prefix + found.info.imageDirectory + "/") + IMAGE_NUMBER +
                         literalPattern(found.info.imageExtension);
    found.detections = presentFile(prefix + FOLDER_DETECTIONS);
    found.groundTruth = presentFile(prefix + FOLDER_GROUND_TRUTH);
    *sequence = found;
    return Status::success();
}

} // namespace

Status openMotSequenceFolder(const char* folder, MotSequenceFolder* sequence) {
    try {
        return openFolder(folder, sequence);
    } catch (const std::bad_alloc&) {
        return failure(StatusCode::outOfMemory, "not enough memory to read the sequence folder %s",
                       folder);
    }
}
