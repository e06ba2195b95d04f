#pragma once
// The web downloader's per-host limiter: no host gets more than `limit`
// simultaneous downloads, and a source's delay between downloads spaces
// the requests to one host.
//
// A download worker asks TryAcquire for each queued document; the answer is
// a ticket, held for the whole download, or the time after which to ask
// again. Dropping the last reference to the ticket frees the host's slot
// and starts the delay.
//
// With a delay a host serves one request at a time, and the next one starts
// only once the clock is past the end of the previous request by more than
// the delay; without one a host serves up to `limit` requests at a time.
//
// A share below the limit splits the slots of a host in two: those up to
// the share, which a caller may always take, and those beyond it, which it
// takes only when nothing of another host may go now ("borrowed": the
// ticket says so, and the caller gives them up first when another host
// waits). So one host can use every worker while it is alone, and never
// more than its share once others wait.
//
// A request may also name a group (the download worker's: the document's
// source), whose slots in use across all its hosts count against the same
// share: a group at its share takes only borrowed slots, whichever host
// they are of. So one source spread over many hosts holds no more of the
// workers than one host does once others wait.
//
// Ticks are 64-bit monotonic milliseconds (never wrapping); the clock can
// be injected for tests. A host that has not yet had a request ended has
// no request end, so a clock starting near 0 does not close it.
//
// One lock serialises every request and release; host records live as long
// as the limiter, which must outlive its tickets.

#include <Crawlers/CrawlersExport.h>

#include <VorskBase/VorskSmartPtr.h>
#include <VorskMem/VorskCriticalSection.h>
#include <VorskThread/VorskCountedSemaphore.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace Tolvan {

class HostConnectionLimiter;

// The proof of one granted slot.
class CRAWLERS_EXPORT HostTicket : public Vorsk::RefCounted {
public:
    HostTicket(const HostTicket&) = delete;
    HostTicket& operator=(const HostTicket&) = delete;
    // Frees the slot: the host's request end becomes now, or "none" when
    // no request reached the host.
    ~HostTicket() override;

    const std::u16string& Host() const { return m_Host; }
    // The group the slot counts for (empty: none).
    const std::u16string& Group() const { return m_Group; }
    // Set when no request reached the host (the delay does not start).
    void NoDelay(bool value) { m_NoDelay = value; }
    bool NoDelay() const { return m_NoDelay; }
    // A slot beyond the host's share, or beyond its group's.
    bool Borrowed() const { return m_BeyondHostShare || m_BeyondGroupShare; }
    bool BeyondHostShare() const { return m_BeyondHostShare; }
    bool BeyondGroupShare() const { return m_BeyondGroupShare; }

private:
    friend class HostConnectionLimiter;
    HostTicket(HostConnectionLimiter& limiter, const std::u16string& host, const std::u16string& group,
               bool beyondHostShare, bool beyondGroupShare)
        : m_Limiter(&limiter), m_Host(host), m_Group(group), m_BeyondHostShare(beyondHostShare),
          m_BeyondGroupShare(beyondGroupShare)
    {
    }

    HostConnectionLimiter* m_Limiter;
    std::u16string m_Host;
    std::u16string m_Group;
    bool m_NoDelay = false;
    bool m_BeyondHostShare;
    bool m_BeyondGroupShare;
};

using HostTicketPtr = Vorsk::SmartPtr<HostTicket>;

class CRAWLERS_EXPORT HostConnectionLimiter {
public:
    // Milliseconds of a monotonic clock.
    using Clock = std::function<std::uint64_t()>;

    // "Ask again after a release": no time bound.
    static constexpr std::uint32_t NO_BOUND = 0xFFFFFFFF;

    // The system's monotonic clock in milliseconds.
    static std::uint64_t MonotonicMilliseconds();

    explicit HostConnectionLimiter(std::uint32_t limit, Clock clock = &MonotonicMilliseconds);
    HostConnectionLimiter(const HostConnectionLimiter&) = delete;
    HostConnectionLimiter& operator=(const HostConnectionLimiter&) = delete;
    ~HostConnectionLimiter();

