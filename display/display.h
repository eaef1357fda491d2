// display.h - the module display: the window system, frame images, drawing
// boxes, identity colours, overlays, a rubber-band rectangle selection, image
// conversions, and tracks, matches, charts, PNG and video output.
//
// Images are cv::Mat; an empty Mat is the null image. Frames are 8-bit, three
// channels in blue, green, red order, rows counted from the top. Colours are
// cv::Scalar (blue, green, red, 0). Drawing routines draw into the image they
// are given and show nothing; every rectangle is cv::rectangle with inclusive
// corners, line type 8 and no fractional bits. No routine here lets an OpenCV
// exception out that the routine's own arguments could not cause.
//
// Sessions with more identities than the band palette holds take their
// colours from distinctIdentityColour, and the overlays mark the frame number
// and the identities in "frame". The annotation record, its palettes and its
// mouse handlers are here; the annotation program's event loop lives in
// annotation_window/.
//
// The whole public face of the module, one header per concern; the project's
// own files include the header of the concern they use.
#ifndef DISPLAY_DISPLAY_H
#define DISPLAY_DISPLAY_H

#include "display/annotation_overlay.h"
#include "display/annotation_state.h"
#include "display/chart.h"
#include "display/conversions.h"
#include "display/drawing.h"
#include "display/frame_image.h"
#include "display/identity_colours.h"
#include "display/identity_table.h"
#include "display/match_drawing.h"
#include "display/palette.h"
#include "display/palette_grid.h"
#include "display/picking.h"
#include "display/picture_output.h"
#include "display/selection.h"
#include "display/track_drawing.h"
#include "display/typed_identity.h"
#include "display/video_output.h"
#include "display/window_layout.h"
#include "display/window_system.h"

#endif
