#pragma once
// The waitable event, the system object on which the library's events,
// semaphores, multi-event sets and thread waits stand.
//
// An event is signalled or not. A signalled manual-reset event stays so
// until it is reset, releasing every waiter; a signalled auto-reset event
// releases exactly one waiter and is non-signalled again. A pulse releases
// the threads waiting at that moment (every one for a manual-reset event,
// one for an auto-reset event) and leaves the event non-signalled.
// Time limits are measured on the monotonic clock, so changes of the
// system time never shorten or stretch a wait.
//
// Events are shared through EventHandle: an event lives as long as some
// handle holds it, and dropping a handle is how it is closed.

#include <VorskThread/VorskThreadExport.h>

#include <pthread.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace VorskThread {

// A time limit of INFINITE milliseconds waits without limit.
inline constexpr std::uint32_t INFINITE = 0xFFFFFFFF;

// The results of the library's waits. ABANDONED is kept for the callers'
// sake: no object of this platform is ever abandoned.
enum WaitResults : std::int32_t {
    SIGNALED = 0,
    TIMED_OUT = 1,
    ABANDONED = 2,
};

class Event;
using EventHandle = std::shared_ptr<Event>;

class VORSKTHREAD_EXPORT Event {
public:
    // Throws ThreadException when the system is out of resources.
    static EventHandle Create(bool manualReset, bool initialState);

    Event(bool manualReset, bool initialState);
    ~Event();

    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void Reset();
    void Pulse();
    // SIGNALED or TIMED_OUT; a limit of 0 only tests (and, for an
    // auto-reset event, consumes).
    WaitResults Wait(std::uint32_t milliseconds);
    bool IsManualReset() const noexcept { return m_ManualReset; }

    // A descriptor that is readable exactly while the event is signalled,
    // for waits that must also watch sockets with poll. It is made at the
    // first call and belongs to the event; a pulse does not reach it, and a
    // watcher of an auto-reset event takes the event with Wait(0).
    int Descriptor();

    // Waits for any one of `count` events (the lowest signalled index is
    // stored in *index) or, with `waitAll`, for all of them at once.
    // Auto-reset events are consumed by the wait that they release. Throws
    // ThreadException for an empty or null event.
    static WaitResults WaitMultiple(const EventHandle* events, std::uint32_t count, bool waitAll,
                                    std::uint32_t milliseconds, std::uint32_t* index);

private:
    struct Waiter;

    // All under m_Mutex.
    bool TakeSignal();
    void MarkSignalled(bool signalled);
    void Notify(bool pulse, bool pulseTaken);
    void AddWaiter(Waiter* waiter, std::uint32_t index);
    void RemoveWaiter(Waiter* waiter, std::uint32_t index);

    pthread_mutex_t m_Mutex;
    pthread_cond_t m_Changed;
    const bool m_ManualReset;
    bool m_Signalled;
    // Threads in Wait, and the releases an auto-reset pulse left for them.
    std::uint32_t m_Waiting = 0;
    std::uint32_t m_PulseReleases = 0;
    // Counts the pulses of a manual-reset event: a waiter that sees it
    // change was released by one.
    std::uint64_t m_PulseGeneration = 0;
    // Multiple-object waits watching this event, with the event's index in
    // each wait.
    std::vector<std::pair<Waiter*, std::uint32_t>> m_Waiters;
    int m_Descriptor = -1;
};

} // namespace VorskThread
