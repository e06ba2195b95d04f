#include <VorskWindows/VorskRequestBytesInFlight.h>

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

namespace VorskWindows {

VORSK_DEFINE_EXCEPTION(RequestBytesInFlight::LimitException)

RequestBytesInFlight::Reservation::Reservation(Reservation&& other) noexcept
    : m_Ledger(std::exchange(other.m_Ledger, nullptr)), m_Account(other.m_Account),
      m_Bytes(std::exchange(other.m_Bytes, 0))
{
}

RequestBytesInFlight::Reservation& RequestBytesInFlight::Reservation::operator=(Reservation&& other) noexcept
{
    if (this != &other) {
        Reset();
        m_Ledger = std::exchange(other.m_Ledger, nullptr);
        m_Account = other.m_Account;
        m_Bytes = std::exchange(other.m_Bytes, 0);
    }
    return *this;
}

void RequestBytesInFlight::Reservation::Reset() noexcept
{
    if (m_Ledger != nullptr && m_Bytes != 0)
        m_Ledger->Release(m_Account, m_Bytes);
    m_Ledger = nullptr;
    m_Bytes = 0;
}

RequestBytesInFlight::RequestBytesInFlight(std::uint64_t perAccount, std::uint64_t total)
    : m_PerAccount(perAccount), m_Total(total)
{
}

bool RequestBytesInFlight::Reserve(std::uint32_t account, std::uint64_t bytes)
{
    std::unique_lock<std::mutex> hold(m_Lock);
    const auto own = [&] {
        const auto found = m_Accounts.find(account);
        return found != m_Accounts.end() ? found->second : 0;
    };
    if (bytes > m_PerAccount - own())
        return false;
    if (bytes > m_Total - m_Held) {
        if (!EndBiggestHolders(account, own() + bytes, bytes))
            return false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(EVICTION_WAIT);
        if (!m_Released.wait_until(hold, deadline, [&] { return bytes <= m_Total - m_Held; }))
            return false;
        // The account's other connections may have reserved meanwhile.
        if (bytes > m_PerAccount - own())
            return false;
    }
    m_Accounts[account] += bytes;
    m_Held += bytes;
    return true;
}

bool RequestBytesInFlight::EndBiggestHolders(std::uint32_t account, std::uint64_t own, std::uint64_t bytes)
{
    // Only accounts that hold more than the asking one would, and that
    // have holders to end.
    std::vector<std::pair<std::uint64_t, std::uint32_t>> bigger;
    for (const auto& [other, held] : m_Accounts) {
        const auto holders = m_Holders.find(other);
        if (other != account && held > own && holders != m_Holders.end() && !holders->second.empty())
            bigger.emplace_back(held, other);
    }
    std::sort(bigger.begin(), bigger.end(), std::greater<>());
    std::uint64_t room = m_Total - m_Held;
    std::size_t ended = 0;
    while (room < bytes && ended < bigger.size())
        room += bigger[ended++].first;
    if (room < bytes)
        return false;
    for (std::size_t i = 0; i < ended; ++i)
        for (Holder* holder : m_Holders[bigger[i].second])
            holder->End();
    return true;
}

void RequestBytesInFlight::Release(std::uint32_t account, std::uint64_t bytes) noexcept
{
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        const auto found = m_Accounts.find(account);
        if (found == m_Accounts.end())
            return;
        const std::uint64_t given = bytes < found->second ? bytes : found->second;
        found->second -= given;
        m_Held -= given;
        if (found->second == 0)
            m_Accounts.erase(found);
    }
    m_Released.notify_all();
}

void RequestBytesInFlight::Enrol(std::uint32_t account, Holder& holder)
{
    std::lock_guard<std::mutex> hold(m_Lock);
    m_Holders[account].insert(&holder);
}

void RequestBytesInFlight::Withdraw(std::uint32_t account, Holder& holder) noexcept
{
    std::lock_guard<std::mutex> hold(m_Lock);
    const auto found = m_Holders.find(account);
    if (found == m_Holders.end())
        return;
    found->second.erase(&holder);
    if (found->second.empty())
        m_Holders.erase(found);
}

std::uint64_t RequestBytesInFlight::Held(std::uint32_t account) const
{
    std::lock_guard<std::mutex> hold(m_Lock);
    const auto found = m_Accounts.find(account);
    return found != m_Accounts.end() ? found->second : 0;
}

std::uint64_t RequestBytesInFlight::Held() const
{
    std::lock_guard<std::mutex> hold(m_Lock);
    return m_Held;
}

} // namespace VorskWindows
