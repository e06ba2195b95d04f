/*
 * Handles stop signals in an ordinary detached thread rather than in a signal handler, so it may
 * lock and post.
 */
#include "KytoStopSignals.h"

#include <signal.h>

#include <cstdlib>
#include <thread>

namespace KytoConverterNS {

namespace {

void WatchSignals(sigset_t signals, VorskThread::EventSemaphore& stopEvent, std::atomic<bool>& stopRequested)
{
    for (;;) {
        int received = 0;
        if (::sigwait(&signals, &received) != 0)
            continue;
        // The flag is set before the post, so a woken waiter sees it; SIGINT then SIGTERM also
        // aborts.
        if (stopRequested.exchange(true))
            std::abort();
        stopEvent.Post();
    }
}

} // namespace

void StartStopSignalThread(VorskThread::EventSemaphore& stopEvent, std::atomic<bool>& stopRequested)
{
    sigset_t signals;
    sigemptyset(&signals);
    for (const int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        ::signal(number, SIG_DFL);
        sigaddset(&signals, number);
    }
    ::pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // Started after the mask is set, to inherit it; the set is copied because the local dies here.
    std::thread(WatchSignals, signals, std::ref(stopEvent), std::ref(stopRequested)).detach();
}

} // namespace KytoConverterNS
