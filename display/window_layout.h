// window_layout.h - where windows go on the screen so that none covers another's image.
#ifndef DISPLAY_WINDOW_LAYOUT_H
#define DISPLAY_WINDOW_LAYOUT_H

#include <opencv2/core.hpp>

#include <cstdint>

// ---- Window placement ----------------------------------------------------------
// Windows of the image library take their image's size; a window manager adds
// a title bar and borders around it, and moving a window moves that frame.
// A program's windows have their own corners; windowsFitAt tells whether they
// can stand there. Where they cannot, placeWindows puts them one after another
// so that none covers another: each to the right of an earlier one where it
// lies wholly on the screen there, else below one, else where it covers none
// and most of it shows. No routine here opens a window.

// The frame a window manager adds around an image, pixels on each side.
struct WindowDecoration {
    int32_t left, top, right, bottom;
};

// Room for a title bar and borders of the common window managers; none is
// added without one, so this only leaves a gap there.
constexpr WindowDecoration WINDOW_DECORATION = {4, 36, 4, 4};

enum {
    MAX_PLACED_WINDOWS = 8,
    WINDOW_ROOM_CAPACITY = 2 * MAX_PLACED_WINDOWS,
    WINDOW_SCREEN_MARGIN = 1 // between the screen's corner and the first window
};

// True when count windows (1 to MAX_PLACED_WINDOWS) whose images have the
// given sizes, each moved to its corner (decoration included), all lie wholly on
// the screen area and none covers another; false otherwise, and for a null
// array or a count outside 1 to MAX_PLACED_WINDOWS.
bool windowsFitAt(const cv::Size* sizes, const cv::Point* corners, int32_t count,
                  const cv::Rect& screen, const WindowDecoration& decoration);

// Puts count windows (1 to MAX_PLACED_WINDOWS) whose images have the given
// sizes, in order, on the screen area: positions[i] receives the corner to move
// window i to, decoration included. Returns 1; 0, writing nothing, for a null
// array or a count outside 1 to MAX_PLACED_WINDOWS.
int placeWindows(const cv::Size* sizes, int32_t count, const cv::Rect& screen,
                 const WindowDecoration& decoration, cv::Point* positions);

// The image sizes a further window could have at each place placeWindows would
// try for it beside the count windows placed at positions, in the order it
// tries them, so that a window sized to the first room that suits it goes
// there or earlier: each the free area from that corner towards the screen's
// far corner that reaches no placed window. rooms holds WINDOW_ROOM_CAPACITY
// sizes. Returns the number of rooms; 0 for a null array or a count outside 1
// to MAX_PLACED_WINDOWS.
int32_t windowRooms(const cv::Size* sizes, const cv::Point* positions, int32_t count,
                    const cv::Rect& screen, const WindowDecoration& decoration, cv::Size* rooms);

#endif
