// track_main.cpp - the process entry of the tracking program.
#include "drivers/edge.h"
#include "drivers/track.h"

static const char PROGRAM_NAME[] = "track";

int main(int argc, char** argv) {
    return runMainAtEdge(PROGRAM_NAME, trackMain, argc, argv);
}
