#pragma once
// UTF-8 <-> UTF-16 for the platform layer.
//
// Narrow text that comes from or goes to the operating system (file paths,
// error texts, host names, environment values) is UTF-8 on Linux; the
// libraries hold wide text as UTF-16. These two functions are the one
// bridge between them below the character-set library, which offers the
// full set of conversions with their own rules.

#include <Platform/PlatformExport.h>

#include <string>
#include <string_view>

namespace Platform {

// Decodes UTF-8 into UTF-16. Supplementary characters become surrogate
// pairs. A byte that does not start a well-formed, shortest-form sequence
// is taken as the Latin-1 character of the same value, so no input byte is
// ever lost and ASCII and Latin-1 text arrive unchanged.
PLATFORM_EXPORT std::u16string WidenUtf8(std::string_view text);

// Encodes UTF-16 as UTF-8. A surrogate pair becomes one 4-byte sequence; a
// lone surrogate becomes U+FFFD.
PLATFORM_EXPORT std::string NarrowToUtf8(std::u16string_view text);

} // namespace Platform
