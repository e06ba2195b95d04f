/*
 * Turns a relative timeout into a fixed point on the monotonic clock, so a wait that is woken
 * early can sleep again without stretching its limit. Wait relies on conditions from
 * InitMonotonicCondition, because pthread_cond_timedwait measures the time on the condition's own
 * clock.
 */
#include "VorskDeadline.h"

#include <cerrno>

namespace VorskThread::Detail {

Deadline::Deadline(std::uint32_t milliseconds) noexcept : m_Infinite(milliseconds == 0xFFFFFFFF)
{
    if (m_Infinite)
        return;
    clock_gettime(CLOCK_MONOTONIC, &m_At);
    // This can exceed one second, so the next lines carry: 1700 ms from 5.6 s gives 1300000000
    // here, hence 5 + 1 + 1 = 7 s and 300000000 ns.
    const std::int64_t nanoseconds = m_At.tv_nsec + static_cast<std::int64_t>(milliseconds % 1000) * 1000000;
    m_At.tv_sec += static_cast<time_t>(milliseconds / 1000 + nanoseconds / 1000000000);
    m_At.tv_nsec = static_cast<long>(nanoseconds % 1000000000);
}

std::uint32_t Deadline::RemainingMilliseconds() const noexcept
{
    if (m_Infinite)
        return 0xFFFFFFFF;
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const std::int64_t left = (static_cast<std::int64_t>(m_At.tv_sec) - now.tv_sec) * 1000000000 +
                              (m_At.tv_nsec - now.tv_nsec);
    if (left <= 0)
        return 0;
    return static_cast<std::uint32_t>((left + 999999) / 1000000);
}

bool Deadline::Wait(pthread_cond_t* condition, pthread_mutex_t* mutex) const noexcept
{
    if (m_Infinite) {
        pthread_cond_wait(condition, mutex);
        return true;
    }
    // A spurious wake-up also gives true, so callers recheck their condition in a loop.
    return pthread_cond_timedwait(condition, mutex, &m_At) != ETIMEDOUT;
}

void InitMonotonicCondition(pthread_cond_t* condition) noexcept
{
    pthread_condattr_t attributes;
    pthread_condattr_init(&attributes);
    pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
    pthread_cond_init(condition, &attributes);
    pthread_condattr_destroy(&attributes);
}

} // namespace VorskThread::Detail
