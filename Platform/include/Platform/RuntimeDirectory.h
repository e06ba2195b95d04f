#pragma once
// The directories of the server's runtime files (pipe sockets and lock
// files) and of its temporary files.
//
// Where pipes live follows one rule, kept here:
//   - a process serves its pipes in its own runtime directory
//     (RuntimeDirectory);
//   - a program a process starts and talks to over pipes is told the
//     directory it serves them in (ProgramRuntimeDirectory, given to it as
//     KYTO_RUNTIME_DIR by ProgramEnvironment), and the starter reaches those
//     pipes by absolute names in that directory: the two never look for the
//     same pipe in different places, whatever exists on the machine;
//   - a client of a server it did not start looks where the installed
//     service serves, /run/kyto (which the service's unit makes, also when
//     the client may not write there), and then where a server of its own
//     account serves (ClientRuntimeDirectories): an account's stand-alone
//     run and its clients meet without any variable set, and the installed
//     service stays reachable by every account.

#include <Platform/PlatformExport.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Platform {

// Finds, and creates when it is missing, this process's own runtime
// directory, the first of:
//   1. $KYTO_RUNTIME_DIR (created 0700 when missing); it must be a
//      directory of the caller or of root that no one else may write to,
//      since anybody may make a folder and name it;
//   2. /run/kyto, when it exists and the caller may write to it (the
//      service's systemd unit creates it);
//   3. $XDG_RUNTIME_DIR/kyto (created 0700 when missing);
//   4. /tmp/kyto-<uid>, created 0700; it must be a directory owned by the
//      caller that no one else may write to or enter, since anybody may
//      create names under /tmp.
// Returns 0 and sets `path`, or an errno value (EACCES for a directory of
// 1. or 4. that belongs to someone else or is open to others).
PLATFORM_EXPORT int RuntimeDirectory(std::string& path);

// A folder that the runtime directory's rule refused.
struct PLATFORM_EXPORT RuntimeFolderStatus {
    std::string path;
    std::uint32_t owner = 0;
    std::uint32_t mode = 0;  // permission bits
};

// Whether $KYTO_RUNTIME_DIR names a directory that its rule refuses (the
// EACCES of RuntimeDirectory); `status` then tells whose it is.
PLATFORM_EXPORT bool RefusedConfiguredDirectory(RuntimeFolderStatus& status);

// The subdirectory `name` of the runtime directory, created 0700 when
// missing; it must be a directory owned by the caller.
PLATFORM_EXPORT int RuntimeSubdirectory(const char* name, std::string& path);

// Where a client looks for the pipes of a server it did not start, in the
// order it looks:
//   - $KYTO_RUNTIME_DIR alone, when set: it names the only place;
//   - else /run/kyto when it exists (the installed service's, which this
//     account need not be able to write to), then where RuntimeDirectory()
//     puts a server of this account, when that is another directory.
// 0 with at least one directory set, or the errno value of
// RuntimeDirectory() when there is no /run/kyto either.
PLATFORM_EXPORT int ClientRuntimeDirectories(std::vector<std::string>& directories);

// The runtime directory of a program this process starts under the user
// `uid` (primary group `gid`), which the program is given as its
// KYTO_RUNTIME_DIR:
//   - this process's own runtime directory when `uid` is its own;
//   - else "<own runtime directory>-convert-<uid>", created 0700 and given
//     to the account when missing (only root may), so that no one else
//     reaches the program's pipes; a directory of a third owner is never
//     taken over (EACCES), nor a link or anything else than a directory
//     (ENOTDIR).
// 0 or an errno value.
PLATFORM_EXPORT int ProgramRuntimeDirectory(std::uint32_t uid, std::uint32_t gid, std::string& path);

// The environment of a program this process starts: this process's own,
// "NAME=value" entries in order, with KYTO_RUNTIME_DIR set to
// `runtimeDirectory` in place of any value it had.
PLATFORM_EXPORT std::vector<std::string> ProgramEnvironment(const std::string& runtimeDirectory);

// The private directory of temporary files, "<base>/kyto-tmp-<uid>" where
// the base is $TMPDIR, else /tmp (read at every call). It is created 0700
// when missing and must be a directory owned by the caller that no one else
// may write to or enter. Returns 0 and sets `path`, or an errno value
// (EACCES for a directory that belongs to someone else or is open to others).
PLATFORM_EXPORT int TempDirectory(std::string& path);

} // namespace Platform
