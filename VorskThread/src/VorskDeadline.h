#pragma once
// Time limits of waits on condition variables, on the monotonic clock.

#include <pthread.h>
#include <time.h>

#include <cstdint>

namespace VorskThread::Detail {

class Deadline {
public:
    // `milliseconds` from now; INFINITE (0xFFFFFFFF) never expires.
    explicit Deadline(std::uint32_t milliseconds) noexcept;

    bool IsInfinite() const noexcept { return m_Infinite; }
    // What is left, rounded up to whole milliseconds; INFINITE for an
    // infinite deadline, 0 once it has passed.
    std::uint32_t RemainingMilliseconds() const noexcept;
    // Waits on `condition` (made by InitMonotonicCondition) until it is
    // signalled or the deadline passes; false once the deadline has passed.
    bool Wait(pthread_cond_t* condition, pthread_mutex_t* mutex) const noexcept;

private:
    bool m_Infinite;
    timespec m_At{};
};

// A condition variable whose timed waits use the monotonic clock.
void InitMonotonicCondition(pthread_cond_t* condition) noexcept;

// Locks a pthread mutex for one scope.
class MutexLock {
public:
    explicit MutexLock(pthread_mutex_t& mutex) noexcept : m_Mutex(mutex) { pthread_mutex_lock(&m_Mutex); }
    ~MutexLock() { pthread_mutex_unlock(&m_Mutex); }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

private:
    pthread_mutex_t& m_Mutex;
};

} // namespace VorskThread::Detail
