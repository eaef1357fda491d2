// sample_directory.cpp - writing a complete sample data directory: staged
// beside the target, then moved in, so that a failed run changes nothing.
#include "tools/sample.h"

#include "utils/filesystem.h"
#include "utils/format.h"

#include <opencv2/imgcodecs.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <mutex>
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

int beginSampleDirectory(const char* directory, SampleDirectory* sample, char* error) {
    sample->target[0] = '\0';
    sample->staging[0] = '\0';
    if (!targetName(directory, sample->target)) {
        failWith(error, SAMPLE_ERROR_SIZE, "the directory name \"%s\" is empty or too long",
                 directory);
        return 0;
    }
    sample->targetExisted = access(sample->target, F_OK) == 0;
    if (sample->targetExisted && !isDirectory(sample->target)) {
        failWith(error, SAMPLE_ERROR_SIZE, "%s exists and is not a directory", sample->target);
        return 0;
    }
    if (sample->targetExisted && access(sample->target, W_OK | X_OK) != 0) {
        failWith(error, SAMPLE_ERROR_SIZE, "cannot write into the directory %s: %s", sample->target,
                 strerror(errno));
        return 0;
    }
    // targetName left room for the suffix and the separator.
    formName(sample->staging, PATH_BUFFER_SIZE, "%s%s", sample->target, STAGING_SUFFIX);
    if (!mkdtemp(sample->staging)) {
        failWith(error, SAMPLE_ERROR_SIZE, "cannot create the directory %s: %s", sample->target,
                 strerror(errno));
        sample->staging[0] = '\0';
        return 0;
    }
    chmod(sample->staging, usualDirectoryMode());
    size_t length = strlen(sample->staging);
    sample->staging[length] = '/';
    sample->staging[length + 1] = '\0';
    return 1;
}

// ---- Writing the files --------------------------------------------------------

static int writeImage(const char* path, const cv::Mat& image) {
    try {
        return cv::imwrite(path, image) ? 1 : 0;
    } catch (const cv::Exception&) {
        return 0;
    }
}

namespace {

// What the parallel tasks share; the first failure's reason is kept.
struct WriteRun {
    const SampleDirectory* sample;
    const SampleFrame* frames;
    BoxAppearance** looks;
    cv::Mat background; // of the whole range, for the appearance files
    const SampleContent* content;
    int32_t gap; // the pairs (n, n + gap) being written
    std::atomic<int> failed;
    std::mutex errorLock;
    char* error;
};

} // namespace

// Keeps the reason of the run's first failure: what failed, on which file, and
// the system's reason when errorNumber is not 0.
static void failRun(WriteRun* run, const char* what, const char* path, int errorNumber) {
    std::lock_guard<std::mutex> hold(run->errorLock);
    if (!run->failed)
        failWith(run->error, SAMPLE_ERROR_SIZE, "%s %s%s%s", what, path, errorNumber ? ": " : "",
                 errorNumber ? strerror(errorNumber) : "");
    run->failed = 1;
}

// failRun for a failed Status, whose message names the file and the reason.
static void failRunWith(WriteRun* run, const char* what, const Status& failed) {
    std::lock_guard<std::mutex> hold(run->errorLock);
    if (!run->failed)
        failWith(run->error, SAMPLE_ERROR_SIZE, "%s %s", what, failed.message().c_str());
    run->failed = 1;
}

// Writes the appearance file of the frame; 0 (the run failed) when it cannot.
static int writeFrameAppearance(WriteRun* run, const SampleFrame& frame, int32_t number) {
    char path[PATH_BUFFER_SIZE];
    formName(path, PATH_BUFFER_SIZE, APPEARANCE_FILE_PATTERN, run->sample->staging, DEFAULT_CLASS,
             number);
    std::vector<double> descriptors;
    if (!describeAppearance(frame.image, run->background, frame.boxes.data(), frame.boxCount(),
                            &descriptors)) {
        failRun(run, "cannot take the appearance of the boxes of", path, ENOMEM);
        return 0;
    }
    Status written = writeAppearance(path, descriptors);
    if (written.ok()) return 1;
    std::lock_guard<std::mutex> hold(run->errorLock);
    if (!run->failed) failWith(run->error, SAMPLE_ERROR_SIZE, "%s", written.message().c_str());
    run->failed = 1;
    return 0;
}