    // Never waits beyond the lock. Grants a slot into `ticket`, or leaves
    // `ticket` alone and answers the milliseconds after which the host may
    // be asked again (NO_BOUND: after a release). `delaySeconds` is the
    // source's delay between two requests to one host. Within the share
    // only (`withinShare`), a host that holds its share gets no slot
    // (NO_BOUND), and `mayBorrow` (when given) tells whether a borrowed
    // one could be had now; otherwise a slot beyond the share is a borrowed
    // one.
    std::uint32_t TryAcquire(const std::u16string& host, std::uint32_t delaySeconds, HostTicketPtr& ticket,
                             bool withinShare = false, bool* mayBorrow = nullptr);
    // The same for a request of `group` (empty: none), whose slots in use
    // count against the share as the host's do.
    std::uint32_t TryAcquireInGroup(const std::u16string& host, const std::u16string& group,
                                    std::uint32_t delaySeconds, HostTicketPtr& ticket, bool withinShare = false,
                                    bool* mayBorrow = nullptr);

    // Where a request of `host` and `group` stands now, taking nothing.
    struct Standing {
        std::int32_t hostInUse = 0;
        std::int32_t groupInUse = 0;
        // Both below the share.
        bool withinShares = false;
        // A slot could be taken now (the limit and the delay allow it).
        bool mayGo = false;
        // When it may not: the milliseconds after which to ask again
        // (NO_BOUND: after a release).
        std::uint32_t wait = NO_BOUND;
    };
    Standing StandingOf(const std::u16string& host, const std::u16string& group, std::uint32_t delaySeconds) const;
    // Waits until a slot is taken; no ticket: pair it with Release.
    void Acquire(const std::u16string& host, std::uint32_t delaySeconds);
    // Gives a slot of an acquired host back; `markEnd` starts the delay.
    // An unknown host is left alone.
    void Release(const std::u16string& host, bool markEnd);
    // Changes the limit for every host: slots in use stay in use, and a host
    // whose free slots drop to 0 or below takes no new request until enough
    // releases.
    void SetLimit(std::uint32_t limit);
    // The slots of a host that are never borrowed (at least 1; the limit by
    // default).
    void SetShare(std::uint32_t share);

    std::uint32_t Limit() const;
    std::uint32_t Share() const;
    // The free slots of a host (the limit for one never asked for).
    std::int32_t FreeSlots(const std::u16string& host) const;

private:
    friend class HostTicket;

    static constexpr std::uint64_t NO_REQUEST_END = 0;
    static constexpr std::uint64_t CLOSED = UINT64_MAX;

    struct HostSlots {
        explicit HostSlots(std::int32_t free) : freeSlots(free) {}
        // May be negative after the limit was lowered.
        std::int32_t freeSlots;
        // Posted at every release; Acquire waits on it.
        VorskThread::CountedSemaphore released{0};
        // When the last request ended; NO_REQUEST_END before any, CLOSED while
        // a delayed request runs.
        std::uint64_t lastRequestEnd = NO_REQUEST_END;
    };

    // Under m_Lock: takes a slot of `host` or gives the deadline (a tick,
    // or CLOSED for none) and the record to wait on.
    bool TakeSlot(const std::u16string& host, std::uint32_t delaySeconds, std::uint64_t now,
                  std::uint64_t& deadline, HostSlots*& slots);
    // Under m_Lock: the slots of the host in use (0 for one never asked for).
    std::int32_t InUse(const std::u16string& host) const;
    std::int32_t GroupInUse(const std::u16string& group) const;
    // Under m_Lock: whether a slot of the host could be taken at `now`,
    // else the deadline (a tick, or CLOSED for none).
    bool MayTake(const std::u16string& host, std::uint32_t delaySeconds, std::uint64_t now,
                 std::uint64_t& deadline) const;
    void ReleaseSlot(const std::u16string& host, const std::u16string& group, bool markEnd);

    mutable VorskThread::CriticalSection m_Lock{4000};
    std::uint32_t m_Limit;
    std::uint32_t m_Share = UINT32_MAX;
    std::map<std::u16string, std::unique_ptr<HostSlots>> m_Hosts;
    // The slots in use of each group that holds any.
    std::map<std::u16string, std::int32_t> m_Groups;
    Clock m_Clock;
};

} // namespace Tolvan
