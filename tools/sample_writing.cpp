// sample_writing.cpp - writing the files of a sample's frames and pairs into
// the staging directory: images read on one thread, written on every core.
#include "tools/sample.h"

#include "utils/console.h"
#include "utils/filesystem.h"
#include "utils/format.h"
#include "utils/parallel.h"
#include "utils/signals.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// The shortest time between two progress lines.
constexpr std::chrono::milliseconds PROGRESS_INTERVAL(250);
// The pause between two syncs of the files being written.
constexpr std::chrono::milliseconds WRITEBACK_INTERVAL(200);

// What one writing thread keeps from one frame to the next.
struct WriterScratch {
    FramePngEncoder encoder;
    std::vector<unsigned char> png; // the frame image's bytes
};

// A pair of frames (as indices of the run's frames) whose candidate files are due.
struct FramePairIndices {
    int32_t first, second;
};

// What the reading thread, the writers and the calling thread share. The
// frames are taken in order; an image waits in slot index % window from its
// reading until a writer takes it, and counts as held until that writer has
// written the frame's files, so that at most window images are in memory.
// A frame's box colours stay until every pair within the gap that holds it
// is written. Every field below lock is guarded by it.
struct WriteRun {
    SampleDirectory* sample;
    const SampleFrame* frames; // every frame's boxes
    int32_t count;
    const SampleContent* content;
    int32_t window; // images held at most

    std::mutex lock;
    std::condition_variable changed;
    std::vector<cv::Mat> slots;
    int32_t read = 0;     // frames 0 to read - 1 have been read
    int32_t held = 0;     // images read and not yet written
    int32_t taken = 0;    // frames 0 to taken - 1 have a writer
    int32_t finished = 0; // frames whose own files are written
    int32_t writersLeft = 0;
    std::vector<unsigned char> frameWritten;
    std::vector<int32_t> pairsLeft; // of each frame, its pairs not yet written
    std::vector<std::vector<BoxAppearance>> looks;
    std::vector<std::string> kept; // target files left in place as they are
    Status firstFailure;           // the run's first failure; ok while none
};

// Keeps the run's first failure and wakes every thread, which then stop.
void failRun(WriteRun* run, const Status& failed) {
    if (run->firstFailure.ok()) run->firstFailure = failed;
    run->changed.notify_all();
}

Status writeFailure(const char* what, const char* path, int errorNumber) {
    return failure(StatusCode::writeFailed, "cannot write %s %s%s%s", what, path,
                   errorNumber ? ": " : "", errorNumber ? strerror(errorNumber) : "");
}

// A failed Status of a files routine (its message names the file) as the
// run's reason.
Status runFailure(const char* what, const Status& failed) {
    return failure(failed.code(), "cannot write %s %s", what, failed.message().c_str());
}

// Whether the file begins as every PNG file does.
bool isPngFile(const char* path) {
    unsigned char start[sizeof PNG_SIGNATURE];
    FILE* file = fopen(path, "rb");
    if (!file) return false;
    bool png = fread(start, 1, sizeof start, file) == sizeof start &&
               memcmp(start, PNG_SIGNATURE, sizeof PNG_SIGNATURE) == 0;
    fclose(file);
    return png;
}

// Whether the two names are one file (a link) or files of equal bytes.
bool sameFile(const char* path, const char* otherPath) {
    struct stat one, other;
    if (stat(path, &one) != 0 || stat(otherPath, &other) != 0) return false;
    if (one.st_dev == other.st_dev && one.st_ino == other.st_ino) return true;
    return holdSameBytes(path, otherPath) != 0;
}

} // namespace

bool unstageIfUnchanged(const SampleDirectory* sample, const std::string& name) {
    std::string staged = sample->staging + name;
    std::string target = sample->target + std::string("/") + name;
    return holdSameBytes(staged.c_str(), target.c_str()) && unlink(staged.c_str()) == 0;
}

