// sample_directory.cpp - the staging of a sample data directory beside its
// target and the moving of its files in, so that a failed run changes nothing.
#include "tools/sample.h"

#include "utils/filesystem.h"
#include "utils/format.h"
#include "utils/parallel.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

const char* const STAGING_SUFFIX = ".tmp-XXXXXX";
const mode_t DIRECTORY_MODE = 0777;
// Inside the staging directory; no sample file has this name.
const char* const BACKUP_FOLDER = ".replaced";
// Room for the staging suffix and the longest file name of a sample.
enum { FILE_NAME_ROOM = 64 };

// Copies directory without its trailing separators ("/" stays "/").
static int targetName(const char* directory, char* target) {
    size_t length = strlen(directory);
    while (length > 1 && directory[length - 1] == '/')
        length--;
    if (length == 0 || length + FILE_NAME_ROOM >= PATH_BUFFER_SIZE) return 0;
    memcpy(target, directory, length);
    target[length] = '\0';
    return 1;
}

// The creation mode a plain mkdir would give, for the staging directory that
// may become the target; mkdtemp makes it private.
static mode_t usualDirectoryMode(void) {
    mode_t mask = umask(0);
    umask(mask);
    return DIRECTORY_MODE & ~mask;
}

// A failure with the system's reason that errno holds.
static Status systemFailure(StatusCode code, const char* what, const char* path) {
    return failure(code, "%s %s: %s", what, path, strerror(errno));
}

Status beginSampleDirectory(const char* directory, int32_t firstFrame, int32_t lastFrame,
                            SampleDirectory* sample) {
    sample->target[0] = '\0';
    sample->staging[0] = '\0';
    sample->firstFrame = firstFrame;
    sample->lastFrame = lastFrame;
    if (!targetName(directory, sample->target))
        return failure(StatusCode::invalidArgument,
                       "the directory name \"%s\" is empty or too long", directory);
    sample->targetExisted = access(sample->target, F_OK) == 0;
    if (sample->targetExisted && !isDirectory(sample->target))
        return failure(StatusCode::writeFailed, "%s exists and is not a directory", sample->target);
    if (sample->targetExisted && access(sample->target, W_OK | X_OK) != 0)
        return systemFailure(StatusCode::writeFailed, "cannot write into the directory",
                             sample->target);
    // targetName left room for the suffix and the separator.
    formName(sample->staging, PATH_BUFFER_SIZE, "%s%s", sample->target, STAGING_SUFFIX);
    if (!mkdtemp(sample->staging)) {
        sample->staging[0] = '\0';
        return systemFailure(StatusCode::writeFailed, "cannot create the directory",
                             sample->target);
    }
    chmod(sample->staging, usualDirectoryMode());
    size_t length = strlen(sample->staging);
    sample->staging[length] = '/';
    sample->staging[length + 1] = '\0';
    return Status::success();
}

// ---- The description and the ground truth as given ------------------------------

Status writeSampleDescription(const SampleDirectory* sample, const SequenceInfo& info) {
    char path[PATH_BUFFER_SIZE];
    formName(path, PATH_BUFFER_SIZE, SEQUENCE_INFO_PATTERN, sample->staging);
    Status written = writeSequenceInfo(path, info);
    if (written.ok()) return written;
    return failure(written.code(), "cannot write the sequence description: %s",
                   written.message().c_str());
}

Status keepGroundTruthText(const SampleDirectory* sample, const char* path) {
    char kept[PATH_BUFFER_SIZE];
    formName(kept, PATH_BUFFER_SIZE, TRUTH_TEXT_PATTERN, sample->staging);
    std::string bytes;
    Status read = readFileBytes(path, SIZE_MAX, &bytes);
    if (!read.ok())
        return failure(read.code(), "cannot keep the ground truth: %s", read.message().c_str());
    Status written = writeBytesAtomic(kept, bytes.data(), bytes.size());
    if (written.ok()) return written;
    return failure(written.code(), "cannot write %s", written.message().c_str());
}

// ---- Moving the files in --------------------------------------------------------

