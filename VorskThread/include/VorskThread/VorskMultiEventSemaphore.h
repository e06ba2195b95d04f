#pragma once
// A set of events that a thread waits for together: for any one of them,
// or for all of them.
//
// Each event of the set has its own manual-reset flag, which decides
// whether a wait consumes it: the events themselves are manual-reset, and
// the set resets after a wait the events whose flag is clear. Structural
// changes (Add, Remove, Clear, WaitAll with a flag) take the set's write
// lock; waits and signals take its read lock, a wait for the whole time it
// waits, so a change waits until every waiter has returned.
//
// The set holds one handle to each of its events; Remove and Clear drop
// the set's handles, and an event goes when no other handle holds it.

#include <VorskThread/VorskThreadExport.h>
#include <VorskThread/VorskEvent.h>
#include <VorskThread/VorskReadWriteSemaphore.h>

#include <cstdint>
#include <vector>

namespace VorskThread {

class VORSKTHREAD_EXPORT MultiEventSemaphore {
public:
    using WaitResults = VorskThread::WaitResults;

    explicit MultiEventSemaphore(std::uint32_t count = 1, bool waitAll = false, bool manualReset = false,
                                 bool initialState = false);
    ~MultiEventSemaphore();

    MultiEventSemaphore(const MultiEventSemaphore&) = delete;
    MultiEventSemaphore& operator=(const MultiEventSemaphore&) = delete;

    // Adds an event last and returns a handle to it.
    EventHandle Add(bool manualReset, bool initialState);
    // Drops the event at `index`; the later ones move down by one.
    void Remove(std::uint32_t index);
    void Clear();

    // An index outside the set throws ThreadException (EINVAL).
    void Post(std::uint32_t index);
    void Reset(std::uint32_t index);
    void Pulse(std::uint32_t index);
    // Whether the event is signalled now (it is not consumed).
    bool Posted(std::uint32_t index);
    EventHandle Handle(std::uint32_t index) const;
    std::uint32_t Size() const;

    void WaitAll(bool waitAll);
    bool WaitAll() const;

    // Waits for the events. Without wait-all, SIGNALED comes with the
    // indexes of the events found signalled, from the one that released
    // the wait upwards; with wait-all the indexes stay empty. Events whose
    // manual-reset flag is clear are reset. TIMED_OUT when the limit
    // passed. An empty set throws ThreadException (EINVAL).
    WaitResults Wait(std::vector<std::uint32_t>& indexes, std::uint32_t milliseconds = INFINITE);

private:
    // Under the read lock.
    Event& At(std::uint32_t index) const;

    std::vector<EventHandle> m_Events;
    bool m_WaitAll;
    std::vector<bool> m_ManualReset;
    mutable ReadWriteSemaphore m_Lock;
};

} // namespace VorskThread
