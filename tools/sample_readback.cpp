// sample_readback.cpp - what a sample needs of the whole range's frames once
// their images are written: the background, and the appearance files against
// it, from the frame images read back where the write pass placed them, on
// every core. Reading a just-written image back costs less than decoding a
// video once more on one thread.
#include "tools/sample.h"

#include "utils/format.h"

#include <exception>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

// What the frame tasks share; each task writes only its own entries.
struct ReadbackRun {
    const SampleDirectory* sample;
    const SampleFrame* frames;
    const SampleContent* content;
    const cv::Mat* background;       // for the appearance files
    std::vector<int32_t> frameOf;    // of each task, its frame index
    std::vector<SampleFrame> images; // of each task, its image (the background's samples)
    std::vector<Status> results;     // of each task
    std::vector<std::string> kept;   // of each task, a target file left in place; empty for none
};

// The image file of the frame: the staged one, else the target's that the
// run left in place.
std::string placedImagePath(const SampleDirectory* sample, int32_t number) {
    char name[PATH_BUFFER_SIZE];
    formName(name, PATH_BUFFER_SIZE, FRAME_IMAGE_PATTERN, "", number);
    std::string staged = sample->staging + std::string(name);
    struct stat status;
    if (!sample->targetExisted || stat(staged.c_str(), &status) == 0) return staged;
    return sample->target + std::string("/") + name;
}

// The first failure in task order: the same whatever the number of cores.
Status firstFailure(const std::vector<Status>& results) {
    for (const Status& result : results)
        if (!result.ok()) return result;
    return Status::success();
}

void readSample(int32_t task, void* context) {
    ReadbackRun* run = (ReadbackRun*)context;
    run->results[(size_t)task] =
        placedFrameImage(run->sample, run->frames, run->frameOf[(size_t)task], *run->content,
                         &run->images[(size_t)task].image);
}

Status writeFrameAppearance(ReadbackRun* run, int32_t index) {
    const SampleFrame& frame = run->frames[index];
    cv::Mat image;
    Status written;
    if (frame.boxCount() > 0)
        written = placedFrameImage(run->sample, run->frames, index, *run->content, &image);
    else // a frame without boxes needs no pixels: the background stands in for it
        image = *run->background;
    if (!written.ok()) return written;
    char path[PATH_BUFFER_SIZE];
    formName(path, PATH_BUFFER_SIZE, APPEARANCE_FILE_PATTERN, run->sample->staging, DEFAULT_CLASS,
             run->content->firstFrame + index);
    std::vector<double> descriptors;
    written = describeAppearance(image, *run->background, frame.boxes.data(), frame.boxCount(),
                                 &descriptors);
    if (!written.ok())
        return failure(written.code(), "cannot take the appearance of the boxes of %s: %s", path,
                       written.message().c_str());
    StagedFile staged;
    written = stageAppearance(path, descriptors, &staged);
    if (written.ok()) written = commitStagedFile(&staged, path);
    if (written.ok() && run->sample->targetExisted) {
        char name[PATH_BUFFER_SIZE];
        formName(name, PATH_BUFFER_SIZE, APPEARANCE_FILE_PATTERN, "", DEFAULT_CLASS,
                 run->content->firstFrame + index);
        if (unstageIfUnchanged(run->sample, name)) run->kept[(size_t)index] = name;
    }
    if (written.ok()) return written;
    return failure(written.code(), "cannot write the appearance file %s",
                   written.message().c_str());
}

void writeAppearanceTask(int32_t index, void* context) {
    ReadbackRun* run = (ReadbackRun*)context;
    run->results[(size_t)index] = writeFrameAppearance(run, index);
}

} // namespace

Status placedFrameImage(const SampleDirectory* sample, const SampleFrame* frames, int32_t index,
                        const SampleContent& content, cv::Mat* image) {
    if (!frames[index].image.empty()) {
        *image = frames[index].image;
        return Status::success();
    }
    std::string path = placedImagePath(sample, content.firstFrame + index);
    return readFrameImage(path.c_str(), image);
}

Status modelPlacedBackground(const SampleDirectory* sample, const SampleFrame* frames,
                             int32_t count, const SampleContent& content, cv::Mat* background) {
    try {
        ReadbackRun run = {sample, frames, &content, nullptr, backgroundSamples(count), {}, {}, {}};
        run.images.resize(run.frameOf.size());
        run.results.assign(run.frameOf.size(), Status::success());
        Status read =
            forEachIndex((int32_t)run.frameOf.size(), "reading the background", readSample, &run);
        if (read.ok()) read = firstFailure(run.results);
        if (!read.ok()) return read;
        return modelBackground(run.images.data(), (int32_t)run.images.size(), background);
    } catch (const std::exception&) {
        return Status(StatusCode::outOfMemory, "not enough memory for the background");
    }
}

Status writeAppearanceFiles(SampleDirectory* sample, const SampleFrame* frames, int32_t count,
                            const cv::Mat& background, const SampleContent& content) {
    try {
        ReadbackRun run = {sample, frames, &content, &background, {}, {}, {}, {}};
        run.results.assign((size_t)count, Status::success());
        run.kept.resize((size_t)count);
        Status written = forEachIndex(count, "describing the boxes", writeAppearanceTask, &run);
        for (const std::string& name : run.kept)
            if (!name.empty()) sample->keptFiles.push_back(name);
        return written.ok() ? firstFailure(run.results) : written;
    } catch (const std::exception&) {
        return Status(StatusCode::outOfMemory, "not enough memory for the appearance files");
    }
}
