// sample_png_test.cpp - tests of the frame images' PNG encoder against
// OpenCV's decoder: every pixel back as it was, the same bytes every time;
// and of the reader that takes frame images back, against OpenCV's reader.
#include "tools/sample.h"

#include "tests/support.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace {

cv::Mat noiseImage(int width, int height, uint64_t seed) {
    cv::Mat image(height, width, CV_8UC3);
    cv::RNG random(seed);
    random.fill(image, cv::RNG::UNIFORM, 0, 256);
    return image;
}

// Smooth gradients with sharp edges, as in a camera frame, where Sub
// filtering leaves long runs to compress.
cv::Mat sceneImage(int width, int height) {
    cv::Mat image(height, width, CV_8UC3);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            image.at<cv::Vec3b>(y, x) =
                cv::Vec3b((uchar)(x / 3), (uchar)(y / 2), (uchar)(x > width / 2 ? 250 : 5));
    return image;
}

TEST(FramePng, DecodesToTheSamePixelsAndBytesRepeat) {
    const struct {
        const char* what;
        cv::Mat image;
    } cases[] = {
        {"one pixel", noiseImage(1, 1, 1)},
        {"one row", noiseImage(17, 1, 2)},
        {"one column", noiseImage(1, 9, 3)},
        {"noise of odd sides", noiseImage(33, 17, 4)},
        {"a camera-like frame", sceneImage(768, 576)},
        {"a region of a wider image", sceneImage(64, 48)(cv::Rect(3, 5, 40, 30))},
    };
    FramePngEncoder encoder;
    for (const auto& c : cases) {
        std::vector<unsigned char> png, again;
        ASSERT_TRUE(encoder.encode(c.image, &png).ok()) << c.what;
        cv::Mat decoded = cv::imdecode(png, cv::IMREAD_UNCHANGED);
        ASSERT_EQ(decoded.type(), CV_8UC3) << c.what;
        ASSERT_EQ(decoded.size(), c.image.size()) << c.what;
        EXPECT_EQ(cv::norm(decoded, c.image, cv::NORM_INF), 0.0) << c.what;
        ASSERT_TRUE(FramePngEncoder().encode(c.image, &again).ok()) << c.what;
        EXPECT_EQ(again, png) << c.what << ": a fresh encoder gives other bytes";
    }
    // Compressed: the smooth frame takes far less than its 1.3 MB of pixels.
    std::vector<unsigned char> png;
    ASSERT_TRUE(encoder.encode(sceneImage(768, 576), &png).ok());
    EXPECT_LT(png.size(), (size_t)768 * 576 * 3 / 10);
}

TEST(FramePng, RefusesImagesOfAnotherFormat) {
    FramePngEncoder encoder;
    std::vector<unsigned char> png;
    EXPECT_EQ(encoder.encode(cv::Mat(), &png).code(), StatusCode::invalidArgument);
    EXPECT_EQ(encoder.encode(cv::Mat(4, 4, CV_8UC1, cv::Scalar(7)), &png).code(),
              StatusCode::invalidArgument);
    EXPECT_EQ(encoder.encode(cv::Mat(4, 4, CV_16UC3, cv::Scalar(7, 7, 7)), &png).code(),
              StatusCode::invalidArgument);
}

void writeBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write((const char*)bytes.data(), (std::streamsize)bytes.size());
}

// Every file the reader takes, its own or OpenCV's (filters other than Sub,
// several data chunks, other chunks, other pixel formats), gives the pixels
// OpenCV's reader gives.
TEST(FrameImageReader, GivesWhatOpenCvReads) {
    TempDir directory;
    cv::Mat frame = sceneImage(160, 120);
    noiseImage(100, 60, 9).copyTo(frame(cv::Rect(10, 10, 100, 60)));
    std::vector<unsigned char> own;
    ASSERT_TRUE(FramePngEncoder().encode(frame, &own).ok());
    writeBytes(directory.file("own.png"), own);
    cv::Mat grey, deep;
    cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY);
    frame.convertTo(deep, CV_16UC3, 257);
    // At its highest level OpenCV's writer filters this frame's rows with
    // Sub, Up, Average and Paeth and splits the data into three chunks.
    cv::imwrite(directory.file("filtered.png"), frame, {cv::IMWRITE_PNG_COMPRESSION, 9});
    cv::imwrite(directory.file("grey.png"), grey);
    cv::imwrite(directory.file("deep.png"), deep);
    cv::imwrite(directory.file("frame.jpg"), frame);
    for (const char* name : {"own.png", "filtered.png", "grey.png", "deep.png", "frame.jpg"}) {
        cv::Mat read, expected = cv::imread(directory.file(name), cv::IMREAD_COLOR);
        ASSERT_TRUE(readFrameImage(directory.file(name).c_str(), &read).ok()) << name;
        ASSERT_EQ(read.type(), CV_8UC3) << name;
        ASSERT_EQ(read.size(), expected.size()) << name;
        EXPECT_EQ(cv::norm(read, expected, cv::NORM_INF), 0.0) << name;
    }
}

// A damaged file is not taken for an image: a changed byte of the data
// (its CRC no longer matches), a cut file, no file.
TEST(FrameImageReader, RefusesDamagedFiles) {
    TempDir directory;
    std::vector<unsigned char> png;
    ASSERT_TRUE(FramePngEncoder().encode(noiseImage(40, 30, 5), &png).ok());
    std::vector<unsigned char> changed = png, cut(png.begin(), png.begin() + (long)png.size() / 2);
    changed[changed.size() / 2] ^= 0x55;
    writeBytes(directory.file("changed.png"), changed);
    writeBytes(directory.file("cut.png"), cut);
    for (const char* name : {"changed.png", "cut.png", "missing.png"}) {
        cv::Mat read;
        Status status = readFrameImage(directory.file(name).c_str(), &read);
        EXPECT_FALSE(status.ok()) << name;
        EXPECT_NE(status.message().find(name), std::string::npos) << status.message();
    }
}

} // namespace
