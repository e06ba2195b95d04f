/*
 * Checks events, the thread exception and the interlocked add, using real threads where waiting or
 * contention matters. Typically a helper thread settles and then signals while the main thread
 * waits, and atomics or a join carry the results back. States are checked with zero or short
 * waits, which consume the signal of an auto-reset event, so the order of the expectations
 * matters.
 */
#include <VorskThread/VorskEvent.h>
#include <VorskThread/VorskEventSemaphore.h>
#include <VorskThread/VorskInterlocked.h>
#include <VorskThread/VorskThreadException.h>

#include "ThreadTestSupport.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using namespace VorskThread;
using namespace VorskThread::Testing;

// Polls with a zero limit and reads nothing, so the check neither blocks nor changes the state of
// the event.
bool Readable(int descriptor)
{
    pollfd watched = {descriptor, POLLIN, 0};
    return ::poll(&watched, 1, 0) == 1;
}

TEST(EventSemaphore, ManualResetStaysSignalledAutoResetReleasesOneWaiter)
{
    EventSemaphore manual(true, false);
    EXPECT_EQ(manual.Wait(10), TIMED_OUT);
    manual.Post();
    EXPECT_EQ(manual.Wait(0), SIGNALED);
    EXPECT_EQ(manual.Wait(INFINITE), SIGNALED);
    EXPECT_TRUE(manual.Posted());
    manual.Reset();
    EXPECT_FALSE(manual.Posted());

    EventSemaphore automatic(false, true);
    EXPECT_EQ(automatic.Wait(0), SIGNALED);
    EXPECT_EQ(automatic.Wait(10), TIMED_OUT);
    // Posted is a real zero-time wait: it consumes the signal.
    automatic.Post();
    EXPECT_TRUE(automatic.Posted());
    EXPECT_FALSE(automatic.Posted());

    // One post, two waiting threads: exactly one is released.
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 2; ++i)
        waiters.emplace_back([&] {
            // The waiter left over needs this limit: it times out, and the join below can return.
            if (automatic.Wait(200) == SIGNALED)
                ++released;
        });
    Settle();
    // A thread that is not waiting yet finds the signal still set, so one release is expected
    // whatever the timing.
    automatic.Post();
    for (auto& waiter : waiters)
        waiter.join();
    EXPECT_EQ(released, 1);
}

TEST(EventSemaphore, WaitsMeasureTheirLimit)
{
    EventSemaphore event(true, false);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(event.Wait(60), TIMED_OUT);
    // Only the lower bound is checked: a loaded machine may well wake the thread later.
    EXPECT_GE(ElapsedMs(start), 60);

    std::thread setter([&] {
        Settle();
        event.Post();
    });
    EXPECT_EQ(event.Wait(INFINITE), SIGNALED);
    setter.join();
}

TEST(EventSemaphore, PulseReleasesWhoWaitsAndLeavesTheEventReset)
{
    // Manual reset: every waiting thread goes.
    EventSemaphore manual(true, false);
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            if (manual.Wait(10000) == SIGNALED)
                ++released;
        });
    ASSERT_TRUE(Eventually([&] {
        // A pulse reaches only threads already waiting, so it is repeated within the condition
        // until all three have counted themselves.
        manual.Pulse();
        return released == 3;
    }));
    for (auto& waiter : waiters)
        waiter.join();
    EXPECT_FALSE(manual.Posted());

    // Auto reset: one waiting thread per pulse.
    EventSemaphore automatic(false, false);
    released = 0;
    waiters.clear();
    for (int i = 0; i < 2; ++i)
        waiters.emplace_back([&] {
            if (automatic.Wait(10000) == SIGNALED)
                ++released;
        });
    Settle();
    while (released == 0) {
        automatic.Pulse();
        // Gives the released thread time to count itself before another pulse could let the second
        // one go too.
        Eventually([&] { return released > 0; });
    }
    Settle();
    EXPECT_EQ(released, 1);
    EXPECT_FALSE(automatic.Posted());
    automatic.Post();
    for (auto& waiter : waiters)
        waiter.join();
    EXPECT_EQ(released, 2);

    // With nobody waiting a pulse is lost.
    automatic.Pulse();
    EXPECT_EQ(automatic.Wait(10), TIMED_OUT);
}

// The handle and the semaphore share one event, and closing the semaphore gives up only its own
// hold on it. A second Close returns false, and using the closed semaphore throws.
TEST(EventSemaphore, ClosedOrAdoptedHandles)
{
    const EventHandle handle = Event::Create(true, true);
    EventSemaphore adopted(handle);
    EXPECT_TRUE(adopted.Posted());
    EXPECT_EQ(adopted.Handle(), handle);
    EXPECT_TRUE(adopted.Close());
    EXPECT_FALSE(adopted.Close());
    EXPECT_FALSE(adopted.IsValid());
    EXPECT_THROW(adopted.Post(), ThreadException);
    EXPECT_THROW(adopted.Wait(0), ThreadException);
    // The event itself lives on in the other handle.
    EXPECT_EQ(handle->Wait(0), SIGNALED);
}

