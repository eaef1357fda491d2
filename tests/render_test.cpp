// render_test.cpp - the picture program, run as a user runs it, on a tiny hand-made directory.
#include "tests/support.h"

#include "display/drawing.h"
#include "display/identity_colours.h"
#include "display/identity_table.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

const std::string PROGRAM = RENDER_PATH;
const int WIDTH = 160;
const int HEIGHT = 120;
const int FRAMES[] = {208, 209, 210};

// Three boxes in every frame, clear of the frame label in the top-left corner.
const Box BOXES[] = {{20, 30, 60, 100, 1.0, NO_IDENTITY},
                     {90, 30, 140, 90, 1.0, NO_IDENTITY},
                     {100, 95, 150, 115, 1.0, NO_IDENTITY}};
// Must equal the number of entries in BOXES, because the colour checks index that array up to this
// count.
const int BOX_COUNT = 3;

// The number is not padded. The file names below rely on frames having three digits.
std::string frameText(int frame) {
    return std::to_string(frame);
}

// Frames 208 to 210: a dark image, the boxes, and label files of two labels and one -1.
class RenderTest : public testing::Test {
  protected:
    // Besides running before each test, this is called from a test body to restore files that a
    // case has spoilt, so it must be able to overwrite its own output.
    void SetUp() override {
        for (int frame : FRAMES) {
            cv::Mat image(HEIGHT, WIDTH, CV_8UC3, cv::Scalar(30, 30, 30));
            ASSERT_TRUE(cv::imwrite(imageFile(frame), image));
            std::vector<double> columns;
            // Box files are stored column by column: all x1 values first, then all y1, x2, y2 and
            // scores. The fifteen values here begin 20, 90, 100, 30, 30, 95.
            for (int c = 0; c < 5; c++)
                for (const Box& box : BOXES) {
                    const double values[] = {(double)box.x1, (double)box.y1, (double)box.x2,
                                             (double)box.y2, box.score};
                    columns.push_back(values[c]);
                }
            writeDoubleFile(dir.file("BboxPed" + frameText(frame) + ".bin"), columns);
            // One label per box, in box order. The -1 marks a box without a track, which the tests
            // expect in BOX_COLOUR.
            writeLabels("TrackPed", frame, {1, 2, -1});
        }
    }
    void writeLabels(const std::string& kind, int frame, const std::vector<double>& labels) {
        writeDoubleFile(dir.file(kind + frameText(frame) + ".bin"), labels);
    }
    // The five fixed zeros and a three-digit frame make eight digits: frame 208 gives
    // image_00000208_1.png.
    std::string imageFile(int frame) const {
        return dir.file("image_00000" + frameText(frame) + "_1.png");
    }
    // The folder is joined as it stands, so it must already end in a slash.
    std::string pictureFile(const std::string& folder, int frame) const {
        return folder + "frame_" + frameText(frame) + ".png";
    }
    // The fixture's frames unless the arguments say otherwise: a later --last wins.
    ProgramResult render(std::vector<std::string> arguments) const {
        // The list is taken by value, so the caller's copy stays as it was. DIR goes in front,
        // which leaves the output as the second positional argument.
        arguments.insert(arguments.begin(), {PROGRAM, dir.path(), "--last", "210"});
        return runProgram(arguments);
    }
    // GoogleTest builds a new fixture object for each test, so this member is constructed anew
    // every time and then filled by SetUp.
    TempDir dir;
};

// Colours are compared exactly, which works because PNG is lossless; the same check on a video
// frame would not hold.
cv::Vec3b pixelOf(const cv::Scalar& colour) {
    return cv::Vec3b((uchar)colour[0], (uchar)colour[1], (uchar)colour[2]);
}

// The middle of the box's left and right edges, offset by dx, carry the colour.
void expectOutline(const cv::Mat& picture, const Box& box, int dx, const cv::Scalar& colour) {
    // Mat::at takes the row first. For the first box the row is (30 + 100) / 2 = 65, and the
    // columns are 20 and 60 before the offset.
    int middle = (box.y1 + box.y2) / 2;
    EXPECT_EQ(picture.at<cv::Vec3b>(middle, box.x1 + dx), pixelOf(colour));
    EXPECT_EQ(picture.at<cv::Vec3b>(middle, box.x2 + dx), pixelOf(colour));
}

