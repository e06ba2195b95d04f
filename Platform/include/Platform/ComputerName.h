#pragma once
// The computer's name, as reports and notifications show it.

#include <Platform/PlatformExport.h>

#include <string>

namespace Platform {

// The host name up to its first dot (the short name, as the machine calls
// itself on the local network); empty when the system cannot say.
PLATFORM_EXPORT std::u16string ComputerName();

} // namespace Platform
