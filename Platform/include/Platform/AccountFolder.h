#pragma once
#pragma once
// A working folder of a less privileged account, prepared by root.
//
// The service runs as root and starts its document parsers under the
// converter account; they write in folders that the service's configuration
// names and that root, or an administrator by hand, made. A parser may be
// taken over by a hostile document, so the account is given a folder made
// for it and nothing else. Preparing such a folder:
//   1. walks the path a part at a time from "/", each folder opened without
//      following a link (O_NOFOLLOW). A link is followed only where nobody
//      but root may write the folder that holds it (an administrator's
//      /data -> /mnt/x): where anyone else may, the link could be replaced
//      before the next start with one to a folder of the intruder's
//      choosing, and is refused (EPERM). Its target is walked the same way;
//   2. refuses, before anything changes, an existing folder that is not
//      the account's and was not made for it (EPERM, the reason saying
//      which): one of another account (never taken from it), and one of
//      root's that is shared (sticky, or writable by its group class or
//      others), that is a folder the system relies on (/, /tmp, /var, /srv,
//      /mnt...: whatever its other traits), or that holds anything (a
//      folder made for the converter, by a preparation or by the instance's
//      set-up of its data folders, is empty until the account works in it);
//      and a folder above that the account cannot pass where letting it
//      would widen what others get (see 5);
//   3. makes the folders missing on the way as the caller's own (mode 0777
//      less the umask), the folder itself 0700;
//   4. makes the folder the account's: owner the account, group its primary
//      group, mode 0700;
//   5. gives each folder on the way that does not let the account pass an
//      access-list entry for the account with execute only, and the list's
//      mask gains execute. Since a POSIX mask bounds every entry of the
//      group class at once, that would give execute to the owning group or
//      a named entry that lists it but was masked out of it: such a folder
//      is refused in step 2 (EPERM, the reason naming the entry). Folders
//      the account passes already are left as they are; nothing is opened
//      to others, and nobody gets read or write;
//   6. the kernel then checks, on a thread acting as the account, that the
//      account can pass every folder on the way and read, write and search
//      the folder itself: a folder on a read-only mount, or behind a folder
//      whose file system keeps no access lists, fails here or in a step
//      before.
// "On the way" is every folder the walk opened: those of the path as given,
// and those of each link's target.
//
// It needs root's privileges (to change owners and access lists, and to act
// as the account on a thread); the account must not be root.

#include <Platform/Credentials.h>
#include <Platform/PlatformExport.h>

#include <string>

namespace Platform {

// Why a folder could not be prepared.
struct PLATFORM_EXPORT AccountFolderFailure {
    // The folder the step failed on: the folder itself or one above it.
    std::string folder;
    // The errno value of the failure.
    int error = 0;
    // The system's text for it, or for EPERM: why the folder or link is
    // refused ("it belongs to the account 4242", "it is a shared folder
    // ...").
    std::string reason;
};

// Prepares `folder` (an absolute path, UTF-8) for the account of
// `credentials` (its ids and groups, as UserCredentials gives them).
// Returns 0, or an errno value with `failure` set (EINVAL for a relative
// path or a root account, ENOTDIR where a file stands on the path, EPERM for
// a folder or a link refused in steps 1 and 2, ELOOP for too many links,
// EROFS, EOPNOTSUPP, EACCES...). A refusal of steps 1 and 2 changes
// nothing.
PLATFORM_EXPORT int PrepareAccountFolder(const std::string& folder, const Credentials& credentials,
                                         AccountFolderFailure& failure);
// The same for the account named `user`, whose credentials UserCredentials
// gives: its errno value (ENOENT for no such account), with `failure`
// naming `folder`, when it gives none.
PLATFORM_EXPORT int PrepareAccountFolder(const std::string& folder, const std::string& user,
                                         AccountFolderFailure& failure);

} // namespace Platform
