#pragma once
// The container's security cache: the members of the groups that a
// caller's own identities do not name.
//
// A caller's identities name the caller's user and the groups its account
// belongs to, but documents may also grant or deny access to groups of
// another kind: machine-local groups (on this system: the Unix groups,
// S-1-22-2-<gid>, of this machine) and mail-server distribution lists.
// The cache keeps, on disk (FileSecurityCacheTrees.h), which identities
// are members of such groups, refreshes them on its own thread
// "SecurityCache:ExpandThread", and widens a caller's identities with every
// cached group that has one of them as a member.
//
// A group to expand is a NetworkID for which IsLocalGroup() or
// IsExchangeNetworkID() holds; every other identity is a plain one.
//
// Expansion. Groups that documents name and the cache does not know are
// queued (AddNetworkIDs); UpdateCache queues every known group again. The
// thread takes one group at a time, asks for its members outside every
// lock (the account database for a local group, the address book of the
// mail session for a list, whose nested lists are flattened into it and
// stored in their own right as well), and then stores the difference with
// the stored members under the locks, with the group marker (G, G). A
// group that no longer exists loses every pair and its marker. A query
// error leaves the members read so far, often none, as the group's
// members. Any other failure of one group (a pair too long for a record,
// a full disk) leaves that group's stored pairs as they were; the group
// leaves the queue and the thread goes on.
//
// Durability. The trees change in place as the thread works; the changes
// become durable only through the container's commit: Lock, PreCommit,
// Commit, Unlock (its recovery: Lock, Commit or Rollback, Unlock). Between
// Lock and Unlock the thread, queries and additions wait. After Commit or
// Rollback a non-empty queue wakes the thread, so a queue found when the
// files were opened is worked off once the container has resolved them.
//
// Locks, in this order: the cache lock (reader-writer: every reader and
// writer of the trees holds it in read mode, Lock and GetDiskSpaceUsed in
// write mode), the queue lock (the expansion queue and the work event),
// the sets lock (both pair sets). No operation takes them in another
// order.
//
// A read-only cache starts no thread and never changes its files:
// AddNetworkIDs and UpdateCache do nothing, and Commit and Rollback are
// refused by the trees.

#include <KeywordIndexEngine/KeywordIndexEngineExport.h>

#include <VorskSecurity/VorskNetworkID.h>
#include <VorskThread/VorskEventSemaphore.h>
#include <VorskThread/VorskReadWriteSemaphore.h>

#include <VorskBase/VorskSmartPtr.h>
#include <VorskMem/VorskCriticalSection.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace VorskMAPI {
class AddressBook;
class Session;
} // namespace VorskMAPI

namespace VorskThread {
class Thread;
} // namespace VorskThread

namespace Tolvan {

class SecurityCacheGroupSet;
class SecurityCacheMemberSet;
class SecurityCacheExpansionQueue;
class SecurityCacheNetworkIDSort;
class SecurityCacheGroupSIDSort;
class SecurityCacheUserSIDSort;

class KEYWORDINDEXENGINE_EXPORT FileSecurityCache : public Vorsk::RefCounted {
public:
    using GroupSIDSort = SecurityCacheGroupSIDSort;
    using UserSIDSort = SecurityCacheUserSIDSort;
    using NetworkIDSort = SecurityCacheNetworkIDSort;
    // Reads the mail profile of the container's settings, under their lock.
    using ProfileReader = std::function<std::u16string()>;

    // Takes the container's settings (anything with GetIndexFilesPathAsString,
    // GetMapiProfile, ReadLock and ReadUnlock, such as the container's
    // settings record), which must outlive the cache: the folder is read
    // once, the mail profile at every new logon.
    template <class ContainerConfig>
    FileSecurityCache(const ContainerConfig& config, bool readOnly)
        : FileSecurityCache(ReadFolder(config), MakeProfileReader(config), readOnly)
    {
    }
    // The same from the folder of the three files (UTF-8) and the reader of
    // the mail profile. Opens or creates the group set, the member set and
    // the expansion queue, in that order; unless read-only, starts the
    // thread, which works off a queue left by an earlier run at once.
    FileSecurityCache(const std::string& folder, ProfileReader profile, bool readOnly);
    // Stops the thread and waits for it; commits nothing.
    ~FileSecurityCache() override;

    FileSecurityCache(const FileSecurityCache&) = delete;
    FileSecurityCache& operator=(const FileSecurityCache&) = delete;

    // Queues every group to expand of the set that is neither stored nor
    // queued, and wakes the thread when one was.
    void AddNetworkIDs(const std::set<VorskSecurity::NetworkID>& identities);
    // The identities plus the group of every stored pair whose member is
    // one of them (local groups among the identities are not looked up),
    // sorted and without duplicates. One level deep: the groups added are
    // not looked up in turn.
    void RetrieveLocalNetworkIDs(const std::vector<VorskSecurity::NetworkID>& identities,
                                 std::vector<VorskSecurity::NetworkID>& result);
    // Forgets the platform's cached accounts and queues every known group
    // for a new expansion; wakes the thread when there was one.
    void UpdateCache();
    // The next list expansion logs on again, with the profile then set.
    void UpdateMAPIProfile();
    // The bytes of the three files.
    std::uint64_t GetDiskSpaceUsed();

