// The ledger of bytes in flight: an account's bound, and when all accounts
// together run short, the biggest holders ended rather than the newcomer.

#include <VorskWindows/VorskRequestBytesInFlight.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>

namespace VorskWindows::Testing {
namespace {

// A connection of an account: ended, it gives back what it holds (on a
// thread of its own, as a connection's thread unwinds).
class Connection : public RequestBytesInFlight::Holder {
public:
    Connection(RequestBytesInFlight& ledger, std::uint32_t account, std::uint64_t bytes)
        : m_Ledger(ledger), m_Account(account), m_Bytes(bytes)
    {
        EXPECT_TRUE(m_Ledger.Reserve(m_Account, m_Bytes));
        m_Ledger.Enrol(m_Account, *this);
        m_Unwinding = std::async(std::launch::async, [this] {
            std::unique_lock<std::mutex> hold(m_Lock);
            m_Changed.wait(hold, [this] { return m_Ended || m_Closing; });
            hold.unlock();
            m_Ledger.Withdraw(m_Account, *this);
            m_Ledger.Release(m_Account, m_Bytes);
        });
    }
    ~Connection()
    {
        {
            std::lock_guard<std::mutex> hold(m_Lock);
            m_Closing = true;
        }
        m_Changed.notify_all();
        m_Unwinding.get();
    }
    void End() noexcept override
    {
        {
            std::lock_guard<std::mutex> hold(m_Lock);
            m_Ended = true;
        }
        m_Changed.notify_all();
    }
    bool Ended()
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        return m_Ended;
    }
    // Waits until an ended connection has given its bytes back.
    void WaitUnwound() { m_Unwinding.wait(); }

private:
    RequestBytesInFlight& m_Ledger;
    const std::uint32_t m_Account;
    const std::uint64_t m_Bytes;
    std::mutex m_Lock;
    std::condition_variable m_Changed;
    bool m_Ended = false;
    bool m_Closing = false;
    std::future<void> m_Unwinding;
};

TEST(RequestBytesInFlight, TheBiggestHoldersEndWhenAllRunShortNotTheNewcomer)
{
    RequestBytesInFlight ledger(40, 100);
    Connection a1(ledger, 1, 20), a2(ledger, 1, 20);  // account 1: 40
    Connection b1(ledger, 2, 30);                     // account 2: 30
    Connection c1(ledger, 3, 25);                     // account 3: 25
    EXPECT_EQ(ledger.Held(), 95u);
    // Account 4 asks for 20: account 1, the biggest, ends and gives its
    // 40 back; the others keep theirs.
    EXPECT_TRUE(ledger.Reserve(4, 20));
    EXPECT_TRUE(a1.Ended());
    EXPECT_TRUE(a2.Ended());
    EXPECT_FALSE(b1.Ended());
    EXPECT_FALSE(c1.Ended());
    // The reservation goes on once there is room, which one of account 1's
    // connections may make before the other has unwound.
    a1.WaitUnwound();
    a2.WaitUnwound();
    EXPECT_EQ(ledger.Held(1), 0u);
    EXPECT_EQ(ledger.Held(), 75u);
    // An account's own bound still refuses, whatever the others hold.
    EXPECT_FALSE(ledger.Reserve(4, 21));
    // Account 5 asks for 30 with 25 free: no account holds more than the
    // 30 it would, so it is refused and no one ends.
    EXPECT_FALSE(ledger.Reserve(5, 30));
    EXPECT_FALSE(b1.Ended());
    EXPECT_FALSE(c1.Ended());
    ledger.Release(4, 20);
}

TEST(RequestBytesInFlight, AnAccountThatHoldsTheMostIsRefusedItself)
{
    RequestBytesInFlight ledger(60, 100);
    Connection a1(ledger, 1, 50);
    Connection b1(ledger, 2, 45);
    // Account 1 would hold 60, more than anyone else: it is refused, and
    // account 2 keeps its connection.
    EXPECT_FALSE(ledger.Reserve(1, 10));
    EXPECT_FALSE(b1.Ended());
    EXPECT_FALSE(a1.Ended());
    // Account 3 asks for 10: account 1, the biggest, ends.
    EXPECT_TRUE(ledger.Reserve(3, 10));
    EXPECT_TRUE(a1.Ended());
    EXPECT_FALSE(b1.Ended());
    ledger.Release(3, 10);
}

TEST(RequestBytesInFlight, AReservationGivesItsBytesBackOnce)
{
    RequestBytesInFlight ledger(100, 100);
    ASSERT_TRUE(ledger.Reserve(7, 30));
    {
        RequestBytesInFlight::Reservation held(&ledger, 7, 30);
        RequestBytesInFlight::Reservation moved(std::move(held));
        EXPECT_EQ(held.Bytes(), 0u);
        EXPECT_EQ(moved.Bytes(), 30u);
        EXPECT_EQ(ledger.Held(7), 30u);
    }
    EXPECT_EQ(ledger.Held(7), 0u);
    EXPECT_EQ(ledger.Held(), 0u);
}

} // namespace
} // namespace VorskWindows::Testing
