#pragma once
// The time the scheduler reads and the timed wait of its schedule thread.
//
// Every date the library takes as "now" (run start and end dates, a new
// schedule's start, a job's next date, the schedule thread's waits) comes
// from the installed clock, the system's unless a test installs one of its
// own to run the scheduler on simulated time.

#include <VorskScheduler/VorskSchedulerExport.h>

#include <VorskBase/VorskSmartPtr.h>
#include <VorskCore/VorskDateTime.h>
#include <VorskThread/VorskMultiEventSemaphore.h>

#include <cstdint>
#include <vector>

namespace VorskSchedulerNS {

class VORSKSCHEDULER_EXPORT Clock : public Vorsk::RefCounted {
public:
    virtual Vorsk::DateTime Now() = 0;
    // Waits at most `milliseconds` for an event of `events` (the events'
    // own Wait: the signalled indexes are stored and those events reset).
    virtual VorskThread::WaitResults Wait(VorskThread::MultiEventSemaphore& events,
                                          std::vector<std::uint32_t>& indexes, std::uint32_t milliseconds) = 0;

    // The installed clock.
    static Vorsk::SmartPtr<Clock> Current();
    // Installs `clock` (null: the system's) and returns the one it replaces.
    static Vorsk::SmartPtr<Clock> Install(const Vorsk::SmartPtr<Clock>& clock);
    // The system's clock and real waits.
    static Vorsk::SmartPtr<Clock> System();
};

} // namespace VorskSchedulerNS
