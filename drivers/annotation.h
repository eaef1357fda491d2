// annotation.h - the annotation program, which runs the annotation of a range of
// frames (208 to 365 unless told otherwise) of a data directory. Its result is
// the process exit status; it reads its command line against its own table of
// options (utils/command_line.h), which --help shows. No OpenCV exception gets
// out: it becomes a clear error and status 1. The rules of an annotation
// session live in annotation/, its windows in annotation_window/.
#ifndef DRIVERS_ANNOTATION_H
#define DRIVERS_ANNOTATION_H

// The annotation program: annotate DIR [options].
int annotationMain(int argc, char** argv);

#endif
