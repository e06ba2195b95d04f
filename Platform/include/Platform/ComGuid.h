#pragma once
// GUID: the 128-bit identifier of COM interfaces, classes and type
// libraries, and its text form.
//
// The text form is the registry's: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}",
// 38 characters, upper-case hexadecimal; Data1..Data3 are written as
// numbers, Data4 byte by byte. Parsing accepts either letter case and
// nothing else (braces required, no white space).

#include <Platform/PlatformExport.h>
#include <Platform/ComResult.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Platform {

struct PLATFORM_EXPORT GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
};

constexpr bool operator==(const GUID& a, const GUID& b)
{
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
        return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i])
            return false;
    return true;
}

// An order of GUIDs, for maps keyed by them.
struct PLATFORM_EXPORT GuidLess {
    bool operator()(const GUID& a, const GUID& b) const noexcept;
};

using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

inline constexpr std::size_t GUID_TEXT_LENGTH = 38;
inline constexpr std::size_t UUID_TEXT_LENGTH = 36;

// The text form of `guid`.
PLATFORM_EXPORT std::u16string GuidToString(const GUID& guid);
PLATFORM_EXPORT std::string GuidToStringUtf8(const GUID& guid);
// Reads the text form; false (and `guid` untouched) for any other text.
PLATFORM_EXPORT bool GuidFromString(std::u16string_view text, GUID& guid) noexcept;
PLATFORM_EXPORT bool GuidFromString(std::string_view text, GUID& guid) noexcept;

// The platform's forms: StringFromGUID2 writes the text and its null unit
// into `buffer` of `size` units and answers the units written (39), or 0
// when the buffer is too small. CLSIDFromString and IIDFromString answer
// CO_E_CLASSSTRING (E_INVALIDARG for a null argument) for a text that is
// not a GUID.
PLATFORM_EXPORT int StringFromGUID2(REFGUID guid, char16_t* buffer, int size) noexcept;
PLATFORM_EXPORT HRESULT CLSIDFromString(const char16_t* text, CLSID* clsid) noexcept;
PLATFORM_EXPORT HRESULT IIDFromString(const char16_t* text, IID* iid) noexcept;

// The RPC library's form: "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx", 36
// characters without braces, Data1..Data3 as numbers and Data4 byte by
// byte (so the bytes of a GUID in memory print as a UUID read little-endian
// prints), written in lower case. Parsing takes exactly that form, digits
// in either case; false (and `guid` untouched) for anything else.
PLATFORM_EXPORT std::string UuidToString(const GUID& guid);
PLATFORM_EXPORT bool UuidFromString(std::string_view text, GUID& guid) noexcept;

// A new random GUID (version 4, variant 10xx) from 16 bytes of the kernel's
// random source (getrandom). UuidCreate answers 0 or an errno value;
// CoCreateGuid S_OK or E_FAIL.
PLATFORM_EXPORT int UuidCreate(GUID* guid) noexcept;
PLATFORM_EXPORT HRESULT CoCreateGuid(GUID* guid) noexcept;

} // namespace Platform
