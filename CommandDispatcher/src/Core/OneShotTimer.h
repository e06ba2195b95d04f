#pragma once
// A restartable one-shot timer with its own thread: the dispatcher core's
// commit timer.
//
// Arm makes the callback due `milliseconds` later on the monotonic clock
// (the library's event waits measure their limits on it), replacing an
// expiry still pending. Delete cancels a pending expiry and waits until a
// callback that has started has returned, so that once it is back no
// callback of an earlier arming runs. The callback runs on the timer's
// thread, which is started at the first Arm and ended by the destructor.
//
// Invariants, under m_Lock: at most one expiry is pending (m_Armed); the
// callback runs only while m_Running is set, and m_Idle is signalled
// exactly while it is clear.
//
// Delete and the destructor must not be called from the callback: the
// thread would wait for itself. Delete called there only cancels.

#include <VorskMem/VorskCriticalSection.h>
#include <VorskThread/VorskEventSemaphore.h>
#include <VorskThread/VorskThread.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Tolvan {

class OneShotTimer {
public:
    OneShotTimer(std::string threadName, std::function<void()> callback);
    // Cancels a pending expiry, waits for a running callback and ends the
    // thread.
    ~OneShotTimer();

    OneShotTimer(const OneShotTimer&) = delete;
    OneShotTimer& operator=(const OneShotTimer&) = delete;

    void Arm(std::uint32_t milliseconds);
    void Delete();
    // Whether an expiry is pending.
    bool IsArmed() const;

private:
    using Clock = std::chrono::steady_clock;

    void* Run(void*);

    const std::string m_ThreadName;
    const std::function<void()> m_Callback;
    mutable VorskThread::CriticalSection m_Lock{4000};
    // Posted when the thread must look again (armed, deleted or ending).
    VorskThread::EventSemaphore m_Changed{false, false};
    VorskThread::EventSemaphore m_Idle{true, true};
    Clock::time_point m_Due;
    bool m_Armed = false;
    bool m_Running = false;
    bool m_Quit = false;
    VorskThread::ThreadId m_ThreadId;
    std::unique_ptr<VorskThread::Thread> m_Thread;
};

} // namespace Tolvan
