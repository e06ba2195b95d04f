#pragma once
// The system's narrow code page: Windows-1252, as the narrow (...A) calls
// of the registry layer take their names and texts.
//
// The conversion is the system's own, not the character-set library's:
// every byte has a character (the five bytes 1252 leaves undefined, 0x81,
// 0x8D, 0x8F, 0x90 and 0x9D, stand for the C1 controls of the same value),
// so narrow text always survives a trip through UTF-16; a character the
// code page lacks becomes '?'.

#include <Platform/PlatformExport.h>

#include <string>
#include <string_view>

namespace Platform {

PLATFORM_EXPORT std::u16string WidenAnsi(std::string_view text);
PLATFORM_EXPORT std::string NarrowToAnsi(std::u16string_view text);

} // namespace Platform
