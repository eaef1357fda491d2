// sample_directory.cpp - writing a complete sample data directory: staged
// beside the target, then moved in, so that a failed run changes nothing.
#include "tools/sample.h"

#include "utils/console.h"
#include "utils/filesystem.h"
#include "utils/format.h"
#include "utils/parallel.h"
#include "utils/signals.h"

#include <opencv2/imgcodecs.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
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
#include <thread>
#include <vector>

namespace fs = std::filesystem;

const char* const STAGING_SUFFIX = ".tmp-XXXXXX";
const mode_t DIRECTORY_MODE = 0777;
// The shortest time between two progress lines.
constexpr std::chrono::milliseconds PROGRESS_INTERVAL(250);
// The pause between two syncs of the files being written.
constexpr std::chrono::milliseconds WRITEBACK_INTERVAL(200);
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

int beginSampleDirectory(const char* directory, int32_t firstFrame, int32_t lastFrame,
                         SampleDirectory* sample, char* error) {
    sample->target[0] = '\0';
    sample->staging[0] = '\0';
    sample->firstFrame = firstFrame;
    sample->lastFrame = lastFrame;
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

// 1 when the file begins as every PNG file does.
static bool isPngFile(const char* path) {
    static const unsigned char SIGNATURE[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    unsigned char start[sizeof SIGNATURE];
    FILE* file = fopen(path, "rb");
    if (!file) return false;
    bool png = fread(start, 1, sizeof start, file) == sizeof start &&
               memcmp(start, SIGNATURE, sizeof SIGNATURE) == 0;
    fclose(file);
    return png;
}

// Copies the file's bytes to path, unsynced as the run's other files.
static int copyFile(const char* source, const char* path) {
    std::string bytes;
    if (!readFileBytes(source, SIZE_MAX, &bytes).ok()) return 0;
    StagedFile staged;
    return stageFileBytes(path, bytes.data(), bytes.size(), &staged).ok() &&
           commitStagedFile(&staged, path).ok();
}

// Puts the frame's given image at path when it is a PNG file already: a link
// costs nothing and keeps its bytes as they are, where encoding the decoded
// frame again costs most of a run. 0 when there is no such image (or it
// cannot be copied): the frame is then encoded.
static int placeGivenImage(const SampleContent& content, int32_t number, const char* path) {
    if (!content.imagePattern) return 0;
    char source[PATH_BUFFER_SIZE];
    if (!formName(source, PATH_BUFFER_SIZE, content.imagePattern, number + content.imageOffset) ||
        !isPngFile(source))
        return 0;
    return link(source, path) == 0 || copyFile(source, path);
}

namespace {

// What the parallel tasks share; the first failure's reason is kept.
struct WriteRun {
    const SampleDirectory* sample;
    const SampleFrame* frames;         // every frame's boxes
    std::vector<BoxAppearance*> looks; // malloc, of the frames within the gap of the chunk
    const cv::Mat* background;         // of the whole range, for the appearance files
    const SampleContent* content;
    const cv::Mat* chunkImages;     // the images of the chunk's frames
    int32_t chunkStart, chunkCount; // the chunk's frames, as indices of frames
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
static int writeFrameAppearance(WriteRun* run, const SampleFrame& frame, const cv::Mat& image,
                                int32_t number) {
    char path[PATH_BUFFER_SIZE];
    formName(path, PATH_BUFFER_SIZE, APPEARANCE_FILE_PATTERN, run->sample->staging, DEFAULT_CLASS,
             number);
    std::vector<double> descriptors;
    if (!describeAppearance(image, *run->background, frame.boxes.data(), frame.boxCount(),
                            &descriptors)) {
        failRun(run, "cannot take the appearance of the boxes of", path, ENOMEM);
        return 0;
    }
    // Staged within the staging directory: commitSampleDirectory syncs the
    // whole run once instead of once a file.
    StagedFile staged;
    Status written = stageAppearance(path, descriptors, &staged);
    if (written.ok()) written = commitStagedFile(&staged, path);
    if (written.ok()) return 1;
    failRunWith(run, "cannot write the appearance file", written);
    return 0;
}

// Writes the identity file into the staging directory without a sync of its
// own: commitSampleDirectory syncs the whole run once.
static Status placeIdentities(const char* path, const Box* boxes, int32_t count) {
    StagedFile staged;
    Status stagedOk = stageIdentities(path, boxes, count, &staged);
    if (!stagedOk.ok()) return stagedOk;
    return commitStagedFile(&staged, path);
}

// Writes the files of frame chunkStart + offset.
static void writeFrame(int32_t offset, void* context) {
    WriteRun* run = (WriteRun*)context;
    if (run->failed) return;
    int32_t index = run->chunkStart + offset;
    const SampleFrame& frame = run->frames[index];
    const cv::Mat& image = run->chunkImages[offset];
    const char* prefix = run->sample->staging;
    int32_t number = run->content->firstFrame + index;
    char path[PATH_BUFFER_SIZE];
    errno = 0;
    formName(path, PATH_BUFFER_SIZE, FRAME_IMAGE_PATTERN, prefix, number);
    if (!placeGivenImage(*run->content, number, path) && !writeImage(path, image))
        return failRun(run, "cannot write the frame image", path, errno);
    run->looks[(size_t)index] = describeBoxes(image, frame.boxes.data(), frame.boxCount());
    if (!run->looks[(size_t)index] && frame.boxCount() > 0)
        return failRun(run, "cannot take the box colours of", path, ENOMEM);
    formName(path, PATH_BUFFER_SIZE, BOX_FILE_PATTERN, prefix, DEFAULT_CLASS, number);
    if (!writeBoxes(path, frame.boxes.data(), frame.boxCount()))
        return failRun(run, "cannot write the box file", path, errno);
    if (!writeFrameAppearance(run, frame, image, number)) return;
    formName(path, PATH_BUFFER_SIZE, TRUTH_FILE_PATTERN, prefix, DEFAULT_CLASS, number);
    // The truth is an identity file, the same as the annotation's.
    if (!run->content->withTruth) return;
    Status saved = placeIdentities(path, frame.boxes.data(), frame.boxCount());
    if (!saved.ok()) failRunWith(run, "cannot write the identity file", saved);
}

// Writes one pair that ends in the chunk: task gap * m + k - 1 is the pair of
// frames k apart that ends at frame chunkStart + m.
static void writePair(int32_t task, void* context) {
    WriteRun* run = (WriteRun*)context;
    if (run->failed) return;
    int32_t gap = task % run->content->gap + 1;
    int32_t second = run->chunkStart + task / run->content->gap;
    int32_t index = second - gap;
    if (index < 0) return;
    const SampleFrame& first = run->frames[index];
    const SampleFrame& last = run->frames[second];
    int32_t number = run->content->firstFrame + index;
    char path[PATH_BUFFER_SIZE];
    formName(path, PATH_BUFFER_SIZE, NODE_FILE_PATTERN, run->sample->staging, DEFAULT_CLASS, number,
             number + gap);
    CandidateMatches matches;
    if (!findGapCandidates(first.boxes.data(), run->looks[(size_t)index], first.boxCount(),
                           last.boxes.data(), run->looks[(size_t)second], last.boxCount(), gap,
                           run->content->model, &matches))
        return failRun(run, "cannot find the candidates of", path, ENOMEM);
    errno = 0;
    if (!writeCandidateFiles(run->sample->staging, number, number + gap, &matches))
        failRun(run, "cannot write the candidate files of", path, errno);
    releaseCandidates(&matches);
}

namespace {

// The images of one chunk read on a thread of its own; joined at the latest
// when the record goes, so that no thread outlives the run.
struct ChunkReading {
    std::thread thread;
    int read = 0;
    char error[SAMPLE_ERROR_SIZE] = "";

    void start(ImageFeed feed, void* context, int32_t index, int32_t count, cv::Mat* images) {
        read = 0;
        thread = std::thread([this, feed, context, index, count, images] {
            read = feed(index, count, images, context, error);
        });
    }
    void join() {
        if (thread.joinable()) thread.join();
    }
    ~ChunkReading() {
        join();
    }
};

} // namespace

static int32_t chunkSize(int32_t chunk, int32_t count) {
    return std::min<int32_t>(STREAM_CHUNK_FRAMES, count - chunk * STREAM_CHUNK_FRAMES);
}

// Frees the looks that no pair of a later chunk needs: those more than the gap
// before the chunk's end.
static void releaseOldLooks(WriteRun* run) {
    int32_t keepFrom = run->chunkStart + run->chunkCount - run->content->gap;
    for (int32_t k = std::max(0, run->chunkStart - run->content->gap); k < keepFrom; k++) {
        free(run->looks[(size_t)k]);
        run->looks[(size_t)k] = nullptr;
    }
}

// Writes one chunk whose images are read: its frames, then the pairs ending in it.
static void writeChunk(WriteRun* run) {
    int32_t cores = availableCores();
    runParallel(run->chunkCount, cores, writeFrame, nullptr, run);
    if (!run->failed)
        runParallel(run->chunkCount * run->content->gap, cores, writePair, nullptr, run);
    releaseOldLooks(run);
}

// Shows the share of the frames written, a few times a second at most.
static void showWritten(int32_t written, int32_t count,
                        std::chrono::steady_clock::time_point* lastShown) {
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
    if (written < count && now - *lastShown < PROGRESS_INTERVAL) return;
    *lastShown = now;
    progressMessage(0, "writing %d frames %3d%%", count,
                    (int)((int64_t)written * PERCENT_FULL / count));
}

namespace {

// Syncs the staging directory's file system over and over on a thread of its
// own while a run writes into a new directory, so that the disk takes the
// files while the frames are encoded and the closing sync has little left to
// do. A failure here is the closing sync's to report. Not for a run over an
// existing directory: its staged files equal to the old ones are removed
// before any sync, while they cost nothing to remove.
struct EarlyWriteback {
    std::thread thread;
    std::mutex lock;
    std::condition_variable wake;
    bool done = false;

    void start(const char* staging) {
        thread = std::thread([this, staging] {
            std::unique_lock<std::mutex> hold(lock);
            while (!done) {
                hold.unlock();
                syncFileSystem(staging);
                hold.lock();
                wake.wait_for(hold, WRITEBACK_INTERVAL, [this] { return done; });
            }
        });
    }
    void stop() {
        {
            std::lock_guard<std::mutex> hold(lock);
            done = true;
        }
        wake.notify_all();
        if (thread.joinable()) thread.join();
    }
    ~EarlyWriteback() {
        stop();
    }
};

} // namespace

static int runChunks(WriteRun* run, int32_t count, ImageFeed feed, void* feedContext) {
    EarlyWriteback writeback;
    if (!run->sample->targetExisted) writeback.start(run->sample->staging);
    std::vector<cv::Mat> buffers[2];
    buffers[0].resize(STREAM_CHUNK_FRAMES);
    buffers[1].resize(STREAM_CHUNK_FRAMES);
    int32_t chunks = (count + STREAM_CHUNK_FRAMES - 1) / STREAM_CHUNK_FRAMES;
    std::chrono::steady_clock::time_point lastShown = std::chrono::steady_clock::now();
    showWritten(0, count, &lastShown);
    ChunkReading reading;
    reading.start(feed, feedContext, 0, chunkSize(0, count), buffers[0].data());
    for (int32_t chunk = 0; chunk < chunks; chunk++) {
        reading.join();
        if (!reading.read) return failWith(run->error, SAMPLE_ERROR_SIZE, "%s", reading.error);
        std::vector<cv::Mat>& images = buffers[chunk % 2];
        if (chunk + 1 < chunks)
            reading.start(feed, feedContext, (chunk + 1) * STREAM_CHUNK_FRAMES,
                          chunkSize(chunk + 1, count), buffers[(chunk + 1) % 2].data());
        run->chunkImages = images.data();
        run->chunkStart = chunk * STREAM_CHUNK_FRAMES;
        run->chunkCount = chunkSize(chunk, count);
        writeChunk(run);
        for (cv::Mat& image : images)
            image.release();
        if (run->failed) return 0;
        if (stopRequested()) {
            progressMessage(1, "writing %d frames stopped\n", count);
            return failWith(run->error, SAMPLE_ERROR_SIZE, "%s", SAMPLE_STOPPED);
        }
        showWritten(run->chunkStart + run->chunkCount, count, &lastShown);
    }
    progressMessage(1, "\n");
    return 1;
}

int writeSampleFiles(const SampleDirectory* sample, const SampleFrame* frames, int32_t count,
                     const cv::Mat& background, ImageFeed feed, void* feedContext,
                     const SampleContent& content, char* error) {
    WriteRun run;
    run.sample = sample;
    run.frames = frames;
    run.background = &background;
    run.content = &content;
    run.failed = 0;
    run.error = error;
    int written = 0;
    try {
        run.looks.assign((size_t)count, nullptr);
        written = count < 1 || runChunks(&run, count, feed, feedContext);
    } catch (const std::exception&) {
        if (!run.failed)
            failWith(error, SAMPLE_ERROR_SIZE, "not enough memory or threads to write the sample");
        written = 0;
    }
    for (BoxAppearance* looks : run.looks)
        free(looks);
    return written;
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

// The frame numbers in a file name.
struct NameNumbers {
    long long values[MAX_NAME_NUMBERS];
    int count;
};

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

// What a directory entry is to a run over a range of frames.
enum EntryKind {
    NOT_A_SAMPLE_FILE,    // a user's file, or anything else
    FILE_OF_THE_RANGE,    // a sample file that names a frame of the range
    FILE_OF_OTHER_FRAMES, // a sample file of frames outside the range only
    FILE_OF_THE_SEQUENCE  // a sample file of no frame: the truth's lists, the description
};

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
static int removeStaleFiles(const SampleDirectory* sample, const std::set<std::string>& made,
                            char* error) {
    const char* target = sample->target;
    std::vector<std::string> names;
    if (!listDirectory(target, &names)) {
        failWith(error, SAMPLE_ERROR_SIZE,
                 "the new sample is in place, but the directory %s cannot be listed", target);
        return 0;
    }
    for (const std::string& name : staleFiles(sample, names, made)) {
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

// Removes the staged files whose target file already holds their bytes and
// returns the names of the others. The old file stays as it is, times and
// all. Done before the sync: a file not yet on disk goes at little cost,
// while one that was would cost freeing its blocks, about a millisecond.
static std::vector<std::string> dropUnchanged(const std::string& staging, const char* target,
                                              const std::vector<std::string>& names) {
    std::vector<std::string> changed;
    for (const std::string& name : names) {
        std::string from = staging + "/" + name;
        std::string to = std::string(target) + "/" + name;
        if (!holdSameBytes(from.c_str(), to.c_str()) || unlink(from.c_str()) != 0)
            changed.push_back(name);
    }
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
static int syncStaged(const SampleDirectory* sample, char* error) {
    Status synced = syncFileSystem(sample->staging);
    if (synced.ok()) return 1;
    return failWith(error, SAMPLE_ERROR_SIZE, "cannot sync the files staged in %s: %s",
                    sample->staging, synced.message().c_str());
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
    std::vector<std::string> changed = dropUnchanged(staging, sample->target, names);
    if (!syncStaged(sample, error) || !checkReplaceable(sample->target, changed, error)) return 0;
    std::string backup = staging + "/" + BACKUP_FOLDER;
    if (mkdir(backup.c_str(), DIRECTORY_MODE) != 0)
        return failWith(error, SAMPLE_ERROR_SIZE, "cannot create the directory %s: %s",
                        backup.c_str(), strerror(errno));
    MoveRecord record;
    for (const std::string& name : changed) {
        if (moveOneIn(staging, backup, sample->target, name, &record)) continue;
        failWith(error, SAMPLE_ERROR_SIZE, "cannot move %s into %s: %s", name.c_str(),
                 sample->target, strerror(errno));
        putBack(staging, backup, sample->target, record);
        return 0;
    }
    std::set<std::string> made(names.begin(), names.end());
    return removeStaleFiles(sample, made, error);
}

// Puts the names of the moved files on disk, as the staged bytes were.
static int syncNames(const SampleDirectory* sample, char* error) {
    Status synced = syncFileSystem(sample->target);
    if (synced.ok()) return 1;
    return failWith(error, SAMPLE_ERROR_SIZE,
                    "the new sample is in place, but the directory %s cannot be synced: %s",
                    sample->target, synced.message().c_str());
}

int commitSampleDirectory(SampleDirectory* sample, char* error) {
    if (!sample->targetExisted) {
        // A new target is the staging directory itself, renamed in one step.
        if (!syncStaged(sample, error)) {
            discardSampleDirectory(sample);
            return 0;
        }
        if (rename(stagingDirectory(sample).c_str(), sample->target) == 0) {
            sample->staging[0] = '\0';
            return syncNames(sample, error);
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
    return moved && syncNames(sample, error);
}

void discardSampleDirectory(SampleDirectory* sample) {
    if (!sample->staging[0]) return;
    std::error_code ignored;
    fs::remove_all(stagingDirectory(sample), ignored);
    sample->staging[0] = '\0';
}
