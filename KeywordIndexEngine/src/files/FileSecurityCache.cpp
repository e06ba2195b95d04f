#include <KeywordIndexEngine/FileSecurityCache.h>

#include <KeywordIndexEngine/FileSecurityCacheTrees.h>

#include <VorskMAPI/VorskAddressBook.h>
#include <VorskMAPI/VorskEntryID.h>
#include <VorskMAPI/VorskMAPIExceptions.h>
#include <VorskMAPI/VorskSession.h>
#include <VorskSecurity/VorskSecurityIDCache.h>
#include <VorskThread/VorskFunction.h>
#include <VorskThread/VorskThisThread.h>
#include <VorskThread/VorskThread.h>
#include <VorskWindows/VorskNTNetwork.h>
#include <VorskWindows/VorskService.h>
#include <VorskWindows/VorskWindowsExceptions.h>

#include <PlatformMAPI/MAPICodes.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskString.h>

#include <algorithm>
#include <exception>
#include <iterator>
#include <utility>

namespace Tolvan {

using VorskSecurity::NetworkID;

namespace FileSecurityCacheDetail {

bool IsGroupToExpand(const NetworkID& identity)
{
    return identity.IsLocalGroup() || identity.IsExchangeNetworkID();
}

void SortUnique(std::vector<NetworkID>& identities)
{
    std::sort(identities.begin(), identities.end());
    identities.erase(std::unique(identities.begin(), identities.end()), identities.end());
}

// The pairs of one group (or of one member) are found from a search for
// the key (group, before) (or (before, member)), which orders before all
// of them and is equal to none, and then read while they are equal to the
// wildcard key (group, empty): a search for the wildcard key itself would
// walk the whole run of its equal keys to find the run's start. Before:
// the mail-server identity of no server and no list, which orders before
// every other identity. After: an identifier one byte longer than the
// longest SID, which orders after the members of every group whose pairs
// it skips (a marker of a longer identifier is skipped by reading on).
const NetworkID& BeforeEveryIdentity()
{
    static const NetworkID before{std::u16string(), std::u16string()};
    return before;
}

const NetworkID& AfterEveryIdentity()
{
    static const NetworkID after = [] {
        Vorsk::ByteStreamBuf buffer;
        Vorsk::BinaryStream stream(buffer);
        const std::string sid(VorskSecurity::SecurityID::m_sMaxSIDSize + 1, '\xFF');
        stream << std::uint8_t{0} << std::uint8_t{1} << std::uint8_t{0} << std::u16string() << std::u16string()
               << static_cast<std::uint32_t>(VorskSecurity::SecurityID::Unknown)
               << static_cast<std::uint16_t>(sid.size()) << std::uint8_t{1};
        stream.Write(sid.data(), static_cast<std::uint32_t>(sid.size()));
        NetworkID identity;
        stream >> identity;
        return identity;
    }();
    return after;
}

// A wildcard key, encoded once, and the test whether the record at a
// position is equal to it in the tree's order.
template <class Order>
class WildcardRange {
public:
    explicit WildcardRange(const SecurityCachePair& key)
        : m_Key(VorskBTree::BTreeTraitsT<SecurityCachePair>::Size(key))
    {
        VorskBTree::BTreeTraitsT<SecurityCachePair>::Write(key, m_Key.data(), static_cast<std::uint32_t>(m_Key.size()));
    }

