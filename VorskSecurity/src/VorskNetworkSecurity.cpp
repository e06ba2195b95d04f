/*
 * Gets the user and groups behind a process or thread token, first as security tokens and then as
 * identifiers. A token is opened into a handle, its credentials are read, and the identifiers in
 * them are wrapped in token objects, which the SID methods resolve through the cache. Platform
 * errors come back as codes, and each nonzero one is passed to Throw.
 */
#include <VorskSecurity/VorskNetworkSecurity.h>

#include <VorskSecurity/VorskSecurityExceptions.h>
#include <VorskSecurity/VorskSecurityIDCache.h>

#include <Platform/Credentials.h>

namespace VorskSecurity {

void NetworkSecurity::Throw(int errorCode)
{
    VORSK_THROW_PROCESS_INFORMATION_ERROR(errorCode);
}

void NetworkSecurity::GetCurrentProcessHandle(Vorsk::Handle& token)
{
    int descriptor = -1;
    if (const int error = Platform::OpenProcessToken(descriptor))
        Throw(error);
    // Set only once the open has succeeded, so on failure the caller's handle keeps its value.
    token = descriptor;
}

void NetworkSecurity::GetCurrentThreadHandle(Vorsk::Handle& token)
{
    int descriptor = -1;
    if (const int error = Platform::OpenThreadToken(descriptor))
        Throw(error);
    token = descriptor;
}

void NetworkSecurity::ReadCredentials(const Vorsk::Handle& token, Platform::Credentials& credentials)
{
    // An unset handle is reported like a bad descriptor, without calling the platform.
    if (!token.IsValid())
        Throw(EBADF);
    if (const int error = Platform::ReadToken(token.Ref(), credentials))
        Throw(error);
}

// Reads the credentials anew on each call. To take user and groups from one and the same reading,
// call ReadCredentials once and use the overloads that accept its result.
UserSecurityTokenPtr NetworkSecurity::GetUserToken(const Vorsk::Handle& token)
{
    Platform::Credentials credentials;
    ReadCredentials(token, credentials);
    return GetUserToken(credentials);
}

GroupsSecurityTokenPtr NetworkSecurity::GetGroupsToken(const Vorsk::Handle& token)
{
    Platform::Credentials credentials;
    ReadCredentials(token, credentials);
    return GetGroupsToken(credentials);
}

UserSecurityTokenPtr NetworkSecurity::GetUserToken(const Platform::Credentials& credentials)
{
    return UserSecurityTokenPtr(new UserSecurityToken(Platform::CredentialsUserSid(credentials)));
}

GroupsSecurityTokenPtr NetworkSecurity::GetGroupsToken(const Platform::Credentials& credentials)
{
    return GroupsSecurityTokenPtr(new GroupsSecurityToken(Platform::CredentialsGroupSids(credentials)));
}

UserSecurityTokenPtr NetworkSecurity::GetCurrentProcessUserToken()
{
    Vorsk::Handle token;
    GetCurrentProcessHandle(token);
    return GetUserToken(token);
}

UserSecurityTokenPtr NetworkSecurity::GetCurrentThreadUserToken()
{
    Vorsk::Handle token;
    GetCurrentThreadHandle(token);
    return GetUserToken(token);
}

GroupsSecurityTokenPtr NetworkSecurity::GetCurrentProcessGroupsToken()
{
    Vorsk::Handle token;
    GetCurrentProcessHandle(token);
    return GetGroupsToken(token);
}

GroupsSecurityTokenPtr NetworkSecurity::GetCurrentThreadGroupsToken()
{
    Vorsk::Handle token;
    GetCurrentThreadHandle(token);
    return GetGroupsToken(token);
}

// An identifier that cannot be resolved throws here, whereas the list methods below skip it.
SecurityIDPtr NetworkSecurity::GetUserSID(const UserSecurityToken& token)
{
    const SIDBytes& sid = token.Token();
    return SecurityIDCache::CreateSecurityIDFromPSID(sid.data(), sid.size(), u"");
}

// Appends the groups that resolve and leaves out those that do not, so the list may grow by fewer
// entries than the token holds. Other exceptions end the loop and reach the caller.
void NetworkSecurity::GetGroupsSIDs(const GroupsSecurityToken& token, SecurityIDList& identities)
{
    identities.reserve(identities.size() + token.Token().size());
    for (const SIDBytes& sid : token.Token()) {
        try {
            identities.push_back(SecurityIDCache::CreateSecurityIDFromPSID(sid.data(), sid.size(), u""));
        } catch (const SecurityInvalidUserOrGroup&) {
        }
    }
}

// The user goes in before the groups. If the user does not resolve, the first entry added is a
// group, so callers cannot rely on position to find the user.
void NetworkSecurity::GetSIDs(const UserSecurityToken& user, const GroupsSecurityToken& groups,
                              SecurityIDList& identities)
{
    identities.reserve(identities.size() + groups.Token().size() + 1);
    try {
        identities.push_back(GetUserSID(user));
    } catch (const SecurityInvalidUserOrGroup&) {
    }
    GetGroupsSIDs(groups, identities);
}

} // namespace VorskSecurity
