#include <VorskWindows/VorskRequestBytesInFlight.h>

namespace VorskWindows {

VORSK_DEFINE_EXCEPTION(RequestBytesInFlight::LimitException)

RequestBytesInFlight::RequestBytesInFlight(std::uint64_t perAccount, std::uint64_t total)
    : m_PerAccount(perAccount), m_Total(total)
{
}

bool RequestBytesInFlight::Reserve(std::uint32_t account, std::uint64_t bytes)
{
    std::lock_guard<std::mutex> hold(m_Lock);
    std::uint64_t& own = m_Accounts[account];
    if (bytes > m_PerAccount - own || bytes > m_Total - m_Held) {
        if (own == 0)
            m_Accounts.erase(account);
        return false;
    }
    own += bytes;
    m_Held += bytes;
    return true;
}

void RequestBytesInFlight::Release(std::uint32_t account, std::uint64_t bytes) noexcept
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
