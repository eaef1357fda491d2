// window_layout.cpp - where windows go on the screen so that none covers another's image.
#include "display/window_layout.h"

#include <cstdint>

namespace {

struct Placed {
    cv::Rect windows[MAX_PLACED_WINDOWS]; // outer rectangles, decoration included
    int32_t count;
};

cv::Rect outerRect(cv::Point position, cv::Size image, const WindowDecoration& decoration) {
    return cv::Rect(position.x, position.y, decoration.left + image.width + decoration.right,
                    decoration.top + image.height + decoration.bottom);
}

bool coversAny(const cv::Rect& rect, const Placed& placed) {
    for (int32_t i = 0; i < placed.count; i++)
        if ((rect & placed.windows[i]).area() > 0) return true;
    return false;
}

// Place k of those tried for the next window: the screen's corner for the
// first; then to the right of each placed window, then below each.
cv::Point candidate(const Placed& placed, const cv::Rect& screen, int32_t k) {
    if (placed.count == 0)
        return screen.tl() + cv::Point(WINDOW_SCREEN_MARGIN, WINDOW_SCREEN_MARGIN);
    if (k < placed.count) return cv::Point(placed.windows[k].br().x, placed.windows[k].y);
    const cv::Rect& above = placed.windows[k - placed.count];
    return cv::Point(above.x, above.br().y);
}

int32_t candidateCount(const Placed& placed) {
    return placed.count == 0 ? 1 : 2 * placed.count;
}

int64_t visibleArea(const cv::Rect& rect, const cv::Rect& screen) {
    cv::Rect visible = rect & screen;
    return (int64_t)visible.width * visible.height;
}

// The first place where the window lies wholly on the screen and covers no
// placed one; else, of the places where it covers none, the one that shows
// most of it (the first of equals). Below the lowest window covers none, so
// there is always such a place.
cv::Point placeOne(const Placed& placed, const cv::Rect& screen, cv::Size outer) {
    cv::Point best = candidate(placed, screen, 0);
    int64_t bestVisible = -1;
    for (int32_t k = 0; k < candidateCount(placed); k++) {
        cv::Point at = candidate(placed, screen, k);
        cv::Rect rect(at, outer);
        if (coversAny(rect, placed)) continue;
        if ((rect & screen) == rect) return at;
        int64_t visible = visibleArea(rect, screen);
        if (visible > bestVisible) {
            best = at;
            bestVisible = visible;
        }
    }
    return best;
}

bool validCount(int32_t count) {
    return count >= 1 && count <= MAX_PLACED_WINDOWS;
}

} // namespace

bool windowsFitAt(const cv::Size* sizes, const cv::Point* corners, int32_t count,
                  const cv::Rect& screen, const WindowDecoration& decoration) {
    if (!sizes || !corners || !validCount(count)) return false;
    Placed placed = {};
    for (int32_t i = 0; i < count; i++) {
        cv::Rect window = outerRect(corners[i], sizes[i], decoration);
        if ((window & screen) != window || coversAny(window, placed)) return false;
        placed.windows[placed.count++] = window;
    }
    return true;
}

int placeWindows(const cv::Size* sizes, int32_t count, const cv::Rect& screen,
                 const WindowDecoration& decoration, cv::Point* positions) {
    if (!sizes || !positions || !validCount(count)) return 0;
    Placed placed = {};
    for (int32_t i = 0; i < count; i++) {
        cv::Size outer = outerRect(cv::Point(), sizes[i], decoration).size();
        positions[i] = placeOne(placed, screen, outer);
        placed.windows[placed.count++] = cv::Rect(positions[i], outer);
    }
    return 1;
}

int32_t windowRooms(const cv::Size* sizes, const cv::Point* positions, int32_t count,
                    const cv::Rect& screen, const WindowDecoration& decoration, cv::Size* rooms) {
    if (!sizes || !positions || !rooms || !validCount(count)) return 0;
    Placed placed = {};
    for (int32_t i = 0; i < count; i++)
        placed.windows[placed.count++] = outerRect(positions[i], sizes[i], decoration);
    int32_t found = 0;
    for (int32_t k = 0; k < candidateCount(placed); k++) {
        cv::Point at = candidate(placed, screen, k);
        cv::Rect room(at, screen.br());
        if (room.empty() || !screen.contains(at) || coversAny(cv::Rect(at, cv::Size(1, 1)), placed))
            continue;
        // A window the room reaches is cut off at its left edge when it lies
        // to the right of the corner, else at its top edge, which then lies
        // below the corner (the corner is in no window).
        for (int32_t i = 0; i < placed.count; i++) {
            const cv::Rect& window = placed.windows[i];
            if ((room & window).area() == 0) continue;
            if (window.x > at.x)
                room.width = window.x - at.x;
            else
                room.height = window.y - at.y;
        }
        cv::Size image(room.width - decoration.left - decoration.right,
                       room.height - decoration.top - decoration.bottom);
        if (image.width > 0 && image.height > 0) rooms[found++] = image;
    }
    return found;
}
