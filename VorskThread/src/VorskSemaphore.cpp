/*
 * Counts holders up to a maximum that can change at run time. Lock takes a slot under m_Lock or
 * sleeps on m_Changed, which Unlock and MaxCount set so that sleepers look again.
 */
#include <VorskThread/VorskSemaphore.h>

#include <VorskThread/VorskThreadException.h>

#include <cerrno>

namespace VorskThread {

Semaphore::Semaphore(std::int32_t maximum) : m_Maximum(maximum), m_Lock(4000), m_Changed(Event::Create(true, false))
{
    if (maximum < 0)
        ThrowLastError(EINVAL);
}

Semaphore::~Semaphore() = default;

void Semaphore::Lock()
{
    for (;;) {
        {
            CriticalSectionLock lock(m_Lock);
            if (m_Holders < m_Maximum) {
                ++m_Holders;
                return;
            }
            // Reset under m_Lock, so a slot freed after this check sets the event again and is not
            // missed by the wait below.
            m_Changed->Reset();
        }
        m_Changed->Wait(INFINITE);
    }
}

void Semaphore::Unlock()
{
    CriticalSectionLock lock(m_Lock);
    if (m_Holders == 0)
        ThrowLastError(EPERM);
    --m_Holders;
    m_Changed->Set();
}

void Semaphore::MaxCount(std::int32_t maximum)
{
    if (maximum < 0)
        ThrowLastError(EINVAL);
    CriticalSectionLock lock(m_Lock);
    // Lowering it evicts nobody: with 3 holders and a new maximum of 1, Lock waits until none are
    // left.
    m_Maximum = maximum;
    m_Changed->Set();
}

std::int32_t Semaphore::MaxCount() const
{
    CriticalSectionLock lock(m_Lock);
    return m_Maximum;
}

std::int32_t Semaphore::Holders() const
{
    CriticalSectionLock lock(m_Lock);
    return m_Holders;
}

} // namespace VorskThread
