// picking.h - the annotation mouse handlers: picking a box and giving it an
// identity. Both take the run's AnnotationState as their user datum.
#ifndef DISPLAY_PICKING_H
#define DISPLAY_PICKING_H

// Mouse handler of "frame": a left press selects, among the boxes above the
// cut-off that contain the pointer, the one whose centre is nearest (lower
// index on ties), or none; refreshFrame = whether selected changed.
void onFrameMouse(int event, int x, int y, int flags, void* userdata);

// Mouse handler of "col": a left press gives box selected the identity
// ((paletteSize + 1) * y) / palette height, prints "%d %d\n" with it and
// paletteSize, removes the identity when it is paletteSize or more, and sets
// refreshSelect. Ignored without a selection or when selected is not below
// boxCount.
void onPaletteMouse(int event, int x, int y, int flags, void* userdata);

#endif
