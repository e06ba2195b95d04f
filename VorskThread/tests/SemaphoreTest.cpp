/*
 * Exercises the semaphores, named locks and timers against real threads, a forked child and the
 * kernel's timer state. Blocking is checked in two halves: a helper thread sets an atomic flag
 * after its wait, the test expects the flag to be still false after Settle(), then releases and
 * joins before expecting it true. The join also keeps the helper from outliving the locals it
 * captures by reference.
 */
#include <VorskThread/VorskCountedSemaphore.h>
#include <VorskThread/VorskMutex.h>
#include <VorskThread/VorskSemaphore.h>
#include <VorskThread/VorskThreadException.h>
#include <VorskThread/VorskWaitableTimer.h>

#include <Platform/NamedLock.h>

#include "ThreadTestSupport.h"
#include "VorskTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/timerfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace VorskThread;
using namespace VorskThread::Testing;

TEST(Semaphore, AdmitsUpToTheMaximumAsItChanges)
{
    Semaphore gate(2);
    gate.Lock();
    gate.Lock();
    std::atomic<bool> third{false};
    std::thread waiter([&] {
        gate.Lock();
        third = true;
    });
    Settle();
    EXPECT_FALSE(third);
    // Holders go 2, 1, 2: the waiter takes the freed slot and keeps it. The main thread gives that
    // slot back further down, so a slot is not tied to the thread that took it.
    gate.Unlock();
    waiter.join();
    EXPECT_TRUE(third);

    // Raising the maximum admits one more at once.
    gate.MaxCount(3);
    gate.Lock();
    EXPECT_EQ(gate.Holders(), 3);

    // Lowering it admits nobody until the holders are below it.
    gate.MaxCount(1);
    std::atomic<bool> admitted{false};
    std::thread late([&] {
        gate.Lock();
        admitted = true;
    });
    // These two unlocks take the holders from 3 to 1, which is not below the new maximum of 1, so
    // the late thread stays blocked until the third.
    gate.Unlock();
    gate.Unlock();
    Settle();
    EXPECT_FALSE(admitted);
    EXPECT_EQ(gate.Holders(), 1);
    gate.Unlock();
    late.join();
    EXPECT_TRUE(admitted);
    EXPECT_EQ(gate.Holders(), 1);
    gate.Unlock();
}

TEST(Semaphore, UnlockWithoutAHolderIsRefused)
{
    Semaphore gate(1);
    // A refused unlock must leave the count alone. Had it made room for two, the second thread
    // would get in beside the first holder.
    EXPECT_THROW(gate.Unlock(), ThreadException);
    gate.Lock();
    std::atomic<bool> second{false};
    std::thread waiter([&] {
        gate.Lock();
        second = true;
        gate.Unlock();
    });
    Settle();
    EXPECT_FALSE(second);
    gate.Unlock();
    waiter.join();
    EXPECT_THROW(Semaphore(-1), ThreadException);
}

