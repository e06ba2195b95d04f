#pragma once
// The recursive reader-writer lock: the system's main lock.
//
// Any number of threads may hold read locks at once; the write lock
// excludes every other thread's read and write locks. Both are recursive
// per thread. The writer may also take read locks. A thread that holds read
// locks may ask for the write lock: its read locks are set aside while it
// waits (another writer may run in between) and given back once it has the
// write lock. Readers are preferred: a waiting writer does not stop new
// readers, so a stream of readers can delay a writer without limit.
//
// Threads are told apart by their kernel thread id. Every unlock that can
// let a waiter in wakes all waiters, and each re-checks its own condition,
// so a reader is never left asleep while no writer holds the lock.

#include <VorskThread/VorskThreadExport.h>

#include <pthread.h>

#include <cstdint>
#include <map>

namespace VorskThread {

class VORSKTHREAD_EXPORT ReadWriteSemaphore {
public:
    ReadWriteSemaphore();
    ~ReadWriteSemaphore();

    ReadWriteSemaphore(const ReadWriteSemaphore&) = delete;
    ReadWriteSemaphore& operator=(const ReadWriteSemaphore&) = delete;

    void ReadLock();
    // Releases one read lock of the calling thread; does nothing when it
    // holds none.
    void ReadUnlock();
    void WriteLock();
    // Releases one level of the calling thread's write lock; does nothing
    // when it is not the writer.
    void WriteUnlock();

    // Never wait.
    bool TryReadLock();
    bool TryWriteLock();

    std::uint32_t GetReadLockCount() const;
    std::uint32_t GetAllReadLocksCount() const;
    // The write lock's depth when the caller is the writer, else 0.
    std::uint32_t GetWriteLockCount() const;
    // True for a thread with read locks, and for the writer.
    bool IsReadLockedByMe() const;
    bool IsWriteLockedByMe() const;

private:
    static constexpr std::uint32_t NO_WRITER = 0xFFFFFFFF;

    // Under m_Mutex.
    bool TryReadLock(std::uint32_t id);
    bool TryWriteLock(std::uint32_t id);

    mutable pthread_mutex_t m_Mutex;
    pthread_cond_t m_Released;
    // Thread id -> its read locks; never holds a count of 0. While there is
    // a writer, only the writer's own entry may exist.
    std::map<std::uint32_t, std::uint32_t> m_ReadCounts;
    std::uint32_t m_WriteCount = 0;
    std::uint32_t m_Writer = NO_WRITER;
};

// Holds a read lock for one scope.
class VORSKTHREAD_EXPORT ReadLockScope {
public:
    explicit ReadLockScope(ReadWriteSemaphore& lock) : m_Lock(lock) { m_Lock.ReadLock(); }
    ~ReadLockScope() { m_Lock.ReadUnlock(); }
    ReadLockScope(const ReadLockScope&) = delete;
    ReadLockScope& operator=(const ReadLockScope&) = delete;

private:
    ReadWriteSemaphore& m_Lock;
};

// Holds the write lock for one scope.
class VORSKTHREAD_EXPORT WriteLockScope {
public:
    explicit WriteLockScope(ReadWriteSemaphore& lock) : m_Lock(lock) { m_Lock.WriteLock(); }
    ~WriteLockScope() { m_Lock.WriteUnlock(); }
    WriteLockScope(const WriteLockScope&) = delete;
    WriteLockScope& operator=(const WriteLockScope&) = delete;

private:
    ReadWriteSemaphore& m_Lock;
};

} // namespace VorskThread
