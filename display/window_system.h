// window_system.h - whether windows can be opened, offscreen windows, a quiet
// window system, the screen area, and how the window system hands over pointer
// coordinates.
#ifndef DISPLAY_WINDOW_SYSTEM_H
#define DISPLAY_WINDOW_SYSTEM_H

#include <opencv2/core.hpp>

#include <cstdint>

// 1 when windows can be opened: a window platform other than xcb chosen in
// QT_QPA_PLATFORM, WAYLAND_DISPLAY set, or a DISPLAY whose server answers (a
// remote one is taken on trust); else 0.
int hasDisplay(void);

// Makes the image library open its windows offscreen, where nobody sees them;
// must come before the first window.
void useOffscreenWindows(void);

// When the user set neither XDG_RUNTIME_DIR nor QT_LOGGING_RULES, turns off
// the window system's uncategorised warnings, whose one line on a server is
// that XDG_RUNTIME_DIR is not set; must come before the first window.
void quietWindowSystem(void);

// The screen area windows may take: the window manager's work area (the
// screen less its panels) when it names one, else the whole X screen. Without
// an X server to ask (an offscreen or Wayland window platform, or a server
// that does not answer) it is FALLBACK_SCREEN_AREA, the most common screen.
cv::Rect screenArea(void);

const cv::Rect FALLBACK_SCREEN_AREA(0, 0, 1920, 1080);

// The window system hands a pointer left of or above a window over as a 16-bit
// coordinate wrapped round to just below 65536: a coordinate above this limit
// is taken as 0, before clamping, rather than as the right or bottom edge.
constexpr int32_t WRAPPED_POINTER_LIMIT = 60000;

#endif
