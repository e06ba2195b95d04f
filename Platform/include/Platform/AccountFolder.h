#pragma once
// A working folder of a less privileged account, prepared by root.
//
// The service runs as root and starts its document parsers under the
// converter account; they write in folders that the service's configuration
// names and that root, or an administrator by hand, made. Preparing such a
// folder gives the account exactly what it needs there:
//   1. the folders missing on the way are made as the caller's own (mode
//      0777 less the umask), the folder itself 0700;
//   2. the folder becomes the account's: owner the account, group its
//      primary group, mode 0700. A folder of root's is taken over; one that
//      another account owns is refused (EPERM), never taken from it;
//   3. each folder above it that does not let the account pass gets an
//      access-list entry for the account with execute only (and the list's
//      mask gains execute, which an entry that lists execute but was masked
//      out of it gains as well: POSIX masks bound every named entry at once).
//      Folders the account passes already are left as they are; nothing is
//      opened to others, and nobody gets read or write;
//   4. the kernel then checks, on a thread acting as the account, that the
//      account can pass every folder above and read, write and search the
//      folder itself: a folder on a read-only mount, or behind a folder whose
//      file system keeps no access lists, fails here or in a step before.
// "Above" is every folder on the path as given and on its resolved form
// (realpath), so a link on the way brings its target's folders.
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
    // The system's text for it, or for EPERM on a folder of another
    // account: whose it is.
    std::string reason;
};

// Prepares `folder` (an absolute path, UTF-8) for the account of
// `credentials` (its ids and groups, as UserCredentials gives them).
// Returns 0, or an errno value with `failure` set (EINVAL for a relative
// path or a root account, ENOTDIR where a file stands on the path, EPERM for
// a folder of another account, EROFS, EOPNOTSUPP, EACCES...).
PLATFORM_EXPORT int PrepareAccountFolder(const std::string& folder, const Credentials& credentials,
                                         AccountFolderFailure& failure);
// The same for the account named `user`, whose credentials UserCredentials
// gives: its errno value (ENOENT for no such account), with `failure`
// naming `folder`, when it gives none.
PLATFORM_EXPORT int PrepareAccountFolder(const std::string& folder, const std::string& user,
                                         AccountFolderFailure& failure);

} // namespace Platform
