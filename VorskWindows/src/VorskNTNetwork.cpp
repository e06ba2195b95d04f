/*
 * Answers questions about users, groups and domains from the account database of this machine,
 * which is the only machine it accepts. A local query first normalises or checks the machine name,
 * then looks in a process-wide cache, and only on a miss reads the database, turns the accounts
 * into security identifiers and stores the list. Queries about a domain end in
 * GetDomainController, which throws. Cached answers stay until ClearCache, so changes to the
 * accounts are not seen before that.
 */
#include <VorskWindows/VorskNTNetwork.h>

#include <VorskWindows/VorskWindowsExceptions.h>

#include <VorskSecurity/VorskSecurityIDCache.h>

#include <Platform/Accounts.h>
#include <Platform/ComputerName.h>
#include <Platform/Credentials.h>
#include <Platform/Utf8.h>

#include <VorskBase/VorskString.h>
#include <VorskThread/VorskReadWriteSemaphore.h>

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <map>
#include <utility>

namespace VorskWindows {

using VorskSecurity::SecurityIDCache;
using VorskSecurity::SecurityIDList;

// Each lock guards the maps declared below it, up to the next lock. m_UsersLock therefore covers
// the groups of a user as well as the user list, and m_GroupsLock covers the members of a group.
struct NTNetwork::Caches {
    using Pair = std::pair<std::u16string, std::u16string>;

    VorskThread::ReadWriteSemaphore m_DomainCacheLock;
    std::map<std::u16string, DomainType> m_mDomainTypeCache;

    VorskThread::ReadWriteSemaphore m_UsersLock;
    std::map<std::u16string, SecurityIDList> m_mUsersCache;
    std::map<Pair, SecurityIDList> m_mUsersGroupsCache;

