#pragma once
// The critical section: a recursive lock owned by the thread that entered
// it, as every lock of the server side expects.
//
// A thread that finds the lock taken spins a while before it sleeps: most
// sections of the server are held for a few hundred instructions, and a
// thread put to sleep on one costs its wake-up (tens of microseconds, and
// the processor handed away) where spinning would have found the lock free.

#include <VorskMem/VorskMemExport.h>

#include <pthread.h>

#include <atomic>
#include <cstdint>

namespace VorskThread {

class VORSKMEM_EXPORT CriticalSection {
public:
    // `spinCount`: how many pauses a thread that finds the section taken
    // spins, trying again whenever it looks free, before it sleeps (0: it
    // sleeps at once; always 0 on a machine of one processor).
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
    // The mutex is not recursive: the owner and its depth make it so.
    // m_Owner is the holding thread (0: none), written by the holder alone
    // while it holds the mutex; a thread compares it with itself, which
    // can be equal only when it wrote it.
    pthread_mutex_t m_Mutex;
    std::atomic<pthread_t> m_Owner{0};
    std::uint32_t m_Depth = 0;
    std::uint32_t m_SpinCount;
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