TEST(Event, WaitForAnyGivesTheLowestSignalledAndConsumesAutoReset)
{
    const EventHandle events[] = {Event::Create(false, false), Event::Create(false, true), Event::Create(true, true)};
    std::uint32_t index = 99;
    // This wait skips the unsignalled event 0, gives 1 and resets it; the next one therefore gives
    // 2, which is manual reset and stays signalled for the check after it.
    EXPECT_EQ(Event::WaitMultiple(events, 3, false, 0, &index), SIGNALED);
    EXPECT_EQ(index, 1u);
    EXPECT_EQ(events[1]->Wait(0), TIMED_OUT);
    EXPECT_EQ(Event::WaitMultiple(events, 3, false, 0, &index), SIGNALED);
    EXPECT_EQ(index, 2u);
    EXPECT_EQ(events[2]->Wait(0), SIGNALED);

    events[2]->Reset();
    EXPECT_EQ(Event::WaitMultiple(events, 3, false, 20, &index), TIMED_OUT);

    // A set from another thread wakes the wait.
    std::thread setter([&] {
        Settle();
        events[0]->Set();
    });
    EXPECT_EQ(Event::WaitMultiple(events, 3, false, INFINITE, &index), SIGNALED);
    EXPECT_EQ(index, 0u);
    setter.join();
    EXPECT_EQ(events[0]->Wait(0), TIMED_OUT);

    // No events at all, or a null one among them, is an error rather than a timeout.
    EXPECT_THROW(Event::WaitMultiple(events, 0, false, 0, &index), ThreadException);
    const EventHandle none[] = {nullptr};
    EXPECT_THROW(Event::WaitMultiple(none, 1, false, 0, &index), ThreadException);
}

TEST(Event, WaitForAllNeedsEveryEventAtOnce)
{
    const EventHandle events[] = {Event::Create(false, true), Event::Create(true, false)};
    std::uint32_t index = 99;
    EXPECT_EQ(Event::WaitMultiple(events, 2, true, 20, &index), TIMED_OUT);
    // Nothing was consumed by the failed wait.
    EXPECT_EQ(events[0]->Wait(0), SIGNALED);
    // The check above has consumed the auto-reset signal, so it is set again for the next wait.
    events[0]->Set();

    std::thread setter([&] {
        Settle();
        events[1]->Set();
    });
    // Returns only when event 1 is set as well; then the auto-reset event 0 is consumed and the
    // manual-reset event 1 stays signalled.
    EXPECT_EQ(Event::WaitMultiple(events, 2, true, INFINITE, &index), SIGNALED);
    setter.join();
    EXPECT_EQ(events[0]->Wait(0), TIMED_OUT);
    EXPECT_EQ(events[1]->Wait(0), SIGNALED);

    // The same event twice counts once.
    const EventHandle twice[] = {events[1], events[1]};
    EXPECT_EQ(Event::WaitMultiple(twice, 2, true, 0, &index), SIGNALED);
}

TEST(Event, PulseReachesAnAnyWait)
{
    const EventHandle events[] = {Event::Create(true, false), Event::Create(true, false)};
    std::atomic<bool> done{false};
    std::uint32_t index = 99;
    std::thread waiter([&] {
        EXPECT_EQ(Event::WaitMultiple(events, 2, false, 10000, &index), SIGNALED);
        done = true;
    });
    ASSERT_TRUE(Eventually([&] {
        // The waiter may start late and miss a pulse, hence the repetition. Neither event is ever
        // left set, so index 1 can only come from a pulse seen during the wait.
        events[1]->Pulse();
        return done.load();
    }));
    waiter.join();
    EXPECT_EQ(index, 1u);
    EXPECT_EQ(events[1]->Wait(0), TIMED_OUT);
}

TEST(Event, DescriptorIsReadableExactlyWhileSignalled)
{
    const EventHandle event = Event::Create(false, true);
    const int descriptor = event->Descriptor();
    // The descriptor stays the same from call to call, and a consuming wait makes it unreadable
    // just as Reset does.
    EXPECT_EQ(event->Descriptor(), descriptor);
    EXPECT_TRUE(Readable(descriptor));
    EXPECT_EQ(event->Wait(0), SIGNALED);
    EXPECT_FALSE(Readable(descriptor));
    event->Set();
    EXPECT_TRUE(Readable(descriptor));
    event->Reset();
    EXPECT_FALSE(Readable(descriptor));
}

// The text comes from the error code, but file and line come from fixed constants in the library,
// not from the place of the throw.
TEST(ThreadException, CarriesTheSystemTextFromOnePlace)
{
    try {
        ThrowLastError(EINVAL);
        FAIL();
    } catch (const ThreadException& error) {
        EXPECT_EQ(error.WhatUtf8(), std::strerror(EINVAL));
        ASSERT_TRUE(error.GetMessageInfo());
        EXPECT_STREQ(error.GetMessageInfo()->GetContextFile(), "VorskThread\\src\\VorskThreadLib");
        EXPECT_EQ(error.GetMessageInfo()->GetContextLine(), 32);
    }
    errno = ENOENT;
    EXPECT_THROW(ThrowLastError(), ThreadException);
    // The copy is held through the base class, yet Throw has to throw the derived type.
    std::unique_ptr<Vorsk::BaseException> copy(ThreadException(u"x").Copy());
    EXPECT_THROW(copy->Throw(), ThreadException);
}

TEST(Interlocked, ExchangeAddIsAtomicAndReturnsThePreviousValue)
{
    std::int32_t value = 5;
    EXPECT_EQ(VorskInterlockedExchangeAdd(&value, 3), 5);
    EXPECT_EQ(value, 8);
    value = 0;
    std::vector<std::thread> adders;
    for (int i = 0; i < 4; ++i)
        adders.emplace_back([&] {
            for (int j = 0; j < 10000; ++j)
                VorskInterlockedExchangeAdd(&value, 1);
        });
    for (auto& adder : adders)
        adder.join();
    // 4 threads times 10000 additions; a lost update would leave less.
    EXPECT_EQ(value, 40000);
}

} // namespace