TEST_F(RenderTest, ToAFolderEveryBoxOutlineIsInItsLabelsColour) {
    struct Case {
        const char* what;
        std::vector<std::string> mode;
        const char* files;
        std::vector<double> labels;
        std::vector<cv::Scalar> colours;
    };
    // The last two cases both give identity 3 but expect different colour functions: with labels
    // up to 9 the annotation palette is enough, while a 12 moves every identity, 3 included, to
    // the distinct colours.
    const Case cases[] = {
        {"tracks by default",
         {},
         "TrackPed",
         {1, 2, -1},
         {trackColour(1), trackColour(2), BOX_COLOUR}},
        {"identities of the annotation palette",
         {"--ids"},
         "IdsPed",
         {3, 9, -1},
         {identityColour(3, PALETTE_SIZE), identityColour(9, PALETTE_SIZE), BOX_COLOUR}},
        {"more identities than the palette holds",
         {"--ids"},
         "IdsPed",
         {3, 12, -1},
         {distinctIdentityColour(3, MAX_IDENTITIES), distinctIdentityColour(12, MAX_IDENTITIES),
          BOX_COLOUR}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every frame gets the same labels, so one list of expected colours serves all three
        // pictures.
        for (int frame : FRAMES)
            writeLabels(c.files, frame, c.labels);
        // The second label keeps the two --ids cases apart: to_string on a double gives
        // IdsPed9.000000/ and IdsPed12.000000/, so pictures of one case cannot pass for those of
        // the other.
        std::string folder = dir.file(std::string(c.files) + std::to_string(c.labels[1]) + "/");
        std::vector<std::string> arguments = c.mode;
        arguments.push_back(folder);
        ProgramResult run = render(arguments);
        ASSERT_EQ(run.status, 0) << run.err;
        for (int frame : FRAMES) {
            cv::Mat picture = cv::imread(pictureFile(folder, frame), cv::IMREAD_COLOR);
            // imread returns an empty image when a file is absent or unreadable, so the size check
            // also catches a missing picture.
            ASSERT_EQ(picture.size(), cv::Size(WIDTH, HEIGHT)) << frame;
            for (int b = 0; b < BOX_COUNT; b++)
                expectOutline(picture, BOXES[b], 0, c.colours[b]);
        }
    }
}

TEST_F(RenderTest, ToAVideoTheFileOpensWithEveryFrameAtTheFramesSizeAndTheSequencesRate) {
    for (const char* name : {"tracks.mp4", "tracks.avi"}) {
        SCOPED_TRACE(name);
        // The two options are spelt differently on purpose of coverage: a value may follow as its
        // own argument or after an equals sign.
        ProgramResult run = render({"--first", "208", "--last=210", dir.file(name)});
        ASSERT_EQ(run.status, 0) << run.err;
        cv::VideoCapture video(dir.file(name));
        ASSERT_TRUE(video.isOpened());
        // Frames 208 to 210 inclusive make three.
        EXPECT_EQ(video.get(cv::CAP_PROP_FRAME_COUNT), 3);
        EXPECT_EQ(video.get(cv::CAP_PROP_FRAME_WIDTH), WIDTH);
        EXPECT_EQ(video.get(cv::CAP_PROP_FRAME_HEIGHT), HEIGHT);
        EXPECT_EQ(video.get(cv::CAP_PROP_FPS), 7) << "the rate without a sequence description";
    }
    // Written only after the loop, since the videos above must be made without a sequence
    // description to show the default rate.
    writeTextFile(dir.file("seqinfo.ini"),
                  "[Sequence]\nname=Three\nimDir=img1\nframeRate=25\nseqLength=3\n"
                  "imWidth=160\nimHeight=120\nimExt=.png\n"
                  "[Directory]\nfirstFrame=208\nlastFrame=210\nmotOffset=1\n");
    ProgramResult run = render({dir.file("described.avi")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(cv::VideoCapture(dir.file("described.avi")).get(cv::CAP_PROP_FPS), 25);
    // Looks over the whole directory once all three videos are done, so a leftover with .XXX in
    // its name from any of the runs fails the test.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().find(".XXX"), std::string::npos) << entry.path();
}

TEST_F(RenderTest, AMissingOrBadFrameIsNamedAndSkippedAndTheOthersAreWritten) {
    struct Case {
        const char* what;
        std::string file;           // of frame 209
        std::vector<double> labels; // written in its place; empty: the file is removed
    };
    // Each case harms frame 209 alone, the middle one, so frame 210 also shows that the program
    // carries on after a failure.
    const Case cases[] = {
        {"no image", imageFile(209), {}},
        {"no track file", dir.file("TrackPed209.bin"), {}},
        {"a track file of two values for three boxes", dir.file("TrackPed209.bin"), {1, 2}},
        {"a track number that is no whole number", dir.file("TrackPed209.bin"), {1, 2.5, -1}},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Puts back what the previous case removed or overwrote. Without it the image deleted by
        // the first case would still be missing in the later ones, and they would fail for the
        // wrong reason.
        SetUp();
        std::filesystem::remove(c.file);
        if (!c.labels.empty()) writeDoubleFile(c.file, c.labels);
        // A fresh folder per case, out0/ to out3/, so that a picture of frame 209 or its
        // neighbours cannot be left from an earlier run.
        std::string folder = dir.file("out" + std::to_string(run++) + "/");
        ProgramResult result = render({folder});
        // The status reports the skipped frame even though the other pictures were written.
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find(c.file), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("2 pictures written"), std::string::npos) << result.err;
        EXPECT_TRUE(fileExists(pictureFile(folder, 208)));
        EXPECT_FALSE(fileExists(pictureFile(folder, 209)));
        EXPECT_TRUE(fileExists(pictureFile(folder, 210)));
    }
}

TEST_F(RenderTest, ABadOutputOrCommandLineIsAnErrorAndWritesNothing) {
    struct Case {
        std::vector<std::string> arguments; // after DIR
        int status;
        const char* message;
    };
    // Status 2 stands for a command line that is refused, status 1 for an output that cannot be
    // created. The range 208 to 208 holds one frame, enough for a picture but not for a pair, so
    // it is an error only with --selection.
    const Case cases[] = {
        {{}, 2, "OUT is missing"},
        {{"--ids", "--tracks", dir.file("out/")}, 2, "choose one of"},
        {{"--first", "210", "--last", "208", dir.file("out/")}, 2, "hold no frame"},
        {{"--selection", "exact", "--first", "208", "--last", "208", dir.file("out/")},
         2,
         "hold no frame pair"},
        {{"--selection", "newton", dir.file("out/")}, 2, "--selection takes a solver name"},
        {{"--first", "-1", dir.file("out/")}, 2, "--first takes a whole number from 0 to"},
        {{dir.file("missing/out/")}, 1, "cannot make the folder"},
        {{dir.file("missing/tracks.mp4")}, 1, "no file can be created"},
    };
    // Taken before the first case runs. A set makes the comparison independent of the order in
    // which the directory is listed.
    const std::set<std::string> before = [&] {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            names.insert(entry.path().filename().string());
        return names;
    }();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        ProgramResult result = render(c.arguments);
        EXPECT_EQ(result.status, c.status);
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        // Compared after each case rather than once at the end, so the trace names the case that
        // left something behind.
        std::set<std::string> after;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            after.insert(entry.path().filename().string());
        EXPECT_EQ(after, before);
    }
}

// Candidates (A, A), (B, B) and (A, B), the third in conflict with both others:
// the exact solver selects the first two, matches 0 and 1.
TEST_F(RenderTest, SelectionDrawsEachPairSideBySideWithTheSolversMatches) {
    const std::string pair = "Ped208_209.bin";
    // Stored by columns with numbers from 1: the first boxes are 1, 2, 1 and the second boxes 1,
    // 2, 2, giving the pairs (1, 1), (2, 2) and (1, 2).
    writeDoubleFile(dir.file("Nodes" + pair), {1, 2, 1, 1, 2, 2});
    // The first two candidates together score 3 + 2 = 5 with no conflict between them, against 1
    // for the third alone.
    writeDoubleFile(dir.file("Weights" + pair), {3, 2, 1});
    // The matrix is symmetric, so it reads the same by rows or by columns; the 2s join the third
    // candidate to each of the others.
    writeDoubleFile(dir.file("Association" + pair), {0, 0, 2, 0, 0, 2, 2, 2, 0});
    std::string folder = dir.file("pairs/");
    // Ending at 209 leaves a single pair, whose picture is named after its first frame, 208.
    ProgramResult run = render({"--selection", "exact", "--last", "209", folder});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "") << "the solver's lines are not printed";
    EXPECT_FALSE(fileExists(dir.file("x" + pair))) << "the selection is drawn, not written";
    cv::Mat picture = cv::imread(pictureFile(folder, 208), cv::IMREAD_COLOR);
    ASSERT_EQ(picture.size(), cv::Size(2 * WIDTH, HEIGHT));
    // The left half shows frame 208 and the right half frame 209, shifted by one image width. The
    // boxes are the same in both frames, so the same positions are checked twice.
    for (int dx : {0, WIDTH}) {
        SCOPED_TRACE(dx);
        // Matches are coloured by their index from 0, not by the labels 1 and 2 in the track
        // files, so these colours also show that the solver's result was drawn.
        expectOutline(picture, BOXES[0], dx, trackColour(0));
        expectOutline(picture, BOXES[1], dx, trackColour(1));
        expectOutline(picture, BOXES[2], dx, BOX_COLOUR);
    }
}