// The staging directory without its trailing separator.
static std::string stagingDirectory(const SampleDirectory* sample) {
    std::string staging = sample->staging;
    if (!staging.empty()) staging.pop_back();
    return staging;
}

// The names of the entries of a directory; false when it cannot be listed.
static bool listDirectory(const std::string& directory, std::vector<std::string>* names) {
    std::error_code listing;
    fs::directory_iterator entry(directory, listing);
    for (; !listing && entry != fs::directory_iterator(); entry.increment(listing))
        names->push_back(entry->path().filename().string());
    return !listing;
}

// A frame number as the patterns' %d writes it: 0, or an optional minus and
// digits without a leading zero, into *number. Returns the text after it;
// null when none.
static const char* readFrameNumber(const char* text, long long* number) {
    char* end = nullptr;
    if (*text == '0') {
        *number = 0;
        return text + 1;
    }
    const char* digits = *text == '-' ? text + 1 : text;
    if (*digits < '1' || *digits > '9') return nullptr;
    *number = strtoll(text, &end, 10);
    return end;
}

enum { MAX_NAME_NUMBERS = 2 }; // a pair file names two frames

namespace {

// The frame numbers in a file name.
struct NameNumbers {
    long long values[MAX_NAME_NUMBERS];
    int count;
};

} // namespace

// Whether name is what pattern forms with the empty prefix, the default class
// and any frame numbers, which go into numbers. A %d is always followed by
// text that is no digit.
static bool matchesFilePattern(const char* name, const char* pattern, NameNumbers* numbers) {
    int strings = 0;
    numbers->count = 0;
    while (*pattern && name) {
        if (pattern[0] == '%' && pattern[1] == 's') {
            const char* text = strings++ == 0 ? "" : DEFAULT_CLASS; // the prefix, then the class
            size_t length = strlen(text);
            name = strncmp(name, text, length) == 0 ? name + length : nullptr;
            pattern += 2;
        } else if (pattern[0] == '%' && pattern[1] == 'd' && numbers->count < MAX_NAME_NUMBERS) {
            name = readFrameNumber(name, &numbers->values[numbers->count++]);
            pattern += 2;
        } else {
            name = *name == *pattern ? name + 1 : nullptr;
            pattern++;
        }
    }
    return name && *name == '\0' && *pattern == '\0';
}

namespace {

// What a directory entry is to a run over a range of frames.
enum EntryKind {
    NOT_A_SAMPLE_FILE,    // a user's file, or anything else
    FILE_OF_THE_RANGE,    // a sample file that names a frame of the range
    FILE_OF_OTHER_FRAMES, // a sample file of frames outside the range only
    FILE_OF_THE_SEQUENCE  // a sample file of no frame: the truth's lists, the description
};

} // namespace

static EntryKind entryKind(const std::string& name, const SampleDirectory* sample) {
    const char* const framePatterns[] = {FRAME_IMAGE_PATTERN,   BOX_FILE_PATTERN,
                                         TRUTH_FILE_PATTERN,    NODE_FILE_PATTERN,
                                         WEIGHTS_FILE_PATTERN,  ASSOCIATION_FILE_PATTERN,
                                         CONFLICT_FILE_PATTERN, APPEARANCE_FILE_PATTERN};
    const char* const sequencePatterns[] = {TRUTH_IDS_PATTERN, SEQUENCE_INFO_PATTERN,
                                            TRUTH_TEXT_PATTERN};
    NameNumbers numbers;
    for (const char* pattern : framePatterns) {
        if (!matchesFilePattern(name.c_str(), pattern, &numbers)) continue;
        for (int k = 0; k < numbers.count; k++)
            if (numbers.values[k] >= sample->firstFrame && numbers.values[k] <= sample->lastFrame)
                return FILE_OF_THE_RANGE;
        return FILE_OF_OTHER_FRAMES;
    }
    for (const char* pattern : sequencePatterns)
        if (matchesFilePattern(name.c_str(), pattern, &numbers)) return FILE_OF_THE_SEQUENCE;
    return NOT_A_SAMPLE_FILE;
}

