#pragma once
// The bytes of requests being read, by account: what the reading windows
// of an account's connections hold at one time (MessageReadingWindow, with
// this ledger), bounded for each account and for all of them.
//
// A window reserves its bytes in steps as it reads (and as readers charge
// it for what they allocate), and gives them back when its message ends,
// or once the request it made is served and its answer sent (Reservation).
// A reservation past the account's bound is refused, and the window then
// ends its message with RequestBytesInFlight::LimitException: one account,
// however many connections it opens, holds at most PerAccount() bytes of
// the server's memory in requests it has not finished sending, requests
// being served and answers it has not read.
//
// When all accounts together would pass Total(), the accounts that hold
// the most end first, not the one asking: the holders they enrolled
// (their connections, Holder::End) are ended, biggest account first,
// until what they hold makes room, and the reservation waits (at most
// EVICTION_WAIT ms) until they have given it back. An account is refused
// only when no account holds more than it would.
//
// Every method may be called from any thread.

#include <VorskWindows/VorskWindowsExport.h>

#include <VorskBase/VorskException.h>

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>

namespace VorskWindows {

class VORSKWINDOWS_EXPORT RequestBytesInFlight {
public:
    VORSK_DECLARE_EXCEPTION(LimitException, Vorsk::Exception);

    static constexpr std::uint64_t DEFAULT_PER_ACCOUNT = 64ull * 1024 * 1024;
    static constexpr std::uint64_t DEFAULT_TOTAL = 256ull * 1024 * 1024;
    // How long a reservation waits for the accounts it ended to give their
    // bytes back (ms).
    static constexpr std::uint32_t EVICTION_WAIT = 5000;

    // What holds an account's bytes and can be ended from any thread (a
    // connection, cut): its bytes come back as its owner unwinds.
    class Holder {
    public:
        virtual void End() noexcept = 0;

    protected:
        ~Holder() = default;
    };

    // Bytes reserved for an account, given back when it is reset or ends.
    class VORSKWINDOWS_EXPORT Reservation {
    public:
        Reservation() noexcept = default;
        Reservation(RequestBytesInFlight* ledger, std::uint32_t account, std::uint64_t bytes) noexcept
            : m_Ledger(ledger), m_Account(account), m_Bytes(bytes)
        {
        }
        Reservation(Reservation&& other) noexcept;
        Reservation& operator=(Reservation&& other) noexcept;
        ~Reservation() { Reset(); }

        void Reset() noexcept;
        std::uint64_t Bytes() const noexcept { return m_Bytes; }

    private:
        RequestBytesInFlight* m_Ledger = nullptr;
        std::uint32_t m_Account = 0;
        std::uint64_t m_Bytes = 0;
    };

    explicit RequestBytesInFlight(std::uint64_t perAccount = DEFAULT_PER_ACCOUNT,
                                  std::uint64_t total = DEFAULT_TOTAL);
    RequestBytesInFlight(const RequestBytesInFlight&) = delete;
    RequestBytesInFlight& operator=(const RequestBytesInFlight&) = delete;

    // Adds `bytes` to the account's, when its bound allows it and the
    // total does, after the biggest holders have been ended if need be.
    bool Reserve(std::uint32_t account, std::uint64_t bytes);
    // Gives back bytes reserved before.
    void Release(std::uint32_t account, std::uint64_t bytes) noexcept;

    // The holders of an account's bytes, which the ledger may end; a
    // holder withdraws before it is destroyed.
    void Enrol(std::uint32_t account, Holder& holder);
    void Withdraw(std::uint32_t account, Holder& holder) noexcept;

    std::uint64_t PerAccount() const noexcept { return m_PerAccount; }
    std::uint64_t Total() const noexcept { return m_Total; }
    // What an account, and all, hold now.
    std::uint64_t Held(std::uint32_t account) const;
    std::uint64_t Held() const;

private:
    // Ends the holders of the biggest accounts other than `account` (which
    // would hold `own` bytes) until `bytes` fit once they are given back:
    // false, ending none, when they cannot.
    bool EndBiggestHolders(std::uint32_t account, std::uint64_t own, std::uint64_t bytes);

    const std::uint64_t m_PerAccount;
    const std::uint64_t m_Total;
    mutable std::mutex m_Lock;
    std::condition_variable m_Released;
    std::uint64_t m_Held = 0;
    // Only accounts that hold bytes.
    std::map<std::uint32_t, std::uint64_t> m_Accounts;
    std::map<std::uint32_t, std::set<Holder*>> m_Holders;
};

} // namespace VorskWindows