    VorskThread::ReadWriteSemaphore m_GroupsLock;
    std::map<std::u16string, SecurityIDList> m_mLocalGroupsCache;
    std::map<Pair, SecurityIDList> m_mGroupsLocalMemberCache;
};

namespace NTNetworkDetail {

// The name of a local machine, lower-cased ("" and "localhost" are this
// computer); WindowsInvalidDomainServerException for another machine.
std::u16string LocalMachine(const std::u16string& machine)
{
    // The result is the same name for every accepted spelling, so cache keys built from it share
    // one entry.
    if (!Platform::IsLocalMachine(machine))
        throw WindowsInvalidDomainServerException();
    return NTNetwork::GetLocalComputerName();
}

// Looks `key` up under the read lock: a hit replaces `list`.
template <class Map, class Key>
bool FromCache(VorskThread::ReadWriteSemaphore& lock, const Map& cache, const Key& key, SecurityIDList& list)
{
    // The list is copied while the lock is held, since ClearCache may empty the map as soon as it
    // is released. On a miss the list is left as it was.
    VorskThread::ReadLockScope hold(lock);
    const auto found = cache.find(key);
    if (found == cache.end())
        return false;
    list = found->second;
    return true;
}

// Appends `found` to `list` and keeps a copy of the whole list (an entry
// made meanwhile by another thread stays).
template <class Map, class Key>
void ToCache(VorskThread::ReadWriteSemaphore& lock, Map& cache, const Key& key, SecurityIDList& list,
             const SecurityIDList& found)
{
    list.insert(list.end(), found.begin(), found.end());
    VorskThread::WriteLockScope hold(lock);
    // emplace does nothing when the key exists, so two threads that missed together both succeed
    // and the first one's list is kept.
    cache.emplace(key, list);
}

VorskSecurity::SecurityIDPtr FromSid(const Platform::SidBytes& sid, const std::u16string& machine)
{
    return SecurityIDCache::CreateSecurityIDFromPSID(sid.data(), sid.size(), machine);
}

// The well-known identifier S-1-5-32-544 of the built-in administrators group; Users below ends in
// 545 instead.
Platform::SidBytes Administrators()
{
    return Platform::MakeSid(Platform::SID_AUTHORITY_NT, {Platform::SID_BUILTIN_DOMAIN, 544});
}

Platform::SidBytes Users()
{
    return Platform::MakeSid(Platform::SID_AUTHORITY_NT, {Platform::SID_BUILTIN_DOMAIN, 545});
}

// A user of the account database by name, as given, else lower-cased.
int FindUser(const std::u16string& name, Platform::UserAccount& user)
{
    const std::string narrow = Platform::NarrowToUtf8(name);
    int error = Platform::FindUser(narrow, user);
    // Only a missing name is tried again: "Operator" is looked up as it stands, then as
    // "operator". Other errors go back to the caller at once.
    if (error == ENOENT)
        error = Platform::FindUser(Platform::NarrowToUtf8(Vorsk::ToLower(name)), user);
    return error;
}

int FindGroup(const std::u16string& name, Platform::GroupAccount& group)
{
    const std::string narrow = Platform::NarrowToUtf8(name);
    int error = Platform::FindGroup(narrow, group);
    if (error == ENOENT)
        error = Platform::FindGroup(Platform::NarrowToUtf8(Vorsk::ToLower(name)), group);
    return error;
}

// The users whose primary group is `gid` or whom `names` lists, each once,
// in database order then list order.
int MembersOf(std::uint32_t gid, const std::vector<std::string>& names, std::vector<std::uint32_t>& uids)
{
    std::vector<Platform::UserAccount> users;
    if (const int error = Platform::ListUsers(users))
        return error;
    // Checking uids for each candidate also covers what the caller put there before the call, such
    // as root's 0, so nobody is listed twice.
    for (const Platform::UserAccount& user : users)
        if (user.gid == gid && std::find(uids.begin(), uids.end(), user.uid) == uids.end())
            uids.push_back(user.uid);
    for (const std::string& name : names) {
        Platform::UserAccount user;
        // A listed name without an account is skipped and does not fail the call. The search is by
        // uid, so two names for the same uid count once.
        if (Platform::FindUser(name, user) == 0 && std::find(uids.begin(), uids.end(), user.uid) == uids.end())
            uids.push_back(user.uid);
    }
    return 0;
}

bool IsAdministratorsName(const std::u16string& group)
{
    const std::u16string lower = Vorsk::ToLower(group);
    // The built-in group is known with and without its domain prefix, in upper or lower case.
    return lower == u"administrators" || lower == u"builtin\\administrators";
}

} // namespace NTNetworkDetail

NTNetwork::Caches& NTNetwork::State()
{
    static Caches caches;
    return caches;
}

// There are no domains to report: the caller's list stays as it is and no error is raised. Work
// groups and domain servers are answered in the same way.
void NTNetwork::GetDomains(std::vector<std::u16string>&)
{
}

void NTNetwork::GetWorkGroups(std::vector<std::u16string>&)
{
}

void NTNetwork::GetDomainServers(const std::u16string&, std::vector<std::u16string>&)
{
}

void NTNetwork::GetServerShares(const std::u16string& server, std::vector<std::u16string>&)
{
    // Called only for its check: another machine throws, while this one leaves the list of shares
    // unchanged.
    NTNetworkDetail::LocalMachine(server);
}

// Throws for every domain, after emptying the output. The global user and group queries call it
// for that exception, so none of them returns normally or touches its list.
void NTNetwork::GetDomainController(const std::u16string&, std::u16string& controller, bool)
{
    controller.clear();
    throw WindowsInvalidDomainException();
}

const std::u16string& NTNetwork::GetLocalComputerName()
{
    return VorskSecurity::SecurityID::GetComputerName();
}

void NTNetwork::GetDomainForMachine(const std::u16string& machine, std::u16string& domain)
{
    NTNetworkDetail::LocalMachine(machine);
    char name[HOST_NAME_MAX + 1] = {};
    std::string host;
    // One byte less than the buffer is offered, so the zero at the end survives even when a long
    // name is cut without a terminator.
    if (::gethostname(name, sizeof name - 1) == 0)
        host = name;
    const std::size_t dot = host.find('.');
    // Takes what follows the first dot, in lower case: "pc.Lab.Local" gives "lab.local". A name
    // without a dot, one that ends at its first dot, and a failed gethostname all give
    // "workgroup".
    domain = dot != std::string::npos && dot + 1 < host.size() ? Vorsk::ToLower(Platform::WidenUtf8(host.substr(dot + 1)))
                                                                : u"workgroup";
}

NTNetwork::DomainType NTNetwork::GetDomainType(const std::u16string& name)
{
    Caches& caches = State();
    const std::u16string key = Vorsk::ToLower(name);
    {
        // The block ends the read lock before the write lock is taken further down, so this thread
        // does not hold both at once. Another thread may work out the same type in between, which
        // is harmless because emplace keeps the first entry.
        VorskThread::ReadLockScope hold(caches.m_DomainCacheLock);
        if (const auto found = caches.m_mDomainTypeCache.find(key); found != caches.m_mDomainTypeCache.end())
            return found->second;
    }
    // rfind from position 0 tests only the start of the name. A name that begins with two
    // backslashes, or is just ".", gets no type even where it means this computer.
    const DomainType type = Platform::IsLocalMachine(name) && name.rfind(u"\\\\", 0) != 0 && name != u"."
                                ? DOMAIN_TYPE_MACHINE
                                : DOMAIN_TYPE_NONE;
    VorskThread::WriteLockScope hold(caches.m_DomainCacheLock);
    caches.m_mDomainTypeCache.emplace(key, type);
    return type;
}

const std::u16string& NTNetwork::GetLocalAdministratorGroupName()
{
    static const std::u16string name = u"Administrators";
    return name;
}

void NTNetwork::GetLocalUsers(const std::u16string& machine, SecurityIDList& users)
{
    Caches& caches = State();
    const std::u16string name = NTNetworkDetail::LocalMachine(machine);
    // The key is the normalised name, so an empty machine name and "localhost" use the same cached
    // list.
    const std::u16string server = u"\\\\" + name;
    if (NTNetworkDetail::FromCache(caches.m_UsersLock, caches.m_mUsersCache, server, users))
        return;
    std::vector<Platform::UserAccount> accounts;
    // Throwing here leaves both the caller's list and the cache untouched, because the results are
    // gathered in found first.
    if (const int error = Platform::ListUsers(accounts))
        error == EACCES ? throw WindowsAccessDeniedException() : throw WindowsQueryUsersException();
    SecurityIDList found;
    for (const Platform::UserAccount& account : accounts)
        found.push_back(NTNetworkDetail::FromSid(Platform::UserSid(account.uid), name));
    NTNetworkDetail::ToCache(caches.m_UsersLock, caches.m_mUsersCache, server, users, found);
}

void NTNetwork::GetGlobalUsers(const std::u16string& domain, SecurityIDList&)
{
    std::u16string controller;
    GetDomainController(Vorsk::ToLower(domain), controller);
}

void NTNetwork::GetLocalGroups(const std::u16string& machine, SecurityIDList& groups)
{
    Caches& caches = State();
    const std::u16string name = NTNetworkDetail::LocalMachine(machine);
    const std::u16string server = u"\\\\" + name;
    if (NTNetworkDetail::FromCache(caches.m_GroupsLock, caches.m_mLocalGroupsCache, server, groups))
        return;
    std::vector<Platform::GroupAccount> accounts;
    if (const int error = Platform::ListGroups(accounts))
        error == EACCES ? throw WindowsAccessDeniedException() : throw WindowsQueryGroupsException();
    // The two built-in groups come first; they are added here and do not depend on the group
    // database.
    SecurityIDList found{NTNetworkDetail::FromSid(NTNetworkDetail::Administrators(), name),
                         NTNetworkDetail::FromSid(NTNetworkDetail::Users(), name)};
    for (const Platform::GroupAccount& account : accounts)
        found.push_back(NTNetworkDetail::FromSid(Platform::GroupSid(account.gid), name));
    NTNetworkDetail::ToCache(caches.m_GroupsLock, caches.m_mLocalGroupsCache, server, groups, found);
}

void NTNetwork::GetGlobalGroups(const std::u16string& domain, SecurityIDList&)
{
    std::u16string controller;
    GetDomainController(Vorsk::ToLower(domain), controller);
}

void NTNetwork::GetLocalGroupsForUser(const std::u16string& machine, const std::u16string& domain,
                                      const std::u16string& user, SecurityIDList& groups)
{
    Caches& caches = State();
    const std::u16string name = NTNetworkDetail::LocalMachine(machine);
    // The domain is part of the key: domain "HOST" with user "Operator" gives "host\operator", and
    // without a domain just "operator".
    const std::u16string account =
        domain.empty() ? Vorsk::ToLower(user) : Vorsk::ToLower(domain) + u"\\" + Vorsk::ToLower(user);
    const Caches::Pair key{Vorsk::ToLower(machine), account};
    if (NTNetworkDetail::FromCache(caches.m_UsersLock, caches.m_mUsersGroupsCache, key, groups))
        return;
    // Checked only after a cache miss. That is enough, since a call that throws here stores
    // nothing under its key.
    if (!domain.empty() && !Platform::IsLocalMachine(domain))
        throw WindowsInvalidUserGroupException();
    Platform::UserAccount found;
    // An unknown user is reported as an invalid name; other failures count as a failed query.
    if (const int error = NTNetworkDetail::FindUser(user, found))
        error == ENOENT ? throw WindowsInvalidUserGroupException() : throw WindowsQueryGroupsException();
    Platform::Credentials credentials{found.uid, found.gid, {}};
    // Fills credentials.groups, which both the loop and IsAdministrator below depend on, so it has
    // to come before them.
    if (Platform::UserGroupIds(found.name, found.gid, credentials.groups) != 0)
        throw WindowsQueryGroupsException();
    SecurityIDList list;
    for (std::uint32_t gid : credentials.groups)
        list.push_back(NTNetworkDetail::FromSid(Platform::GroupSid(gid), name));
    // Every account found belongs to the built-in users; the administrators are added only when
    // the credentials qualify.
    list.push_back(NTNetworkDetail::FromSid(NTNetworkDetail::Users(), name));
    if (Platform::IsAdministrator(credentials))
        list.push_back(NTNetworkDetail::FromSid(NTNetworkDetail::Administrators(), name));
    NTNetworkDetail::ToCache(caches.m_UsersLock, caches.m_mUsersGroupsCache, key, groups, list);
}

void NTNetwork::GetGlobalGroupsForUser(const std::u16string& domain, const std::u16string&, SecurityIDList&)
{
    std::u16string controller;
    GetDomainController(Vorsk::ToLower(domain), controller);
}

void NTNetwork::GetMembersForLocalGroup(const std::u16string& machine, const std::u16string& group,
                                        SecurityIDList& members)
{
    Caches& caches = State();
    const std::u16string name = NTNetworkDetail::LocalMachine(machine);
    const Caches::Pair key{u"\\\\" + name, Vorsk::ToLower(group)};
    if (NTNetworkDetail::FromCache(caches.m_GroupsLock, caches.m_mGroupsLocalMemberCache, key, members))
        return;
    std::vector<std::uint32_t> uids;
    Platform::GroupAccount account;
    int error = NTNetworkDetail::FindGroup(group, account);
    // The database is asked first, so a real group called "administrators" wins over the built-in
    // meaning.
    if (error == ENOENT && NTNetworkDetail::IsAdministratorsName(group)) {
        // Root, then the admin group's members.
        uids.push_back(0);
        error = Platform::FindGroup(Platform::AdminGroupName(), account);
        if (error == ENOENT) {
            // A system without the admin group is no error: root alone is the answer.
            account = {};
            error = 0;
        } else if (error == 0) {
            error = NTNetworkDetail::MembersOf(account.gid, account.members, uids);
        }
    } else if (error == 0) {
        error = NTNetworkDetail::MembersOf(account.gid, account.members, uids);
    }
    // Reached with ENOENT when neither the database nor the built-in name matched.
    if (error == ENOENT)
        throw WindowsInvalidUserGroupException();
    if (error != 0)
        error == EACCES ? throw WindowsAccessDeniedException() : throw WindowsQueryMembersException();
    SecurityIDList found;
    for (std::uint32_t uid : uids)
        found.push_back(NTNetworkDetail::FromSid(Platform::UserSid(uid), name));
    NTNetworkDetail::ToCache(caches.m_GroupsLock, caches.m_mGroupsLocalMemberCache, key, members, found);
}

void NTNetwork::GetMembersForGlobalGroup(const std::u16string& domain, const std::u16string&, SecurityIDList&)
{
    std::u16string controller;
    GetDomainController(domain, controller);
}

// The locks are taken one after another and never together, so there is no order between them to
// keep. A query running meanwhile may find one cache emptied and another still full, or fill one
// again.
void NTNetwork::ClearCache()
{
    Caches& caches = State();
    {
        VorskThread::WriteLockScope hold(caches.m_DomainCacheLock);
        caches.m_mDomainTypeCache.clear();
    }
    {
        VorskThread::WriteLockScope hold(caches.m_UsersLock);
        caches.m_mUsersCache.clear();
        caches.m_mUsersGroupsCache.clear();
    }
    VorskThread::WriteLockScope hold(caches.m_GroupsLock);
    caches.m_mLocalGroupsCache.clear();
    caches.m_mGroupsLocalMemberCache.clear();
}

} // namespace VorskWindows
