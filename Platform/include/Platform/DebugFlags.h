#pragma once
// Debug switches: files whose mere presence turns on a diagnostic that is
// off by default (a dump of internal tables, say). They are read only from
// the service's own debug-flag directory, "debug" under the runtime
// directory (see RuntimeDirectory.h), and only while that directory is a
// real directory owned by the process's user that nobody else may write
// to: a switch that may reveal other users' data must not be set by them.
// Nothing is created: without the directory every switch is off.

#include <Platform/PlatformExport.h>

#include <string>

namespace Platform {

// The debug-flag directory's path ("<runtime directory>/debug"), whether or
// not it exists; empty when there is no runtime directory.
PLATFORM_EXPORT std::string DebugFlagDirectory();

// Whether the switch `name` (a plain file name, "KYTO_DUMP_QUERY_CACHE.FLAG"
// say) is on: a regular file of that name in a trusted debug-flag
// directory. A name with a "/" or starting with "." is never on.
PLATFORM_EXPORT bool IsDebugFlagSet(const std::string& name);

} // namespace Platform
