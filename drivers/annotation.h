// annotation.h - the annotation program, which runs the annotation of a range of
// frames (208 to 365 unless told otherwise) of a data directory. Its result is
// the process exit status; no OpenCV exception gets out: it becomes a clear
// error and status 1. The rules of an annotation session live in annotation/.
#ifndef DRIVERS_ANNOTATION_H
#define DRIVERS_ANNOTATION_H

// The annotation program:
// annotate [--interactive | -i] [--no-save] [--propagate] [--solver NAME] [--seed N]
// [--first A] [--last B] [--start F] [--identities N] DIR.
int annotationMain(int argc, char** argv);

#endif
