/*
 * Takes a thread pool through queueing, growing, shrinking, joining, taking work back and closing.
 * The fixture's jobs log their number and worker name, post m_Started and may then block on
 * m_Release, so a test can wait until a known number of workers is busy, look at the pool while
 * they are held, and free them with one Post(). Held jobs have to be released before a full Join()
 * or the pool's destruction, since both wait for them.
 */
#include <VorskThread/VorskCountedSemaphore.h>
#include <VorskThread/VorskEventSemaphore.h>
#include <VorskThread/VorskThreadException.h>
#include <VorskThread/VorskThreadPool.h>

#include <Platform/ThreadIdentity.h>

#include "ThreadTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace VorskThread;
using namespace VorskThread::Testing;

// Functions that record where and in which order they ran, and that can be
// held until the test releases them.
class PoolTest : public testing::Test {
protected:
    Vorsk::SmartPtr<Function> Job(int number, bool hold = false)
    {
        return MakeCallable([this, number, hold](void*) {
            {
                std::lock_guard<std::mutex> lock(m_Mutex);
                m_Order.push_back(number);
                m_Workers.push_back(Platform::CurrentThreadName());
            }
            // Posted after the log entry is written, so a test that returns from Started() finds
            // the entries of the jobs it waited for.
            m_Started.Post();
            if (hold)
                m_Release.Wait(INFINITE);
        });
    }

    // Waits until `count` jobs have started.
    void Started(int count)
    {
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(m_Started.Wait(5000), SIGNALED);
    }

    std::vector<int> Order()
    {
        // The copy is made under the lock because workers may still be appending.
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Order;
    }

    std::vector<std::string> Workers()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Workers;
    }

    std::mutex m_Mutex;
    std::vector<int> m_Order;
    std::vector<std::string> m_Workers;
    CountedSemaphore m_Started{0};
    // Stays signalled once posted, so one Post() frees several held jobs, including those that
    // start later.
    EventSemaphore m_Release{true, false};
};

TEST_F(PoolTest, CapsTheMaximumAndNumbersFunctionsFromZero)
{
    ThreadPool pool("Capped", 100);
    EXPECT_EQ(pool.ParallelThreads(), 64u);
    pool.ParallelThreads(65);
    EXPECT_EQ(pool.ParallelThreads(), 64u);
    EXPECT_EQ(pool.WorkerCount(), 0u);
    pool.Join(ThreadPool::ALL_FUNCTIONS);

    EXPECT_EQ(pool.AddFunction(Job(0)), 0u);
    EXPECT_EQ(pool.AddFunction(Job(1)), 1u);
    pool.Join();
    EXPECT_EQ(Order().size(), 2u);
    // Ids that completed long ago return at once.
    pool.Join(0);
    // This id was not handed out by the pool; joining it must return as well.
    pool.Join(12345);
    EXPECT_EQ(pool.ThreadPoolName(), "Capped");
}

TEST_F(PoolTest, OneWorkerRunsFunctionsInOrder)
{
    ThreadPool pool("Serial", 1);
    for (int i = 0; i < 5; ++i)
        pool.AddFunction(Job(i));
    pool.Join();
    EXPECT_EQ(Order(), (std::vector<int>{0, 1, 2, 3, 4}));
    for (const std::string& worker : Workers())
        EXPECT_EQ(worker, "Worker: Serial");
    EXPECT_EQ(pool.WorkerCount(), 1u);
}

TEST_F(PoolTest, WorkersAreCreatedUpToTheMaximum)
{
    ThreadPool pool("Bounded", 2);
    for (int i = 0; i < 3; ++i)
        pool.AddFunction(Job(i, true));
    Started(2);
    EXPECT_EQ(pool.WorkerCount(), 2u);
    // Two of the three jobs hold the two workers, which leaves one in the queue.
    EXPECT_EQ(pool.NbFunctionsToRun(), 1u);
    EXPECT_TRUE(pool.IsFull());
    m_Release.Post();
    pool.Join();
    EXPECT_EQ(pool.NbFunctionsToRun(), 0u);
    EXPECT_EQ(pool.WorkerCount(), 2u);
    // Polled, because a worker may still be on its way back to idle when Join() returns.
    EXPECT_TRUE(Eventually([&] { return !pool.IsFull(); }));
}

TEST_F(PoolTest, RaisingTheMaximumStartsWorkersForQueuedFunctions)
{
    ThreadPool pool("Raised", 1);
    for (int i = 0; i < 3; ++i)
        pool.AddFunction(Job(i, true));
    Started(1);
    // No function is added after this, so the change itself has to start workers for the two
    // queued jobs. Started(2) then counts two further starts, as the first was consumed above.
    pool.ParallelThreads(3);
    Started(2);
    EXPECT_EQ(pool.WorkerCount(), 3u);
    m_Release.Post();
    pool.Join();
}

