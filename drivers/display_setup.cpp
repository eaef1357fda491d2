// display_setup.cpp - finding out whether windows can be shown.
#include "drivers/drivers.h"

#include <cstdlib>

static int isSet(const char* name) {
    const char* value = getenv(name);
    return value && value[0] != '\0';
}

int hasDisplay(void) {
    return isSet("DISPLAY") || isSet("WAYLAND_DISPLAY");
}

void useOffscreenWindows(void) {
    // Without a display the Qt backend aborts the process at the first window;
    // its offscreen platform gives working windows instead.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
}
