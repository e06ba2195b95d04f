// Range locks: the overlap cases with real threads, and a stress run
// checked against a brute-force conflict oracle.

#include <KeywordIndexEngine/ObjectLocks.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace {

using Tolvan::ObjectLocker;
using Tolvan::ObjectLocks;

using namespace std::chrono_literals;

// Runs `body` on a thread of its own and waits for it.
template <class Body>
auto OnOtherLockThread(Body body)
{
    // The async policy forces a thread of its own; a deferred task would run inside get() on the
    // calling thread and count as the same lock holder. get() blocks, so the body may capture the
    // caller's locals by reference.
    return std::async(std::launch::async, body).get();
}

TEST(ObjectLocks, ReadersOfOverlappingRangesShare)
{
    ObjectLocks locks;
    locks.ReadLock(5, 5);
    EXPECT_TRUE(OnOtherLockThread([&] {
        // [3, 8] contains [5, 5]. The unlock has to run in this body too, since a lock belongs to
        // the thread that took it and this thread ends with the body.
        const bool taken = locks.TryReadLock(3, 8);
        locks.ReadUnlock(3, 8);
        return taken;
    }));
    locks.ReadUnlock(5, 5);
}

TEST(ObjectLocks, WritersWaitForOverlappingLocks)
{
    ObjectLocks locks;
    // A read lock on [7, 9] does not touch [4, 6].
    locks.ReadLock(7, 9);
    EXPECT_TRUE(OnOtherLockThread([&] {
        const bool taken = locks.TryWriteLock(4, 6);
        if (taken)
            locks.WriteUnlock(4, 6);
        return taken;
    }));
    locks.ReadUnlock(7, 9);

    // The ends are inclusive, so [6, 9] and [4, 6] share just index 6, and that is enough to hold
    // the writer back.
    locks.ReadLock(6, 9);
    std::atomic<bool> written{false};
    std::thread writer([&] {
        locks.WriteLock(4, 6);
        written = true;
        locks.WriteUnlock(4, 6);
    });
    // The pause gives the writer time to reach WriteLock. A writer that starts late leaves the
    // flag false as well, so slow scheduling cannot fail the check.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(written);
    locks.ReadUnlock(6, 9);
    writer.join();
    EXPECT_TRUE(written);

    // A reader of [6, 6] waits while the write lock [4, 6] is held.
    locks.WriteLock(4, 6);
    std::atomic<bool> read{false};
    std::thread reader([&] {
        // The single index 6 stands for the range [6, 6], and false asks for a read lock. The
        // destructor releases it when the thread's body ends.
        const ObjectLocker hold(locks, 6, false);
        read = true;
    });
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(read);
    EXPECT_FALSE(OnOtherLockThread([&] { return locks.TryReadLock(6, 6); }));
    locks.WriteUnlock(4, 6);
    reader.join();
    EXPECT_TRUE(read);
}

TEST(ObjectLocks, OwnLocksConflictAndQueriesNameExactRanges)
{
    ObjectLocks locks;
    locks.ReadLock(3, 9);
    EXPECT_TRUE(locks.IsReadLockedByMe(3, 9));
    EXPECT_FALSE(locks.IsReadLockedByMe(3, 8));
    EXPECT_FALSE(locks.IsWriteLockedByMe(3, 9));
    // Not re-entrant in the write direction, not even for the holder.
    EXPECT_FALSE(locks.TryWriteLock(9, 12));
    // A second read lock of the same range is absorbed; one unlock ends it.
    EXPECT_TRUE(locks.TryReadLock(3, 9));
    locks.ReadUnlock(3, 9);
    EXPECT_FALSE(locks.IsReadLockedByMe(3, 9));
    // The range shares index 9 with [3, 9], so it is granted only because the single unlock above
    // ended both read requests.
    EXPECT_TRUE(locks.TryWriteLock(9, 12));

    // This does not wait although [9, 12] is write-locked by the same thread: 8 lies just before
    // 9.
    locks.ReadLock(3, 8);
    EXPECT_FALSE(OnOtherLockThread([&] { return locks.IsReadLockedByMe(3, 8); }));
    // Unlocking what the thread does not hold removes nothing.
    OnOtherLockThread([&] { locks.ReadUnlock(3, 8); });
    EXPECT_TRUE(locks.IsReadLockedByMe(3, 8));
    locks.ReadUnlock(3, 8);
    locks.WriteUnlock(9, 12);
    // The widest range overlaps every possible lock, so it is granted only if the calls above left
    // nothing behind.
    EXPECT_TRUE(locks.TryWriteLock(0, 0xFFFFFFFF));
    EXPECT_TRUE(locks.IsWriteLockedByMe(0, 0xFFFFFFFF));
    locks.WriteUnlock(0, 0xFFFFFFFF);
}

