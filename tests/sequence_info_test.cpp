// sequence_info_test.cpp - tests of the sequence description: its reader on bad
// input, a round trip through its writer, the benchmark's own form, and the
// default range a program takes for a data directory.
#include "files/files.h"

#include "tests/support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

const char* const GOOD_SEQUENCE = "[Sequence]\n"
                                  "name=Walk\n"
                                  "imDir=img1\n"
                                  "frameRate=7\n"
                                  "seqLength=50\n"
                                  "imWidth=320\n"
                                  "imHeight=240\n"
                                  "imExt=.jpg\n";

TEST(SequenceInfo, BenchmarkFormCountsItsFramesFromOne) {
    TempDir dir;
    std::string path = dir.file("seqinfo.ini");
    // Comments, blank lines, spaces round the '=', CR LF and a section of
    // another tool are all taken in stride.
    writeTextFile(path, "; made by hand\r\n[Sequence]\r\nname = Walk\r\nimDir=img1\r\n\r\n"
                        "frameRate=7\r\nseqLength=50\r\nimWidth=320\r\nimHeight=240\r\n"
                        "imExt=.jpg\r\n[Other]\r\nfirstFrame=9\r\n");
    SequenceInfo info = {};
    Status read = readSequenceInfo(path.c_str(), &info);
    ASSERT_TRUE(read.ok()) << read.message();
    EXPECT_EQ(info.name, "Walk");
    EXPECT_EQ(info.imageDirectory, "img1");
    EXPECT_EQ(info.frameRate, 7.0);
    EXPECT_EQ(info.length, 50);
    EXPECT_EQ(info.imageWidth, 320);
    EXPECT_EQ(info.imageHeight, 240);
    EXPECT_EQ(info.imageExtension, ".jpg");
    EXPECT_EQ(info.firstFrame, 0);
    EXPECT_EQ(info.lastFrame, 49);
    EXPECT_EQ(info.motOffset, 1);
}

TEST(SequenceInfo, WrittenDescriptionReadsBackTheSame) {
    TempDir dir;
    std::string path = dir.file("seqinfo.ini");
    SequenceInfo written = {"crossing", ".", 29.97, 101, 768, 576, ".png", 100, 200, -40};
    Status status = writeSequenceInfo(path.c_str(), written);
    ASSERT_TRUE(status.ok()) << status.message();
    SequenceInfo read = {};
    status = readSequenceInfo(path.c_str(), &read);
    ASSERT_TRUE(status.ok()) << status.message();
    EXPECT_EQ(read.name, written.name);
    EXPECT_EQ(read.imageDirectory, written.imageDirectory);
    EXPECT_EQ(read.frameRate, written.frameRate);
    EXPECT_EQ(read.length, written.length);
    EXPECT_EQ(read.imageWidth, written.imageWidth);
    EXPECT_EQ(read.imageHeight, written.imageHeight);
    EXPECT_EQ(read.imageExtension, written.imageExtension);
    EXPECT_EQ(read.firstFrame, written.firstFrame);
    EXPECT_EQ(read.lastFrame, written.lastFrame);
    EXPECT_EQ(read.motOffset, written.motOffset);
    EXPECT_NE(readTextFile(path).find("[Sequence]\nname=crossing\n"), std::string::npos);
}

