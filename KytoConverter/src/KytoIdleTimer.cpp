#include "KytoIdleTimer.h"

#include <cstdlib>

namespace KytoConverterNS {

IdleTimer::IdleTimer(VorskThread::EventSemaphore& stopEvent, std::chrono::milliseconds period,
                     const std::atomic<bool>& stopRequested, std::atomic<bool>& activity,
                     const Vorsk::InterlockedCounter& running)
    : m_StopEvent(stopEvent), m_Period(period), m_StopRequested(stopRequested), m_Activity(activity), m_Running(running)
{
}

IdleTimer::~IdleTimer()
{
    Stop();
}

void IdleTimer::Start()
{
    m_Thread = std::make_unique<VorskThread::Thread>("TimerThread", VorskThread::MakeFunction(this, &IdleTimer::Watch));
    m_Thread->Run();
}

void IdleTimer::Stop()
{
    {
        const std::lock_guard<std::mutex> lock(m_Lock);
        m_Quit = true;
        m_Wake.notify_one();
    }
    m_Thread.reset();
}

void* IdleTimer::Watch(void*)
{
    std::unique_lock<std::mutex> lock(m_Lock);
    // Periods run back to back on the monotonic clock.
    auto end = std::chrono::steady_clock::now() + m_Period;
    while (!m_Quit) {
        if (m_Wake.wait_until(lock, end, [this] { return m_Quit; }))
            break;
        end += m_Period;
        if (m_Activity.exchange(false) || m_Running.GetValue() > 0)
            continue;
        // Idle: a stop requested by a signal that has not ended the module
        // by now never will.
        if (m_StopRequested)
            std::abort();
        m_StopEvent.Post();
    }
    return nullptr;
}

} // namespace KytoConverterNS
