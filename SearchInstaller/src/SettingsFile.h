#pragma once
// The intranet settings file in the program's root folder, stored as a text
// file of the program's platform: every line feed not already preceded by a
// carriage return is written as carriage return and line feed, so a file
// that already has such pairs keeps them as they are.

#include <ZorvoSearchInstaller/ZorvoSearchInstallerExport.h>

#include <string>
#include <string_view>

namespace ZorvoSearchInstaller {

// `text` with each lone line feed made a carriage return and line feed.
ZORVOSEARCHINSTALLER_EXPORT std::string WithCarriageReturns(std::string_view text);

// Writes `text` (as WithCarriageReturns gives it) to `path`, replacing any
// file there: into a new file beside it (mode 0644), flushed, then renamed
// over `path`, so that a reader sees the old file or the whole new one.
// False (the old file kept, nothing left beside it) when it cannot.
ZORVOSEARCHINSTALLER_EXPORT bool WriteSettingsFile(const std::string& path, std::string_view text);

} // namespace ZorvoSearchInstaller
