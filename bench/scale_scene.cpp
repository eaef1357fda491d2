// scale_scene.cpp - a synthetic 1080p sequence for the scale benchmark: walkers
// as coloured rectangles on a smooth ground, written as an H.264 video in a
// Matroska file (no size limit, decoded on several threads) with a
// MOTChallenge ground truth and a detection set (most walkers found, boxes
// jittered, a few spurious boxes a frame).
//   scale_scene FRAMES WALKERS OUT_DIR   (writes video.mkv, gt.txt, det.txt)
#include "utils/command_line.h"
#include "utils/conversion.h"
#include "utils/exit_status.h"
#include "utils/status.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int WIDTH = 1920;
constexpr int HEIGHT = 1080;
constexpr double FRAME_RATE = 25.0;
constexpr double DETECTED_SHARE = 0.9;
constexpr int JITTER = 3; // largest shift of a detected box edge, pixels
constexpr int SPURIOUS_PER_FRAME = 2;
constexpr int MIN_HEIGHT = 90, MAX_HEIGHT = 200; // walker heights, pixels
constexpr double MAX_SPEED = 4.0;                // pixels a frame on each axis
constexpr unsigned SEED = 20261221;
const char* const PROGRAM_NAME = "scale_scene";
const char* const VIDEO_NAME = "video.mkv";
constexpr int64_t MAX_FRAMES = 10000000;
constexpr int64_t MAX_WALKERS = 100000;
constexpr int PROGRESS_FRAMES = 1000; // frames between two progress lines

struct Walker {
    double x, y, dx, dy;
    int width, height;
    cv::Scalar coat, legs;
};

std::vector<Walker> makeWalkers(int count, std::mt19937* random) {
    std::uniform_real_distribution<double> speed(-MAX_SPEED, MAX_SPEED);
    std::uniform_int_distribution<int> height(MIN_HEIGHT, MAX_HEIGHT), channel(30, 225);
    std::vector<Walker> walkers;
    for (int k = 0; k < count; k++) {
        Walker walker;
        walker.height = height(*random);
        walker.width = walker.height * 2 / 5;
        walker.x = std::uniform_real_distribution<double>(0, WIDTH - walker.width)(*random);
        walker.y = std::uniform_real_distribution<double>(0, HEIGHT - walker.height)(*random);
        walker.dx = speed(*random);
        walker.dy = speed(*random) / 2;
        walker.coat = cv::Scalar(channel(*random), channel(*random), channel(*random));
        walker.legs = cv::Scalar(channel(*random), channel(*random), channel(*random));
        walkers.push_back(walker);
    }
    return walkers;
}

void step(Walker* walker) {
    walker->x += walker->dx;
    walker->y += walker->dy;
    if (walker->x < 0 || walker->x > WIDTH - walker->width) walker->dx = -walker->dx;
    if (walker->y < 0 || walker->y > HEIGHT - walker->height) walker->dy = -walker->dy;
    walker->x = std::min(std::max(walker->x, 0.0), (double)(WIDTH - walker->width));
    walker->y = std::min(std::max(walker->y, 0.0), (double)(HEIGHT - walker->height));
}

cv::Mat ground() {
    cv::Mat image(HEIGHT, WIDTH, CV_8UC3);
    for (int y = 0; y < HEIGHT; y++)
        image.row(y).setTo(cv::Scalar(90 + y * 60 / HEIGHT, 110, 100 + y * 40 / HEIGHT));
    return image;
}

// Reads a positional whole number from 1 to maximum into *value.
Status takeCount(const char* name, const char* text, int64_t maximum, int* value) {
    int64_t count = 0;
    if (!parseInteger(text, 1, maximum, &count))
        return Status(StatusCode::invalidArgument,
                      std::string(name) + " takes a whole number from 1 to " +
                          std::to_string(maximum) + ", not \"" + text + "\"");
    *value = (int)count;
    return Status::success();
}

} // namespace

