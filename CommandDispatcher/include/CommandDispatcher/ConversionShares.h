#pragma once
// How the converting threads are shared between the accounts that own the
// documents waiting for them, so that one ordinary account's documents (a
// folder of documents that are slow to convert, say) never hold every
// thread while other documents wait.
//
// Documents are grouped by owner (Document::OwnerAccount): each ordinary
// account is a group of its own; root's, the service's own account's and
// documents without owner form one group that is never held back. While a
// document of another group waits, an ordinary account has at most Share()
// conversions in flight (half the threads, at least one); while none
// waits, at most Alone() (every thread but one, at least Share()), so that
// a document of another owner that comes meanwhile finds a thread. Among
// the groups whose first waiting document may start, a freed thread takes
// the one with the fewest conversions in flight, the earliest first; a
// group's waiting documents keep their order. Nobody waits for ever: a
// group held back gets its turn as its own conversions end.
//
// Not thread-safe: the spool calls it under its conversion-queue lock.

#include <CommandDispatcher/CommandDispatcherExport.h>

#include <cstdint>
#include <map>

namespace Tolvan {

class COMMANDDISPATCHER_EXPORT ConversionShares {
public:
    // The group of documents that is never held back.
    static constexpr std::uint32_t UNSHARED = 0xFFFFFFFFu;

    // The group of a document owned by `owner` (Document::NO_OWNER for
    // none): the owner for an ordinary account, UNSHARED for root, the
    // service's account and no owner.
    static std::uint32_t GroupOf(std::uint32_t owner);

    // A converting thread starts or ends taking work.
    void ThreadJoined() { ++m_Threads; }
    void ThreadLeft()
    {
        if (m_Threads > 0)
            --m_Threads;
    }
    std::uint32_t Threads() const { return m_Threads; }

    // The conversion of `command` (any stable address) starts or ends; an
    // end without a start, or a second end, changes nothing.
    void Started(const void* command, std::uint32_t group);
    void Ended(const void* command);
    std::uint32_t InFlight(std::uint32_t group) const;

    std::uint32_t Share() const;
    std::uint32_t Alone() const;
    // Whether a document of `group` may start now; `othersWait`: documents
    // of another group wait.
    bool MayStart(std::uint32_t group, bool othersWait) const;

private:
    std::uint32_t m_Threads = 0;
    std::map<const void*, std::uint32_t> m_Converting;
    std::map<std::uint32_t, std::uint32_t> m_InFlight;
};

} // namespace Tolvan
