/*
 * Checks the lock's ownership rules with short-lived probe threads, then its exclusion under load
 * from eight threads. Probes must run on another thread, because TryEnter succeeds at once for the
 * owner.
 */
#include <VorskMem/VorskCriticalSection.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

namespace {

TEST(CriticalSection, IsRecursiveForItsOwnerAndExcludesOthers)
{
    VorskThread::CriticalSection section;
    section.Enter();
    EXPECT_TRUE(section.TryEnter());

    // Starts as true so that the check passes only if the probe really wrote its refusal; join
    // makes that write visible here.
    bool otherEntered = true;
    std::thread([&] { otherEntered = section.TryEnter(); }).join();
    EXPECT_FALSE(otherEntered);

    // One Leave for Enter and one for TryEnter: the depth goes from 2 to 0, and only then is the
    // mutex free.
    section.Leave();
    section.Leave();
    std::thread([&] {
        otherEntered = section.TryEnter();
        // The probe must leave before it ends, since only the owning thread may unlock.
        if (otherEntered)
            section.Leave();
    }).join();
    EXPECT_TRUE(otherEntered);
}

TEST(CriticalSection, LockHoldsForOneScope)
{
    VorskThread::CriticalSection section;
    {
        VorskThread::CriticalSectionLock lock(section);
        bool otherEntered = true;
        std::thread([&] { otherEntered = section.TryEnter(); }).join();
        EXPECT_FALSE(otherEntered);
    }
    EXPECT_TRUE(section.TryEnter());
    section.Leave();
}

// Threads that spin for the lock, sleep for it, and enter it again while
// they hold it: every increment of an unguarded counter counts, and a
// thread's TryEnter fails while another holds the section.
TEST(CriticalSection, ExcludesSpinningSleepingAndRecursiveEntries)
{
    // 0 sleeps at once, 1 pauses once before sleeping, 4000 is the default.
    for (const std::uint32_t spinCount : {0u, 1u, 4000u}) {
        VorskThread::CriticalSection section(spinCount);
        std::uint64_t counter = 0;
        std::uint64_t holders = 0;
        bool overlapped = false;
        constexpr int THREADS = 8;
        constexpr int ROUNDS = 20000;
        std::vector<std::thread> threads;
        for (int t = 0; t < THREADS; ++t) {
            threads.emplace_back([&, t] {
                for (int round = 0; round < ROUNDS; ++round) {
                    // Adding t staggers the tries: thread 0 tries in rounds 0, 5, 10, thread 3 in
                    // rounds 2, 7, 12.
                    const bool tried = (round + t) % 5 == 0;
                    if (tried) {
                        if (!section.TryEnter())
                            section.Enter();
                    } else {
                        section.Enter();
                    }
                    // Reads 1 unless another thread is inside too. The plain variables are guarded
                    // by the section alone.
                    overlapped |= ++holders != 1;
                    {
                        // Takes the depth to 2 and back to 1, so the decrement of holders below
                        // still runs under the lock.
                        VorskThread::CriticalSectionLock again(section);
                        ++counter;
                    }
                    --holders;
                    section.Leave();
                }
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        // 8 threads times 20000 rounds: 160000, less if increments were lost.
        EXPECT_EQ(counter, std::uint64_t{THREADS} * ROUNDS) << "spin count " << spinCount;
        EXPECT_FALSE(overlapped) << "spin count " << spinCount;
        // Fails if a worker ended with an Enter not left.
        EXPECT_TRUE(section.TryEnter());
        section.Leave();
    }
}

} // namespace
