/*
 * Checks a set of events that is waited on as a whole, either for any event or for all of them. An
 * any-wait lists the indexes it found signalled, an all-wait leaves the list empty, and both
 * consume only auto-reset events. An index is a position in the set, so later ones shift when an
 * event is removed.
 */
#include <VorskThread/VorskMultiEventSemaphore.h>
#include <VorskThread/VorskThreadException.h>

#include "ThreadTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace VorskThread;
using namespace VorskThread::Testing;
using Indexes = std::vector<std::uint32_t>;

TEST(MultiEventSemaphore, WaitForAnyListsTheSignalledAndConsumesByFlag)
{
    MultiEventSemaphore set(4, false, false, false);
    // The last auto-reset event is replaced by a manual-reset one, again at index 3.
    set.Remove(3);
    set.Add(true, false);
    set.Post(1);
    set.Post(3);
    Indexes indexes;
    EXPECT_EQ(set.Wait(indexes, 0), SIGNALED);
    EXPECT_EQ(indexes, (Indexes{1, 3}));
    EXPECT_FALSE(set.Posted(1));
    EXPECT_TRUE(set.Posted(3));

    set.Reset(3);
    EXPECT_EQ(set.Wait(indexes, 20), TIMED_OUT);
    EXPECT_TRUE(indexes.empty());
}

TEST(MultiEventSemaphore, WaitForAllResetsExactlyTheAutoResetEvents)
{
    MultiEventSemaphore set(2, true, false, true);
    set.Add(true, true);
    EXPECT_TRUE(set.WaitAll());
    // The stale 7 shows that Wait empties the list.
    Indexes indexes{7};
    EXPECT_EQ(set.Wait(indexes, 0), SIGNALED);
    EXPECT_TRUE(indexes.empty());
    EXPECT_FALSE(set.Posted(0));
    EXPECT_FALSE(set.Posted(1));
    EXPECT_TRUE(set.Posted(2));
    EXPECT_EQ(set.Wait(indexes, 10), TIMED_OUT);

    // With all events required, the reset events 0 and 1 blocked the wait; for any, the
    // manual-reset event 2 is enough.
    set.WaitAll(false);
    EXPECT_EQ(set.Wait(indexes, 0), SIGNALED);
    EXPECT_EQ(indexes, (Indexes{2}));
}

TEST(MultiEventSemaphore, AHandleFromAddWakesAWaiter)
{
    MultiEventSemaphore set(1, false, false, false);
    const EventHandle added = set.Add(false, false);
    EXPECT_EQ(set.Handle(1), added);
    Indexes indexes;
    std::thread poster([&] {
        Settle();
        added->Set();
    });
    EXPECT_EQ(set.Wait(indexes, INFINITE), SIGNALED);
    poster.join();
    EXPECT_EQ(indexes, (Indexes{1}));
    EXPECT_FALSE(set.Posted(1));
}

TEST(MultiEventSemaphore, RemoveKeepsTheOrderAndDropsTheSetsHandle)
{
    MultiEventSemaphore set(3);
    // A weak pointer watches the event without keeping it alive.
    const std::weak_ptr<Event> second = set.Handle(1);
    const EventHandle third = set.Handle(2);
    set.Remove(1);
    EXPECT_EQ(set.Size(), 2u);
    EXPECT_EQ(set.Handle(1), third);
    // Nobody else held the removed event: it is gone.
    EXPECT_TRUE(second.expired());

    const std::weak_ptr<Event> first = set.Handle(0);
    set.Clear();
    EXPECT_EQ(set.Size(), 0u);
    EXPECT_TRUE(first.expired());
    // The handle taken earlier keeps this event usable after the set has dropped it.
    EXPECT_EQ(third->Wait(0), TIMED_OUT);

    Indexes indexes;
    EXPECT_THROW(set.Wait(indexes, 0), ThreadException);
    EXPECT_THROW(set.Post(0), ThreadException);
    EXPECT_THROW(set.Remove(0), ThreadException);
    EXPECT_THROW(set.Handle(5), ThreadException);
}

TEST(MultiEventSemaphore, StructuralChangesWaitForTheWaiters)
{
    MultiEventSemaphore set(1);
    std::atomic<bool> waiting{false};
    std::thread waiter([&] {
        Indexes indexes;
        waiting = true;
        EXPECT_EQ(set.Wait(indexes, INFINITE), SIGNALED);
    });
    ASSERT_TRUE(Eventually([&] { return waiting.load(); }));
    Settle();
    std::atomic<bool> added{false};
    std::thread adder([&] {
        set.Add(false, false);
        added = true;
    });
    Settle();
    // Add cannot change the set while a thread waits on it; the post below ends the wait and lets
    // Add go on.
    EXPECT_FALSE(added);
    set.Post(0);
    waiter.join();
    adder.join();
    EXPECT_EQ(set.Size(), 2u);
}

} // namespace
