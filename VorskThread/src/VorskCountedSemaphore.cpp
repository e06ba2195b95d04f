#include <VorskThread/VorskCountedSemaphore.h>

#include <VorskThread/VorskThreadException.h>

#include "VorskDeadline.h"

#include <cerrno>
#include <cstdint>
#include <limits>

namespace VorskThread {

CountedSemaphore::CountedSemaphore(std::int32_t initial)
    : m_Count(initial), m_Event(Event::Create(true, initial > 0)), m_Lock(4000)
{
}

CountedSemaphore::~CountedSemaphore() = default;

void CountedSemaphore::Post()
{
    CriticalSectionLock lock(m_Lock);
    if (m_Count == std::numeric_limits<std::int32_t>::max())
        ThrowLastError(EOVERFLOW);
    ++m_Count;
    m_Event->Set();
}

void CountedSemaphore::GetLock(std::int32_t count)
{
    CriticalSectionLock lock(m_Lock);
    m_Count -= count;
}

std::int32_t CountedSemaphore::AvailableLock() const
{
    CriticalSectionLock lock(m_Lock);
    return m_Count;
}

WaitResults CountedSemaphore::Wait(std::uint32_t milliseconds)
{
    const Detail::Deadline deadline(milliseconds);
    for (;;) {
        {
            // The event is reset under the lock and Post sets it under the
            // lock, so a Post after this look always wakes the wait below.
            CriticalSectionLock lock(m_Lock);
            if (m_Count > 0) {
                --m_Count;
                return SIGNALED;
            }
            m_Event->Reset();
        }
        if (m_Event->Wait(deadline.RemainingMilliseconds()) != SIGNALED) {
            // A unit that came exactly at the deadline is still taken.
            CriticalSectionLock lock(m_Lock);
            if (m_Count > 0) {
                --m_Count;
                return SIGNALED;
            }
            return TIMED_OUT;
        }
    }
}

} // namespace VorskThread
