#pragma once
// Debug switches: files whose mere presence turns on a diagnostic that is
// off by default (a dump of internal tables, say). They are read only from
// the server's one flag directory (FlagDirectory), and only while that
// directory is a real directory owned by the process's user that nobody
// else may write to: a switch that may reveal other users' data must not be
// set by them. Nothing is created: without the directory every switch is
// off.

#include <Platform/PlatformExport.h>

#include <string>

namespace Platform {

// The flag directory's path, whether or not it exists: KYTO_FLAG_DIR when
// set, else "flags" under the service's state directory (the first path of
// systemd's STATE_DIRECTORY), else "<$XDG_STATE_HOME, or ~/.local/state>/
// kyto/flags". It outlives the service's stops, unlike the runtime
// directory. Empty when none of these can be told.
PLATFORM_EXPORT std::string FlagDirectory();

// Whether the switch `name` (a plain file name, "KYTO_DUMP_QUERY_CACHE.FLAG"
// say) is on: a regular file of that name in a trusted flag directory. A
// name with a "/" or starting with "." is never on.
PLATFORM_EXPORT bool IsDebugFlagSet(const std::string& name);

// The content of the switch `name` when it is on (at most 64 KiB are
// read): some switches name a value, a folder say. False when it is off or
// cannot be read.
PLATFORM_EXPORT bool ReadDebugFlag(const std::string& name, std::string& content);

} // namespace Platform