namespace {

// Whether path is a file that holds exactly these bytes.
bool fileHolds(const char* path, const std::vector<unsigned char>& bytes) {
    std::string held;
    return readFileBytes(path, bytes.size() + 1, &held).ok() && held.size() == bytes.size() &&
           memcmp(held.data(), bytes.data(), bytes.size()) == 0;
}

// Writes the bytes into the staging directory, unsynced as the run's other files.
Status placeBytes(const char* path, const void* bytes, size_t size) {
    StagedFile staged;
    Status written = stageFileBytes(path, bytes, size, &staged);
    return written.ok() ? commitStagedFile(&staged, path) : written;
}

// The names of a frame image in the staging directory and in the target.
struct ImagePlaces {
    std::string name, staged, target;
};

ImagePlaces imagePlaces(const WriteRun& run, int32_t number) {
    char name[PATH_BUFFER_SIZE];
    formName(name, PATH_BUFFER_SIZE, FRAME_IMAGE_PATTERN, "", number);
    return ImagePlaces{name, run.sample->staging + std::string(name),
                       run.sample->target + std::string("/") + name};
}

// Records that the target's file of this name already is what the run makes.
void keepTargetFile(WriteRun* run, const std::string& name) {
    std::lock_guard<std::mutex> hold(run->lock);
    run->kept.push_back(name);
}

// Keeps the target's files of these names in place of the staged ones that
// hold the same bytes.
void keepUnchanged(WriteRun* run, const std::vector<std::string>& names) {
    if (!run->sample->targetExisted) return;
    for (const std::string& name : names)
        if (unstageIfUnchanged(run->sample, name)) keepTargetFile(run, name);
}

// The names (no prefix) of the files of frame number that writeFrameFiles
// writes but the image.
std::vector<std::string> frameFileNames(const WriteRun& run, int32_t number) {
    std::vector<std::string> names;
    char name[PATH_BUFFER_SIZE];
    if (formName(name, PATH_BUFFER_SIZE, BOX_FILE_PATTERN, "", DEFAULT_CLASS, number))
        names.push_back(name);
    if (run.content->withTruth &&
        formName(name, PATH_BUFFER_SIZE, TRUTH_FILE_PATTERN, "", DEFAULT_CLASS, number))
        names.push_back(name);
    return names;
}

// Puts the frame's given image in place when it is a PNG file already: a link
// costs nothing and keeps its bytes as they are. false when there is no such
// image: the frame is then encoded.
bool placeGivenImage(WriteRun* run, int32_t number, const ImagePlaces& places, Status* placed) {
    const SampleContent& content = *run->content;
    if (!content.imagePattern) return false;
    char source[PATH_BUFFER_SIZE];
    if (!formName(source, PATH_BUFFER_SIZE, content.imagePattern, number + content.imageOffset) ||
        !isPngFile(source))
        return false;
    if (run->sample->targetExisted && sameFile(source, places.target.c_str())) {
        keepTargetFile(run, places.name);
        return true;
    }
    if (link(source, places.staged.c_str()) == 0) return true;
    std::string bytes;
    *placed = readFileBytes(source, SIZE_MAX, &bytes);
    if (placed->ok()) *placed = placeBytes(places.staged.c_str(), bytes.data(), bytes.size());
    if (!placed->ok()) *placed = runFailure("the frame image", *placed);
    return true;
}

// Writes the frame's image, encoded once; a target file that already holds
// the same bytes (a run over the same frames) is left as it is.
Status placeFrameImage(WriteRun* run, int32_t number, const cv::Mat& image,
                       WriterScratch* scratch) {
    ImagePlaces places = imagePlaces(*run, number);
    Status placed;
    if (placeGivenImage(run, number, places, &placed)) return placed;
    std::vector<unsigned char>& png = scratch->png;
    placed = scratch->encoder.encode(image, &png);
    if (!placed.ok())
        return failure(placed.code(), "cannot write the frame image %s: %s", places.staged.c_str(),
                       placed.message().c_str());
    if (run->sample->targetExisted && fileHolds(places.target.c_str(), png)) {
        keepTargetFile(run, places.name);
        return Status::success();
    }
    placed = placeBytes(places.staged.c_str(), png.data(), png.size());
    return placed.ok() ? placed : runFailure("the frame image", placed);
}

Status writeFrameTruth(const WriteRun& run, const SampleFrame& frame, int32_t number) {
    char path[PATH_BUFFER_SIZE];
    formName(path, PATH_BUFFER_SIZE, TRUTH_FILE_PATTERN, run.sample->staging, DEFAULT_CLASS,
             number);
    // The truth is an identity file, the same as the annotation's.
    StagedFile staged;
    Status written = stageIdentities(path, frame.boxes.data(), frame.boxCount(), &staged);
    if (written.ok()) written = commitStagedFile(&staged, path);
    return written.ok() ? written : runFailure("the identity file", written);
}

// Writes the files of one frame but its appearance file and takes its boxes'
// colours into *looks.
// The staged files are not synced one by one: the commit syncs the whole run
// once.
Status writeFrameFiles(WriteRun* run, int32_t index, const cv::Mat& image, WriterScratch* scratch,
                       std::vector<BoxAppearance>* looks) {
    const SampleFrame& frame = run->frames[index];
    int32_t number = run->content->firstFrame + index;
    Status written = placeFrameImage(run, number, image, scratch);
    if (written.ok()) written = describeBoxes(image, frame.boxes.data(), frame.boxCount(), looks);
    if (!written.ok()) return written;
    char path[PATH_BUFFER_SIZE];
    formName(path, PATH_BUFFER_SIZE, BOX_FILE_PATTERN, run->sample->staging, DEFAULT_CLASS, number);
    errno = 0;
    if (!writeBoxes(path, frame.boxes.data(), frame.boxCount()))
        return writeFailure("the box file", path, errno);
    if (run->content->withTruth) written = writeFrameTruth(*run, frame, number);
    if (written.ok()) keepUnchanged(run, frameFileNames(*run, number));
    return written;
}

Status writePairFiles(WriteRun* run, const FramePairIndices& pair) {
    const SampleFrame& first = run->frames[pair.first];
    const SampleFrame& second = run->frames[pair.second];
    int32_t number = run->content->firstFrame + pair.first;
    int32_t gap = pair.second - pair.first;
    CandidateMatches matches;
    Status written = findGapCandidates(first.boxes.data(), run->looks[(size_t)pair.first].data(),
                                       first.boxCount(), second.boxes.data(),
                                       run->looks[(size_t)pair.second].data(), second.boxCount(),
                                       gap, run->content->model, &matches);
    if (written.ok())
        written = writeCandidateFiles(run->sample->staging, number, number + gap, matches);
    if (written.ok()) keepUnchanged(run, candidateFileNames(number, number + gap));
    return written;
}

// Under the lock: the pairs that frame index completes, those whose other
// frame is written already.
std::vector<FramePairIndices> pairsCompletedBy(const WriteRun& run, int32_t index) {
    std::vector<FramePairIndices> pairs;
    for (int32_t k = 1; k <= run.content->gap; k++) {
        if (index - k >= 0 && run.frameWritten[(size_t)(index - k)])
            pairs.push_back(FramePairIndices{index - k, index});
        if (index + k < run.count && run.frameWritten[(size_t)(index + k)])
            pairs.push_back(FramePairIndices{index, index + k});
    }
    return pairs;
}

// Under the lock: one pair of frame index less to write; its colours go
// when none is left.
void pairWritten(WriteRun* run, int32_t index) {
    if (--run->pairsLeft[(size_t)index] == 0)
        std::vector<BoxAppearance>().swap(run->looks[(size_t)index]);
}

// The number of pairs within the gap that hold frame index.
int32_t pairsOfFrame(int32_t index, int32_t count, int32_t gap) {
    return std::min(gap, index) + std::min(gap, count - 1 - index);
}

// Writes the frame's pairs that it completes; under the lock on entry and on
// return.
void writeCompletedPairs(WriteRun* run, int32_t index, std::unique_lock<std::mutex>* hold) {
    std::vector<FramePairIndices> pairs = pairsCompletedBy(*run, index);
    hold->unlock();
    Status written;
    for (const FramePairIndices& pair : pairs)
        if (written.ok()) written = writePairFiles(run, pair);
    hold->lock();
    if (!written.ok()) return failRun(run, written);
    for (const FramePairIndices& pair : pairs) {
        pairWritten(run, pair.first);
        pairWritten(run, pair.second);
    }
}

// Writes the frame whose image this writer took; under the lock on entry and
// on return.
void writeTakenFrame(WriteRun* run, int32_t index, WriterScratch* scratch,
                     std::unique_lock<std::mutex>* hold) {
    cv::Mat image = std::move(run->slots[(size_t)(index % run->window)]);
    hold->unlock();
    std::vector<BoxAppearance> looks;
    Status written = writeFrameFiles(run, index, image, scratch, &looks);
    image.release();
    hold->lock();
    run->held--;
    run->changed.notify_all();
    if (!written.ok()) return failRun(run, written);
    if (pairsOfFrame(index, run->count, run->content->gap) > 0)
        run->looks[(size_t)index].swap(looks);
    run->frameWritten[(size_t)index] = 1;
    writeCompletedPairs(run, index, hold);
    run->finished++;
}

// One writing thread: takes the next frame whose image is read, writes it,
// and so on until every frame has a writer or the run failed.
void writeFrames(WriteRun* run) {
    WriterScratch scratch;
    std::unique_lock<std::mutex> hold(run->lock);
    while (run->firstFailure.ok() && run->taken < run->count) {
        if (stopRequested()) {
            failRun(run, Status(StatusCode::interrupted, SAMPLE_STOPPED));
            break;
        }
        int32_t index = run->taken++;
        run->changed.wait(hold,
                          [run, index] { return run->read > index || !run->firstFailure.ok(); });
        if (!run->firstFailure.ok()) break;
        writeTakenFrame(run, index, &scratch, &hold);
    }
    run->writersLeft--;
    run->changed.notify_all();
}

// The reading thread: hands each frame's image to its slot, in order, while
// fewer than window images are held.
void readFrames(WriteRun* run, ImageFeed feed, void* feedContext) {
    std::unique_lock<std::mutex> hold(run->lock);
    for (int32_t index = 0; index < run->count; index++) {
        run->changed.wait(hold,
                          [run] { return run->held < run->window || !run->firstFailure.ok(); });
        if (!run->firstFailure.ok()) return;
        hold.unlock();
        cv::Mat image;
        Status fed = feed(index, &image, feedContext);
        hold.lock();
        if (!fed.ok()) return failRun(run, fed);
        run->slots[(size_t)(index % run->window)] = std::move(image);
        run->read = index + 1;
        run->held++;
        run->changed.notify_all();
    }
}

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

// The run's threads; all are joined when the record goes, after a failure
// has told them to stop, so that no thread outlives the run.
struct RunThreads {
    WriteRun* run;
    std::vector<std::thread> threads;

