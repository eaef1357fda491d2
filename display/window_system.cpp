// window_system.cpp - finding out whether windows can be shown, and the screen area they may take.
#include "display/window_system.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Last: Xlib defines macros (Status, None, Bool) that the project's names must not meet.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

static const char X_SOCKET_FORMAT[] = "/tmp/.X11-unix/X%d";
static const char LOCAL_HOST[] = "unix";

static const char* nonEmpty(const char* name) {
    const char* value = getenv(name);
    return value && value[0] != '\0' ? value : nullptr;
}

// 1 when a local server listens on the socket of that display number, on
// its path or in the abstract namespace where Linux servers also listen.
static int localServerAnswers(int displayNumber) {
    for (int abstract = 0; abstract <= 1; abstract++) {
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0) return 0;
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        snprintf(address.sun_path + abstract, sizeof address.sun_path - (size_t)abstract,
                 X_SOCKET_FORMAT, displayNumber);
        socklen_t length = (socklen_t)(offsetof(sockaddr_un, sun_path) + (size_t)abstract +
                                       strlen(address.sun_path + abstract));
        int connected = connect(fd, (const sockaddr*)&address, length) == 0;
        close(fd);
        if (connected) return 1;
    }
    return 0;
}

// A DISPLAY of the form ":N" or "unix:N" names a local server, which is
// asked; a remote one (a forwarded "localhost:10.0") is taken on trust,
// since asking it could block on the network.
static int xServerAnswers(const char* display) {
    const char* colon = strrchr(display, ':');
    if (!colon) return 0;
    size_t hostLength = (size_t)(colon - display);
    // The whole host must be "unix": "u:0" names a host called u.
    int local = hostLength == 0 ||
                (hostLength == strlen(LOCAL_HOST) && strncmp(display, LOCAL_HOST, hostLength) == 0);
    if (!local) return 1;
    char* end;
    long number = strtol(colon + 1, &end, 10);
    if (end == colon + 1 || number < 0) return 0;
    return localServerAnswers((int)number);
}

int hasDisplay(void) {
    // A window platform chosen by the user (offscreen, say) needs no server.
    const char* platform = nonEmpty("QT_QPA_PLATFORM");
    if (platform && strcmp(platform, "xcb") != 0) return 1;
    if (nonEmpty("WAYLAND_DISPLAY")) return 1;
    const char* display = nonEmpty("DISPLAY");
    // The image library's window system aborts the process when it cannot
    // reach the server, so a stale DISPLAY counts as none.
    return display && xServerAnswers(display);
}

void useOffscreenWindows(void) {
    // Without a display the Qt backend aborts the process at the first window;
    // its offscreen platform gives working windows instead.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The offscreen platform warns of window features it lacks at every
    // window; nobody sees those windows, so the warnings are only noise. A
    // user's own logging rules stay.
    setenv("QT_LOGGING_RULES", "default.warning=false", 0);
}

void quietWindowSystem(void) {
    // Without XDG_RUNTIME_DIR the Qt backend notes at the first window, as an
    // uncategorised warning, that it picked a folder itself: noise to a user
    // who set nothing. Uncategorised warnings are the only ones turned off, and
    // only when the user chose no logging rules and no runtime folder.
    if (nonEmpty("XDG_RUNTIME_DIR")) return;
    setenv("QT_LOGGING_RULES", "default.warning=false", 0);
}

// The first work area of _NET_WORKAREA (x, y, width, height per desktop); 0
// when the window manager sets none.
static int workArea(Display* display, cv::Rect* area) {
    Atom property = XInternAtom(display, "_NET_WORKAREA", True);
    if (property == None) return 0;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    const long firstAreaLongs = 4;
    int status =
        XGetWindowProperty(display, XDefaultRootWindow(display), property, 0, firstAreaLongs, False,
                           XA_CARDINAL, &type, &format, &count, &remaining, &data);
    int found = status == Success && data && type == XA_CARDINAL && format == 32 &&
                count >= (unsigned long)firstAreaLongs;
    if (found) {
        // Xlib hands 32-bit properties over as longs.
        const long* values = (const long*)data;
        *area = cv::Rect((int)values[0], (int)values[1], (int)values[2], (int)values[3]);
        found = area->width > 0 && area->height > 0;
    }
    if (data) XFree(data);
    return found;
}

cv::Rect screenArea(void) {
    const char* platform = nonEmpty("QT_QPA_PLATFORM");
    const char* name = nonEmpty("DISPLAY");
    // Opening a display whose server does not answer could wait; hasDisplay's test is quick.
    if ((platform && strcmp(platform, "xcb") != 0) || !name || !xServerAnswers(name))
        return FALLBACK_SCREEN_AREA;
    Display* display = XOpenDisplay(name);
    if (!display) return FALLBACK_SCREEN_AREA;
    cv::Rect area;
    if (!workArea(display, &area)) {
        int screen = XDefaultScreen(display);
        area = cv::Rect(0, 0, XDisplayWidth(display, screen), XDisplayHeight(display, screen));
    }
    XCloseDisplay(display);
    return area;
}
