/*
 * Lets many threads read or one thread write, with nesting for both. m_ReadCounts maps a thread id
 * to its read depth and holds no zero entries; m_Writer and m_WriteCount give the writer and its
 * depth. The Try overloads that take an id decide and record a lock and need m_Mutex held; the
 * blocking calls repeat them, sleeping on m_Released, and the unlock calls broadcast there.
 * Readers get in whenever no other thread is writing, even if a writer is waiting.
 */
#include <VorskThread/VorskReadWriteSemaphore.h>

#include "VorskDeadline.h"

#include <Platform/ThreadIdentity.h>

namespace VorskThread {

using Detail::MutexLock;

ReadWriteSemaphore::ReadWriteSemaphore()
{
    pthread_mutex_init(&m_Mutex, nullptr);
    pthread_cond_init(&m_Released, nullptr);
}

ReadWriteSemaphore::~ReadWriteSemaphore()
{
    pthread_cond_destroy(&m_Released);
    pthread_mutex_destroy(&m_Mutex);
}

bool ReadWriteSemaphore::TryReadLock(std::uint32_t id)
{
    if (m_Writer != NO_WRITER && m_Writer != id)
        return false;
    ++m_ReadCounts[id];
    return true;
}

bool ReadWriteSemaphore::TryWriteLock(std::uint32_t id)
{
    if (m_Writer != NO_WRITER && m_Writer != id)
        return false;
    // A writer may keep its own read locks, but nobody else's may remain. With reads {7: 2},
    // thread 7 gets in and thread 8 does not.
    const bool onlyOwnReads = m_ReadCounts.empty() || (m_ReadCounts.size() == 1 && m_ReadCounts.begin()->first == id);
    if (!onlyOwnReads)
        return false;
    ++m_WriteCount;
    m_Writer = id;
    return true;
}

void ReadWriteSemaphore::ReadLock()
{
    const std::uint32_t id = Platform::CurrentThreadId();
    MutexLock lock(m_Mutex);
    while (!TryReadLock(id))
        pthread_cond_wait(&m_Released, &m_Mutex);
}

void ReadWriteSemaphore::ReadUnlock()
{
    const std::uint32_t id = Platform::CurrentThreadId();
    MutexLock lock(m_Mutex);
    const auto entry = m_ReadCounts.find(id);
    if (entry == m_ReadCounts.end())
        return;
    // If a writer holds the lock, the wake-up is left to its WriteUnlock.
    if (--entry->second == 0) {
        m_ReadCounts.erase(entry);
        // A writer waits for the map to empty.
        if (m_Writer == NO_WRITER)
            pthread_cond_broadcast(&m_Released);
    }
}

void ReadWriteSemaphore::WriteLock()
{
    const std::uint32_t id = Platform::CurrentThreadId();
    MutexLock lock(m_Mutex);
    // Two readers that both want to write would wait for each other's reads for ever, so this
    // thread gives its own up while it waits and gets the same depth back afterwards. Another
    // writer may run in between: what was read before the call can have changed.
    std::uint32_t setAside = 0;
    if (m_Writer != id) {
        const auto entry = m_ReadCounts.find(id);
        if (entry != m_ReadCounts.end()) {
            setAside = entry->second;
            m_ReadCounts.erase(entry);
            // Without this thread's reads another writer may now get in.
            pthread_cond_broadcast(&m_Released);
        }
    }
    while (!TryWriteLock(id))
        pthread_cond_wait(&m_Released, &m_Mutex);
    if (setAside != 0)
        m_ReadCounts[id] = setAside;
}

void ReadWriteSemaphore::WriteUnlock()
{
    const std::uint32_t id = Platform::CurrentThreadId();
    MutexLock lock(m_Mutex);
    if (m_Writer != id)
        return;
    // Reads the writer still holds stay in the map, so releasing the last write level leaves it a
    // reader.
    if (--m_WriteCount == 0) {
        m_Writer = NO_WRITER;
        pthread_cond_broadcast(&m_Released);
    }
}

bool ReadWriteSemaphore::TryReadLock()
{
    const std::uint32_t id = Platform::CurrentThreadId();
    MutexLock lock(m_Mutex);
    return TryReadLock(id);
}

// Unlike WriteLock, this leaves the thread's read locks in place when it fails.
bool ReadWriteSemaphore::TryWriteLock()
{
    const std::uint32_t id = Platform::CurrentThreadId();
    MutexLock lock(m_Mutex);
    return TryWriteLock(id);
}

std::uint32_t ReadWriteSemaphore::GetReadLockCount() const
{
    const std::uint32_t id = Platform::CurrentThreadId();
    MutexLock lock(m_Mutex);
    const auto entry = m_ReadCounts.find(id);
    return entry != m_ReadCounts.end() ? entry->second : 0;
}

std::uint32_t ReadWriteSemaphore::GetAllReadLocksCount() const
{
    MutexLock lock(m_Mutex);
    std::uint32_t total = 0;
    for (const auto& [id, count] : m_ReadCounts)
        total += count;
    return total;
}

std::uint32_t ReadWriteSemaphore::GetWriteLockCount() const
{
    const std::uint32_t id = Platform::CurrentThreadId();
    MutexLock lock(m_Mutex);
    return m_Writer == id ? m_WriteCount : 0;
}

bool ReadWriteSemaphore::IsReadLockedByMe() const
{
    const std::uint32_t id = Platform::CurrentThreadId();
    MutexLock lock(m_Mutex);
    // The writer counts as a reader too, even with no entry in the map.
    return m_Writer == id || m_ReadCounts.count(id) != 0;
}

bool ReadWriteSemaphore::IsWriteLockedByMe() const
{
    const std::uint32_t id = Platform::CurrentThreadId();
    MutexLock lock(m_Mutex);
    return m_Writer == id;
}

} // namespace VorskThread
