#pragma once
// System folders, environment-variable expansion and the system version test.
//
// On this platform:
// - GetWindowsDirectory is the installation folder of the running program:
//   the folder above the one that holds its executable (/opt/kyto/ for
//   /opt/kyto/bin/KytoConsole), where the programs keep what they install;
// - GetSystemDirectory is the folder of the system's shared libraries (the
//   one that holds the C library the program runs with);
// both end with "/", and are empty when they cannot be found.
// - ExpandEnvironmentStrings replaces every "%NAME%" whose NAME is set in
//   the environment by its value; unknown names stay as they are.
// - The system version is the kernel's release (major.minor), platform id
//   VER_PLATFORM_LINUX.

#include <Pavex/PavexExport.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace Pavex {

inline constexpr std::int32_t VER_PLATFORM_WIN32_NT = 2;
inline constexpr std::int32_t VER_PLATFORM_LINUX = 3;

struct TOSVersionRecord {
    std::int32_t PlatformId = 0;
    std::int32_t MajorVersion = 0;
    std::int32_t MinorVersion = 0;
};

PAVEX_EXPORT std::string GetWindowsDirectory();
PAVEX_EXPORT std::string GetSystemDirectory();
PAVEX_EXPORT std::string ExpandEnvironmentStrings(std::string_view text);

// The running system's version.
PAVEX_EXPORT TOSVersionRecord RunningSystemVersion();
// False when the platform ids differ; true when the asked major version is
// below the running one, or equal with the running minor version at or
// above the asked one.
PAVEX_EXPORT bool IsVersionAtLeast(const TOSVersionRecord& asked, const TOSVersionRecord& running);
PAVEX_EXPORT bool IsWindowsVersionAtLeast(const TOSVersionRecord& asked);

} // namespace Pavex
