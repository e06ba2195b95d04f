#pragma once
// The directories of the server's runtime files (pipe sockets and lock
// files) and of its temporary files.

#include <Platform/PlatformExport.h>

#include <string>

namespace Platform {

// Finds, and creates when it is missing, the runtime directory, the first
// of:
//   1. $KYTO_RUNTIME_DIR (created 0700 when missing);
//   2. /run/kyto, when it exists and the caller may write to it (the
//      service's systemd unit creates it);
//   3. $XDG_RUNTIME_DIR/kyto (created 0700 when missing);
//   4. /tmp/kyto-<uid>, created 0700; it must be a directory owned by the
//      caller that no one else may write to or enter, since anybody may
//      create names under /tmp.
// Returns 0 and sets `path`, or an errno value (EACCES for a /tmp directory
// that belongs to someone else or is open to others).
PLATFORM_EXPORT int RuntimeDirectory(std::string& path);

// The subdirectory `name` of the runtime directory, created 0700 when
// missing; it must be a directory owned by the caller.
PLATFORM_EXPORT int RuntimeSubdirectory(const char* name, std::string& path);

// The private directory of temporary files, "<base>/kyto-tmp-<uid>" where
// the base is $TMPDIR, else /tmp (read at every call). It is created 0700
// when missing and must be a directory owned by the caller that no one else
// may write to or enter. Returns 0 and sets `path`, or an errno value
// (EACCES for a directory that belongs to someone else or is open to others).
PLATFORM_EXPORT int TempDirectory(std::string& path);

} // namespace Platform
