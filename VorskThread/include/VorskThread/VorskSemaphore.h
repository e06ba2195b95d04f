#pragma once
// A gate with a changeable maximum number of holders.
//
// At most MaxCount() threads hold the semaphore at once. Lowering the
// maximum lets the holders above it finish, and admits nobody new until
// the number of holders is below the new maximum; raising it admits
// waiters at once.

#include <VorskThread/VorskThreadExport.h>
#include <VorskThread/VorskEvent.h>

#include <VorskMem/VorskCriticalSection.h>

#include <cstdint>

namespace VorskThread {

class VORSKTHREAD_EXPORT Semaphore {
public:
    // Throws ThreadException (EINVAL) for a negative maximum.
    explicit Semaphore(std::int32_t maximum);
    ~Semaphore();

    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    // Waits without limit until a place is free, then holds one.
    void Lock();
    // Gives back one place. Throws ThreadException (EPERM) when nobody
    // holds the semaphore, instead of creating a place.
    void Unlock();

    void MaxCount(std::int32_t maximum);
    std::int32_t MaxCount() const;
    std::int32_t Holders() const;

private:
    std::int32_t m_Maximum;
    std::int32_t m_Holders = 0;
    mutable CriticalSection m_Lock;
    // Manual-reset; reset under the lock by a thread about to wait, set
    // under the lock by every change that may let a waiter in.
    EventHandle m_Changed;
};

} // namespace VorskThread
