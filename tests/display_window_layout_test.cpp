// display_window_layout_test.cpp - where windows are placed on a screen, worked out by hand,
// and the annotation program's three windows on common screens for every identity count.
#include "display/window_layout.h"

#include "display/identity_table.h"
#include "display/palette_grid.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const WindowDecoration NONE = {0, 0, 0, 0};
const cv::Size FRAME(768, 576);

std::vector<cv::Point> placed(const std::vector<cv::Size>& sizes, cv::Rect screen,
                              const WindowDecoration& decoration) {
    std::vector<cv::Point> positions(sizes.size());
    EXPECT_EQ(
        placeWindows(sizes.data(), (int32_t)sizes.size(), screen, decoration, positions.data()), 1);
    return positions;
}

// The first window stands 1 pixel inside the screen's corner.
TEST(PlaceWindows, BesideElseBelowElseWhereMostShows) {
    const struct {
        const char* what;
        std::vector<cv::Size> sizes;
        cv::Rect screen;
        WindowDecoration decoration;
        std::vector<cv::Point> expected;
    } cases[] = {
        {"side by side", {FRAME, FRAME}, {0, 0, 1920, 1080}, NONE, {{1, 1}, {769, 1}}},
        {"below when beside runs off",
         {FRAME, FRAME},
         {0, 0, 1280, 1300},
         NONE,
         {{1, 1}, {1, 577}}},
        // Beside shows 511 x 576 = 294336 pixels, below 768 x 447 = 343296.
        {"neither fits: below shows more",
         {FRAME, FRAME},
         {0, 0, 1280, 1024},
         NONE,
         {{1, 1}, {1, 577}}},
        // Beside shows 331 x 576 = 190656 pixels, below 768 x 123 = 94464.
        {"neither fits: beside shows more",
         {FRAME, FRAME},
         {0, 0, 1100, 700},
         NONE,
         {{1, 1}, {769, 1}}},
        {"a third beside the first when the second went below",
         {FRAME, FRAME, {100, 500}},
         {0, 0, 1280, 1024},
         NONE,
         {{1, 1}, {1, 577}, {769, 1}}},
        // Beside the first covers the second, beside the second runs off at 2061.
        {"a third below the first when beside both cannot be",
         {FRAME, FRAME, {524, 316}},
         {0, 0, 1920, 1080},
         NONE,
         {{1, 1}, {769, 1}, {1, 577}}},
        // Outer windows are 772 x 588.
        {"the decoration counts",
         {FRAME, FRAME},
         {0, 0, 1920, 1080},
         {2, 10, 2, 2},
         {{1, 1}, {773, 1}}},
        {"the work area's corner", {FRAME}, {0, 30, 1280, 994}, NONE, {{1, 31}}},
        {"a window larger than the screen", {{2000, 1500}}, {0, 0, 1280, 1024}, NONE, {{1, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(placed(c.sizes, c.screen, c.decoration), c.expected);
    }
}

TEST(PlaceWindows, CountsOutsideOneToEightAndNullArraysAreRefused) {
    std::vector<cv::Size> sizes(MAX_PLACED_WINDOWS + 1, FRAME);
    std::vector<cv::Point> positions(sizes.size(), cv::Point(-7, -7));
    cv::Rect screen(0, 0, 1920, 1080);
    for (int32_t count : {0, -1, MAX_PLACED_WINDOWS + 1})
        EXPECT_EQ(placeWindows(sizes.data(), count, screen, NONE, positions.data()), 0) << count;
    EXPECT_EQ(placeWindows(nullptr, 1, screen, NONE, positions.data()), 0);
    EXPECT_EQ(placeWindows(sizes.data(), 1, screen, NONE, nullptr), 0);
    EXPECT_EQ(positions[0], cv::Point(-7, -7));
}

// Outer windows are the image plus 8 columns and 40 rows of decoration.
TEST(WindowsFitAt, OnlyWhenEachLiesOnTheScreenAndNoneCoversAnother) {
    const cv::Rect screen(0, 0, 1280, 1024);
    const cv::Size small(160, 120), footage(768, 576);
    struct Case {
        const char* name;
        std::vector<cv::Size> sizes;
        std::vector<cv::Point> corners;
        bool fits;
    };
    const Case cases[] = {
        {"small frame and select", {small, small}, {{1, 1}, {1, 500}}, true},
        {"footage frame reaches row 617, past select's 500", {footage, footage},
         {{1, 1}, {1, 500}}, false},
        {"small pair side by side", {small, small}, {{1, 300}, {500, 300}}, true},
        {"footage pair: the first reaches column 777", {footage, footage},
         {{1, 300}, {500, 300}}, false},
        {"windows that touch cover nothing", {small, small}, {{0, 0}, {168, 0}}, true},
        {"one column of overlap", {small, small}, {{0, 0}, {167, 0}}, false},
        {"past the right edge", {small}, {{1113, 0}}, false},
        {"up to the right edge", {small}, {{1112, 0}}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(windowsFitAt(c.sizes.data(), c.corners.data(), (int32_t)c.sizes.size(), screen,
                               WINDOW_DECORATION),
                  c.fits)
            << c.name;
    const cv::Point corner(1, 1);
    EXPECT_FALSE(windowsFitAt(nullptr, &corner, 1, screen, WINDOW_DECORATION));
    EXPECT_FALSE(windowsFitAt(&small, &corner, 0, screen, WINDOW_DECORATION));
}

// Frame at (1, 1) and select below it at (1, 577) on 1280 x 1024: the room
// beside the frame runs down past select, which lies left of it; the room
// beside select ends at the screen's foot; below both there is none.
TEST(WindowRooms, TheFreeAreaAtEachPlaceInTheOrderTried) {
    const cv::Size sizes[] = {FRAME, FRAME};
    const cv::Point positions[] = {{1, 1}, {1, 577}};
    cv::Size rooms[WINDOW_ROOM_CAPACITY];
    cv::Rect screen(0, 0, 1280, 1024);
    ASSERT_EQ(windowRooms(sizes, positions, 2, screen, NONE, rooms), 2);
    EXPECT_EQ(rooms[0], cv::Size(511, 1023));
    EXPECT_EQ(rooms[1], cv::Size(511, 447));
    ASSERT_EQ(windowRooms(sizes, positions, 2, screen, {2, 10, 2, 2}, rooms), 2);
    EXPECT_EQ(rooms[0], cv::Size(503, 1011)) << "the room less the decoration";

    // Side by side on 1920 x 1080: beside the first is the second, so the
    // rooms are beside the second and below each.
    const cv::Point sideBySide[] = {{1, 1}, {769, 1}};
    screen = cv::Rect(0, 0, 1920, 1080);
    ASSERT_EQ(windowRooms(sizes, sideBySide, 2, screen, NONE, rooms), 3);
    EXPECT_EQ(rooms[0], cv::Size(383, 1079));
    EXPECT_EQ(rooms[1], cv::Size(1919, 503));
    EXPECT_EQ(rooms[2], cv::Size(1151, 503));
}

// The annotation program's arrangement: frame and select, then the palette in
// the first room it fits. No window covers another, and the palette lies on
// the screen whole, for every identity count.
TEST(WindowLayout, TheAnnotationWindowsCoverNoOtherAndThePaletteFitsTheScreen) {
    const cv::Rect screens[] = {{0, 0, 1280, 1024}, {0, 0, 1920, 1080}, {0, 0, 1366, 768}};
    for (const cv::Rect& screen : screens) {
        for (int32_t n = 2; n <= MAX_IDENTITIES; n++) {
            std::string what = std::to_string(screen.width) + " x " +
                               std::to_string(screen.height) + ", n = " + std::to_string(n);
            cv::Size sizes[3] = {FRAME, FRAME, cv::Size()};
            cv::Point positions[3];
            ASSERT_EQ(placeWindows(sizes, 2, screen, WINDOW_DECORATION, positions), 1);
            cv::Size rooms[WINDOW_ROOM_CAPACITY];
            int32_t count = windowRooms(sizes, positions, 2, screen, WINDOW_DECORATION, rooms);
            PaletteGridLayout layout = {};
            paletteGridLayout(n, &layout, paletteGridRoom(n, rooms, count));
            sizes[2] = cv::Size(layout.width, layout.height);
            ASSERT_EQ(placeWindows(sizes, 3, screen, WINDOW_DECORATION, positions), 1);
            std::vector<cv::Rect> outer;
            for (int i = 0; i < 3; i++)
                outer.push_back(
                    cv::Rect(positions[i].x, positions[i].y,
                             sizes[i].width + WINDOW_DECORATION.left + WINDOW_DECORATION.right,
                             sizes[i].height + WINDOW_DECORATION.top + WINDOW_DECORATION.bottom));
            for (int i = 0; i < 3; i++)
                for (int j = i + 1; j < 3; j++)
                    ASSERT_TRUE((outer[i] & outer[j]).empty()) << what << ", " << i << j;
            ASSERT_EQ(outer[2] & screen, outer[2]) << what;
        }
    }
}

} // namespace
