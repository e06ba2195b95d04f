#pragma once
// The machine root: the folder that stands for "/" in the machine-wide
// paths the server writes when it is registered (units, sysusers.d files,
// the machine registry, the state folder). It is $KYTO_ROOT (an absolute
// path; "/" or unset: the machine itself), so that a package installed
// into a scratch root (dpkg --root, whose scripts see it as $DPKG_ROOT) and
// the tests register the service there and nowhere else.

#include <Platform/PlatformExport.h>

#include <string>

namespace Platform {

// The root without its final "/": empty for the machine itself.
PLATFORM_EXPORT std::string MachineRoot();
// `path` (absolute) below the machine root.
PLATFORM_EXPORT std::string InMachineRoot(const std::string& path);
// `path` as the machine sees it once the root is its "/": the root taken
// off when `path` lies below it, else `path` unchanged.
PLATFORM_EXPORT std::string SeenFromMachineRoot(const std::string& path);

} // namespace Platform
