#pragma once
// Who a process, a thread or a pipe peer is: its user, primary group and
// supplementary groups, and the security identifiers they stand for.
//
// The identifiers of a set of credentials (the design's access token):
//   user     S-1-22-1-<uid>
//   groups   S-1-22-2-<gid> for the primary group, then for each
//            supplementary group (each once), then Everyone (S-1-1-0),
//            LOCAL (S-1-2-0), Authenticated Users (S-1-5-11) and Users
//            (S-1-5-32-545); then Administrators (S-1-5-32-544) for root
//            and for members of the admin group, and SYSTEM (S-1-5-18) for
//            root.
// The admin group is named by KYTO_ADMIN_GROUP (default "kyto-admin"),
// read at every call.
//
// A token is an open descriptor on the kernel's status file of the process
// (/proc/self/status) or of the calling thread (/proc/thread-self/status);
// a thread has a token of its own only while it impersonates someone.

#include <Platform/PlatformExport.h>
#include <Platform/SecurityIdentifier.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Platform {

struct PLATFORM_EXPORT Credentials {
    std::uint32_t uid = 0;
    std::uint32_t gid = 0;
    std::vector<std::uint32_t> groups;  // supplementary groups
};

// The name of the admin group.
PLATFORM_EXPORT std::string AdminGroupName();

// Whether the credentials make their holder an administrator: uid 0, or
// the admin group among its groups.
PLATFORM_EXPORT bool IsAdministrator(const Credentials& credentials);

PLATFORM_EXPORT SidBytes CredentialsUserSid(const Credentials& credentials);
PLATFORM_EXPORT std::vector<SidBytes> CredentialsGroupSids(const Credentials& credentials);
// The groups every local account is in: Everyone, LOCAL, Authenticated
// Users and Users.
PLATFORM_EXPORT std::vector<SidBytes> EveryAccountSids();

// Whether the process runs in the first user namespace, the one whose uid 0
// is root: its uid map maps 0 to 0 over the whole range. Inside any other
// (`unshare -r`, a container's), the ids a process sees of itself are the
// namespace's own, uid 0 among them, and tell nothing of the account the
// kernel checks outside it. False when the map cannot be read.
PLATFORM_EXPORT bool InFirstUserNamespace();

// Opens the token of the process, or of the calling thread (ENODATA when
// the thread does not impersonate); 0 and the descriptor (close-on-exec),
// or an errno value.
PLATFORM_EXPORT int OpenProcessToken(int& descriptor);
PLATFORM_EXPORT int OpenThreadToken(int& descriptor);

// Reads the effective ids of a token opened above. 0 or an errno value
// (EINVAL for a file that is no status file).
PLATFORM_EXPORT int ReadToken(int descriptor, Credentials& credentials);

// Whether the calling thread impersonates someone (set by the logon layer
// while a scope runs).
PLATFORM_EXPORT bool ThreadImpersonates() noexcept;
PLATFORM_EXPORT void SetThreadImpersonates(bool impersonates) noexcept;

} // namespace Platform
