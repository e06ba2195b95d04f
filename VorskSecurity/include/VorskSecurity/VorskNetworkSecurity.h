#pragma once
// Who a process or thread is: the user and groups parts of its token, and
// their security identifiers.
//
// A token handle is a descriptor on the kernel's status file of the
// process, or of the calling thread while it impersonates someone (a
// thread that does not has no token: opening it fails with ENODATA). The
// user part is the identifier S-1-22-1-<euid>; the groups part the primary
// and supplementary groups followed by the identifiers every local caller
// holds (see Platform/Credentials.h). Identifiers come from the identity
// cache, resolved on this computer.
//
// Every failed open or read raises SecurityException with catalogue entry
// 1 ("Unable to get the process information.") and the system error.

#include <VorskSecurity/VorskSecurityExport.h>
#include <VorskSecurity/VorskSecurityID.h>

#include <VorskBase/VorskHandle.h>
#include <VorskBase/VorskSmartPtr.h>

#include <cstdint>
#include <vector>

namespace Platform {
struct Credentials;
}

namespace VorskSecurity {

// A SID in the platform's binary layout.
using SIDBytes = std::vector<std::uint8_t>;

class VORSKSECURITY_EXPORT UserSecurityToken : public Vorsk::RefCounted {
public:
    explicit UserSecurityToken(SIDBytes user) : m_User(std::move(user)) {}
    // The user's SID.
    const SIDBytes& Token() const noexcept { return m_User; }

private:
    SIDBytes m_User;
};

class VORSKSECURITY_EXPORT GroupsSecurityToken : public Vorsk::RefCounted {
public:
    explicit GroupsSecurityToken(std::vector<SIDBytes> groups) : m_Groups(std::move(groups)) {}
    // The groups' SIDs, in the token's order.
    const std::vector<SIDBytes>& Token() const noexcept { return m_Groups; }

private:
    std::vector<SIDBytes> m_Groups;
};

using UserSecurityTokenPtr = Vorsk::SmartPtr<UserSecurityToken>;
using GroupsSecurityTokenPtr = Vorsk::SmartPtr<GroupsSecurityToken>;

class VORSKSECURITY_EXPORT NetworkSecurity {
public:
    NetworkSecurity() = delete;

    static UserSecurityTokenPtr GetCurrentProcessUserToken();
    static UserSecurityTokenPtr GetCurrentThreadUserToken();
    static GroupsSecurityTokenPtr GetCurrentProcessGroupsToken();
    static GroupsSecurityTokenPtr GetCurrentThreadGroupsToken();

    // Open the token of the process or of the calling thread into `token`.
    static void GetCurrentProcessHandle(Vorsk::Handle& token);
    static void GetCurrentThreadHandle(Vorsk::Handle& token);

    static UserSecurityTokenPtr GetUserToken(const Vorsk::Handle& token);
    static GroupsSecurityTokenPtr GetGroupsToken(const Vorsk::Handle& token);
    // The tokens of credentials known otherwise (a pipe peer's, from the
    // kernel).
    static UserSecurityTokenPtr GetUserToken(const Platform::Credentials& credentials);
    static GroupsSecurityTokenPtr GetGroupsToken(const Platform::Credentials& credentials);

    static SecurityIDPtr GetUserSID(const UserSecurityToken& token);
    // Appends the groups' identifiers in the token's order; a group whose
    // identifier cannot be made is left out. The list is not emptied.
    static void GetGroupsSIDs(const GroupsSecurityToken& token, SecurityIDList& identities);
    // Appends the user's identifier, then the groups'.
    static void GetSIDs(const UserSecurityToken& user, const GroupsSecurityToken& groups, SecurityIDList& identities);

private:
    [[noreturn]] static void Throw(int errorCode);
    static void ReadCredentials(const Vorsk::Handle& token, Platform::Credentials& credentials);
};

} // namespace VorskSecurity
