#pragma once
// BSTR: the length-prefixed UTF-16 string of COM.
//
// A BSTR points at its first code unit. The 32-bit byte length of the text
// sits in the four bytes before it and a null unit follows it, so a BSTR
// reads as a terminated text and may still hold null units. A null BSTR is
// an empty string. Every BSTR is allocated and freed by these functions.

#include <Platform/PlatformExport.h>

#include <cstdint>

namespace Platform {

using OLECHAR = char16_t;
using BSTR = OLECHAR*;

// A copy of the terminated `text`; null when `text` is null or memory runs out.
PLATFORM_EXPORT BSTR SysAllocString(const OLECHAR* text);
// A string of `length` units copied from `text`, or left zeroed when `text`
// is null; null when memory runs out.
PLATFORM_EXPORT BSTR SysAllocStringLen(const OLECHAR* text, std::uint32_t length);
// Replaces *target by a copy of `text`, freeing the old string. False when
// memory runs out (the old string is then kept).
PLATFORM_EXPORT bool SysReAllocString(BSTR* target, const OLECHAR* text);
PLATFORM_EXPORT bool SysReAllocStringLen(BSTR* target, const OLECHAR* text, std::uint32_t length);
// Frees the string; a null BSTR is ignored.
PLATFORM_EXPORT void SysFreeString(BSTR text);
// Length in code units and in bytes; 0 for a null BSTR.
PLATFORM_EXPORT std::uint32_t SysStringLen(BSTR text);
PLATFORM_EXPORT std::uint32_t SysStringByteLen(BSTR text);

} // namespace Platform