    // The cache lock in write mode, for the container's commit.
    void Lock();
    void Unlock();
    // The operation of the group set, the member set and the queue, in that
    // order, under the queue lock and the sets lock.
    void PreCommit();
    void Commit();
    void Rollback();

    // Waits until the queue is empty and the thread has stored its last
    // group (INFINITE: without limit); true when it is so. Without a
    // thread, whether the queue is empty.
    bool WaitForExpansions(std::uint32_t milliseconds);
    // The number of groups waiting for an expansion.
    std::uint32_t GetExpansionQueueSize();

private:
    // Holds the settings' read lock for one scope.
    template <class ContainerConfig>
    class ConfigReadLock {
    public:
        explicit ConfigReadLock(const ContainerConfig& config) : m_Config(config) { m_Config.ReadLock(); }
        ~ConfigReadLock() { m_Config.ReadUnlock(); }
        ConfigReadLock(const ConfigReadLock&) = delete;
        ConfigReadLock& operator=(const ConfigReadLock&) = delete;

    private:
        const ContainerConfig& m_Config;
    };
    template <class ContainerConfig>
    static std::string ReadFolder(const ContainerConfig& config)
    {
        const ConfigReadLock<ContainerConfig> hold(config);
        return config.GetIndexFilesPathAsString();
    }
    template <class ContainerConfig>
    static ProfileReader MakeProfileReader(const ContainerConfig& config)
    {
        return [&config] {
            const ConfigReadLock<ContainerConfig> hold(config);
            return std::u16string(config.GetMapiProfile());
        };
    }

    // The thread body and one group's expansion.
    void* ExpandThread(void*);
    // Takes the first queued group; false (and the thread idles) when the
    // queue is empty or stopping.
    bool NextGroup(VorskSecurity::NetworkID& group);
    void ExpandNetworkID(const VorskSecurity::NetworkID& group);
    // `path`: the lists being expanded around this one (cycle guard);
    // `taken`: the list the thread took from the queue.
    void ExpandExchangeGroup(const VorskSecurity::NetworkID& group, std::vector<VorskSecurity::NetworkID>& result,
                             std::vector<VorskSecurity::NetworkID>& path, bool taken);
    void GetNetworkUserForGroup(const VorskSecurity::NetworkID& group,
                                std::vector<VorskSecurity::NetworkID>& members) const;
    bool ConnectToExchange();
    // Stores `members` (sorted, unique) as the group's members; all or
    // nothing.
    void UpdateNetworkIDDatabase(const VorskSecurity::NetworkID& group,
                                 const std::vector<VorskSecurity::NetworkID>& members, bool removed);

    // Under the sets lock (and the queue lock for the queue's part).
    bool GroupAlreadyInCache(const VorskSecurity::NetworkID& group);
    bool GroupNeedUpdate(const VorskSecurity::NetworkID& group);
    bool HasGroupPairs(const VorskSecurity::NetworkID& group);
    bool QueueHolds(const VorskSecurity::NetworkID& group);
    void GetCurrentUsersForGroup(const VorskSecurity::NetworkID& group, std::vector<VorskSecurity::NetworkID>& result);
    void GetAllGroups(std::vector<VorskSecurity::NetworkID>& groups);
    void RemoveGroupUserMapping(const VorskSecurity::NetworkID& group, const VorskSecurity::NetworkID& member);
    void AddGroupUserMapping(const VorskSecurity::NetworkID& group, const VorskSecurity::NetworkID& member);
    bool UserAlreadyInCache(const VorskSecurity::NetworkID& group, const VorskSecurity::NetworkID& member);

    // Under the queue lock: wakes the thread (work event set, idle event
    // reset) when the queue holds something.
    void WakeForQueue();

    mutable VorskThread::ReadWriteSemaphore m_CacheLock;
    const ProfileReader m_Profile;
    const bool m_ReadOnly;
    std::atomic<bool> m_Reconnect{true};
    Vorsk::SmartPtr<VorskMAPI::Session> m_Session;
    std::unique_ptr<VorskMAPI::AddressBook> m_AddressBook;

    std::unique_ptr<SecurityCacheGroupSet> m_GroupSet;
    std::unique_ptr<SecurityCacheMemberSet> m_MemberSet;
    VorskThread::CriticalSection m_SetsLock{4000};
    std::unique_ptr<SecurityCacheExpansionQueue> m_ExpansionQueue;
    VorskThread::CriticalSection m_QueueLock{4000};

    // Manual-reset, not signalled. The idle event is set while the thread
    // waits with an empty queue.
    VorskThread::EventSemaphore m_StopEvent{true, false};
    VorskThread::EventSemaphore m_WorkEvent{true, false};
    VorskThread::EventSemaphore m_IdleEvent{true, false};
    std::unique_ptr<VorskThread::Thread> m_Thread;
};

} // namespace Tolvan