static void writeFrame(int32_t index, void* context) {
    WriteRun* run = (WriteRun*)context;
    if (run->failed) return;
    const SampleFrame& frame = run->frames[index];
    const char* prefix = run->sample->staging;
    int32_t number = run->content->firstFrame + index;
    char path[PATH_BUFFER_SIZE];
    errno = 0;
    formName(path, PATH_BUFFER_SIZE, FRAME_IMAGE_PATTERN, prefix, number);
    if (!writeImage(path, frame.image))
        return failRun(run, "cannot write the frame image", path, errno);
    run->looks[index] = describeBoxes(frame.image, frame.boxes.data(), frame.boxCount());
    if (!run->looks[index] && frame.boxCount() > 0)
        return failRun(run, "cannot take the box colours of", path, ENOMEM);
    formName(path, PATH_BUFFER_SIZE, BOX_FILE_PATTERN, prefix, DEFAULT_CLASS, number);
    if (!writeBoxes(path, frame.boxes.data(), frame.boxCount()))
        return failRun(run, "cannot write the box file", path, errno);
    if (!writeFrameAppearance(run, frame, number)) return;
    formName(path, PATH_BUFFER_SIZE, TRUTH_FILE_PATTERN, prefix, DEFAULT_CLASS, number);
    // The truth is an identity file, the same as the annotation's.
    if (!run->content->withTruth) return;
    Status saved = saveIdentities(path, frame.boxes.data(), frame.boxCount());
    if (!saved.ok()) failRunWith(run, "cannot write the identity file", saved);
}

static void writePair(int32_t index, void* context) {
    WriteRun* run = (WriteRun*)context;
    if (run->failed) return;
    int32_t gap = run->gap;
    const SampleFrame& first = run->frames[index];
    const SampleFrame& second = run->frames[index + gap];
    int32_t number = run->content->firstFrame + index;
    char path[PATH_BUFFER_SIZE];
    formName(path, PATH_BUFFER_SIZE, NODE_FILE_PATTERN, run->sample->staging, DEFAULT_CLASS, number,
             number + gap);
    CandidateMatches matches;
    if (!findGapCandidates(first.boxes.data(), run->looks[index], first.boxCount(),
                           second.boxes.data(), run->looks[index + gap], second.boxCount(), gap,
                           run->content->model, &matches))
        return failRun(run, "cannot find the candidates of", path, ENOMEM);
    errno = 0;
    if (!writeCandidateFiles(run->sample->staging, number, number + gap, &matches))
        failRun(run, "cannot write the candidate files of", path, errno);
    releaseCandidates(&matches);
}

int writeSampleFiles(const SampleDirectory* sample, const SampleFrame* frames, int32_t count,
                     const SampleContent& content, char* error) {
    BoxAppearance** looks = (BoxAppearance**)calloc((size_t)count, sizeof(BoxAppearance*));
    if (!looks && count > 0) {
        failWith(error, SAMPLE_ERROR_SIZE, "not enough memory to write the sample");
        return 0;
    }
    WriteRun run;
    run.sample = sample;
    run.frames = frames;
    run.looks = looks;
    run.content = &content;
    run.failed = 0;
    run.error = error;
    if (count > 0 && !modelBackground(frames, count, &run.background, error)) {
        free(looks);
        return 0;
    }
    char label[TEXT_BUFFER_SIZE];
    snprintf(label, sizeof label, "writing %d frames", count);
    bool ran = forEachIndex(count, label, writeFrame, &run);
    for (run.gap = 1; ran && !run.failed && run.gap <= content.gap && run.gap < count; run.gap++) {
        if (run.gap == 1)
            snprintf(label, sizeof label, "matching %d pairs of frames", count - 1);
        else
            snprintf(label, sizeof label, "matching %d pairs %d frames apart", count - run.gap,
                     run.gap);
        ran = forEachIndex(count - run.gap, label, writePair, &run);
    }
    for (int32_t k = 0; k < count; k++)
        free(looks[k]);
    free(looks);
    if (!ran && !run.failed) failWith(error, SAMPLE_ERROR_SIZE, "%s", SAMPLE_STOPPED);
    return ran && !run.failed ? 1 : 0;
}