// Twelve frames whose boxes move, more than one thread's batch, so that trails
// run across batches: every picture, and the video, is the same for any --jobs.
TEST_F(RenderTest, EveryNumberOfJobsGivesTheSameBytes) {
    enum { LAST = 219, STEP = 3 };
    for (int frame = 208; frame <= LAST; frame++) {
        cv::Mat image(HEIGHT, WIDTH, CV_8UC3, cv::Scalar(30, 30, 30));
        ASSERT_TRUE(cv::imwrite(imageFile(frame), image));
        std::vector<Box> boxes(BOXES, BOXES + BOX_COUNT);
        for (Box& box : boxes) {
            // Halving the columns first leaves room for the movement: the rightmost edge starts at
            // 150 / 2 = 75 and ends at 75 + 11 * 3 = 108, inside the width of 160.
            box.x1 = box.x1 / 2 + (frame - 208) * STEP;
            box.x2 = box.x2 / 2 + (frame - 208) * STEP;
        }
        writeBoxFile(dir.file("BboxPed" + frameText(frame) + ".bin"), boxes);
        writeLabels("TrackPed", frame, {1, 2, -1});
        // The last frame has no successor, so twelve frames give eleven pairs.
        if (frame == LAST) continue;
        const std::string pair = "Ped" + frameText(frame) + "_" + frameText(frame + 1) + ".bin";
        writeDoubleFile(dir.file("Nodes" + pair), {1, 2, 1, 1, 2, 2});
        writeDoubleFile(dir.file("Weights" + pair), {3, 2, 1});
        writeDoubleFile(dir.file("Association" + pair), {0, 0, 2, 0, 0, 2, 2, 2, 0});
    }
    const struct {
        const char* what;
        std::vector<std::string> mode;
        const char* output; // a folder, or a video
    } cases[] = {
        {"tracks to a folder", {}, "tracks%d/"},
        {"tracks to a video", {}, "tracks%d.avi"},
        {"a solver's matches to a folder", {"--selection", "exact"}, "pairs%d/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> bytes;
        // The run with one job comes first and is the baseline for the other two.
        for (int jobs : {1, 2, 5}) {
            char output[64];
            // Each output in the table serves as a format with one %d, so every job count writes
            // to its own place.
            snprintf(output, sizeof output, c.output, jobs);
            std::vector<std::string> arguments = c.mode;
            arguments.insert(arguments.end(), {"--last", std::to_string(LAST), "--jobs",
                                               std::to_string(jobs), dir.file(output)});
            ProgramResult run = render(arguments);
            ASSERT_EQ(run.status, 0) << run.err;
            std::string all;
            if (std::string(output).back() != '/') {
                all = readTextFile(dir.file(output));
            } else {
                // Pictures of pairs are named after the first frame, so the solver's mode has none
                // for the last frame.
                int last = c.mode.empty() ? LAST : LAST - 1;
                for (int frame = 208; frame <= last; frame++)
                    all += readTextFile(pictureFile(dir.file(output), frame)) + "|";
            }
            ASSERT_FALSE(all.empty());
            bytes.push_back(all);
        }
        // EXPECT_TRUE is used rather than EXPECT_EQ so that a mismatch does not print whole files
        // of binary data.
        EXPECT_TRUE(bytes[1] == bytes[0]) << "two jobs";
        EXPECT_TRUE(bytes[2] == bytes[0]) << "five jobs";
    }
}

TEST_F(RenderTest, HelpPrintsTheUsageAndEndsAtOnce) {
    // Calls runProgram directly, because the render helper would add a directory and --last; help
    // has to work without either.
    ProgramResult result = runProgram({PROGRAM, "--help"});
    EXPECT_EQ(result.status, 0);
    // Searching backwards from position 0 can match only at the start, so this tests that the
    // output begins with the usage line.
    EXPECT_EQ(result.out.rfind("usage: render DIR", 0), 0u) << result.out;
    EXPECT_EQ(result.err, "");
}

} // namespace
