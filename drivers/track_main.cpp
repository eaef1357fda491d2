// track_main.cpp - the process entry of the tracking program.
#include "drivers/track.h"

int main(int argc, char** argv) {
    return trackMain(argc, argv);
}
