// association.h - the association program, which associates the boxes of two
// frames. Its result is the process exit status; no OpenCV exception gets
// out: it becomes a clear error and status 1.
#ifndef DRIVERS_ASSOCIATION_H
#define DRIVERS_ASSOCIATION_H

// The association program: associate DIR F1 F2 [CLASS] [options].
int associationMain(int argc, char** argv);

#endif
