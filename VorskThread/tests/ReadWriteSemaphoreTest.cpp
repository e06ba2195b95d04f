/*
 * Checks a read-write lock that keeps its counts per thread. Either kind of lock can be taken
 * repeatedly by its owner, a writer may also read, and a reader may become a writer. An unlock
 * from a thread that does not hold the lock changes nothing. Threads that are joined at once stand
 * in for the other party where only a second thread identity is needed.
 */
#include <VorskThread/VorskReadWriteSemaphore.h>

#include "ThreadTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using namespace VorskThread;
using namespace VorskThread::Testing;

TEST(ReadWriteSemaphore, ReadAndWriteLocksAreRecursivePerThread)
{
    ReadWriteSemaphore lock;
    lock.ReadLock();
    lock.ReadLock();
    EXPECT_EQ(lock.GetReadLockCount(), 2u);
    EXPECT_TRUE(lock.IsReadLockedByMe());
    lock.ReadUnlock();
    lock.ReadUnlock();
    EXPECT_EQ(lock.GetReadLockCount(), 0u);
    EXPECT_FALSE(lock.IsReadLockedByMe());
    // A read unlock without a read lock changes nothing.
    lock.ReadUnlock();
    EXPECT_EQ(lock.GetAllReadLocksCount(), 0u);

    lock.WriteLock();
    lock.WriteLock();
    EXPECT_EQ(lock.GetWriteLockCount(), 2u);
    lock.WriteUnlock();
    EXPECT_TRUE(lock.IsWriteLockedByMe());
    // Starts as the opposite of what is expected, so the check fails if the thread does not store
    // its result.
    bool otherRead = true;
    std::thread([&] { otherRead = lock.TryReadLock(); }).join();
    EXPECT_FALSE(otherRead);
    lock.WriteUnlock();
    EXPECT_FALSE(lock.IsWriteLockedByMe());
    std::thread([&] {
        otherRead = lock.TryReadLock();
        lock.ReadUnlock();
    }).join();
    EXPECT_TRUE(otherRead);
}

TEST(ReadWriteSemaphore, TheWriterMayReadAndAnOnlyReaderMayUpgrade)
{
    ReadWriteSemaphore lock;
    lock.ReadLock();
    lock.ReadLock();
    lock.ReadLock();
    // Upgrading does not give up the read locks: all 3 are still counted while writing and are
    // unlocked afterwards.
    lock.WriteLock();
    EXPECT_EQ(lock.GetReadLockCount(), 3u);
    EXPECT_EQ(lock.GetWriteLockCount(), 1u);
    lock.WriteUnlock();
    for (int i = 0; i < 3; ++i)
        lock.ReadUnlock();

    lock.WriteLock();
    // The write lock alone makes the thread count as a reader, though the read count becomes 1
    // only with TryReadLock.
    EXPECT_TRUE(lock.IsReadLockedByMe());
    EXPECT_TRUE(lock.TryReadLock());
    EXPECT_EQ(lock.GetReadLockCount(), 1u);
    lock.ReadUnlock();
    // Another thread's WriteUnlock changes nothing.
    std::thread([&] { lock.WriteUnlock(); }).join();
    EXPECT_EQ(lock.GetWriteLockCount(), 1u);
    lock.WriteUnlock();

    lock.ReadLock();
    EXPECT_TRUE(lock.TryWriteLock());
    lock.WriteUnlock();
    // The thread ends without unlocking, so its read lock stays and blocks the upgrade; with this
    // thread's own one that makes 2.
    std::thread([&] { lock.ReadLock(); }).join();
    EXPECT_FALSE(lock.TryWriteLock());
    EXPECT_EQ(lock.GetAllReadLocksCount(), 2u);
}

TEST(ReadWriteSemaphore, CountsReadLocksOfAllThreads)
{
    ReadWriteSemaphore lock;
    std::thread([&] {
        lock.ReadLock();
        lock.ReadLock();
    }).join();
    std::thread([&] {
        for (int i = 0; i < 3; ++i)
            lock.ReadLock();
    }).join();
    // 2 + 3 read locks remain from threads that have ended; this thread holds none itself.
    EXPECT_EQ(lock.GetAllReadLocksCount(), 5u);
    EXPECT_EQ(lock.GetReadLockCount(), 0u);
}