    template <class Iterator>
    bool Holds(const VorskBTree::BTree& tree, const Iterator& position) const
    {
        if (position.IsEnd())
            return false;
        const VorskBTree::BTree::CacheOperation scope(tree);
        const VorskBTree::Record found =
            tree.GetRecord(position.GetPosition().GetCurrentPage(), position.GetPosition().GetCurrentRecord());
        const VorskBTree::Record key{m_Key.data(), static_cast<std::uint32_t>(m_Key.size()), nullptr, 0};
        const Order order;
        return !order(found, key) && !order(key, found);
    }

private:
    std::vector<std::uint8_t> m_Key;
};

// Visits the pairs of a range: those from `at` up to `end` (the search
// for the key after the range) without looking, then any that still equal
// the range's wildcard key.
template <class Order, class Iterator, class Visit>
void VisitRange(const VorskBTree::BTree& tree, Iterator at, const Iterator& end, const SecurityCachePair& wildcard,
                Visit visit)
{
    for (; at != end; ++at)
        visit(at);
    const WildcardRange<Order> range(wildcard);
    for (; range.Holds(tree, at); ++at)
        visit(at);
}

// The first identity of the record at `position`: the group of a pair.
template <class Iterator>
NetworkID FirstOfPair(const VorskBTree::BTree& tree, const Iterator& position)
{
    const VorskBTree::BTree::CacheOperation scope(tree);
    const VorskBTree::Record record =
        tree.GetRecord(position.GetPosition().GetCurrentPage(), position.GetPosition().GetCurrentRecord());
    NetworkID identity;
    VorskBTree::BTreeTraitsT<NetworkID>::Read(identity, record.Key, record.KeySize);
    return identity;
}

} // namespace FileSecurityCacheDetail

FileSecurityCache::FileSecurityCache(const std::string& folder, ProfileReader profile, bool readOnly)
    : m_Profile(std::move(profile)), m_ReadOnly(readOnly)
{
    m_GroupSet = std::make_unique<SecurityCacheGroupSet>(folder, readOnly);
    m_MemberSet = std::make_unique<SecurityCacheMemberSet>(folder, readOnly);
    m_ExpansionQueue = std::make_unique<SecurityCacheExpansionQueue>(folder, readOnly);
    if (m_ExpansionQueue->Size() == 0)
        m_IdleEvent.Post();
    if (readOnly)
        return;
    m_Thread = std::make_unique<VorskThread::Thread>(
        "SecurityCache:ExpandThread", VorskThread::MakeFunction(this, &FileSecurityCache::ExpandThread));
    m_Thread->Run();
    const VorskThread::CriticalSectionLock queue(m_QueueLock);
    WakeForQueue();
}

FileSecurityCache::~FileSecurityCache()
{
    m_StopEvent.Post();
    // Waits for the thread, which ends at its next look at the stop event.
    m_Thread.reset();
    m_AddressBook.reset();
    m_Session.Reset();
}

// ---- Adding and reading --------------------------------------------------------------

void FileSecurityCache::AddNetworkIDs(const std::set<NetworkID>& identities)
{
    if (m_ReadOnly)
        return;
    const VorskThread::ReadLockScope cache(m_CacheLock);
    const VorskThread::CriticalSectionLock queue(m_QueueLock);
    bool queued = false;
    for (const NetworkID& identity : identities) {
        if (FileSecurityCacheDetail::IsGroupToExpand(identity) && !GroupAlreadyInCache(identity)) {
            m_ExpansionQueue->Insert(identity);
            queued = true;
        }
    }
    if (queued)
        WakeForQueue();
}

void FileSecurityCache::RetrieveLocalNetworkIDs(const std::vector<NetworkID>& identities,
                                                std::vector<NetworkID>& result)
{
    const VorskThread::ReadLockScope cache(m_CacheLock);
    result = identities;
    for (const NetworkID& identity : identities) {
        if (identity.IsLocalGroup())
            continue;
        const VorskThread::CriticalSectionLock sets(m_SetsLock);
        // One operation scope for the range: the records' scopes nest in it.
        const VorskBTree::BTree::CacheOperation scope(*m_MemberSet);
        FileSecurityCacheDetail::VisitRange<SecurityCacheUserSIDSort>(
            *m_MemberSet,
            m_MemberSet->LowerBound(SecurityCachePair(FileSecurityCacheDetail::BeforeEveryIdentity(), identity)),
            m_MemberSet->LowerBound(SecurityCachePair(FileSecurityCacheDetail::AfterEveryIdentity(), identity)),
            SecurityCachePair(NetworkID(), identity), [this, &result](const auto& pair) {
                result.push_back(FileSecurityCacheDetail::FirstOfPair(*m_MemberSet, pair));
            });
    }
    FileSecurityCacheDetail::SortUnique(result);
}

// ---- Refreshing --------------------------------------------------------------------

void FileSecurityCache::UpdateCache()
{
    if (m_ReadOnly)
        return;
    // In read mode, as every writer of the trees: the container's commit
    // holds the cache in write mode and must find the queue unchanged.
    const VorskThread::ReadLockScope cache(m_CacheLock);
    std::vector<NetworkID> groups;
    GetAllGroups(groups);
    VorskWindows::NTNetwork::ClearCache();
    VorskSecurity::SecurityIDCache::Clear();
    const VorskThread::CriticalSectionLock queue(m_QueueLock);
    for (const NetworkID& group : groups) {
        m_ExpansionQueue->Erase(group);
        m_ExpansionQueue->Insert(group);
    }
    if (!groups.empty())
        WakeForQueue();
}

void FileSecurityCache::UpdateMAPIProfile()
{
    m_Reconnect = true;
}

std::uint64_t FileSecurityCache::GetDiskSpaceUsed()
{
    const VorskThread::WriteLockScope cache(m_CacheLock);
    return m_GroupSet->GetDiskSpaceUsed() + m_MemberSet->GetDiskSpaceUsed() + m_ExpansionQueue->GetDiskSpaceUsed();
}

// ---- Commits -----------------------------------------------------------------------

void FileSecurityCache::Lock()
{
    m_CacheLock.WriteLock();
}

void FileSecurityCache::Unlock()
{
    m_CacheLock.WriteUnlock();
}

void FileSecurityCache::PreCommit()
{
    const VorskThread::CriticalSectionLock queue(m_QueueLock);
    const VorskThread::CriticalSectionLock sets(m_SetsLock);
    m_GroupSet->PreCommit();
    m_MemberSet->PreCommit();
    m_ExpansionQueue->PreCommit();
}

void FileSecurityCache::Commit()
{
    const VorskThread::CriticalSectionLock queue(m_QueueLock);
    const VorskThread::CriticalSectionLock sets(m_SetsLock);
    m_GroupSet->Commit();
    m_MemberSet->Commit();
    m_ExpansionQueue->Commit();
    WakeForQueue();
}

void FileSecurityCache::Rollback()
{
    const VorskThread::CriticalSectionLock queue(m_QueueLock);
    const VorskThread::CriticalSectionLock sets(m_SetsLock);
    m_GroupSet->Rollback();
    m_MemberSet->Rollback();
    m_ExpansionQueue->Rollback();
    WakeForQueue();
}

bool FileSecurityCache::WaitForExpansions(std::uint32_t milliseconds)
{
    if (!m_Thread)
        return GetExpansionQueueSize() == 0;
    return m_IdleEvent.Wait(milliseconds) == VorskThread::SIGNALED;
}

std::uint32_t FileSecurityCache::GetExpansionQueueSize()
{
    const VorskThread::ReadLockScope cache(m_CacheLock);
    const VorskThread::CriticalSectionLock queue(m_QueueLock);
    return m_ExpansionQueue->Size();
}

void FileSecurityCache::WakeForQueue()
{
    if (!m_Thread || m_ExpansionQueue->Size() == 0)
        return;
    m_IdleEvent.Reset();
    m_WorkEvent.Post();
}

// ---- The expansion thread ----------------------------------------------------------

void* FileSecurityCache::ExpandThread(void*)
{
    VorskThread::ThisThread::Priority(VorskThread::ThreadPriority::BELOW_NORMAL);
    const VorskThread::EventHandle events[2] = {m_StopEvent.Handle(), m_WorkEvent.Handle()};
    for (;;) {
        std::uint32_t index = 0;
        VorskThread::Event::WaitMultiple(events, 2, false, VorskThread::INFINITE, &index);
        if (m_StopEvent.Posted())
            return nullptr;
        NetworkID group;
        while (NextGroup(group)) {
            try {
                ExpandNetworkID(group);
            } catch (const Vorsk::BaseException&) {
                // One group's failure: its stored pairs stay as they were
                // and the thread goes on with the next group.
            } catch (const std::exception&) {
            }
        }
    }
}

bool FileSecurityCache::NextGroup(NetworkID& group)
{
    const VorskThread::ReadLockScope cache(m_CacheLock);
    const VorskThread::CriticalSectionLock queue(m_QueueLock);
    if (m_StopEvent.Posted() || m_ExpansionQueue->Size() == 0) {
        // Reset under the queue lock, under which work is signalled: a
        // group queued from now on sets the event again.
        m_WorkEvent.Reset();
        m_IdleEvent.Post();
        return false;
    }
    try {
        auto first = m_ExpansionQueue->Begin();
        group = *first;
        m_ExpansionQueue->Erase(first);
    } catch (const Vorsk::BaseException&) {
        // A queue that refuses changes (a commit found prepared when the
        // files were opened, not yet resolved): the container's Commit or
        // Rollback wakes the thread again.
        m_WorkEvent.Reset();
        return false;
    }
    return true;
}

void FileSecurityCache::ExpandNetworkID(const NetworkID& group)
{
    if (group.IsExchangeNetworkID()) {
        if (ConnectToExchange()) {
            std::vector<NetworkID> scratch;
            std::vector<NetworkID> path;
            ExpandExchangeGroup(group, scratch, path, true);
        }
        return;
    }
    std::vector<NetworkID> members;
    bool removed = false;
    try {
        GetNetworkUserForGroup(group, members);
    } catch (const VorskWindows::WindowsInvalidUserGroupException&) {
        removed = true;
    } catch (const VorskWindows::WindowsException&) {
        // The members read so far stand.
    }
    FileSecurityCacheDetail::SortUnique(members);
    UpdateNetworkIDDatabase(group, members, removed);
}

void FileSecurityCache::GetNetworkUserForGroup(const NetworkID& group, std::vector<NetworkID>& members) const
{
    const VorskSecurity::SecurityIDPtr& identifier = group.GetSIDSP();
    if (!identifier)
        return;
    const std::u16string& server =
        group.GetServerSIDSP() ? group.GetServerSIDSP()->GetDomain() : identifier->GetDomain();
    VorskSecurity::SecurityIDList found;
    VorskWindows::NTNetwork::GetMembersForLocalGroup(server, identifier->GetName(), found);
    members.reserve(members.size() + found.size());
    for (const VorskSecurity::SecurityIDPtr& member : found)
        members.emplace_back(member, server);
}

void FileSecurityCache::ExpandExchangeGroup(const NetworkID& group, std::vector<NetworkID>& result,
                                            std::vector<NetworkID>& path, bool taken)
{
    // A list already being expanded around this one closes a cycle: it has
    // no further members here.
    if (std::find(path.begin(), path.end(), group) != path.end())
        return;
    path.push_back(group);
    // The list the thread took from the queue is expanded whatever is
    // stored: it has just left the queue, where its new expansion was asked
    // for. A nested list is expanded when it is unknown or queued itself.
    bool need = taken;
    if (!need) {
        const VorskThread::ReadLockScope cache(m_CacheLock);
        const VorskThread::CriticalSectionLock queue(m_QueueLock);
        need = GroupNeedUpdate(group);
    }
    std::vector<NetworkID> members;
    bool removed = false;
    try {
        if (need) {
            VorskMAPI::EntryID entryId;
            entryId.SetEntryID(group.GetExchangeGroup());
            VorskMAPI::EntryIDVector users;
            VorskMAPI::EntryIDVector lists;
            try {
                m_AddressBook->GetDistributionList(entryId).GetContents(*m_AddressBook, users, lists);
            } catch (const VorskMAPI::MAPICOMException& error) {
                // The platform reports a list it cannot find this way.
                if (error.Error() == Platform::MAPI_E_NOT_FOUND)
                    throw VorskMAPI::EntryIDNotFoundException();
                throw;
            }
            const std::u16string server = Vorsk::ToLower(group.GetExchangeServer());
            for (const VorskMAPI::EntryIDPtr& list : lists) {
                std::u16string text;
                list->AsString(text);
                ExpandExchangeGroup(NetworkID(Vorsk::ToLower(text), server), members, path, false);
            }
            VorskSecurity::SecurityIDList accounts;
            m_AddressBook->GetSecurityIDsForUsers(users, accounts);
            for (const VorskSecurity::SecurityIDPtr& account : accounts)
                if (account && account->GetSize() != 0 && account->GetType() == VorskSecurity::SecurityID::User)
                    members.emplace_back(account, group.GetExchangeServer());
            result.insert(result.end(), members.begin(), members.end());
        } else {
            const VorskThread::ReadLockScope cache(m_CacheLock);
            const VorskThread::CriticalSectionLock sets(m_SetsLock);
            GetCurrentUsersForGroup(group, result);
        }
    } catch (const VorskMAPI::EntryIDNotFoundException&) {
        removed = true;
    } catch (const VorskMAPI::MAPICOMException&) {
        // The members read so far stand.
    }
    path.pop_back();
    if (need) {
        FileSecurityCacheDetail::SortUnique(members);
        UpdateNetworkIDDatabase(group, members, removed);
    }
}

bool FileSecurityCache::ConnectToExchange()
{
    if (m_Reconnect || !m_Session || !m_AddressBook) {
        try {
            m_AddressBook.reset();
            m_Session.Reset();
            bool interactive = false;
            try {
                interactive = VorskWindows::Service::GetProcessType() == VorskWindows::Service::RUNS_INTERACTIVE;
            } catch (const VorskWindows::WindowsException&) {
                // A process that cannot be examined runs as a service would.
            }
            Vorsk::SmartPtr<VorskMAPI::Session> session(new VorskMAPI::Session(!interactive));
            session->Logon(m_Profile());
            m_AddressBook = std::make_unique<VorskMAPI::AddressBook>(session->OpenAddressBook());
            m_Session = session;
            m_Reconnect = false;
        } catch (const VorskMAPI::MAPICOMException&) {
            m_AddressBook.reset();
            m_Session.Reset();
        }
    }
    return m_Session && m_AddressBook;
}

// ---- Storing a group ---------------------------------------------------------------

void FileSecurityCache::UpdateNetworkIDDatabase(const NetworkID& group, const std::vector<NetworkID>& members,
                                                bool removed)
{
    {
        const VorskThread::ReadLockScope cache(m_CacheLock);
        const VorskThread::CriticalSectionLock sets(m_SetsLock);
        std::vector<NetworkID> current;
        GetCurrentUsersForGroup(group, current);
        std::vector<NetworkID> added;
        std::vector<NetworkID> dropped;
        std::set_difference(members.begin(), members.end(), current.begin(), current.end(),
                            std::back_inserter(added));
        std::set_difference(current.begin(), current.end(), members.begin(), members.end(),
                            std::back_inserter(dropped));
        const bool addMarker = !removed && !UserAlreadyInCache(group, group);
        // Every record must fit before anything changes.
        const std::uint32_t largest = std::min(m_GroupSet->GetMaxRecordSize(), m_MemberSet->GetMaxRecordSize());
        const std::uint32_t groupSize = group.GetStreamedSize();
        for (const NetworkID& member : added)
            m_GroupSet->CheckRecordFits(groupSize + member.GetStreamedSize(), largest);
        if (addMarker)
            m_GroupSet->CheckRecordFits(2 * groupSize, largest);

        // What has been done, undone when a later step fails, so that the
        // group's pairs stay as they were.
        std::vector<NetworkID> undoRemoved;
        std::vector<NetworkID> undoAdded;
        try {
            for (const NetworkID& member : dropped) {
                RemoveGroupUserMapping(group, member);
                undoRemoved.push_back(member);
            }
            for (const NetworkID& member : added) {
                AddGroupUserMapping(group, member);
                undoAdded.push_back(member);
            }
            if (removed) {
                if (UserAlreadyInCache(group, group)) {
                    RemoveGroupUserMapping(group, group);
                    undoRemoved.push_back(group);
                }
            } else if (addMarker) {
                AddGroupUserMapping(group, group);
                undoAdded.push_back(group);
            }
        } catch (...) {
            try {
                for (const NetworkID& member : undoAdded)
                    RemoveGroupUserMapping(group, member);
                for (const NetworkID& member : undoRemoved)
                    AddGroupUserMapping(group, member);
            } catch (...) {
                // Nothing more can be done; the first failure is reported.
            }
            throw;
        }
    }
    const VorskThread::CriticalSectionLock queue(m_QueueLock);
    m_ExpansionQueue->Erase(group);
}

// ---- Lookups under the sets lock ---------------------------------------------------

bool FileSecurityCache::HasGroupPairs(const NetworkID& group)
{
    const VorskThread::CriticalSectionLock sets(m_SetsLock);
    const FileSecurityCacheDetail::WildcardRange<SecurityCacheGroupSIDSort> range(SecurityCachePair(group, NetworkID()));
    return range.Holds(*m_GroupSet,
                       m_GroupSet->LowerBound(SecurityCachePair(group, FileSecurityCacheDetail::BeforeEveryIdentity())));
}

bool FileSecurityCache::QueueHolds(const NetworkID& group)
{
    return m_ExpansionQueue->Find(group) != m_ExpansionQueue->End();
}

bool FileSecurityCache::GroupAlreadyInCache(const NetworkID& group)
{
    const VorskThread::CriticalSectionLock sets(m_SetsLock);
    return HasGroupPairs(group) || QueueHolds(group);
}

bool FileSecurityCache::GroupNeedUpdate(const NetworkID& group)
{
    const VorskThread::CriticalSectionLock sets(m_SetsLock);
    return !HasGroupPairs(group) || QueueHolds(group);
}

void FileSecurityCache::GetCurrentUsersForGroup(const NetworkID& group, std::vector<NetworkID>& result)
{
    const VorskThread::CriticalSectionLock sets(m_SetsLock);
    FileSecurityCacheDetail::VisitRange<SecurityCacheGroupSIDSort>(
        *m_GroupSet, m_GroupSet->LowerBound(SecurityCachePair(group, FileSecurityCacheDetail::BeforeEveryIdentity())),
        m_GroupSet->LowerBound(SecurityCachePair(group, FileSecurityCacheDetail::AfterEveryIdentity())),
        SecurityCachePair(group, NetworkID()), [&group, &result](const auto& pair) {
            if (pair->second != group)
                result.push_back(pair->second);
        });
}

void FileSecurityCache::GetAllGroups(std::vector<NetworkID>& groups)
{
    const VorskThread::ReadLockScope cache(m_CacheLock);
    const VorskThread::CriticalSectionLock sets(m_SetsLock);
    for (auto pair = m_GroupSet->Begin(); !pair.IsEnd();) {
        groups.push_back(FileSecurityCacheDetail::FirstOfPair(*m_GroupSet, pair));
        const FileSecurityCacheDetail::WildcardRange<SecurityCacheGroupSIDSort> range(
            SecurityCachePair(groups.back(), NetworkID()));
        pair = m_GroupSet->LowerBound(SecurityCachePair(groups.back(), FileSecurityCacheDetail::AfterEveryIdentity()));
        while (range.Holds(*m_GroupSet, pair))
            ++pair;
    }
}

void FileSecurityCache::RemoveGroupUserMapping(const NetworkID& group, const NetworkID& member)
{
    const VorskThread::CriticalSectionLock sets(m_SetsLock);
    const SecurityCachePair pair(group, member);
    m_GroupSet->Erase(pair);
    m_MemberSet->Erase(pair);
}

void FileSecurityCache::AddGroupUserMapping(const NetworkID& group, const NetworkID& member)
{
    const VorskThread::CriticalSectionLock sets(m_SetsLock);
    const SecurityCachePair pair(group, member);
    const bool inserted = m_GroupSet->Insert(pair).second;
    try {
        m_MemberSet->Insert(pair);
    } catch (...) {
        if (inserted)
            m_GroupSet->Erase(pair);
        throw;
    }
}

bool FileSecurityCache::UserAlreadyInCache(const NetworkID& group, const NetworkID& member)
{
    const VorskThread::ReadLockScope cache(m_CacheLock);
    const VorskThread::CriticalSectionLock sets(m_SetsLock);
    return m_GroupSet->Find(SecurityCachePair(group, member)) != m_GroupSet->End();
}

} // namespace Tolvan
