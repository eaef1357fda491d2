// parallel.cpp - numbered work items shared out among threads by an atomic counter.
#include "utils/parallel.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

struct Batch {
    int32_t count;
    ParallelWork work;
    void* context;
    std::atomic<int32_t> next{0};
    std::mutex mutex;
    std::condition_variable itemDone;
    int32_t finished = 0; // guarded by mutex
};

void workOn(Batch* batch) {
    for (;;) {
        int32_t index = batch->next.fetch_add(1);
        if (index >= batch->count) return;
        batch->work(index, batch->context);
        std::lock_guard<std::mutex> lock(batch->mutex);
        batch->finished++;
        batch->itemDone.notify_one();
    }
}

// Reports each finished item until all are; the workers only count them.
void reportUntilDone(Batch* batch, ParallelProgress progress) {
    std::unique_lock<std::mutex> lock(batch->mutex);
    int32_t reported = 0;
    while (reported < batch->count) {
        batch->itemDone.wait(lock, [&] { return batch->finished > reported; });
        int32_t finished = batch->finished;
        // The progress routine may be slow (console output): workers go on meanwhile.
        lock.unlock();
        while (reported < finished) {
            reported++;
            if (progress) progress(reported, batch->count, batch->context);
        }
        lock.lock();
    }
}

int32_t runInline(int32_t count, ParallelWork work, ParallelProgress progress, void* context) {
    for (int32_t i = 0; i < count; i++) {
        work(i, context);
        if (progress) progress(i + 1, count, context);
    }
    return 1;
}

} // namespace

int32_t runParallel(int32_t count, int32_t jobs, ParallelWork work, ParallelProgress progress,
                    void* context) {
    if (count <= 0) return 0;
    int32_t threadCount = jobs < count ? jobs : count;
    if (threadCount <= 1) return runInline(count, work, progress, context);
    Batch batch;
    batch.count = count;
    batch.work = work;
    batch.context = context;
    std::vector<std::thread> threads;
    try {
        threads.reserve((size_t)threadCount);
        for (int32_t t = 0; t < threadCount; t++)
            threads.emplace_back(workOn, &batch);
    } catch (const std::exception&) {
        // A refused thread (std::system_error) or no memory for the list:
        // the threads that did start take its share.
    }
    if (threads.empty()) return runInline(count, work, progress, context);
    reportUntilDone(&batch, progress);
    for (std::thread& thread : threads)
        thread.join();
    return (int32_t)threads.size();
}

int32_t availableCores(void) {
    unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? (int32_t)cores : 1;
}
