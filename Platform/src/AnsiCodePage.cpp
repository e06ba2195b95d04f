#include <Platform/AnsiCodePage.h>

#include <cstdint>

namespace Platform {

namespace AnsiCodePageDetail {

// Bytes 0x80..0x9F of Windows-1252; the undefined ones keep their value.
constexpr char16_t HIGH_CONTROLS[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98
};

char ByteOf(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<char>(c);
    for (int i = 0; i < 32; ++i)
        if (HIGH_CONTROLS[i] == c)
            return static_cast<char>(0x80 + i);
    return '?';
}

} // namespace AnsiCodePageDetail

std::u16string WidenAnsi(std::string_view text)
{
    std::u16string wide;
    wide.reserve(text.size());
    for (char c : text) {
        const auto byte = static_cast<std::uint8_t>(c);
        wide.push_back(byte >= 0x80 && byte < 0xA0 ? AnsiCodePageDetail::HIGH_CONTROLS[byte - 0x80] : char16_t(byte));
    }
    return wide;
}

std::string NarrowToAnsi(std::u16string_view text)
{
    std::string narrow;
    narrow.reserve(text.size());
    for (char16_t c : text)
        narrow.push_back(AnsiCodePageDetail::ByteOf(c));
    return narrow;
}

} // namespace Platform
