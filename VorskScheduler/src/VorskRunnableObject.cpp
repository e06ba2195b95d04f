#include <VorskScheduler/VorskRunnableObject.h>

#include <VorskScheduler/VorskSchedulerClock.h>

namespace VorskSchedulerNS {

RunnableObject::~RunnableObject() = default;

bool RunnableObject::IsRunning() const
{
    VorskThread::CriticalSectionLock lock(m_RunLock);
    return m_Running;
}

Vorsk::DateTime RunnableObject::GetExecutionStartDate() const
{
    VorskThread::CriticalSectionLock lock(m_RunLock);
    return m_StartDate;
}

Vorsk::DateTime RunnableObject::GetExecutionEndDate() const
{
    VorskThread::CriticalSectionLock lock(m_RunLock);
    return m_EndDate;
}

long RunnableObject::GetExecutionDuration() const
{
    const Vorsk::DateTime now = Clock::Current()->Now();
    VorskThread::CriticalSectionLock lock(m_RunLock);
    return static_cast<long>((m_Running ? now : m_EndDate) - m_StartDate);
}

void RunnableObject::PutRunning(bool running)
{
    const Vorsk::DateTime now = Clock::Current()->Now();
    VorskThread::CriticalSectionLock lock(m_RunLock);
    if (running == m_Running)
        return;
    if (running) {
        m_StartDate = now;
        m_EndDate = 0;
    } else {
        m_EndDate = now;
    }
    m_Running = running;
}

} // namespace VorskSchedulerNS