TEST(Semaphore, NeverHoldsMoreThanTheMaximumUnderLoad)
{
    Semaphore gate(3);
    std::atomic<int> inside{0};
    std::atomic<int> most{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                // The maximum drops while other threads may hold three slots, so the bound checked
                // at the end stays 3.
                if (t == 0 && i == 100)
                    gate.MaxCount(2);
                gate.Lock();
                const int now = ++inside;
                int seen = most.load();
                // A failed exchange reloads `seen`, so the loop ends once this thread's value is
                // stored or a value at least as high is found.
                while (now > seen && !most.compare_exchange_weak(seen, now)) {
                }
                // Counted down before the slot is freed; the other way round, the next thread
                // could enter first and make the count 4 with three slots.
                --inside;
                gate.Unlock();
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_LE(most, 3);
    EXPECT_EQ(gate.Holders(), 0);
}

TEST(CountedSemaphore, CountsPostsAndWaits)
{
    CountedSemaphore counter(0);
    EXPECT_EQ(counter.Wait(10), TIMED_OUT);
    counter.Post();
    // Waiting on the handle does not consume the post: the wait on the counter right after still
    // succeeds.
    EXPECT_EQ(counter.Handle()->Wait(0), SIGNALED);
    EXPECT_EQ(counter.Wait(0), SIGNALED);
    EXPECT_EQ(counter.AvailableLock(), 0);

    counter.Post();
    // Takes two from a count of 1 without blocking, which leaves -1. The next post gives 0, still
    // not enough for the waiter; the one after gives 1, which it takes.
    counter.GetLock(2);
    EXPECT_EQ(counter.AvailableLock(), -1);
    std::atomic<bool> taken{false};
    std::thread waiter([&] {
        EXPECT_EQ(counter.Wait(INFINITE), SIGNALED);
        taken = true;
    });
    counter.Post();
    Settle();
    EXPECT_FALSE(taken);
    counter.Post();
    waiter.join();
    EXPECT_TRUE(taken);
    EXPECT_EQ(counter.AvailableLock(), 0);
}

TEST(CountedSemaphore, OneDeadlineCoversTheWholeWait)
{
    // Posts keep waking the wait but never bring the count above zero.
    CountedSemaphore counter(0);
    // Starts at -1000. With 5 ms between posts, reaching zero takes about 5 s, so a wait that
    // restarted its 100 ms on each wakeup would break the upper bound.
    counter.GetLock(1000);
    std::atomic<bool> stop{false};
    std::thread poster([&] {
        while (!stop) {
            counter.Post();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(counter.Wait(100), TIMED_OUT);
    const long long elapsed = ElapsedMs(start);
    stop = true;
    poster.join();
    EXPECT_GE(elapsed, 100);
    EXPECT_LT(elapsed, 1000);
}

// Named locks live in a private runtime directory of the test.
class MutexTest : public testing::Test {
protected:
    MutexTest() { setenv("KYTO_RUNTIME_DIR", m_Directory.c_str(), 1); }
    ~MutexTest() override { unsetenv("KYTO_RUNTIME_DIR"); }

    // Has to be declared before m_Directory, which refers to its path and is initialised after it.
    const Vorsk::Testing::ScratchDirectory m_Scratch;
    const std::string& m_Directory = m_Scratch.Path();
};

TEST_F(MutexTest, SameNamesExcludeEachOther)
{
    Mutex first(u"VORSK-TEST-MUTEX-\u00E9t\u00E9");
    Mutex second(u"VORSK-TEST-MUTEX-\u00E9t\u00E9");
    first.Lock();
    // A repeated Lock() does not nest: the single Unlock() below must let the other thread
    // through, or the join would hang.
    first.Lock();
    EXPECT_TRUE(first.IsLocked());
    std::atomic<bool> locked{false};
    std::thread other([&] {
        second.Lock();
        locked = true;
        second.Unlock();
    });
    Settle();
    EXPECT_FALSE(locked);
    first.Unlock();
    other.join();
    EXPECT_TRUE(locked);
    first.Unlock();
    EXPECT_FALSE(first.IsLocked());

    struct stat status;
    ASSERT_EQ(stat((m_Directory + "/locks/VORSK-TEST-MUTEX-%C3%A9t%C3%A9.lock").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    // An empty name is private: its lock never waits.
    Mutex a(u"");
    Mutex b(u"");
    a.Lock();
    b.Lock();
    EXPECT_TRUE(b.IsLocked());
}

TEST_F(MutexTest, ALockThatCannotBeMadeThrows)
{
    const std::string file = m_Directory + "/file";
    FILE* stream = fopen(file.c_str(), "w");
    ASSERT_NE(stream, nullptr);
    fclose(stream);
    // A regular file now stands where a directory is needed, which fails even for root. The error
    // is expected from Lock(), not from the constructor.
    setenv("KYTO_RUNTIME_DIR", file.c_str(), 1);
    Mutex mutex(u"unreachable");
    EXPECT_THROW(mutex.Lock(), ThreadException);
    EXPECT_FALSE(mutex.IsLocked());
    mutex.Unlock();
}

TEST_F(MutexTest, ADeadHolderReleasesTheName)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Platform::NamedLock lock("held-by-child");
        // Ends without unlocking.
        _exit(lock.Lock() == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    Platform::NamedLock lock("held-by-child");
    EXPECT_EQ(lock.TryLock(), 0);
    Platform::NamedLock other("held-by-child");
    // Two objects in one process exclude each other too, and the refusal is a returned errno
    // value, not an exception.
    EXPECT_EQ(other.TryLock(), EWOULDBLOCK);
}

TEST(NamedLock, FileNamesAreEncodedAndBounded)
{
    EXPECT_EQ(Platform::NamedLock::FileName("Global\\Vorsk Lock"), "Global%5CVorsk%20Lock.lock");
    EXPECT_EQ(Platform::NamedLock::FileName(".."), "...lock");
    EXPECT_EQ(Platform::NamedLock::FileName("a/b"), "a%2Fb.lock");
    EXPECT_NE(Platform::NamedLock::FileName("Case"), Platform::NamedLock::FileName("case"));
    const std::string longName(300, 'x');
    const std::string fileName = Platform::NamedLock::FileName(longName);
    EXPECT_LE(fileName.size(), 200u);
    EXPECT_NE(fileName, Platform::NamedLock::FileName(longName + "y"));
    // As %2F these 100 slashes would take 300 characters, so the limit has to hold for the encoded
    // name.
    const std::string escapes(100, '/');
    EXPECT_LE(Platform::NamedLock::FileName(escapes).size(), 200u);
}

TEST(WaitableTimer, AutoResetReleasesOneWaitPerPeriod)
{
    WaitableTimer timer(40, false);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 3; ++i)
        timer.Wait();
    const long long elapsed = ElapsedMs(start);
    // Three periods of 40 ms make 120 ms, less 5 ms of tolerance.
    EXPECT_GE(elapsed, 115);
    EXPECT_LT(elapsed, 2000);
}

TEST(WaitableTimer, ManualResetStaysSignalledUntilRearmed)
{
    WaitableTimer timer(0, true);
    timer.Wait();
    timer.Wait();
    timer.Interval(30);
    const auto start = std::chrono::steady_clock::now();
    timer.Wait();
    EXPECT_GE(ElapsedMs(start), 25);
}

TEST(WaitableTimer, LongPeriodsDoNotOverflow)
{
    // Beyond what a 32-bit product of milliseconds and 10000 could hold.
    WaitableTimer timer(300000, false);
    // 300000 * 10000 is 3,000,000,000, past the signed 32-bit limit of 2,147,483,647. The time
    // left has already begun to run down, hence the looser bound of 290 s.
    itimerspec setting{};
    ASSERT_EQ(timerfd_gettime(timer.Ref(), &setting), 0);
    EXPECT_EQ(setting.it_interval.tv_sec, 300);
    EXPECT_GT(setting.it_value.tv_sec, 290);
    EXPECT_THROW(timer.Interval(-1), ThreadException);
    EXPECT_THROW(WaitableTimer(-5, false), ThreadException);
}

} // namespace