// The old files that the new sample of the range leaves no place for: its
// frames' files that this run did not make (a wider gap's pairs, say), and
// when no other frames' files are left, the sequence's files it did not make
// (the ground truth of an earlier sample, say). Files of other frames stay,
// so that a sequence can be made range by range, and so do their sequence's.
static std::vector<std::string> staleFiles(const SampleDirectory* sample,
                                           const std::vector<std::string>& names,
                                           const std::set<std::string>& made) {
    std::vector<std::string> stale, sequenceFiles;
    bool otherFramesStay = false;
    for (const std::string& name : names) {
        if (made.count(name)) continue;
        EntryKind kind = entryKind(name, sample);
        if (kind == FILE_OF_THE_RANGE) stale.push_back(name);
        if (kind == FILE_OF_OTHER_FRAMES) otherFramesStay = true;
        if (kind == FILE_OF_THE_SEQUENCE) sequenceFiles.push_back(name);
    }
    if (!otherFramesStay) stale.insert(stale.end(), sequenceFiles.begin(), sequenceFiles.end());
    return stale;
}

// Removes the target's stale files (staleFiles).
static Status removeStaleFiles(const SampleDirectory* sample, const std::set<std::string>& made) {
    const char* target = sample->target;
    std::vector<std::string> names;
    if (!listDirectory(target, &names))
        return failure(StatusCode::writeFailed,
                       "the new sample is in place, but the directory %s cannot be listed", target);
    for (const std::string& name : staleFiles(sample, names, made)) {
        std::string path = std::string(target) + "/" + name;
        if (unlink(path.c_str()) != 0 && errno != ENOENT)
            return systemFailure(StatusCode::writeFailed,
                                 "the new sample is in place, but cannot remove the old file",
                                 path.c_str());
    }
    return Status::success();
}

// An entry of the target that a staged file would replace must be a file:
// renaming over a directory fails, and only after other files were replaced.
static Status checkReplaceable(const char* target, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        std::string path = std::string(target) + "/" + name;
        struct stat status;
        if (lstat(path.c_str(), &status) != 0 || S_ISREG(status.st_mode)) continue;
        return failure(StatusCode::writeFailed, "cannot replace %s: it is not a file",
                       path.c_str());
    }
    return Status::success();
}

namespace {

// The files moved so far, for putting everything back after a failure.
struct MoveRecord {
    std::vector<std::string> movedIn;  // new files now in the target
    std::vector<std::string> setAside; // old files now in the backup folder
};

} // namespace

// Undoes a move part way, newest step first, so that the target holds its
// old files again; a step that fails here is past repair and is skipped.
static void putBack(const std::string& staging, const std::string& backup, const char* target,
                    const MoveRecord& record) {
    for (const std::string& name : record.movedIn)
        rename((std::string(target) + "/" + name).c_str(), (staging + "/" + name).c_str());
    for (const std::string& name : record.setAside)
        rename((backup + "/" + name).c_str(), (std::string(target) + "/" + name).c_str());
}

namespace {

// The staged files compared with the target's, one task a name.
struct Comparison {
    const std::string* staging;
    const char* target;
    const std::vector<std::string>* names;
    std::vector<unsigned char> changed; // 1 for each name whose file stays staged
};

} // namespace

static void dropIfUnchanged(int32_t index, void* context) {
    Comparison* comparison = (Comparison*)context;
    const std::string& name = (*comparison->names)[(size_t)index];
    std::string from = *comparison->staging + "/" + name;
    std::string to = std::string(comparison->target) + "/" + name;
    if (holdSameBytes(from.c_str(), to.c_str()) && unlink(from.c_str()) == 0)
        comparison->changed[(size_t)index] = 0;
}

// Removes the staged files whose target file already holds their bytes, on
// every core, and returns the names of the others in their order. The old
// file stays as it is, times and all. Done before the sync: a file not yet on
// disk goes at little cost, while one that was would cost freeing its blocks,
// about a millisecond.
static std::vector<std::string> dropUnchanged(const std::string& staging, const char* target,
                                              const std::vector<std::string>& names) {
    Comparison comparison = {&staging, target, &names, std::vector<unsigned char>(names.size(), 1)};
    runParallel((int32_t)names.size(), availableCores(), dropIfUnchanged, nullptr, &comparison);
    std::vector<std::string> changed;
    for (size_t k = 0; k < names.size(); k++)
        if (comparison.changed[k]) changed.push_back(names[k]);
    return changed;
}