TEST(ReadWriteSemaphore, WriterWaitsForReadersAndReadersForTheWriter)
{
    ReadWriteSemaphore lock;
    // Passes the turn between the threads: 1 lets the writer release its inner level, 2 reports
    // that done, and 3 lets it release the outer one.
    std::atomic<int> step{0};
    std::atomic<bool> writing{false};

    lock.ReadLock();
    std::thread writer([&] {
        lock.WriteLock();
        lock.WriteLock();
        writing = true;
        Eventually([&] { return step.load() == 1; });
        lock.WriteUnlock();
        step = 2;
        Eventually([&] { return step.load() == 3; });
        lock.WriteUnlock();
    });
    Settle();
    EXPECT_FALSE(writing);
    lock.ReadUnlock();
    ASSERT_TRUE(Eventually([&] { return writing.load(); }));

    EXPECT_FALSE(lock.TryReadLock());
    std::atomic<bool> reading{false};
    std::thread reader([&] {
        lock.ReadLock();
        reading = true;
        lock.ReadUnlock();
    });
    step = 1;
    ASSERT_TRUE(Eventually([&] { return step.load() == 2; }));
    Settle();
    // One level of the write lock is still held.
    EXPECT_FALSE(reading);
    step = 3;
    reader.join();
    writer.join();
    EXPECT_TRUE(reading);
}

TEST(ReadWriteSemaphore, ReadersArePreferredOverAWaitingWriter)
{
    ReadWriteSemaphore lock;
    lock.ReadLock();
    std::atomic<bool> written{false};
    std::thread writer([&] {
        lock.WriteLock();
        written = true;
        lock.WriteUnlock();
    });
    Settle();
    bool otherRead = false;
    std::thread([&] {
        // The writer has asked for the lock by now, and a new reader is still let in.
        otherRead = lock.TryReadLock();
        lock.ReadUnlock();
    }).join();
    EXPECT_TRUE(otherRead);
    EXPECT_FALSE(written);
    lock.ReadUnlock();
    writer.join();
    EXPECT_TRUE(written);
}

TEST(ReadWriteSemaphore, TwoReadersUpgradingAtOnceDoNotDeadlock)
{
    ReadWriteSemaphore lock;
    std::atomic<int> reading{0};
    int shared = 0;
    auto upgrader = [&] {
        lock.ReadLock();
        ++reading;
        // Both hold a read lock before either asks to write, so each stands in the other's way.
        Eventually([&] { return reading.load() == 2; });
        lock.WriteLock();
        ++shared;
        EXPECT_EQ(lock.GetReadLockCount(), 1u);
        lock.WriteUnlock();
        lock.ReadUnlock();
    };
    std::thread first(upgrader);
    std::thread second(upgrader);
    first.join();
    second.join();
    EXPECT_EQ(shared, 2);
    EXPECT_EQ(lock.GetAllReadLocksCount(), 0u);
}

TEST(ReadWriteSemaphore, WritersExcludeEveryoneUnderLoad)
{
    ReadWriteSemaphore lock;
    int value = 0;
    std::atomic<int> readers{0};
    std::atomic<bool> broken{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 300; ++i) {
                // Of 300 consecutive values of i every third is a write, which makes 100 per
                // thread whatever t is, hence 6 * 100 = 600 at the end.
                if ((i + t) % 3 == 0) {
                    lock.WriteLock();
                    // The counter changes only under a read lock, so a writer that has the lock to
                    // itself must see 0.
                    if (readers.load() != 0)
                        broken = true;
                    // This nested read lock is not counted in readers, which holds only threads
                    // that read without writing.
                    lock.ReadLock();
                    ++value;
                    lock.ReadUnlock();
                    lock.WriteUnlock();
                } else {
                    lock.ReadLock();
                    ++readers;
                    const int seen = value;
                    if (value != seen)
                        broken = true;
                    --readers;
                    lock.ReadUnlock();
                }
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_FALSE(broken);
    EXPECT_EQ(value, 600);
}

} // namespace
