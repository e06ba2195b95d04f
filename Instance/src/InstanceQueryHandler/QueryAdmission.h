#pragma once
// The turn of each account's queries: an account has at most PerAccount()
// queries in the container's pools at once; its next ones wait for one of
// its own to end, in the order they came, while other accounts' queries go
// on. An account that sends many queries at once thus holds a few threads
// of either pool, never all of them, and waits behind everyone else's.
//
// Who is exempt (administrators) is the caller's choice: it does not enter.
// A query waiting its turn whose client leaves is dropped (the wait ends
// in the pipe's BrokenPipeException), and so is one whose pipe must close.
//
// Every method may be called from any thread.

#include <KytoInstance/KytoInstanceExport.h>

#include <VorskThread/VorskEventSemaphore.h>

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>

namespace VorskWindows {
class NamedPipe;
}

namespace Tolvan {

class KYTOINSTANCE_EXPORT QueryAdmission {
public:
    static constexpr std::uint32_t DEFAULT_PER_ACCOUNT = 2;

    explicit QueryAdmission(std::uint32_t perAccount = DEFAULT_PER_ACCOUNT);
    QueryAdmission(const QueryAdmission&) = delete;
    QueryAdmission& operator=(const QueryAdmission&) = delete;

    std::uint32_t PerAccount() const noexcept { return m_PerAccount; }
    // Queries of an account in the pools, and waiting their turn.
    std::uint32_t Admitted(const std::u16string& account) const;
    std::uint32_t Waiting(const std::u16string& account) const;

    // A query's turn for its scope: the constructor returns once the query
    // may run, the destructor hands its place to the account's next query.
    class KYTOINSTANCE_EXPORT Turn {
    public:
        // Waits while `account` has PerAccount() queries admitted, as long
        // as the client of `pipe` stays.
        Turn(QueryAdmission& admission, const std::u16string& account, VorskWindows::NamedPipe& pipe);
        ~Turn();
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;

    private:
        QueryAdmission& m_Admission;
        const std::u16string m_Account;
    };

private:
    struct Waiter {
        VorskThread::EventSemaphore Admitted{true, false};
        bool Granted = false;
    };
    struct Account {
        std::uint32_t InFlight = 0;
        std::deque<Waiter*> Waiting;
    };

    void Enter(const std::u16string& account, VorskWindows::NamedPipe& pipe);
    // Ends an admitted query: its place goes to the account's first waiter.
    void Leave(const std::u16string& account) noexcept;

    const std::uint32_t m_PerAccount;
    mutable std::mutex m_Lock;
    // Only accounts with queries admitted or waiting.
    std::map<std::u16string, Account> m_Accounts;
};

} // namespace Tolvan
