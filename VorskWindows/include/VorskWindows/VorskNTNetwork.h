#pragma once
// Questions about the network that turn names into access rights: domains
// and workgroups, servers and shares, the local computer's name and its
// Administrators group, the users and groups of a machine, the groups of a
// user and the members of a group.
//
// This computer is the only machine that answers. There are no domains:
// the domain and workgroup lists are empty, a domain controller is never
// found (WindowsInvalidDomainException, so every global query raises it),
// and any other machine raises WindowsInvalidDomainServerException. Local
// users and groups come from the account database (NSS): users are
// S-1-22-1-<uid>, groups S-1-22-2-<gid>, made from the ids, never by name;
// a group's members are the users it lists plus those whose primary group
// it is. The built-in Administrators group holds root and the members of
// the admin group (KYTO_ADMIN_GROUP, default "kyto-admin"); every local
// user is in the built-in Users group.
//
// Answers are cached for the life of the process; ClearCache forgets them
// all, a user's groups included. On a miss the answer is appended to the
// caller's list; on a hit the list is replaced by the cached copy. Callers
// pass empty lists.

#include <VorskWindows/VorskWindowsExport.h>

#include <VorskSecurity/VorskSecurityID.h>

#include <cstdint>
#include <string>
#include <vector>

namespace VorskWindows {

class VORSKWINDOWS_EXPORT NTNetwork {
public:
    enum DomainType : std::int32_t {
        DOMAIN_TYPE_NONE = 0,     // nothing answers for the name
        DOMAIN_TYPE_MACHINE = 1,  // a machine (here: this computer)
        DOMAIN_TYPE_DOMAIN = 2,
    };

    NTNetwork() = delete;

    static void GetDomains(std::vector<std::u16string>& domains);
    static void GetWorkGroups(std::vector<std::u16string>& workGroups);
    // No servers are known of any domain.
    static void GetDomainServers(const std::u16string& domain, std::vector<std::u16string>& servers);
    // This computer offers no shares; another machine raises
    // WindowsInvalidDomainServerException.
    static void GetServerShares(const std::u16string& server, std::vector<std::u16string>& shares);
    // Always WindowsInvalidDomainException.
    static void GetDomainController(const std::u16string& domain, std::u16string& controller, bool primary = false);
    // This computer's name, lower-cased.
    static const std::u16string& GetLocalComputerName();
    // The DNS domain of this computer (after the host name's first dot),
    // else "workgroup"; another machine raises
    // WindowsInvalidDomainServerException.
    static void GetDomainForMachine(const std::u16string& machine, std::u16string& domain);
    // DOMAIN_TYPE_MACHINE for "", "localhost" and this computer's name (any
    // case), DOMAIN_TYPE_NONE otherwise.
    static DomainType GetDomainType(const std::u16string& name);
    // "Administrators".
    static const std::u16string& GetLocalAdministratorGroupName();

    static void GetLocalUsers(const std::u16string& machine, VorskSecurity::SecurityIDList& users);
    static void GetGlobalUsers(const std::u16string& domain, VorskSecurity::SecurityIDList& users);
    // Administrators, Users, then every group of the account database.
    static void GetLocalGroups(const std::u16string& machine, VorskSecurity::SecurityIDList& groups);
    static void GetGlobalGroups(const std::u16string& domain, VorskSecurity::SecurityIDList& groups);
    // The groups of `user` (its primary and supplementary groups, Users, and
    // Administrators for an administrator); `domain` empty or this computer.
    // WindowsInvalidUserGroupException for an unknown user.
    static void GetLocalGroupsForUser(const std::u16string& machine, const std::u16string& domain,
                                      const std::u16string& user, VorskSecurity::SecurityIDList& groups);
    static void GetGlobalGroupsForUser(const std::u16string& domain, const std::u16string& user,
                                       VorskSecurity::SecurityIDList& groups);
    // WindowsInvalidUserGroupException for an unknown group.
    static void GetMembersForLocalGroup(const std::u16string& machine, const std::u16string& group,
                                        VorskSecurity::SecurityIDList& members);
    static void GetMembersForGlobalGroup(const std::u16string& domain, const std::u16string& group,
                                         VorskSecurity::SecurityIDList& members);

    static void ClearCache();

private:
    struct Caches;
    static Caches& State();
};

} // namespace VorskWindows