TEST(SequenceInfo, ConfidenceCutReadsBackExactlyAndGivesEachBoxItsConfidence) {
    TempDir dir;
    std::string path = dir.file("seqinfo.ini");
    SequenceInfo without = {"walk", ".", 7, 3, 10, 10, ".png", 0, 2, 1};
    ASSERT_TRUE(writeSequenceInfo(path.c_str(), without).ok());
    EXPECT_EQ(readTextFile(path).find("minConfidence"), std::string::npos);
    SequenceInfo read = {};
    ASSERT_TRUE(readSequenceInfo(path.c_str(), &read).ok());
    double confidence = 42;
    EXPECT_FALSE(detectorConfidence(read, 0.5, &confidence));
    EXPECT_EQ(confidence, 42);
    // 0.1 and -1e-300 have no short binary form: the text must still read back as them.
    for (double cut : {0.5, -0.25, 0.1, -1e-300, 37.0}) {
        SequenceInfo with = without;
        with.hasMinConfidence = true;
        with.minConfidence = cut;
        ASSERT_TRUE(writeSequenceInfo(path.c_str(), with).ok());
        ASSERT_TRUE(readSequenceInfo(path.c_str(), &read).ok());
        EXPECT_TRUE(read.hasMinConfidence) << cut;
        EXPECT_EQ(read.minConfidence, cut);
    }
    // A box at the cut-off has the cut's confidence; one 0.75 above it, 0.75 more.
    SequenceInfo pets = without;
    pets.hasMinConfidence = true;
    pets.minConfidence = 0.5;
    ASSERT_TRUE(detectorConfidence(pets, BOX_SCORE_CUTOFF, &confidence));
    EXPECT_EQ(confidence, 0.5);
    ASSERT_TRUE(detectorConfidence(pets, BOX_SCORE_CUTOFF + 0.75, &confidence));
    EXPECT_EQ(confidence, 1.25);
}

TEST(SequenceInfo, WriterRefusesWhatCouldNotReadBack) {
    TempDir dir;
    std::string path = dir.file("seqinfo.ini");
    const SequenceInfo good = {"walk", ".", 7, 3, 10, 10, ".png", 0, 2, 1};
    SequenceInfo twoLines = good, emptyName = good, shortRange = good, noCut = good;
    twoLines.name = "walk\n[Directory]";
    emptyName.name = "";
    shortRange.lastFrame = 1;
    noCut.hasMinConfidence = true;
    noCut.minConfidence = std::nan("");
    for (const SequenceInfo& info : {twoLines, emptyName, shortRange, noCut}) {
        Status status = writeSequenceInfo(path.c_str(), info);
        EXPECT_EQ(status.code(), StatusCode::invalidArgument) << info.name;
        EXPECT_FALSE(fileExists(path));
    }
}

TEST(SequenceInfo, EachBadInputGivesOneErrorNamingFileAndLine) {
    struct Case {
        const char* what;
        std::string text;
        const char* where; // "line N", or the key the file lacks
        const char* wrong; // a part of the message saying what is wrong
    } cases[] = {
        {"a key before any section", "name=Walk\n" + std::string(GOOD_SEQUENCE), "line 1",
         "before the first [section]"},
        {"a line that is no key", std::string(GOOD_SEQUENCE) + "imExt\n", "line 9",
         "expected [section] or key=value"},
        {"an unclosed section", "[Sequence\n", "line 1", "section name"},
        {"a length that is no number", "[Sequence]\nseqLength=many\n", "line 2", "seqLength"},
        {"a length of zero", "[Sequence]\nseqLength=0\n", "line 2", "from 1"},
        {"a negative width", "[Sequence]\nimWidth=-320\n", "line 2", "imWidth"},
        {"a frame rate of zero", "[Sequence]\nframeRate=0\n", "line 2", "frameRate"},
        {"a frame rate that is no number", "[Sequence]\n\nframeRate=fast\n", "line 3", "frameRate"},
        {"an empty name", "[Sequence]\nname=\n", "line 2", "name is empty"},
        {"a carriage return inside a name", "[Sequence]\nname=Wa\rlk\n", "line 2",
         "name holds a control character"},
        {"a key given twice", std::string(GOOD_SEQUENCE) + "seqLength=51\n", "line 9",
         "first on line 5"},
        {"a key missing",
         "[Sequence]\nname=Walk\nimDir=img1\nframeRate=7\nseqLength=5\n"
         "imWidth=3\nimHeight=3\n",
         "imExt", "no imExt"},
        {"frames that disagree with the length",
         std::string(GOOD_SEQUENCE) + "[Directory]\nfirstFrame=10\nlastFrame=20\n", "line 11",
         "disagree with seqLength 50"},
        {"a negative first frame", std::string(GOOD_SEQUENCE) + "[Directory]\nfirstFrame=-1\n",
         "line 10", "firstFrame"},
        {"an offset that makes frames negative",
         std::string(GOOD_SEQUENCE) + "[Directory]\nmotOffset=-1\n", "motOffset -1", "outside 0"},
        {"a confidence cut that is no number",
         std::string(GOOD_SEQUENCE) + "[Directory]\nminConfidence=high\n", "line 10",
         "minConfidence takes a finite number"},
        {"an infinite confidence cut",
         std::string(GOOD_SEQUENCE) + "[Directory]\nminConfidence=inf\n", "line 10",
         "minConfidence"},
    };
    TempDir dir;
    std::string path = dir.file("seqinfo.ini");
    for (const Case& c : cases) {
        writeTextFile(path, c.text);
        SequenceInfo info = {};
        info.name = "untouched";
        Status status = readSequenceInfo(path.c_str(), &info);
        EXPECT_EQ(status.code(), StatusCode::malformed) << c.what;
        EXPECT_EQ(status.message().rfind(path, 0), 0u) << c.what << ": " << status.message();
        EXPECT_NE(status.message().find(c.where), std::string::npos)
            << c.what << ": " << status.message();
        EXPECT_NE(status.message().find(c.wrong), std::string::npos)
            << c.what << ": " << status.message();
        EXPECT_EQ(info.name, "untouched") << c.what;
    }
    SequenceInfo info = {};
    EXPECT_EQ(readSequenceInfo(dir.file("none.ini").c_str(), &info).code(), StatusCode::missing);
    EXPECT_EQ(readSequenceInfo(dir.path().c_str(), &info).code(), StatusCode::unreadable);
}

