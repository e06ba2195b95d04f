/*
 * Runs a callback on a dedicated thread once a deadline has passed. Arm and Delete change flags
 * under m_Lock and post m_Changed; Run reads the flags again after each wake-up and either fires,
 * sleeps for the time left or ends. m_Idle tells Delete that a running callback has returned.
 */
#include "OneShotTimer.h"

#include <VorskThread/VorskFunction.h>
#include <VorskThread/VorskThisThread.h>

#include <algorithm>
#include <utility>

namespace Tolvan {

OneShotTimer::OneShotTimer(std::string threadName, std::function<void()> callback)
    : m_ThreadName(std::move(threadName)), m_Callback(std::move(callback))
{
}

OneShotTimer::~OneShotTimer()
{
    Delete();
    {
        VorskThread::CriticalSectionLock lock(m_Lock);
        m_Quit = true;
    }
    m_Changed.Post();
    // The thread's destructor waits for it to end.
    m_Thread.reset();
}

void OneShotTimer::Arm(std::uint32_t milliseconds)
{
    {
        VorskThread::CriticalSectionLock lock(m_Lock);
        m_Due = Clock::now() + std::chrono::milliseconds(milliseconds);
        m_Armed = true;
        // The new thread's first step is to take m_Lock, so it cannot reach a callback before
        // m_ThreadId is set, which Delete compares with.
        if (!m_Thread) {
            auto thread = std::make_unique<VorskThread::Thread>(
                m_ThreadName, VorskThread::MakeCallable([this](void* argument) { return Run(argument); }));
            thread->Run();
            m_ThreadId = thread->Id();
            m_Thread = std::move(thread);
        }
    }
    m_Changed.Post();
}

void OneShotTimer::Delete()
{
    {
        VorskThread::CriticalSectionLock lock(m_Lock);
        m_Armed = false;
        if (!m_Running || VorskThread::ThisThread::Id() == m_ThreadId)
            return;
    }
    m_Changed.Post();
    // Waited for without the lock, because Run needs m_Lock to clear m_Running and post m_Idle.
    m_Idle.Wait();
}

bool OneShotTimer::IsArmed() const
{
    VorskThread::CriticalSectionLock lock(m_Lock);
    return m_Armed;
}

void* OneShotTimer::Run(void*)
{
    for (;;) {
        std::uint32_t wait = VorskThread::INFINITE;
        {
            VorskThread::CriticalSectionLock lock(m_Lock);
            if (m_Quit)
                return nullptr;
            if (m_Armed) {
                // Rounding up keeps the timer from firing early: with 0.4 ms left this gives 1,
                // where truncation would give 0 and count as due.
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(m_Due - Clock::now()).count();
                if (left <= 0) {
                    // Cleared before the callback runs, so an Arm made during the callback stays
                    // pending.
                    m_Armed = false;
                    m_Running = true;
                    m_Idle.Reset();
                } else {
                    // Below INFINITE, which would wait without limit.
                    wait = static_cast<std::uint32_t>(std::min<std::int64_t>(left, VorskThread::INFINITE - 1));
                }
            }
        }
        if (m_Running) {
            // m_Running is only changed by this thread, so reading it here
            // without the lock is safe.
            try {
                m_Callback();
            } catch (...) {
                // The callback reports its own failures; the timer goes on.
            }
            VorskThread::CriticalSectionLock lock(m_Lock);
            m_Running = false;
            m_Idle.Post();
            // Skips the wait so that an Arm or quit that came during the callback is seen at once.
            continue;
        }
        m_Changed.Wait(wait);
    }
}

} // namespace Tolvan
