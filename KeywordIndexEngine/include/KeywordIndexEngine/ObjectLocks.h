#pragma once
// Reader-writer locks on ranges of 32-bit ids, held per thread.
//
// The index files of a slice keep a range of term ids or document-list ids
// from being read while a transaction rewrites it: loading one term takes a
// read lock on [id, id], saving the index of a range of terms a write lock
// on [first, last]. Ranges are closed intervals; two overlap when
// first1 <= last2 and first2 <= last1. Readers of overlapping ranges
// share; a writer excludes every overlapping reader and writer.
//
// The holder's thread takes no part in the conflict test: a thread's own
// locks conflict with its own requests like anybody's, so locks are not
// re-entrant in the write direction. A thread holds a given range in a
// given mode at most once (a second read lock of the same range is
// absorbed by the first, and one unlock releases it), and releases each
// lock on the thread that took it.
//
// A blocked locker sleeps until some unlock, then tries again. Unlocking a
// range the thread does not hold removes nothing and still wakes the
// waiters.

#include <KeywordIndexEngine/KeywordIndexEngineExport.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>

namespace Tolvan {

class KEYWORDINDEXENGINE_EXPORT ObjectLocks {
public:
    // One lock held: the holder's thread id, then the range. Keys order by
    // first id, then last id, then thread id.
    struct LockerKey {
        static constexpr std::uint32_t NONE = 0xFFFFFFFF;

        LockerKey() = default;
        LockerKey(std::uint32_t threadID, std::uint32_t first, std::uint32_t last)
            : ThreadID(threadID), First(first), Last(last)
        {
        }

        std::uint32_t ThreadID = NONE;
        std::uint32_t First = NONE;
        std::uint32_t Last = NONE;

        bool operator<(const LockerKey& other) const
        {
            if (First != other.First)
                return First < other.First;
            if (Last != other.Last)
                return Last < other.Last;
            return ThreadID < other.ThreadID;
        }
    };

    ObjectLocks() = default;
    ObjectLocks(const ObjectLocks&) = delete;
    ObjectLocks& operator=(const ObjectLocks&) = delete;

    // Take the lock when nothing conflicts; never wait.
    bool TryReadLock(std::uint32_t first, std::uint32_t last);
    bool TryWriteLock(std::uint32_t first, std::uint32_t last);
    // Take the lock, waiting as long as needed.
    void ReadLock(std::uint32_t first, std::uint32_t last) { Lock(first, last, false); }
    void WriteLock(std::uint32_t first, std::uint32_t last) { Lock(first, last, true); }
    // Release the calling thread's lock on exactly that range and mode.
    void ReadUnlock(std::uint32_t first, std::uint32_t last) { Unlock(first, last, false); }
    void WriteUnlock(std::uint32_t first, std::uint32_t last) { Unlock(first, last, true); }

    // Whether the calling thread holds exactly [first, last] in that mode.
    bool IsReadLockedByMe(std::uint32_t first, std::uint32_t last) const;
    bool IsWriteLockedByMe(std::uint32_t first, std::uint32_t last) const;

    // The locking core: `key`'s holder is the calling thread.
    bool TryLock(const LockerKey& key, bool write);
    void Lock(std::uint32_t first, std::uint32_t last, bool write);
    void Unlock(std::uint32_t first, std::uint32_t last, bool write);

private:
    // Under m_Mutex: whether `key` may be taken in that mode, and when so,
    // takes it.
    bool TakeIfFree(const LockerKey& key, bool write);

    mutable std::mutex m_Mutex;
    // Signalled by every unlock.
    std::condition_variable m_Released;
    std::set<LockerKey> m_WriteLocks;
    std::set<LockerKey> m_ReadLocks;
};

// Holds one range lock for a scope: locks in its constructor, unlocks the
// same range and mode in its destructor.
class KEYWORDINDEXENGINE_EXPORT ObjectLocker {
public:
    ObjectLocker(ObjectLocks& locks, std::uint32_t first, bool write) : ObjectLocker(locks, first, first, write) {}
    ObjectLocker(ObjectLocks& locks, std::uint32_t first, std::uint32_t last, bool write)
        : m_Locks(locks), m_First(first), m_Last(last), m_Write(write)
    {
        m_Locks.Lock(m_First, m_Last, m_Write);
    }
    ~ObjectLocker() { m_Locks.Unlock(m_First, m_Last, m_Write); }

    ObjectLocker(const ObjectLocker&) = delete;
    ObjectLocker& operator=(const ObjectLocker&) = delete;

private:
    ObjectLocks& m_Locks;
    std::uint32_t m_First;
    std::uint32_t m_Last;
    bool m_Write;
};

} // namespace Tolvan