TEST_F(PoolTest, UnrunFunctionsCanBeTakenBack)
{
    ThreadPool pool("Retrieve", 1);
    pool.AddFunction(Job(0, true));
    const Vorsk::SmartPtr<Function> second = Job(1);
    const Vorsk::SmartPtr<Function> third = Job(2);
    const std::uint32_t secondId = pool.AddFunction(second);
    const std::uint32_t thirdId = pool.AddFunction(third);
    Started(1);
    std::vector<Vorsk::SmartPtr<Function>> unrun;
    pool.RetrieveUnRunFunctions(unrun);
    ASSERT_EQ(unrun.size(), 2u);
    EXPECT_EQ(unrun[0].Get(), second.Get());
    EXPECT_EQ(unrun[1].Get(), third.Get());
    EXPECT_EQ(pool.NbFunctionsToRun(), 0u);
    // A function taken back counts as finished for Join(). The only worker is still held by job 0,
    // so waiting for these ids to run would hang.
    pool.Join(secondId);
    pool.Join(thirdId);

    pool.AddFunction(Job(3));
    pool.ClearFunctionsToRun();
    m_Release.Post();
    pool.Join();
    EXPECT_EQ(Order(), (std::vector<int>{0}));
}

TEST_F(PoolTest, DestructionRunsQueuedFunctionsAndRefusesNewOnes)
{
    std::atomic<int> refused{0};
    auto pool = std::make_unique<ThreadPool>("Closing", 1);
    // The last job calls back into the pool while it is being destroyed. It needs the raw pointer
    // because reset() empties the unique_ptr before deleting the pool.
    ThreadPool* raw = pool.get();
    pool->AddFunction(Job(0, true));
    for (int i = 1; i <= 3; ++i)
        pool->AddFunction(Job(i));
    pool->AddFunction(MakeCallable([&, raw](void*) {
        try {
            raw->AddFunction(Job(99));
        } catch (const ThreadException& error) {
            EXPECT_TRUE(error.What().empty());
            ++refused;
        }
    }));
    Started(1);
    // reset() blocks until the queue has run, so another thread must release job 0. The pause lets
    // destruction begin first, so that the last job meets a closing pool.
    std::thread releaser([&] {
        Settle();
        m_Release.Post();
    });
    pool.reset();
    releaser.join();
    EXPECT_EQ(Order(), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(refused, 1);
}

TEST_F(PoolTest, LoweringTheMaximumRetiresBusyWorkersAsTheyFinish)
{
    ThreadPool pool("Shrinking", 4);
    for (int i = 0; i < 4; ++i)
        pool.AddFunction(Job(i, true));
    Started(4);
    EXPECT_EQ(pool.WorkerCount(), 4u);
    // Busy workers are not interrupted: the four held jobs still complete, and the surplus workers
    // leave afterwards, which is why the count is polled after Join().
    pool.ParallelThreads(1);
    m_Release.Post();
    pool.Join();
    ASSERT_TRUE(Eventually([&] { return pool.WorkerCount() == 1; }));
    // The remaining worker still serves.
    pool.AddFunction(Job(4));
    pool.Join();
    EXPECT_EQ(Order().size(), 5u);
}

TEST_F(PoolTest, AThrowingFunctionIsReportedAndItsWorkerReplaced)
{
    // Declared before the pool and so destroyed after it, which keeps the recorder installed while
    // workers may still report.
    NotificationsScope notifications;
    ThreadPool pool("Faulty", 1);
    const std::uint32_t id = pool.AddFunction(MakeCallable([](void*) -> void* { throw std::runtime_error("bad job"); }));
    // Must return although the function threw; the report may arrive later, hence the polling
    // below.
    pool.Join(id);
    pool.AddFunction(Job(1));
    pool.Join();
    EXPECT_EQ(Order(), (std::vector<int>{1}));
    ASSERT_TRUE(Eventually([&] { return notifications.Recorder().Reports().size() == 1; }));
    const auto report = notifications.Recorder().Reports().front();
    EXPECT_EQ(report.threadName, "Worker: Faulty");
    EXPECT_EQ(report.what, "bad job");
    EXPECT_TRUE(Eventually([&] { return pool.WorkerCount() == 1; }));
}

TEST_F(PoolTest, ManyFunctionsOnManyWorkers)
{
    ThreadPool pool("Busy", 8, ThreadPriority::BELOW_NORMAL);
    std::atomic<int> done{0};
    for (int i = 0; i < 500; ++i)
        pool.AddFunction(MakeCallable([&](void*) { ++done; }));
    pool.Join();
    EXPECT_EQ(done, 500);
    EXPECT_LE(pool.WorkerCount(), 8u);
    EXPECT_EQ(pool.Priority(), ThreadPriority::BELOW_NORMAL);
    pool.Priority(ThreadPriority::LOWEST);
    EXPECT_EQ(pool.Priority(), ThreadPriority::LOWEST);
}

} // namespace