// ---- The default range -------------------------------------------------------------

TEST(SequenceRange, WithoutDescriptionTheBoxFilesPresentGiveTheRange) {
    TempDir dir;
    for (const char* name : {"BboxPed12.bin", "BboxPed3.bin", "BboxPed7.bin", "BboxPed07.bin",
                             "BboxCar1.bin", "BboxPed99.bin.tmp", "BboxPed-4.bin", "xBboxPed1.bin"})
        writeTextFile(dir.file(name), "");
    SequenceRange range = {-9, -9, -9, -9};
    Status status = findSequenceRange(dir.path().c_str(), "Ped", &range);
    ASSERT_TRUE(status.ok()) << status.message();
    EXPECT_EQ(range.first, 3);
    EXPECT_EQ(range.last, 12);
    EXPECT_EQ(range.motOffset, 0);
    EXPECT_EQ(range.described, 0);
    // A prefix that is more than a directory narrows the names.
    writeTextFile(dir.file("runBboxPed40.bin"), "");
    status = findSequenceRange(dir.file("run").c_str(), "Ped", &range);
    ASSERT_TRUE(status.ok()) << status.message();
    EXPECT_EQ(range.first, 40);
    EXPECT_EQ(range.last, 40);
}

TEST(SequenceRange, DescriptionWinsAndABadOneIsAnError) {
    TempDir dir;
    writeTextFile(dir.file("BboxPed3.bin"), "");
    writeTextFile(dir.file("seqinfo.ini"), std::string(GOOD_SEQUENCE) +
                                               "[Directory]\nfirstFrame=5\nlastFrame=54\n"
                                               "motOffset=2\n");
    SequenceRange range = {};
    Status status = findSequenceRange(dir.path().c_str(), "Ped", &range);
    ASSERT_TRUE(status.ok()) << status.message();
    EXPECT_EQ(range.first, 5);
    EXPECT_EQ(range.last, 54);
    EXPECT_EQ(range.motOffset, 2);
    EXPECT_EQ(range.described, 1);
    writeTextFile(dir.file("seqinfo.ini"), "[Sequence]\nseqLength=x\n");
    range = SequenceRange{-9, -9, -9, -9};
    EXPECT_EQ(findSequenceRange(dir.path().c_str(), "Ped", &range).code(), StatusCode::malformed);
    EXPECT_EQ(range.first, -9);
    TempDir empty;
    EXPECT_EQ(findSequenceRange(empty.path().c_str(), "Ped", &range).code(), StatusCode::missing);
}

} // namespace
