#pragma once
// A counter of available units with an event that is signalled while units
// may be available.
//
// Post adds a unit; Wait takes one, waiting while there is none; GetLock
// takes several without waiting, so the count may go negative and later
// Waits wait until enough Posts have brought it above zero again.

#include <VorskThread/VorskThreadExport.h>
#include <VorskThread/VorskEvent.h>

#include <VorskMem/VorskCriticalSection.h>

#include <cstdint>

namespace VorskThread {

class VORSKTHREAD_EXPORT CountedSemaphore {
public:
    using WaitResults = VorskThread::WaitResults;

    explicit CountedSemaphore(std::int32_t initial = 0);
    ~CountedSemaphore();

    CountedSemaphore(const CountedSemaphore&) = delete;
    CountedSemaphore& operator=(const CountedSemaphore&) = delete;

    // Adds one unit. Throws ThreadException (EOVERFLOW) at the largest
    // count.
    void Post();
    // Takes `count` units at once, without waiting.
    void GetLock(std::int32_t count);
    // Takes one unit: SIGNALED, or TIMED_OUT when none came within the
    // limit, which covers the whole call however often it wakes.
    WaitResults Wait(std::uint32_t milliseconds = INFINITE);

    std::int32_t AvailableLock() const;
    // Manual-reset; signalled when the count was last seen positive.
    const EventHandle& Handle() const noexcept { return m_Event; }

private:
    std::int32_t m_Count;
    EventHandle m_Event;
    mutable CriticalSection m_Lock;
};

} // namespace VorskThread