int main(int argc, char** argv) {
    CommandLineTable commandLine{
        PROGRAM_NAME,
        {"FRAMES", "WALKERS", "OUT_DIR"},
        3,
        false,
        "  writes OUT_DIR/video.mkv (1920x1080 H.264), gt.txt and det.txt\n",
        {}};
    ParsedCommandLine parsed;
    Status status = parseCommandLine(commandLine, argc, argv, &parsed);
    if (status.ok() && parsed.help) return showUsage(commandLine);
    int frames = 0, walkerCount = 0;
    if (status.ok()) status = takeCount("FRAMES", parsed.positionals[0], MAX_FRAMES, &frames);
    if (status.ok())
        status = takeCount("WALKERS", parsed.positionals[1], MAX_WALKERS, &walkerCount);
    if (!status.ok()) return failWithUsage(commandLine, status);
    std::string out = std::string(parsed.positionals[2]) + "/";
    std::mt19937 random(SEED);
    std::vector<Walker> walkers = makeWalkers(walkerCount, &random);
    cv::VideoWriter video(out + VIDEO_NAME, cv::CAP_FFMPEG,
                          cv::VideoWriter::fourcc('H', '2', '6', '4'), FRAME_RATE,
                          cv::Size(WIDTH, HEIGHT));
    FILE* truth = fopen((out + "gt.txt").c_str(), "w");
    FILE* detections = fopen((out + "det.txt").c_str(), "w");
    if (!video.isOpened() || !truth || !detections) {
        fprintf(stderr, "%s: cannot write into %s\n", PROGRAM_NAME, out.c_str());
        return EXIT_STATUS_FAILURE;
    }
    const cv::Mat empty = ground();
    std::uniform_real_distribution<double> unit(0, 1);
    std::uniform_int_distribution<int> jitter(-JITTER, JITTER);
    for (int f = 1; f <= frames; f++) {
        cv::Mat image = empty.clone();
        for (int k = 0; k < walkerCount; k++) {
            Walker& w = walkers[(size_t)k];
            int x = (int)w.x, y = (int)w.y;
            cv::rectangle(image, cv::Rect(x, y, w.width, w.height / 2), w.coat, cv::FILLED);
            cv::rectangle(image, cv::Rect(x, y + w.height / 2, w.width, w.height - w.height / 2),
                          w.legs, cv::FILLED);
            fprintf(truth, "%d,%d,%d,%d,%d,%d,1,1,1\n", f, k + 1, x + 1, y + 1, w.width, w.height);
            if (unit(random) < DETECTED_SHARE)
                fprintf(detections, "%d,-1,%d,%d,%d,%d,%.3f,-1,-1,-1\n", f, x + 1 + jitter(random),
                        y + 1 + jitter(random), w.width + jitter(random), w.height + jitter(random),
                        0.5 + 0.5 * unit(random));
            step(&w);
        }
        for (int s = 0; s < SPURIOUS_PER_FRAME; s++)
            fprintf(detections, "%d,-1,%d,%d,60,150,%.3f,-1,-1,-1\n", f,
                    (int)(unit(random) * (WIDTH - 60)), (int)(unit(random) * (HEIGHT - 150)),
                    0.1 + 0.3 * unit(random));
        if (f % PROGRESS_FRAMES == 0)
            fprintf(stderr, "\r%s: frame %d of %d", PROGRAM_NAME, f, frames);
        try {
            video.write(image);
        } catch (const cv::Exception& exception) {
            fprintf(stderr, "%s: cannot write frame %d of %s%s: %s\n", PROGRAM_NAME, f, out.c_str(),
                    VIDEO_NAME, exception.what());
            fclose(truth);
            fclose(detections);
            return EXIT_STATUS_FAILURE;
        }
    }
    fprintf(stderr, "\r%s: %d frames written\n", PROGRAM_NAME, frames);
    bool videoClosed = true;
    try {
        video.release();
    } catch (const cv::Exception& exception) {
        fprintf(stderr, "%s: cannot finish %s%s: %s\n", PROGRAM_NAME, out.c_str(), VIDEO_NAME,
                exception.what());
        videoClosed = false;
    }
    bool truthClosed = fclose(truth) == 0;
    bool detectionsClosed = fclose(detections) == 0;
    if (!videoClosed) return EXIT_STATUS_FAILURE;
    if (!truthClosed || !detectionsClosed) {
        fprintf(stderr, "%s: cannot finish gt.txt and det.txt in %s\n", PROGRAM_NAME, out.c_str());
        return EXIT_STATUS_FAILURE;
    }
    return EXIT_STATUS_SUCCESS;
}
