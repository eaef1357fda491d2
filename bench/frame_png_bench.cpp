// frame_png_bench.cpp - make-sample's frame images: its PNG encoder and
// reader against OpenCV's fastest PNG writing and its reader, on a frame of
// the sample video (a textured synthetic frame where the video is missing).
#include "tools/sample.h"

#include <benchmark/benchmark.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

#include <cstdio>
#include <string>
#include <vector>

namespace {

const char* const SAMPLE_VIDEO = "/usr/share/doc/opencv-doc/examples/data/vtest.avi";
const int FRAME_WIDTH = 768, FRAME_HEIGHT = 576;
const int VIDEO_FRAME = 100; // a frame with people in it

cv::Mat benchFrame() {
    cv::VideoCapture video(SAMPLE_VIDEO);
    cv::Mat frame;
    for (int k = 0; k <= VIDEO_FRAME && video.isOpened(); k++)
        video.read(frame);
    if (!frame.empty()) return frame;
    frame.create(FRAME_HEIGHT, FRAME_WIDTH, CV_8UC3);
    cv::randu(frame, 0, 64);
    frame += cv::Scalar(90, 110, 100);
    return frame;
}

// Compression level 1, Huffman codes only: OpenCV's fastest PNG settings that still compress.
const std::vector<int> OPENCV_FASTEST_PNG = {cv::IMWRITE_PNG_COMPRESSION, 1,
                                             cv::IMWRITE_PNG_STRATEGY,
                                             cv::IMWRITE_PNG_STRATEGY_HUFFMAN_ONLY};

// The frame written as a file by the encoder, as make-sample places it.
std::string writtenFrame() {
    std::string path = "/tmp/frame_png_bench.png";
    std::vector<unsigned char> png;
    FramePngEncoder().encode(benchFrame(), &png);
    FILE* file = fopen(path.c_str(), "wb");
    if (file) {
        fwrite(png.data(), 1, png.size(), file);
        fclose(file);
    }
    return path;
}

void BM_EncodeOwn(benchmark::State& state) {
    cv::Mat frame = benchFrame();
    FramePngEncoder encoder;
    std::vector<unsigned char> png;
    for (auto _ : state)
        benchmark::DoNotOptimize(encoder.encode(frame, &png).ok());
    state.counters["bytes"] = (double)png.size();
}
BENCHMARK(BM_EncodeOwn)->Unit(benchmark::kMillisecond);

void BM_EncodeOpenCv(benchmark::State& state) {
    cv::Mat frame = benchFrame();
    std::vector<unsigned char> png;
    for (auto _ : state)
        benchmark::DoNotOptimize(cv::imencode(".png", frame, png, OPENCV_FASTEST_PNG));
    state.counters["bytes"] = (double)png.size();
}
BENCHMARK(BM_EncodeOpenCv)->Unit(benchmark::kMillisecond);

void BM_ReadOwn(benchmark::State& state) {
    std::string path = writtenFrame();
    cv::Mat image;
    for (auto _ : state)
        benchmark::DoNotOptimize(readFrameImage(path.c_str(), &image).ok());
}
BENCHMARK(BM_ReadOwn)->Unit(benchmark::kMillisecond);

void BM_ReadOpenCv(benchmark::State& state) {
    std::string path = writtenFrame();
    for (auto _ : state)
        benchmark::DoNotOptimize(cv::imread(path, cv::IMREAD_COLOR).data);
}
BENCHMARK(BM_ReadOpenCv)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
