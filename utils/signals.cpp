// signals.cpp - SIGINT, SIGTERM and SIGHUP turned into a request that batch routines check.
#include "utils/signals.h"

#include <atomic>
#include <csignal>

// Lock-free, so the handler may store into it and any thread may read it.
static std::atomic<int> stopSignal{0};

static void requestStop(int signalNumber) {
    stopSignal.store(signalNumber);
}

void stopOnSignals(void) {
    struct sigaction action = {};
    action.sa_handler = requestStop;
    // The handler is used once: a second signal ends the process as usual.
    // sa_flags is an int holding bits; SA_RESETHAND is its top one.
    action.sa_flags = (int)SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    const int signals[] = {SIGINT, SIGTERM, SIGHUP};
    for (int signalNumber : signals)
        sigaction(signalNumber, &action, nullptr);
}

int stopRequested(void) {
    return stopSignal.load();
}
