/*
 * Caps how many requests run at once against one host and, for hosts with a delay, spaces them
 * from the end of one request to the start of the next. TryAcquireInGroup answers at once with a
 * ticket or a wait in milliseconds, while Acquire blocks until it has a slot. Both go through
 * TakeSlot, and the slot comes back through ReleaseSlot, called by the ticket's destructor or by
 * Release. Host records, group counts, limit and share sit behind m_Lock; TakeSlot, InUse,
 * GroupInUse and MayTake do not lock and count on the caller holding it.
 */
#include <Crawlers/HostConnectionLimiter.h>

#include <algorithm>
#include <ctime>

namespace Tolvan {

// A ticket stands for one taken slot, so the limiter must outlive it. With m_NoDelay set no end
// time is recorded, and the host's delay does not hold back the next request.
HostTicket::~HostTicket()
{
    if (m_Limiter != nullptr)
        m_Limiter->ReleaseSlot(m_Host, m_Group, !m_NoDelay);
    m_Limiter = nullptr;
}

std::uint64_t HostConnectionLimiter::MonotonicMilliseconds()
{
    // A monotonic clock keeps deadlines steady when the wall clock is set. 12 s and 345678901 ns
    // give 12345.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000 + static_cast<std::uint64_t>(now.tv_nsec) / 1000000;
}

HostConnectionLimiter::HostConnectionLimiter(std::uint32_t limit, Clock clock)
    : m_Limit(limit), m_Clock(std::move(clock))
{
}

HostConnectionLimiter::~HostConnectionLimiter() = default;

// On refusal the deadline tells two cases apart: CLOSED when only a release can help (no free
// slot, or a delayed host whose request still runs), otherwise the moment the delay ends. With a 2
// s delay and a request that ended at 10000, the deadline is 12000, and the strict comparison
// opens the host from 12001 on.
bool HostConnectionLimiter::TakeSlot(const std::u16string& host, std::uint32_t delaySeconds, std::uint64_t now,
                                     std::uint64_t& deadline, HostSlots*& slots)
{
    deadline = CLOSED;
    auto found = m_Hosts.find(host);
    if (found == m_Hosts.end()) {
        // A new record already counts the slot being taken: a limit of 4 stores 3 free slots.
        found = m_Hosts.emplace(host, std::make_unique<HostSlots>(static_cast<std::int32_t>(m_Limit) - 1)).first;
    } else {
        HostSlots& record = *found->second;
        if (record.freeSlots <= 0) {
            slots = &record;
            return false;
        }
        if (record.lastRequestEnd != CLOSED && record.lastRequestEnd != NO_REQUEST_END)
            deadline = record.lastRequestEnd + std::uint64_t{delaySeconds} * 1000;
        const bool open = record.lastRequestEnd == NO_REQUEST_END || deadline < now;
        if (delaySeconds != 0 && !open) {
            slots = &record;
            return false;
        }
        --record.freeSlots;
    }
    slots = found->second.get();
    // Keeps a delayed host shut until ReleaseSlot writes an end, so a second request is refused
    // even while freeSlots is above zero.
    if (delaySeconds != 0)
        slots->lastRequestEnd = CLOSED;
    return true;
}

std::int32_t HostConnectionLimiter::InUse(const std::u16string& host) const
{
    const auto found = m_Hosts.find(host);
    return found == m_Hosts.end() ? 0 : static_cast<std::int32_t>(m_Limit) - found->second->freeSlots;
}

std::int32_t HostConnectionLimiter::GroupInUse(const std::u16string& group) const
{
    if (group.empty())
        return 0;
    const auto found = m_Groups.find(group);
    return found == m_Groups.end() ? 0 : found->second;
}

// Puts the same questions to a known host as TakeSlot but changes no record; a change to the rules
// in one has to be made in the other.
bool HostConnectionLimiter::MayTake(const std::u16string& host, std::uint32_t delaySeconds, std::uint64_t now,
                                    std::uint64_t& deadline) const
{
    deadline = CLOSED;
    const auto found = m_Hosts.find(host);
    if (found == m_Hosts.end())
        return m_Limit > 0;
    const HostSlots& record = *found->second;
    if (record.freeSlots <= 0)
        return false;
    if (record.lastRequestEnd != CLOSED && record.lastRequestEnd != NO_REQUEST_END)
        deadline = record.lastRequestEnd + std::uint64_t{delaySeconds} * 1000;
    return delaySeconds == 0 || record.lastRequestEnd == NO_REQUEST_END || deadline < now;
}

HostConnectionLimiter::Standing HostConnectionLimiter::StandingOf(const std::u16string& host,
                                                                  const std::u16string& group,
                                                                  std::uint32_t delaySeconds) const
{
    VorskThread::CriticalSectionLock lock(m_Lock);
    const std::uint64_t now = m_Clock();
    Standing standing;
    standing.hostInUse = InUse(host);
    standing.groupInUse = GroupInUse(group);
    // The comparison is strict because the question is about one more request: with a share of 2,
    // one slot in use is within it and two are not. An empty group name is bound by the host's
    // share alone.
    standing.withinShares = std::int64_t{standing.hostInUse} < std::int64_t{std::min(m_Share, m_Limit)} &&
                            (group.empty() || std::int64_t{standing.groupInUse} < std::int64_t{m_Share});
    std::uint64_t deadline = CLOSED;
    standing.mayGo = MayTake(host, delaySeconds, now, deadline);
    if (!standing.mayGo && deadline != CLOSED) {
        const std::uint64_t wait = deadline > now ? deadline - now : 0;
        // Stays one below NO_BOUND so that a very long known wait is not read as an unknown one.
        standing.wait = wait >= NO_BOUND ? NO_BOUND - 1 : static_cast<std::uint32_t>(wait);
    }
    return standing;
}

std::uint32_t HostConnectionLimiter::TryAcquire(const std::u16string& host, std::uint32_t delaySeconds,
                                                HostTicketPtr& ticket, bool withinShare, bool* mayBorrow)
{
    return TryAcquireInGroup(host, std::u16string(), delaySeconds, ticket, withinShare, mayBorrow);
}

std::uint32_t HostConnectionLimiter::TryAcquireInGroup(const std::u16string& host, const std::u16string& group,
                                                       std::uint32_t delaySeconds, HostTicketPtr& ticket,
                                                       bool withinShare, bool* mayBorrow)
{
    VorskThread::CriticalSectionLock lock(m_Lock);
    const std::uint64_t now = m_Clock();
    const std::int64_t inUse = InUse(host);
    const bool beyondHost = inUse >= std::int64_t{std::min(m_Share, m_Limit)};
    const bool beyondGroup = !group.empty() && std::int64_t{GroupInUse(group)} >= std::int64_t{m_Share};
    if (mayBorrow != nullptr)
        *mayBorrow = false;
    // A refusal over the share leaves host and group records untouched. When withinShare is false
    // the excess is not refused, only noted in the ticket through beyondHost and beyondGroup.
    if ((beyondHost || beyondGroup) && withinShare) {
        if (mayBorrow != nullptr) {
            std::uint64_t deadline = CLOSED;
            // Slots of the host in use beyond one: no delay holds the host
            // (a delayed host serves one request at a time), only the
            // limit.
            *mayBorrow = beyondHost ? delaySeconds == 0 && inUse < std::int64_t{m_Limit}
                                    : MayTake(host, delaySeconds, now, deadline);
        }
        return NO_BOUND;
    }
    std::uint64_t deadline = CLOSED;
    HostSlots* slots = nullptr;
    if (TakeSlot(host, delaySeconds, now, deadline, slots)) {
        // The group is counted only once the host slot is taken, and the ticket carries the same
        // group name so that ReleaseSlot can take the count back.
        if (!group.empty())
            ++m_Groups[group];
        ticket = HostTicketPtr(new HostTicket(*this, host, group, beyondHost, beyondGroup));
        return 0;
    }
    if (deadline == CLOSED)
        return NO_BOUND;
    const std::uint64_t wait = deadline > now ? deadline - now : 0;
    return wait >= NO_BOUND ? NO_BOUND - 1 : static_cast<std::uint32_t>(wait);
}

// Hands out no ticket: the caller owes a later call to Release for the same host. Shares are not
// checked and no group is counted.
void HostConnectionLimiter::Acquire(const std::u16string& host, std::uint32_t delaySeconds)
{
    for (;;) {
        HostSlots* slots = nullptr;
        std::uint64_t deadline = CLOSED;
        std::uint64_t now = 0;
        {
            VorskThread::CriticalSectionLock lock(m_Lock);
            now = m_Clock();
            if (TakeSlot(host, delaySeconds, now, deadline, slots))
                return;
        }
        // Records live as long as the limiter: the pointer stays valid.
        std::uint32_t timeout = VorskThread::INFINITE;
        if (deadline != CLOSED) {
            // The extra millisecond steps past the strict comparison in TakeSlot: a deadline of
            // 12000 seen at 11500 waits 501 ms and wakes at 12001, when the host is open.
            const std::uint64_t wait = deadline >= now ? deadline - now + 1 : 0;
            timeout = wait >= VorskThread::INFINITE ? VorskThread::INFINITE - 1 : static_cast<std::uint32_t>(wait);
        }
        // The wait happens outside m_Lock because ReleaseSlot needs that lock before it can post.
        // A wake-up is no grant: another thread may take the slot first, so the loop asks TakeSlot
        // again.
        slots->released.Wait(timeout);
    }
}

void HostConnectionLimiter::ReleaseSlot(const std::u16string& host, const std::u16string& group, bool markEnd)
{
    VorskThread::CriticalSectionLock lock(m_Lock);
    if (!group.empty()) {
        const auto inGroup = m_Groups.find(group);
        // Groups at zero are dropped, so the map holds just the groups with slots in use;
        // GroupInUse reports a missing one as 0.
        if (inGroup != m_Groups.end() && --inGroup->second <= 0)
            m_Groups.erase(inGroup);
    }
    const auto found = m_Hosts.find(host);
    if (found == m_Hosts.end())
        return;
    HostSlots& record = *found->second;
    ++record.freeSlots;
    // Replaces the CLOSED mark that TakeSlot left on a delayed host, either with the time the
    // delay counts from or with the value that opens the host at once.
    record.lastRequestEnd = markEnd ? m_Clock() : NO_REQUEST_END;
    // A clock reading exactly 0 still marks an end.
    if (markEnd && record.lastRequestEnd == NO_REQUEST_END)
        record.lastRequestEnd = 1;
    record.released.Post();
}

void HostConnectionLimiter::Release(const std::u16string& host, bool markEnd)
{
    ReleaseSlot(host, std::u16string(), markEnd);
}

void HostConnectionLimiter::SetLimit(std::uint32_t limit)
{
    VorskThread::CriticalSectionLock lock(m_Lock);
    const std::int64_t change = std::int64_t{limit} - std::int64_t{m_Limit};
    // Shifts free slots by the change so that slots in use stay counted. Going from 4 to 2 with 3
    // in use turns 1 free into -1, which InUse still reads as 2 - (-1) = 3; new requests are
    // refused until two slots come back.
    for (auto& [host, record] : m_Hosts)
        record->freeSlots = static_cast<std::int32_t>(record->freeSlots + change);
    m_Limit = limit;
}

std::uint32_t HostConnectionLimiter::Limit() const
{
    VorskThread::CriticalSectionLock lock(m_Lock);
    return m_Limit;
}

void HostConnectionLimiter::SetShare(std::uint32_t share)
{
    VorskThread::CriticalSectionLock lock(m_Lock);
    // A share of 0 would refuse every request made with withinShare, so 1 is the least.
    m_Share = std::max<std::uint32_t>(share, 1);
}

std::uint32_t HostConnectionLimiter::Share() const
{
    VorskThread::CriticalSectionLock lock(m_Lock);
    // The stored share is not cut to the limit, only the answer is: a share of 5 reads as 3 under
    // a limit of 3 and as 5 again once the limit is 8.
    return std::min(m_Share, m_Limit);
}

std::int32_t HostConnectionLimiter::FreeSlots(const std::u16string& host) const
{
    VorskThread::CriticalSectionLock lock(m_Lock);
    const auto found = m_Hosts.find(host);
    return found == m_Hosts.end() ? static_cast<std::int32_t>(m_Limit) : found->second->freeSlots;
}

} // namespace Tolvan
