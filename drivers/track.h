// track.h - the tracking program, which tracks the boxes over a range of frames.
// Its result is the process exit status.
#ifndef DRIVERS_TRACK_H
#define DRIVERS_TRACK_H

// The tracking program, which reads no image and links no image library:
// track DIR [options].
int trackMain(int argc, char** argv);

#endif