    ~RunThreads() {
        {
            std::lock_guard<std::mutex> hold(run->lock);
            if (run->writersLeft > 0 || run->read < run->count)
                failRun(run, Status(StatusCode::outOfMemory, "the sample's threads stopped"));
        }
        for (std::thread& thread : threads)
            if (thread.joinable()) thread.join();
    }
};

void showWritten(int32_t written, int32_t count) {
    progressMessage(0, "writing %d frames %3d%%", count,
                    (int)((int64_t)written * PERCENT_FULL / count));
}

// Starts the reader and the writers, shows the progress until every writer
// is done, and joins them all.
Status runThreads(WriteRun* run, ImageFeed feed, void* feedContext) {
    int32_t writers = std::min(availableCores(), run->count);
    RunThreads threads{run, {}};
    std::unique_lock<std::mutex> hold(run->lock);
    run->writersLeft = writers;
    hold.unlock();
    threads.threads.emplace_back(readFrames, run, feed, feedContext);
    for (int32_t k = 0; k < writers; k++)
        threads.threads.emplace_back(writeFrames, run);
    showWritten(0, run->count);
    hold.lock();
    while (run->writersLeft > 0) {
        // Woken by every step of the others, but showing at most one line an interval.
        std::chrono::steady_clock::time_point next =
            std::chrono::steady_clock::now() + PROGRESS_INTERVAL;
        run->changed.wait_until(hold, next, [run] { return run->writersLeft == 0; });
        int32_t finished = run->finished;
        hold.unlock();
        showWritten(finished, run->count);
        hold.lock();
    }
    hold.unlock();
    for (std::thread& thread : threads.threads)
        thread.join();
    if (run->firstFailure.code() == StatusCode::interrupted)
        progressMessage(1, "writing %d frames stopped\n", run->count);
    else
        progressMessage(1, "\n");
    return run->firstFailure;
}

} // namespace

Status writeSampleFiles(SampleDirectory* sample, const SampleFrame* frames, int32_t count,
                        ImageFeed feed, void* feedContext, const SampleContent& content) {
    if (count < 1) return Status::success();
    WriteRun run;
    run.sample = sample;
    run.frames = frames;
    run.count = count;
    run.content = &content;
    run.window = std::max(1, 2 * availableCores());
    try {
        run.slots.resize((size_t)run.window);
        run.frameWritten.assign((size_t)count, 0);
        run.pairsLeft.resize((size_t)count);
        for (int32_t k = 0; k < count; k++)
            run.pairsLeft[(size_t)k] = pairsOfFrame(k, count, content.gap);
        run.looks.resize((size_t)count);
        EarlyWriteback writeback;
        if (!sample->targetExisted) writeback.start(sample->staging);
        Status written = runThreads(&run, feed, feedContext);
        sample->keptFiles.insert(sample->keptFiles.end(), run.kept.begin(), run.kept.end());
        return written;
    } catch (const std::exception&) {
        return Status(StatusCode::outOfMemory, "not enough memory or threads to write the sample");
    }
}
