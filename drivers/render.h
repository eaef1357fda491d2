// render.h - the picture program, which draws a range's tracks, identities or
// matches into a video or PNGs. Its result is the process exit status; no
// OpenCV exception gets out: it becomes a clear error and status 1.
#ifndef DRIVERS_RENDER_H
#define DRIVERS_RENDER_H

// The picture program: render DIR OUT [options].
int renderMain(int argc, char** argv);

#endif