// The held locks as the oracle sees them.
struct HeldRange {
    std::uint32_t first;
    std::uint32_t last;
    bool write;
    int owner;
};

bool RangesConflict(const HeldRange& a, const HeldRange& b)
{
    // Two inclusive ranges overlap when each begins no later than the other ends: for [4, 6] and
    // [6, 9], 4 <= 9 and 6 <= 6. Two read locks never conflict.
    return (a.write || b.write) && a.first <= b.last && b.first <= a.last;
}

TEST(ObjectLocks, TryLockAgreesWithTheOracle)
{
    // One thread: every request is checked against every lock held.
    ObjectLocks locks;
    std::vector<HeldRange> held;
    std::minstd_rand random(11);
    for (int step = 0; step < 20000; ++step) {
        if (!held.empty() && random() % 3 == 0) {
            const std::size_t index = random() % held.size();
            const HeldRange range = held[index];
            (range.write ? locks.WriteUnlock(range.first, range.last) : locks.ReadUnlock(range.first, range.last));
            held.erase(held.begin() + static_cast<std::ptrdiff_t>(index));
            continue;
        }
        const std::uint32_t first = static_cast<std::uint32_t>(random() % 64);
        // Ranges span 1 to 8 indexes within 0 to 70 and one in four requests is a write, so
        // conflicts are frequent.
        const HeldRange request{first, static_cast<std::uint32_t>(first + random() % 8), random() % 4 == 0, 0};
        bool conflict = false, same = false;
        for (const HeldRange& range : held) {
            conflict = conflict || RangesConflict(range, request);
            // A repeated read lock is absorbed, so it must not get a second entry: the first
            // unlock would end the lock while the oracle still listed it.
            same = same || (range.first == request.first && range.last == request.last &&
                            range.write == request.write);
        }
        const bool taken = request.write ? locks.TryWriteLock(request.first, request.last)
                                         : locks.TryReadLock(request.first, request.last);
        ASSERT_EQ(taken, !conflict) << step;
        if (taken && !same)
            held.push_back(request);
    }
}

TEST(ObjectLocks, ThreadsNeverHoldConflictingRanges)
{
    ObjectLocks locks;
    std::mutex oracleLock;
    std::vector<HeldRange> held;
    std::atomic<int> violations{0};
    std::atomic<int> grants{0};
    constexpr int THREADS = 8;
    constexpr int ROUNDS = 1500;
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            std::minstd_rand random(static_cast<unsigned>(t) * 7919u + 1u);
            for (int round = 0; round < ROUNDS; ++round) {
                const std::uint32_t first = static_cast<std::uint32_t>(random() % 200);
                const HeldRange range{first, static_cast<std::uint32_t>(first + random() % 20), random() % 3 == 0, t};
                // Taken before oracleLock, because a thread waiting here with the mutex held would
                // keep the owner from removing its entry and releasing the range. Being declared
                // first, it is also destroyed last, after the entry is gone; otherwise the next
                // holder could find a stale entry and count a false violation.
                const ObjectLocker hold(locks, range.first, range.last, range.write);
                {
                    const std::lock_guard<std::mutex> guard(oracleLock);
                    for (const HeldRange& other : held)
                        if (RangesConflict(other, range))
                            ++violations;
                    held.push_back(range);
                }
                ++grants;
                if (round % 16 == 0)
                    std::this_thread::yield();
                const std::lock_guard<std::mutex> guard(oracleLock);
                // A thread has at most one entry at a time, so the first one with its number is
                // its own.
                for (auto it = held.begin(); it != held.end(); ++it)
                    if (it->owner == t) {
                        held.erase(it);
                        break;
                    }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(violations, 0);
    // All 8 * 1500 = 12000 requests must be granted; a lost wake-up would leave a join above
    // waiting forever.
    EXPECT_EQ(grants, THREADS * ROUNDS);
}

} // namespace
