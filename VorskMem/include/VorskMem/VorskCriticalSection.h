#pragma once
// The critical section: a recursive lock owned by the thread that entered
// it, as every lock of the server side expects.

#include <VorskMem/VorskMemExport.h>

#include <pthread.h>

#include <cstdint>

namespace VorskThread {

class VORSKMEM_EXPORT CriticalSection {
public:
    // The spin count is accepted for the callers' sake (they all pass
    // 4000); the lock itself is a recursive pthread mutex.
    explicit CriticalSection(std::uint32_t spinCount = 4000);
    ~CriticalSection();

    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void Enter() noexcept;
    // Enters when no other thread holds the lock; never waits.
    bool TryEnter() noexcept;
    // Leaves once; the lock is free when every Enter has been left.
    void Leave() noexcept;

private:
    pthread_mutex_t m_Mutex;
};

// Holds a critical section for one scope.
class VORSKMEM_EXPORT CriticalSectionLock {
public:
    explicit CriticalSectionLock(CriticalSection& section) noexcept : m_Section(section) { m_Section.Enter(); }
    ~CriticalSectionLock() { m_Section.Leave(); }

    CriticalSectionLock(const CriticalSectionLock&) = delete;
    CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;

private:
    CriticalSection& m_Section;
};

} // namespace VorskThread
