// track_main.cpp - the process entry of the tracking program.
#include "drivers/drivers.h"

static const char PROGRAM_NAME[] = "track";

int main(int argc, char** argv) {
    return runMainAtEdge(PROGRAM_NAME, trackMain, argc, argv);
}
