// display_video_output_test.cpp - tests of PNG bytes, atomic PNG files and the video writer.
#include "display/video_output.h"
#include "utils/format.h"

#include "tests/support.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

namespace {

std::set<std::string> namesIn(const TempDir& directory) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory.path()))
        names.insert(entry.path().filename().string());
    return names;
}

cv::Mat testPicture(int width, int height, int shade) {
    cv::Mat image(height, width, CV_8UC3, cv::Scalar(shade, 255 - shade, 60, 0));
    image(cv::Rect(width / 4, height / 4, width / 2, height / 2)).setTo(cv::Scalar(255, 255, 255));
    return image;
}

// ---- PNG -------------------------------------------------------------------------------

TEST(EncodePng, DecodesBackToTheSamePixels) {
    cv::Mat image = testPicture(33, 17, 90);
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(encodePng(image, &bytes));
    ASSERT_GT(bytes.size(), 8u);
    EXPECT_EQ(memcmp(bytes.data(), "\x89PNG", 4), 0);
    cv::Mat decoded = cv::imdecode(bytes, cv::IMREAD_COLOR);
    ASSERT_EQ(decoded.size(), image.size());
    EXPECT_EQ(cv::norm(decoded, image, cv::NORM_INF), 0);
    EXPECT_FALSE(encodePng(cv::Mat(), &bytes));
    EXPECT_TRUE(bytes.empty());
    bytes.assign(3, 7);
    EXPECT_FALSE(encodePng(cv::Mat(4, 4, CV_64FC3, cv::Scalar(0.5)), &bytes))
        << "PNG holds no doubles";
    EXPECT_TRUE(bytes.empty());
}

TEST(WritePngAtomic, WritesAReadableFileOrNothing) {
    TempDir directory;
    const std::string path = directory.file("frame.png");
    cv::Mat image = testPicture(40, 30, 10);
    ASSERT_EQ(writePngAtomic(path.c_str(), image), 1);
    cv::Mat read = cv::imread(path, cv::IMREAD_COLOR);
    ASSERT_EQ(read.size(), image.size());
    EXPECT_EQ(cv::norm(read, image, cv::NORM_INF), 0);
    EXPECT_EQ(writePngAtomic(path.c_str(), cv::Mat()), 0);
    EXPECT_EQ(cv::imread(path, cv::IMREAD_COLOR).size(), image.size()) << "the old file stays";
    EXPECT_EQ(writePngAtomic(directory.file("no/such/folder.png").c_str(), image), 0);
    EXPECT_EQ(namesIn(directory), std::set<std::string>{"frame.png"});
}

// ---- Video ------------------------------------------------------------------------------

// Writes frames frames of 64 x 48 and returns closeVideoOutput's status, or
// the status of the open when it failed.
VideoStatus writeVideo(const std::string& path, int frames) {
    VideoStatus status = VIDEO_WRITE_FAILED;
    VideoOutput* output = openVideoOutput(path.c_str(), 64, 48, 10.0, &status);
    if (!output) return status;
    for (int i = 0; i < frames; i++) {
        VideoStatus written = writeVideoFrame(output, testPicture(64, 48, 20 * i));
        EXPECT_EQ(written, VIDEO_OK) << i;
    }
    return closeVideoOutput(output);
}

TEST(VideoOutput, WritesAviAndMp4ThatReadBackWithTheirFrameCountAndSize) {
    const int frames = 9;
    for (const char* name : {"tracks.avi", "tracks.mp4", "TRACKS.MP4"}) {
        SCOPED_TRACE(name);
        TempDir directory;
        const std::string path = directory.file(name);
        VideoStatus status = writeVideo(path, frames);
        if (status == VIDEO_CANNOT_OPEN) {
            // No codec for this format here: the failure must say what to do instead.
            EXPECT_NE(strstr(videoStatusMessage(status), "folder of PNGs"), nullptr);
            EXPECT_TRUE(namesIn(directory).empty());
            continue;
        }
        ASSERT_EQ(status, VIDEO_OK) << videoStatusMessage(status);
        EXPECT_EQ(namesIn(directory), std::set<std::string>{name}) << "no temporary left";
        cv::VideoCapture capture(path);
        ASSERT_TRUE(capture.isOpened());
        int read = 0;
        cv::Mat frame;
        while (capture.read(frame)) {
            EXPECT_EQ(frame.size(), cv::Size(64, 48)) << read;
            read++;
        }
        EXPECT_EQ(read, frames);
    }
}

TEST(VideoOutput, FailuresAreNamedAndLeaveNoFile) {
    TempDir directory;
    const struct {
        std::string path;
        VideoStatus expected;
    } opens[] = {
        {directory.file("tracks.mkv"), VIDEO_UNKNOWN_EXTENSION},
        {directory.file("tracks"), VIDEO_UNKNOWN_EXTENSION},
        {directory.file("dotted.folder/tracks"), VIDEO_UNKNOWN_EXTENSION},
        {directory.file("missing/tracks.avi"), VIDEO_CANNOT_CREATE},
        // Longer than the output keeps: refused before anything is made.
        {directory.file(std::string(PATH_BUFFER_SIZE, 'a') + ".avi"), VIDEO_CANNOT_OPEN},
    };
    for (const auto& c : opens) {
        VideoStatus status = VIDEO_OK;
        EXPECT_EQ(openVideoOutput(c.path.c_str(), 64, 48, 10.0, &status), nullptr) << c.path;
        EXPECT_EQ(status, c.expected) << c.path;
    }
    const std::string path = directory.file("tracks.avi");
    VideoOutput* output = openVideoOutput(path.c_str(), 64, 48, 10.0, nullptr);
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(writeVideoFrame(output, testPicture(64, 48, 0)), VIDEO_OK);
    EXPECT_EQ(writeVideoFrame(output, testPicture(32, 48, 0)), VIDEO_BAD_FRAME);
    EXPECT_EQ(writeVideoFrame(output, testPicture(64, 48, 0)), VIDEO_BAD_FRAME)
        << "a failed output takes no more frames";
    EXPECT_EQ(closeVideoOutput(output), VIDEO_BAD_FRAME);
    EXPECT_TRUE(namesIn(directory).empty()) << "an incomplete video is not put in place";
    EXPECT_EQ(closeVideoOutput(nullptr), VIDEO_OK);
    for (VideoStatus status : {VIDEO_CANNOT_OPEN, VIDEO_WRITE_FAILED})
        EXPECT_NE(strstr(videoStatusMessage(status), "folder of PNGs"), nullptr) << status;
}

} // namespace
