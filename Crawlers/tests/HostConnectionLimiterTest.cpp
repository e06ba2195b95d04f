// The per-host limiter with an injected clock: limits, the delay between
// requests, tickets released without delay, limit changes, the blocking
// Acquire, and many threads over a few hosts.

#include <Crawlers/HostConnectionLimiter.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace Tolvan {
namespace {

class LimiterTest : public ::testing::Test {
protected:
    std::atomic<std::uint64_t> m_Now{0};
    HostConnectionLimiter::Clock Clock()
    {
        return [this] { return m_Now.load(); };
    }
};

TEST_F(LimiterTest, LimitOfTwoWithoutDelay)
{
    HostConnectionLimiter limiter(2, Clock());
    HostTicketPtr first;
    HostTicketPtr second;
    HostTicketPtr third;
    limiter.TryAcquire(u"h", 0, first);
    limiter.TryAcquire(u"h", 0, second);
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    EXPECT_EQ(limiter.TryAcquire(u"h", 0, third), HostConnectionLimiter::NO_BOUND);
    EXPECT_FALSE(third);
    // Another host has its own slots; names compare exactly.
    HostTicketPtr other;
    limiter.TryAcquire(u"H", 0, other);
    EXPECT_TRUE(other);

    first = HostTicketPtr();
    limiter.TryAcquire(u"h", 0, third);
    EXPECT_TRUE(third);

    HostConnectionLimiter single(1, Clock());
    HostTicketPtr only;
    single.TryAcquire(u"h", 0, only);
    EXPECT_TRUE(only);
    EXPECT_EQ(single.FreeSlots(u"h"), 0);
}

// Slots up to the share are the host's own; beyond it, up to the limit,
// they are lent only to a caller that asks beyond the share, and the
// tickets say which are borrowed.
TEST_F(LimiterTest, SlotsBeyondTheShareAreBorrowed)
{
    HostConnectionLimiter limiter(4, Clock());
    limiter.SetShare(2);
    EXPECT_EQ(limiter.Share(), 2u);
    std::vector<HostTicketPtr> tickets(5);
    bool mayBorrow = true;
    EXPECT_EQ(limiter.TryAcquire(u"h", 0, tickets[0], true, &mayBorrow), 0u);
    EXPECT_FALSE(mayBorrow);
    limiter.TryAcquire(u"h", 0, tickets[1], true);
    ASSERT_TRUE(tickets[0] && tickets[1]);
    EXPECT_FALSE(tickets[0]->Borrowed());
    EXPECT_FALSE(tickets[1]->Borrowed());
    // The share is held: none within it, one to borrow.
    EXPECT_EQ(limiter.TryAcquire(u"h", 0, tickets[2], true, &mayBorrow), HostConnectionLimiter::NO_BOUND);
    EXPECT_FALSE(tickets[2]);
    EXPECT_TRUE(mayBorrow);
    limiter.TryAcquire(u"h", 0, tickets[2]);
    limiter.TryAcquire(u"h", 0, tickets[3]);
    ASSERT_TRUE(tickets[2] && tickets[3]);
    EXPECT_TRUE(tickets[2]->Borrowed());
    EXPECT_TRUE(tickets[3]->Borrowed());
    // At the limit nothing is lent.
    EXPECT_EQ(limiter.TryAcquire(u"h", 0, tickets[4], true, &mayBorrow), HostConnectionLimiter::NO_BOUND);
    EXPECT_FALSE(mayBorrow);
    EXPECT_EQ(limiter.TryAcquire(u"h", 0, tickets[4]), HostConnectionLimiter::NO_BOUND);
    // Another host has its own share.
    HostTicketPtr other;
    limiter.TryAcquire(u"other", 0, other, true);
    ASSERT_TRUE(other);
    EXPECT_FALSE(other->Borrowed());
    // A share above the limit is the limit.
    limiter.SetShare(10);
    EXPECT_EQ(limiter.Share(), 4u);
}

TEST_F(LimiterTest, DelayBetweenRequests)
{
    HostConnectionLimiter limiter(2, Clock());
    HostTicketPtr ticket;
    // A clock at 0 does not close a new host.
    limiter.TryAcquire(u"h", 5, ticket);
    ASSERT_TRUE(ticket);
    HostTicketPtr other;
    EXPECT_EQ(limiter.TryAcquire(u"h", 5, other), HostConnectionLimiter::NO_BOUND);
    EXPECT_FALSE(other);

    const std::uint64_t released = 100000;
    m_Now = released;
    ticket = HostTicketPtr();
    m_Now = released + 3000;
    EXPECT_EQ(limiter.TryAcquire(u"h", 5, other), 2000u);
    EXPECT_FALSE(other);
    m_Now = released + 5000;
    EXPECT_EQ(limiter.TryAcquire(u"h", 5, other), 0u);
    EXPECT_FALSE(other);
    m_Now = released + 5001;
    limiter.TryAcquire(u"h", 5, other);
    EXPECT_TRUE(other);

    // Without a request to the host the delay does not start.
    other->NoDelay(true);
    other = HostTicketPtr();
    limiter.TryAcquire(u"h", 5, ticket);
    EXPECT_TRUE(ticket);
}

TEST_F(LimiterTest, TicksDoNotWrapAt32Bits)
{
    HostConnectionLimiter limiter(1, Clock());
    m_Now = 0xFFFFFF00ull;
    HostTicketPtr ticket;
    limiter.TryAcquire(u"h", 1, ticket);
    ticket = HostTicketPtr();
    m_Now = 0xFFFFFF00ull + 500;
    HostTicketPtr next;
    EXPECT_EQ(limiter.TryAcquire(u"h", 1, next), 500u);
    m_Now = 0xFFFFFF00ull + 1001;
    limiter.TryAcquire(u"h", 1, next);
    EXPECT_TRUE(next);
}

TEST_F(LimiterTest, SetLimitChangesEveryHost)
{
    HostConnectionLimiter limiter(2, Clock());
    HostTicketPtr a;
    HostTicketPtr b;
    limiter.TryAcquire(u"a", 0, a);
    limiter.TryAcquire(u"b", 0, b);
    limiter.SetLimit(1);
    EXPECT_EQ(limiter.FreeSlots(u"a"), 0);
    HostTicketPtr more;
    EXPECT_EQ(limiter.TryAcquire(u"a", 0, more), HostConnectionLimiter::NO_BOUND);
    a = HostTicketPtr();
    limiter.TryAcquire(u"a", 0, more);
    EXPECT_TRUE(more);

    limiter.SetLimit(4);
    EXPECT_EQ(limiter.FreeSlots(u"a"), 3);
    EXPECT_EQ(limiter.FreeSlots(u"b"), 3);
    EXPECT_EQ(limiter.Limit(), 4u);
}

TEST_F(LimiterTest, AcquireIsWokenByARelease)
{
    HostConnectionLimiter limiter(1);
    limiter.Acquire(u"h", 0);
    std::atomic<bool> taken{false};
    std::thread waiter([&] {
        limiter.Acquire(u"h", 0);
        taken = true;
    });
    EXPECT_FALSE(taken);
    limiter.Release(u"h", false);
    waiter.join();
    EXPECT_TRUE(taken);
    limiter.Release(u"h", true);
    // Releasing a host never asked for changes nothing.
    limiter.Release(u"unknown", true);
    EXPECT_EQ(limiter.FreeSlots(u"h"), 1);
}

TEST(HostConnectionLimiterTest, SixteenThreadsNeverExceedTheLimit)
{
    constexpr std::uint32_t LIMIT = 3;
    constexpr int HOSTS = 4;
    HostConnectionLimiter limiter(LIMIT);
    std::atomic<int> inUse[HOSTS] = {};
    std::atomic<bool> exceeded{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 16; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 200; ++round) {
                const int host = (t + round) % HOSTS;
                const std::u16string name = u"host" + std::u16string(1, static_cast<char16_t>(u'0' + host));
                HostTicketPtr ticket;
                if (round % 2 == 0) {
                    limiter.TryAcquire(name, 0, ticket);
                    if (!ticket)
                        continue;
                } else {
                    limiter.Acquire(name, 0);
                }
                if (++inUse[host] > static_cast<int>(LIMIT))
                    exceeded = true;
                std::this_thread::yield();
                --inUse[host];
                if (!ticket)
                    limiter.Release(name, true);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_FALSE(exceeded);
    for (int host = 0; host < HOSTS; ++host)
        EXPECT_EQ(limiter.FreeSlots(u"host" + std::u16string(1, static_cast<char16_t>(u'0' + host))),
                  static_cast<std::int32_t>(LIMIT));
}

} // namespace
} // namespace Tolvan
