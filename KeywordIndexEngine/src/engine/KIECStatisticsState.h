#pragma once
// What the container keeps for its statistics: the cached picture of the
// index that "KIEC: StatsThread" refreshes and GetStatistics hands out.
//
// StatisticsLock guards Cache, LastTick and Generation; it is taken
// innermost and never held while a slice or a store is asked anything.

#include <KeywordIndexEngine/KeywordIndexEngineContainer.h>

#include <Tolvan/IndexStatistics.h>

#include <VorskBase/VorskRefCount.h>
#include <VorskMem/VorskCriticalSection.h>
#include <VorskThread/VorskEvent.h>
#include <VorskThread/VorskEventSemaphore.h>
#include <VorskThread/VorskThread.h>

#include <atomic>
#include <cstdint>

namespace Tolvan {

struct KIECStatisticsState {
    VorskThread::CriticalSection StatisticsLock{4000};
    // The last figures gathered; shrink and commit completion -1 and not
    // yet handed out until the first refresh.
    KeywordIndexEngineStatistics Cache;
    // GetTickCount of the last refresh; 0 forces the next one.
    std::uint32_t LastTick = 0;
    // Counts the refreshes, so that a caller who asked for fresh figures
    // knows when they are there even when another caller took the ready
    // signal.
    std::uint64_t Generation = 0;
    // Auto reset: wakes the statistics thread.
    VorskThread::Event RequestEvent{false, false};
    // Auto reset: the cache is fresh enough to be read.
    VorskThread::EventSemaphore ReadyEvent{false, false};
    // "KIEC: StatsThread", from Start to Stop.
    Vorsk::RefCount<VorskThread::Thread> Worker;
    // True while the thread's body runs: a caller stops waiting for a
    // thread that has ended.
    std::atomic<bool> Running{false};
    // Set to end the thread. Its own flag, not the commit's Stopping: Stop
    // ends this thread before it takes StateLock for writing, and a
    // read-only start runs it without clearing the commit's flag.
    std::atomic<bool> Stopping{false};
};

// The system's monotonic clock in milliseconds, cut to 32 bits: intervals
// are differences in unsigned arithmetic, right across the wrap.
std::uint32_t KIECTickCount() noexcept;

} // namespace Tolvan
