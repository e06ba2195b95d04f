#include <Platform/ComGuid.h>

#include <cerrno>
#include <cstring>
#include <sys/random.h>

namespace Platform {

namespace {

constexpr char GUID_DIGITS[] = "0123456789ABCDEF";
constexpr char UUID_DIGITS[] = "0123456789abcdef";

// Positions of the 32 hexadecimal digits in the form without braces; the
// braced form has each one place further.
constexpr int GUID_DIGIT_POSITIONS[32] = {0,  1,  2,  3,  4,  5,  6,  7,  9,  10, 11, 12, 14, 15, 16, 17,
                                          19, 20, 21, 22, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35};

// The 16 bytes of a GUID in the order of its text form.
void GuidBytes(const GUID& guid, std::uint8_t bytes[16])
{
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<std::uint8_t>(guid.Data1 >> (24 - 8 * i));
    bytes[4] = static_cast<std::uint8_t>(guid.Data2 >> 8);
    bytes[5] = static_cast<std::uint8_t>(guid.Data2);
    bytes[6] = static_cast<std::uint8_t>(guid.Data3 >> 8);
    bytes[7] = static_cast<std::uint8_t>(guid.Data3);
    std::memcpy(bytes + 8, guid.Data4, 8);
}

// Reads the 36-character form, within braces when `braced`; either case.
template <class Char>
bool ParseGuid(std::basic_string_view<Char> text, GUID& guid, bool braced)
{
    const std::size_t at = braced ? 1 : 0;
    if (text.size() != UUID_TEXT_LENGTH + 2 * at)
        return false;
    if (braced && (text[0] != '{' || text[37] != '}'))
        return false;
    if (text[at + 8] != '-' || text[at + 13] != '-' || text[at + 18] != '-' || text[at + 23] != '-')
        return false;
    std::uint8_t bytes[16] = {};
    for (int i = 0; i < 32; ++i) {
        const Char c = text[at + GUID_DIGIT_POSITIONS[i]];
        int value;
        if (c >= '0' && c <= '9')
            value = c - '0';
        else if (c >= 'A' && c <= 'F')
            value = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            value = c - 'a' + 10;
        else
            return false;
        bytes[i / 2] = static_cast<std::uint8_t>(bytes[i / 2] << 4 | value);
    }
    guid.Data1 = std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16 | std::uint32_t(bytes[2]) << 8 |
                 bytes[3];
    guid.Data2 = static_cast<std::uint16_t>(bytes[4] << 8 | bytes[5]);
    guid.Data3 = static_cast<std::uint16_t>(bytes[6] << 8 | bytes[7]);
    std::memcpy(guid.Data4, bytes + 8, 8);
    return true;
}

// The registry's form (braced, upper case) or the RPC library's (bare,
// lower case).
template <class String>
String FormatGuid(const GUID& guid, bool braced)
{
    std::uint8_t bytes[16];
    GuidBytes(guid, bytes);
    const std::size_t at = braced ? 1 : 0;
    const char* digits = braced ? GUID_DIGITS : UUID_DIGITS;
    String text(UUID_TEXT_LENGTH + 2 * at, '-');
    if (braced) {
        text[0] = '{';
        text[37] = '}';
    }
    for (int i = 0; i < 32; ++i)
        text[at + GUID_DIGIT_POSITIONS[i]] = digits[(i % 2 == 0 ? bytes[i / 2] >> 4 : bytes[i / 2]) & 0xF];
    return text;
}

} // namespace

bool GuidLess::operator()(const GUID& a, const GUID& b) const noexcept
{
    if (a.Data1 != b.Data1)
        return a.Data1 < b.Data1;
    if (a.Data2 != b.Data2)
        return a.Data2 < b.Data2;
    if (a.Data3 != b.Data3)
        return a.Data3 < b.Data3;
    return std::memcmp(a.Data4, b.Data4, 8) < 0;
}

std::u16string GuidToString(const GUID& guid)
{
    return FormatGuid<std::u16string>(guid, true);
}

std::string GuidToStringUtf8(const GUID& guid)
{
    return FormatGuid<std::string>(guid, true);
}

bool GuidFromString(std::u16string_view text, GUID& guid) noexcept
{
    return ParseGuid(text, guid, true);
}

bool GuidFromString(std::string_view text, GUID& guid) noexcept
{
    return ParseGuid(text, guid, true);
}

std::string UuidToString(const GUID& guid)
{
    return FormatGuid<std::string>(guid, false);
}

bool UuidFromString(std::string_view text, GUID& guid) noexcept
{
    return ParseGuid(text, guid, false);
}

int StringFromGUID2(REFGUID guid, char16_t* buffer, int size) noexcept
{
    if (buffer == nullptr || size < static_cast<int>(GUID_TEXT_LENGTH) + 1)
        return 0;
    const std::u16string text = GuidToString(guid);
    std::memcpy(buffer, text.c_str(), (GUID_TEXT_LENGTH + 1) * sizeof(char16_t));
    return static_cast<int>(GUID_TEXT_LENGTH) + 1;
}

HRESULT CLSIDFromString(const char16_t* text, CLSID* clsid) noexcept
{
    if (text == nullptr || clsid == nullptr)
        return E_INVALIDARG;
    return GuidFromString(std::u16string_view(text), *clsid) ? S_OK : CO_E_CLASSSTRING;
}

HRESULT IIDFromString(const char16_t* text, IID* iid) noexcept
{
    return CLSIDFromString(text, iid);
}

HRESULT CoCreateGuid(GUID* guid) noexcept
{
    if (guid == nullptr)
        return E_INVALIDARG;
    return UuidCreate(guid) == 0 ? S_OK : E_FAIL;
}

int UuidCreate(GUID* guid) noexcept
{
    if (guid == nullptr)
        return EINVAL;
    std::uint8_t bytes[16];
    std::size_t filled = 0;
    while (filled < sizeof bytes) {
        const ssize_t got = getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        filled += static_cast<std::size_t>(got);
    }
    std::memcpy(&guid->Data1, bytes, 4);
    std::memcpy(&guid->Data2, bytes + 4, 2);
    std::memcpy(&guid->Data3, bytes + 6, 2);
    std::memcpy(guid->Data4, bytes + 8, 8);
    // Version 4 (random), variant 10xx.
    guid->Data3 = static_cast<std::uint16_t>((guid->Data3 & 0x0FFF) | 0x4000);
    guid->Data4[0] = static_cast<std::uint8_t>((guid->Data4[0] & 0x3F) | 0x80);
    return 0;
}

} // namespace Platform
