#include <KeywordIndexEngine/ObjectLocks.h>

#include <VorskThread/VorskThisThread.h>

namespace Tolvan {

namespace {

// Whether a lock of `locks` overlaps `key`'s range. Keys are ordered by
// first id, so the walk ends at the first lock that starts after the range.
bool OverlapsHeldRange(const std::set<ObjectLocks::LockerKey>& locks, const ObjectLocks::LockerKey& key)
{
    for (const ObjectLocks::LockerKey& held : locks) {
        if (held.First > key.Last)
            return false;
        if (key.First <= held.Last)
            return true;
    }
    return false;
}

} // namespace

bool ObjectLocks::TakeIfFree(const LockerKey& key, bool write)
{
    if (OverlapsHeldRange(m_WriteLocks, key) || (write && OverlapsHeldRange(m_ReadLocks, key)))
        return false;
    (write ? m_WriteLocks : m_ReadLocks).insert(key);
    return true;
}

bool ObjectLocks::TryLock(const LockerKey& key, bool write)
{
    const std::lock_guard<std::mutex> guard(m_Mutex);
    return TakeIfFree(key, write);
}

bool ObjectLocks::TryReadLock(std::uint32_t first, std::uint32_t last)
{
    return TryLock(LockerKey(VorskThread::ThisThread::Key(), first, last), false);
}

bool ObjectLocks::TryWriteLock(std::uint32_t first, std::uint32_t last)
{
    return TryLock(LockerKey(VorskThread::ThisThread::Key(), first, last), true);
}

void ObjectLocks::Lock(std::uint32_t first, std::uint32_t last, bool write)
{
    const LockerKey key(VorskThread::ThisThread::Key(), first, last);
    std::unique_lock<std::mutex> guard(m_Mutex);
    // Every unlock runs under the mutex and then signals, so a failed try
    // followed by the wait cannot miss the unlock that would let it in.
    while (!TakeIfFree(key, write))
        m_Released.wait(guard);
}

void ObjectLocks::Unlock(std::uint32_t first, std::uint32_t last, bool write)
{
    {
        const std::lock_guard<std::mutex> guard(m_Mutex);
        (write ? m_WriteLocks : m_ReadLocks).erase(LockerKey(VorskThread::ThisThread::Key(), first, last));
    }
    m_Released.notify_all();
}

bool ObjectLocks::IsReadLockedByMe(std::uint32_t first, std::uint32_t last) const
{
    const std::lock_guard<std::mutex> guard(m_Mutex);
    return m_ReadLocks.contains(LockerKey(VorskThread::ThisThread::Key(), first, last));
}

bool ObjectLocks::IsWriteLockedByMe(std::uint32_t first, std::uint32_t last) const
{
    const std::lock_guard<std::mutex> guard(m_Mutex);
    return m_WriteLocks.contains(LockerKey(VorskThread::ThisThread::Key(), first, last));
}

} // namespace Tolvan
