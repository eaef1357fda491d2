// drivers.h - the two entry drivers and what they share.
//
// annotationMain runs the annotation of frames 208 to 365 of a data
// directory; associationMain associates the boxes of two frames. Each has the
// shape of a process entry and its result is the process exit status. Neither
// lets an OpenCV exception out: it becomes a clear error and status 1.
#ifndef DRIVERS_DRIVERS_H
#define DRIVERS_DRIVERS_H

// The annotation program: annotate [--interactive | -i] DIR.
int annotationMain(int argc, char** argv);

// The association program: associate DIR F1 F2 [CLASS] [--solver NAME] [--no-show].
int associationMain(int argc, char** argv);

#endif
