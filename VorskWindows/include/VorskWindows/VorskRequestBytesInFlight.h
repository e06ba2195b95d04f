#pragma once
// The bytes of requests being read, by account: what the reading windows
// of an account's connections hold at one time (MessageReadingWindow, with
// this ledger), bounded for each account and for all of them.
//
// A window reserves its bytes in steps as it reads (and as readers charge
// it for what they allocate), and gives them back when its message ends. A
// reservation past either bound is refused, and the window then ends its
// message with RequestBytesInFlight::LimitException: one account, however
// many connections it opens, holds at most PerAccount() bytes of the
// server's memory in requests it has not finished sending.
//
// Every method may be called from any thread.

#include <VorskWindows/VorskWindowsExport.h>

#include <VorskBase/VorskException.h>

#include <cstdint>
#include <map>
#include <mutex>

namespace VorskWindows {

class VORSKWINDOWS_EXPORT RequestBytesInFlight {
public:
    VORSK_DECLARE_EXCEPTION(LimitException, Vorsk::Exception);

    static constexpr std::uint64_t DEFAULT_PER_ACCOUNT = 64ull * 1024 * 1024;
    static constexpr std::uint64_t DEFAULT_TOTAL = 256ull * 1024 * 1024;

    explicit RequestBytesInFlight(std::uint64_t perAccount = DEFAULT_PER_ACCOUNT,
                                  std::uint64_t total = DEFAULT_TOTAL);
    RequestBytesInFlight(const RequestBytesInFlight&) = delete;
    RequestBytesInFlight& operator=(const RequestBytesInFlight&) = delete;

    // Adds `bytes` to the account's, when both bounds allow it.
    bool Reserve(std::uint32_t account, std::uint64_t bytes);
    // Gives back bytes reserved before.
    void Release(std::uint32_t account, std::uint64_t bytes) noexcept;

    std::uint64_t PerAccount() const noexcept { return m_PerAccount; }
    std::uint64_t Total() const noexcept { return m_Total; }
    // What an account, and all, hold now.
    std::uint64_t Held(std::uint32_t account) const;
    std::uint64_t Held() const;

private:
    const std::uint64_t m_PerAccount;
    const std::uint64_t m_Total;
    mutable std::mutex m_Lock;
    std::uint64_t m_Held = 0;
    // Only accounts that hold bytes.
    std::map<std::uint32_t, std::uint64_t> m_Accounts;
};

} // namespace VorskWindows
