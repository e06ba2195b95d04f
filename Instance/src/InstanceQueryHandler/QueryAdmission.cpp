#include "QueryAdmission.h"

#include <VorskWindows/VorskNamedPipe.h>

#include <algorithm>

namespace Tolvan {

QueryAdmission::QueryAdmission(std::uint32_t perAccount) : m_PerAccount(perAccount == 0 ? 1 : perAccount)
{
}

std::uint32_t QueryAdmission::Admitted(const std::u16string& account) const
{
    std::lock_guard<std::mutex> hold(m_Lock);
    const auto found = m_Accounts.find(account);
    return found != m_Accounts.end() ? found->second.InFlight : 0;
}

std::uint32_t QueryAdmission::Waiting(const std::u16string& account) const
{
    std::lock_guard<std::mutex> hold(m_Lock);
    const auto found = m_Accounts.find(account);
    return found != m_Accounts.end() ? static_cast<std::uint32_t>(found->second.Waiting.size()) : 0;
}

void QueryAdmission::Enter(const std::u16string& account, VorskWindows::NamedPipe& pipe)
{
    Waiter waiter;
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        Account& entry = m_Accounts[account];
        if (entry.InFlight < m_PerAccount && entry.Waiting.empty()) {
            ++entry.InFlight;
            return;
        }
        entry.Waiting.push_back(&waiter);
    }
    try {
        pipe.WaitWhileConnected(waiter.Admitted);
        // The place is handed over under the lock, and the event posted
        // there: the waiter (and its event) may go only once the posting
        // thread has let the lock go, or the post would touch an event
        // destroyed meanwhile.
        std::lock_guard<std::mutex> hold(m_Lock);
    } catch (...) {
        bool granted = false;
        {
            std::lock_guard<std::mutex> hold(m_Lock);
            granted = waiter.Granted;
            if (!granted) {
                Account& entry = m_Accounts[account];
                entry.Waiting.erase(std::find(entry.Waiting.begin(), entry.Waiting.end(), &waiter));
                if (entry.InFlight == 0 && entry.Waiting.empty())
                    m_Accounts.erase(account);
            }
        }
        // A place handed over as the client left goes to the next one.
        if (granted)
            Leave(account);
        throw;
    }
}

void QueryAdmission::Leave(const std::u16string& account) noexcept
{
    std::lock_guard<std::mutex> hold(m_Lock);
    const auto found = m_Accounts.find(account);
    if (found == m_Accounts.end())
        return;
    Account& entry = found->second;
    if (!entry.Waiting.empty()) {
        // The place passes on: the count of admitted queries stays.
        Waiter* next = entry.Waiting.front();
        entry.Waiting.pop_front();
        next->Granted = true;
        next->Admitted.Post();
        return;
    }
    if (entry.InFlight > 0)
        --entry.InFlight;
    if (entry.InFlight == 0)
        m_Accounts.erase(found);
}

QueryAdmission::Turn::Turn(QueryAdmission& admission, const std::u16string& account, VorskWindows::NamedPipe& pipe)
    : m_Admission(admission), m_Account(account)
{
    m_Admission.Enter(m_Account, pipe);
}

QueryAdmission::Turn::~Turn()
{
    m_Admission.Leave(m_Account);
}

} // namespace Tolvan
