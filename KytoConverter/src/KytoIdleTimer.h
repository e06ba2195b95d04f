#pragma once
// IdleTimer: ends an idle conversion module. Its thread ("TimerThread")
// looks at the module once per period, the periods running back to back
// from Start: a period in which the activity flag was set (any log entry
// added or changed) or a conversion ran counts as active, and the flag is
// cleared; after an idle period the stop event is signalled, which ends the
// server, or, when a stop was already requested by a signal and has not
// ended the module, the process aborts. So the module stops one to two
// periods after its last activity.

#include <VorskBase/VorskInterlockedCounter.h>
#include <VorskThread/VorskEventSemaphore.h>
#include <VorskThread/VorskThread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace KytoConverterNS {

class IdleTimer {
public:
    // The arguments must outlive the timer.
    IdleTimer(VorskThread::EventSemaphore& stopEvent, std::chrono::milliseconds period,
              const std::atomic<bool>& stopRequested, std::atomic<bool>& activity,
              const Vorsk::InterlockedCounter& running);
    ~IdleTimer();

    IdleTimer(const IdleTimer&) = delete;
    IdleTimer& operator=(const IdleTimer&) = delete;

    void Start();
    // Ends the thread at once, with no idle decision, and waits for it.
    void Stop();

private:
    void* Watch(void*);

    VorskThread::EventSemaphore& m_StopEvent;
    const std::chrono::milliseconds m_Period;
    const std::atomic<bool>& m_StopRequested;
    std::atomic<bool>& m_Activity;
    const Vorsk::InterlockedCounter& m_Running;
    std::mutex m_Lock;
    std::condition_variable m_Wake;
    bool m_Quit = false;
    std::unique_ptr<VorskThread::Thread> m_Thread;
};

} // namespace KytoConverterNS
