// key_queue.h - every key pressed in the annotation windows, taken in order.
//
// OpenCV's Qt windows keep one key between two waits: of the keys that arrive
// in one pass of the event loop, a wait returns the last alone, so a number
// typed fast loses digits. The queue takes each press as it reaches the
// application and hands the presses out one by one. Under windows that are
// not Qt's the keys come from cv::waitKey as they always did. The routines
// are called from the thread that shows the windows.
#ifndef ANNOTATION_WINDOW_KEY_QUEUE_H
#define ANNOTATION_WINDOW_KEY_QUEUE_H

// Starts queueing the key presses once the windows are open. Returns 0 when
// the windows are not Qt's (the keys are then read directly) or memory runs out.
int startKeyQueue(void);

// The oldest key pressed and not yet taken, as cv::waitKey gives it; when
// none is waiting, waits up to milliseconds for one, the windows' mouse
// handlers running in the wait. -1 when no key came.
int nextKey(int milliseconds);

// Stops queueing; keys not taken are dropped.
void stopKeyQueue(void);

#endif