// ---- The description and the ground truth as given ------------------------------

int writeSampleDescription(const SampleDirectory* sample, const SequenceInfo& info, char* error) {
    char path[PATH_BUFFER_SIZE];
    formName(path, PATH_BUFFER_SIZE, SEQUENCE_INFO_PATTERN, sample->staging);
    Status written = writeSequenceInfo(path, info);
    if (written.ok()) return 1;
    return failWith(error, SAMPLE_ERROR_SIZE, "cannot write the sequence description: %s",
                    written.message().c_str());
}

int keepGroundTruthText(const SampleDirectory* sample, const char* path, char* error) {
    char kept[PATH_BUFFER_SIZE];
    formName(kept, PATH_BUFFER_SIZE, TRUTH_TEXT_PATTERN, sample->staging);
    std::string bytes;
    Status read = readFileBytes(path, SIZE_MAX, &bytes);
    if (!read.ok())
        return failWith(error, SAMPLE_ERROR_SIZE, "cannot keep the ground truth: %s",
                        read.message().c_str());
    Status written = writeBytesAtomic(kept, bytes.data(), bytes.size());
    if (written.ok()) return 1;
    return failWith(error, SAMPLE_ERROR_SIZE, "cannot write %s", written.message().c_str());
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
    std::error_code failure;
    fs::directory_iterator entry(directory, failure);
    for (; !failure && entry != fs::directory_iterator(); entry.increment(failure))
        names->push_back(entry->path().filename().string());
    return !failure;
}

// A frame number as the patterns' %d writes it: 0, or an optional minus and
// digits without a leading zero. Returns the text after it; null when none.
static const char* skipFrameNumber(const char* text) {
    if (*text == '0') return text + 1;
    if (*text == '-') text++;
    if (*text < '1' || *text > '9') return nullptr;
    while (*text >= '0' && *text <= '9')
        text++;
    return text;
}

// Whether name is what pattern forms with the empty prefix, the default class
// and any frame numbers. A %d is always followed by text that is no digit.
static bool matchesFilePattern(const char* name, const char* pattern) {
    int strings = 0;
    while (*pattern && name) {
        if (pattern[0] == '%' && pattern[1] == 's') {
            const char* text = strings++ == 0 ? "" : DEFAULT_CLASS; // the prefix, then the class
            size_t length = strlen(text);
            name = strncmp(name, text, length) == 0 ? name + length : nullptr;
            pattern += 2;
        } else if (pattern[0] == '%' && pattern[1] == 'd') {
            name = skipFrameNumber(name);
            pattern += 2;
        } else {
            name = *name == *pattern ? name + 1 : nullptr;
            pattern++;
        }
    }
    return name && *name == '\0' && *pattern == '\0';
}

static bool isSampleFileName(const std::string& name) {
    const char* const patterns[] = {
        FRAME_IMAGE_PATTERN,     BOX_FILE_PATTERN,         TRUTH_FILE_PATTERN,    NODE_FILE_PATTERN,
        WEIGHTS_FILE_PATTERN,    ASSOCIATION_FILE_PATTERN, CONFLICT_FILE_PATTERN, TRUTH_IDS_PATTERN,
        APPEARANCE_FILE_PATTERN, SEQUENCE_INFO_PATTERN,    TRUTH_TEXT_PATTERN};
    for (const char* pattern : patterns)
        if (matchesFilePattern(name.c_str(), pattern)) return true;
    return false;
}

