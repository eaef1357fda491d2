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

// Checks PNG and video output by reading it back with OpenCV, and checks failures by their status,
// their message and the names left in the directory. The PNG tests compare pixels exactly; the
// video tests compare frame count and frame size only. Videos go through open, frame writes and
// close in that order, and a file under the final name is expected only after a close without
// failure. The tests use temporary directories, so a leftover file shows up as an extra name.
std::set<std::string> namesIn(const TempDir& directory) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory.path()))
        names.insert(entry.path().filename().string());
    return names;
}

// A white rectangle half as wide and half as high as the picture, on a flat ground: 33 x 17 gives
// a 16 x 8 rectangle at (8, 4). The shade must lie in 0 to 255, or a channel saturates. cv::Mat
// takes rows first, hence height before width.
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
    // The size check above comes first because memcmp reads four bytes. The hex escape ends before
    // P, which is no hex digit.
    EXPECT_EQ(memcmp(bytes.data(), "\x89PNG", 4), 0);
    cv::Mat decoded = cv::imdecode(bytes, cv::IMREAD_COLOR);
    ASSERT_EQ(decoded.size(), image.size());
    EXPECT_EQ(cv::norm(decoded, image, cv::NORM_INF), 0);
    // The buffer still holds the PNG made above, so finding it empty afterwards shows that the
    // refused call cleared it.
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
    // imread gives an empty picture for a file that is missing or unreadable, so the size
    // comparison catches both.
    EXPECT_EQ(cv::imread(path, cv::IMREAD_COLOR).size(), image.size()) << "the old file stays";
    EXPECT_EQ(writePngAtomic(directory.file("no/such/folder.png").c_str(), image), 0);
    EXPECT_EQ(namesIn(directory), std::set<std::string>{"frame.png"});
}

// ---- Video ------------------------------------------------------------------------------

// Writes frames frames of 64 x 48 and returns closeVideoOutput's status, or
// the status of the open when it failed.
Status writeVideo(const std::string& path, int frames) {
    VideoOutput* output = nullptr;
    Status opened = openVideoOutput(path.c_str(), 64, 48, 10.0, &output);
    if (!opened.ok()) return opened;
    for (int i = 0; i < frames; i++) {
        // The shade rises by 20 a frame, 0 to 160 for nine frames. From a fourteenth frame on, 20
        // * 13 = 260 would leave the range of a byte.
        Status written = writeVideoFrame(output, testPicture(64, 48, 20 * i));
        // EXPECT, since ASSERT returns without a value and cannot stand in a function that returns
        // a Status. The loop also goes on to the close, which ends the output.
        EXPECT_TRUE(written.ok()) << i << ": " << written.message();
    }
    return closeVideoOutput(output);
}

bool says(const Status& status, const char* text) {
    return status.message().find(text) != std::string::npos;
}

TEST(VideoOutput, WritesAviAndMp4ThatReadBackWithTheirFrameCountAndSize) {
    const int frames = 9;
    for (const char* name : {"tracks.avi", "tracks.mp4", "TRACKS.MP4"}) {
        SCOPED_TRACE(name);
        // A directory for each name, so the set compared below holds this video alone.
        TempDir directory;
        const std::string path = directory.file(name);
        Status status = writeVideo(path, frames);
        if (says(status, "codec missing")) {
            // No codec for this format here: the failure must say what to do instead.
            EXPECT_TRUE(says(status, "folder of PNGs"));
            EXPECT_TRUE(namesIn(directory).empty());
            continue;
        }
        ASSERT_TRUE(status.ok()) << status.message();
        EXPECT_EQ(namesIn(directory), std::set<std::string>{name}) << "no temporary left";
        cv::VideoCapture capture(path);
        ASSERT_TRUE(capture.isOpened());
        int read = 0;
        cv::Mat frame;
        while (capture.read(frame)) {
            EXPECT_EQ(frame.size(), cv::Size(64, 48)) << read;
            read++;
        }
        // The count comes from decoding to the end, not from the frame count the container states.
        EXPECT_EQ(read, frames);
    }
}

TEST(VideoOutput, FailuresAreNamedAndLeaveNoFile) {
    TempDir directory;
    const std::string tooLong = directory.file(std::string(PATH_BUFFER_SIZE, 'a') + ".avi");
    const struct {
        std::string path;
        StatusCode expected;
        const char* says;
    } opens[] = {
        {directory.file("tracks.mkv"), StatusCode::invalidArgument, ".mp4 or .avi"},
        {directory.file("tracks"), StatusCode::invalidArgument, ".mp4 or .avi"},
        {directory.file("dotted.folder/tracks"), StatusCode::invalidArgument, ".mp4 or .avi"},
        {directory.file("missing/tracks.avi"), StatusCode::writeFailed, "no file can be created"},
        // Longer than the output keeps: refused before anything is made.
        {tooLong, StatusCode::invalidArgument, "too long"},
    };
    for (const auto& c : opens) {
        SCOPED_TRACE(c.path);
        VideoOutput* output = nullptr;
        Status status = openVideoOutput(c.path.c_str(), 64, 48, 10.0, &output);
        EXPECT_EQ(output, nullptr);
        EXPECT_EQ(status.code(), c.expected);
        EXPECT_TRUE(says(status, c.says)) << status.message();
        EXPECT_TRUE(says(status, c.path.c_str())) << "the message names the video";
    }
    const std::string path = directory.file("tracks.avi");
    VideoOutput* output = nullptr;
    ASSERT_TRUE(openVideoOutput(path.c_str(), 64, 48, 10.0, &output).ok());
    EXPECT_TRUE(writeVideoFrame(output, testPicture(64, 48, 0)).ok());
    EXPECT_EQ(writeVideoFrame(output, testPicture(32, 48, 0)).code(), StatusCode::invalidArgument);
    // This picture has the right size, so the message can only be that of the earlier failure,
    // kept by the output.
    Status again = writeVideoFrame(output, testPicture(64, 48, 0));
    EXPECT_TRUE(says(again, "does not have the video's size"))
        << "a failed output takes no more frames";
    EXPECT_TRUE(says(closeVideoOutput(output), "does not have the video's size"));
    EXPECT_TRUE(namesIn(directory).empty()) << "an incomplete video is not put in place";
    EXPECT_TRUE(closeVideoOutput(nullptr).ok());
}

} // namespace
