#pragma once
// Logging an account on and acting as it on one thread.
//
// Passwords are checked with PAM under the service "kyto" (the system's
// "other" rules when /etc/pam.d/kyto does not exist). The password is
// handed to PAM only: never logged or kept.
//
// A thread acts as another account by changing its own ids with raw system
// calls (setgroups, setresgid, setresuid), since glibc's wrappers change
// every thread of the process. The saved user id stays as it was (root's),
// so the thread can return to its own identity. It needs CAP_SETUID and
// CAP_SETGID (in practice: a service running as root).

#include <Platform/PlatformExport.h>
#include <Platform/Credentials.h>

#include <string>

namespace Platform {

// 0 when PAM accepts `password` for `user` and the account may be used;
// EACCES when it refuses them (wrong password, unknown user, locked or
// expired account); another errno value when PAM cannot be used.
PLATFORM_EXPORT int CheckPassword(const std::string& user, const std::string& password);

// The credentials of a user: its ids and every group it belongs to.
PLATFORM_EXPORT int UserCredentials(const std::string& user, Credentials& credentials);

// Makes the calling thread act as `credentials`; marks it as impersonating
// (see Credentials.h). 0, or an errno value (EPERM without the privilege)
// with the thread left as it was.
PLATFORM_EXPORT int ImpersonateOnThread(const Credentials& credentials);

// Returns the calling thread to the identity it had before its first
// impersonation, also from nested ones. 0 or an errno value.
PLATFORM_EXPORT int RevertThreadToSelf();

} // namespace Platform