// Removes the target's files of the sample kinds that are not in made.
static int removeStaleFiles(const char* target, const std::set<std::string>& made, char* error) {
    std::vector<std::string> names;
    if (!listDirectory(target, &names)) {
        failWith(error, SAMPLE_ERROR_SIZE,
                 "the new sample is in place, but the directory %s cannot be listed", target);
        return 0;
    }
    for (const std::string& name : names) {
        if (made.count(name) || !isSampleFileName(name)) continue;
        std::string path = std::string(target) + "/" + name;
        if (unlink(path.c_str()) != 0 && errno != ENOENT) {
            failWith(error, SAMPLE_ERROR_SIZE,
                     "the new sample is in place, but the old file %s cannot be removed: %s",
                     path.c_str(), strerror(errno));
            return 0;
        }
    }
    return 1;
}

// An entry of the target that a staged file would replace must be a file:
// renaming over a directory fails, and only after other files were replaced.
static int checkReplaceable(const char* target, const std::vector<std::string>& names,
                            char* error) {
    for (const std::string& name : names) {
        std::string path = std::string(target) + "/" + name;
        struct stat status;
        if (lstat(path.c_str(), &status) != 0 || S_ISREG(status.st_mode)) continue;
        return failWith(error, SAMPLE_ERROR_SIZE, "cannot replace %s: it is not a file",
                        path.c_str());
    }
    return 1;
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

// Moves one staged file into the target, setting an old file of its name aside.
static int moveOneIn(const std::string& staging, const std::string& backup, const char* target,
                     const std::string& name, MoveRecord* record) {
    std::string to = std::string(target) + "/" + name;
    if (access(to.c_str(), F_OK) == 0) {
        if (rename(to.c_str(), (backup + "/" + name).c_str()) != 0) return 0;
        record->setAside.push_back(name);
    }
    if (rename((staging + "/" + name).c_str(), to.c_str()) != 0) return 0;
    record->movedIn.push_back(name);
    return 1;
}

// Moves every staged file into the existing target, replacing files of the
// same name. The old files wait in a backup folder of the staging directory
// until all new ones are in, so that a failure part way leaves the target as
// it was; discardSampleDirectory then removes them.
static int moveFilesIn(SampleDirectory* sample, char* error) {
    std::string staging = stagingDirectory(sample);
    std::vector<std::string> names;
    if (!listDirectory(staging, &names))
        return failWith(error, SAMPLE_ERROR_SIZE, "cannot list the directory %s", staging.c_str());
    if (!checkReplaceable(sample->target, names, error)) return 0;
    std::string backup = staging + "/" + BACKUP_FOLDER;
    if (mkdir(backup.c_str(), DIRECTORY_MODE) != 0)
        return failWith(error, SAMPLE_ERROR_SIZE, "cannot create the directory %s: %s",
                        backup.c_str(), strerror(errno));
    MoveRecord record;
    for (const std::string& name : names) {
        if (moveOneIn(staging, backup, sample->target, name, &record)) continue;
        failWith(error, SAMPLE_ERROR_SIZE, "cannot move %s into %s: %s", name.c_str(),
                 sample->target, strerror(errno));
        putBack(staging, backup, sample->target, record);
        return 0;
    }
    std::set<std::string> made(names.begin(), names.end());
    return removeStaleFiles(sample->target, made, error);
}

int commitSampleDirectory(SampleDirectory* sample, char* error) {
    if (!sample->targetExisted) {
        // A new target is the staging directory itself, renamed in one step.
        if (rename(stagingDirectory(sample).c_str(), sample->target) == 0) {
            sample->staging[0] = '\0';
            return 1;
        }
        if (!isDirectory(sample->target)) {
            failWith(error, SAMPLE_ERROR_SIZE, "cannot create the directory %s: %s", sample->target,
                     strerror(errno));
            discardSampleDirectory(sample);
            return 0;
        }
    }
    int moved = moveFilesIn(sample, error);
    discardSampleDirectory(sample);
    return moved;
}

void discardSampleDirectory(SampleDirectory* sample) {
    if (!sample->staging[0]) return;
    std::error_code ignored;
    fs::remove_all(stagingDirectory(sample), ignored);
    sample->staging[0] = '\0';
}
