#pragma once
// Texts of COM result codes: the stand-in for the platform's message table.
//
// The table holds our own one-line wording for the codes this system
// raises or receives. Codes of FACILITY_ITF (0x8004xxxx) mean different
// things for different interfaces and have no text here, except the
// class-registry and class-factory codes that every COM user shares.

#include <Platform/PlatformExport.h>
#include <Platform/ComResult.h>

#include <string>

namespace Platform {

// The table's text for `result`, or null when the table has none.
PLATFORM_EXPORT const char16_t* ComResultText(HRESULT result) noexcept;

// The table's text, or the fallback form for a code without one:
// "IDispatch error #N" for 0x80040201..0x8004FFFF (N = code - 0x80040200),
// otherwise "Unknown error 0xX" with the code in upper-case hexadecimal
// without leading zeros.
PLATFORM_EXPORT std::u16string ComResultMessage(HRESULT result);

} // namespace Platform