// Moves one staged file into the target, setting an old file of its name aside.
static int moveOneIn(const std::string& staging, const std::string& backup, const char* target,
                     const std::string& name, MoveRecord* record) {
    std::string to = std::string(target) + "/" + name;
    std::string from = staging + "/" + name;
    if (access(to.c_str(), F_OK) == 0) {
        if (rename(to.c_str(), (backup + "/" + name).c_str()) != 0) return 0;
        record->setAside.push_back(name);
    }
    if (rename(from.c_str(), to.c_str()) != 0) return 0;
    record->movedIn.push_back(name);
    return 1;
}

// One sync for the whole run puts every staged file on disk before any name
// in the target points to it.
static Status syncStaged(const SampleDirectory* sample) {
    Status synced = syncFileSystem(sample->staging);
    if (synced.ok()) return synced;
    return failure(synced.code(), "cannot sync the files staged in %s: %s", sample->staging,
                   synced.message().c_str());
}

// Moves every staged file into the existing target, replacing files of the
// same name. The old files wait in a backup folder of the staging directory
// until all new ones are in, so that a failure part way leaves the target as
// it was; discardSampleDirectory then removes them.
static Status moveFilesIn(SampleDirectory* sample) {
    std::string staging = stagingDirectory(sample);
    std::vector<std::string> names;
    if (!listDirectory(staging, &names))
        return failure(StatusCode::writeFailed, "cannot list the directory %s", staging.c_str());
    std::vector<std::string> changed = dropUnchanged(staging, sample->target, names);
    Status moved = syncStaged(sample);
    if (moved.ok()) moved = checkReplaceable(sample->target, changed);
    if (!moved.ok()) return moved;
    std::string backup = staging + "/" + BACKUP_FOLDER;
    if (mkdir(backup.c_str(), DIRECTORY_MODE) != 0)
        return systemFailure(StatusCode::writeFailed, "cannot create the directory",
                             backup.c_str());
    MoveRecord record;
    for (const std::string& name : changed) {
        if (moveOneIn(staging, backup, sample->target, name, &record)) continue;
        moved = failure(StatusCode::writeFailed, "cannot move %s into %s: %s", name.c_str(),
                        sample->target, strerror(errno));
        putBack(staging, backup, sample->target, record);
        return moved;
    }
    std::set<std::string> made(names.begin(), names.end());
    made.insert(sample->keptFiles.begin(), sample->keptFiles.end());
    return removeStaleFiles(sample, made);
}

// Puts the names of the moved files on disk, as the staged bytes were.
static Status syncNames(const SampleDirectory* sample) {
    Status synced = syncFileSystem(sample->target);
    if (synced.ok()) return synced;
    return failure(synced.code(),
                   "the new sample is in place, but the directory %s cannot be synced: %s",
                   sample->target, synced.message().c_str());
}

Status commitSampleDirectory(SampleDirectory* sample) {
    if (!sample->targetExisted) {
        // A new target is the staging directory itself, renamed in one step.
        Status synced = syncStaged(sample);
        if (!synced.ok()) {
            discardSampleDirectory(sample);
            return synced;
        }
        if (rename(stagingDirectory(sample).c_str(), sample->target) == 0) {
            sample->staging[0] = '\0';
            return syncNames(sample);
        }
        if (!isDirectory(sample->target)) {
            Status failed = systemFailure(StatusCode::writeFailed, "cannot create the directory",
                                          sample->target);
            discardSampleDirectory(sample);
            return failed;
        }
    }
    Status moved = moveFilesIn(sample);
    discardSampleDirectory(sample);
    return moved.ok() ? syncNames(sample) : moved;
}

void discardSampleDirectory(SampleDirectory* sample) {
    if (!sample->staging[0]) return;
    std::error_code ignored;
    fs::remove_all(stagingDirectory(sample), ignored);
    sample->staging[0] = '\0';
}
