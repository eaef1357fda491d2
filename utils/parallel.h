// parallel.h - numbered work items shared out among threads, with the same results
// whatever the number of threads.
#ifndef UTILS_PARALLEL_H
#define UTILS_PARALLEL_H

#include <cstdint>

// Item i of a batch is handed to work(i, context) exactly once, on one of up to
// jobs threads; items are claimed in increasing order from a shared counter, so
// a work routine that writes only the results of its own index gives the same
// results whatever the thread count and the order in which threads finish.

typedef void (*ParallelWork)(int32_t index, void* context);
// Called on the calling thread only, after each finished item, with the number
// finished so far (1 to count, increasing).
typedef void (*ParallelProgress)(int32_t finished, int32_t count, void* context);

// Runs work for items 0 to count - 1 on min(jobs, count) threads and returns
// when all are done. With jobs 1 (or less) every item runs on the calling
// thread; otherwise the calling thread only reports progress (which may be
// null). When the system refuses a thread, the threads already running do the
// rest (the calling thread when none started). Returns the threads that worked.
int32_t runParallel(int32_t count, int32_t jobs, ParallelWork work, ParallelProgress progress,
                    void* context);

// The number of hardware threads, at least 1.
int32_t availableCores(void);

#endif
