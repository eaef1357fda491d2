// fuzz_read_sequence_info.cpp - fuzz target of readSequenceInfo and writeSequenceInfo:
// a description that reads obeys its invariants and, written back, reads again
// as the same description and the same bytes; a refused one is named.
#include "files/files.h"
#include "fuzz/support.h"

#include <cmath>
#include <cstring>
#include <string>

enum { INPUT_SLOT };

static int sameInfo(const SequenceInfo& a, const SequenceInfo& b) {
    return a.name == b.name && a.imageDirectory == b.imageDirectory &&
           memcmp(&a.frameRate, &b.frameRate, sizeof a.frameRate) == 0 && a.length == b.length &&
           a.imageWidth == b.imageWidth && a.imageHeight == b.imageHeight &&
           a.imageExtension == b.imageExtension && a.firstFrame == b.firstFrame &&
           a.lastFrame == b.lastFrame && a.motOffset == b.motOffset &&
           a.hasMinConfidence == b.hasMinConfidence &&
           memcmp(&a.minConfidence, &b.minConfidence, sizeof a.minConfidence) == 0;
}

static void checkInvariants(const SequenceInfo& info) {
    FUZZ_CHECK(!info.name.empty() && !info.imageDirectory.empty() && !info.imageExtension.empty());
    FUZZ_CHECK(info.frameRate > 0 && std::isfinite(info.frameRate));
    FUZZ_CHECK(info.length >= 1 && info.imageWidth >= 1 && info.imageHeight >= 1);
    FUZZ_CHECK(info.firstFrame >= 0 &&
               (int64_t)info.lastFrame - info.firstFrame + 1 == info.length);
    FUZZ_CHECK((int64_t)info.firstFrame + info.motOffset >= 0);
    FUZZ_CHECK(!info.hasMinConfidence || std::isfinite(info.minConfidence));
}

// What reads back is what was written, and writing it again gives the same bytes.
static void checkWriteBack(const SequenceInfo& info) {
    FUZZ_CHECK(writeSequenceInfo(fuzzCopyPath(), info).ok());
    const std::string written = fuzzCopyBytes();
    SequenceInfo again;
    FUZZ_CHECK(readSequenceInfo(fuzzCopyPath(), &again).ok());
    FUZZ_CHECK(sameInfo(info, again));
    FUZZ_CHECK(writeSequenceInfo(fuzzCopyPath(), again).ok());
    FUZZ_CHECK(fuzzCopyBytes() == written);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* path = fuzzFile(INPUT_SLOT, data, size);
    SequenceInfo info;
    info.name = "untouched";
    Status status = readSequenceInfo(path, &info);
    if (!status.ok()) {
        FUZZ_CHECK(status.code() == StatusCode::malformed);
        FUZZ_CHECK(status.message().compare(0, strlen(path), path) == 0);
        FUZZ_CHECK(info.name == "untouched");
        return 0;
    }
    checkInvariants(info);
    checkWriteBack(info);
    return 0;
}
