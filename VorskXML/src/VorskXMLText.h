#pragma once
// Texts between the reader's UTF-8 and the library's UTF-16.

#include <VorskCharset/VorskConv.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace VorskXML::Detail {

// Widens the UTF-8 `text` into `output` from unit `at` on (`output` holds
// at least `at` + text.size() units); answers the end of what was written.
// ASCII, most of names and markup, is widened here, eight bytes at a time
// while it lasts; from the first other byte on the charset library
// converts.
inline std::size_t WidenAt(std::string_view text, std::u16string& output, std::size_t at)
{
    const char* in = text.data();
    const std::size_t size = text.size();
    char16_t* out = output.data() + at;
    std::size_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // Each byte moves to the low half of its own 16-bit lane.
        const auto spread = [](std::uint64_t four) {
            four = (four | four << 16) & 0x0000FFFF0000FFFFULL;
            return (four | four << 8) & 0x00FF00FF00FF00FFULL;
        };
        for (; i + 8 <= size; i += 8) {
            std::uint64_t eight;
            std::memcpy(&eight, in + i, sizeof eight);
            if ((eight & 0x8080808080808080ULL) != 0)
                break;
            const std::uint64_t low = spread(eight & 0xFFFFFFFFULL);
            const std::uint64_t high = spread(eight >> 32);
            std::memcpy(out + i, &low, sizeof low);
            std::memcpy(out + i + 4, &high, sizeof high);
        }
    }
    for (; i < size && static_cast<unsigned char>(in[i]) < 0x80; ++i)
        out[i] = static_cast<unsigned char>(in[i]);
    if (i == size)
        return at + i;
    static const VorskCharset::Conv::ConversionFunction utf8ToUtf16 =
        VorskCharset::Conv::MbToWcConversionFunction(Vorsk::CHARSET_UTF8);
    // A UTF-8 sequence of n bytes never gives more than n UTF-16 units.
    const auto rest = static_cast<std::uint32_t>(size - i);
    std::uint32_t consumed = 0;
    std::uint32_t produced = 0;
    utf8ToUtf16(in + i, rest, consumed, out + i, rest * 2, produced, false, false);
    return at + i + produced / 2;
}

// Replaces `output` with `text` (UTF-8, as the reader hands it over)
// turned into UTF-16.
inline void WidenInto(std::string_view text, std::u16string& output)
{
    output.resize(text.size());
    output.resize(WidenAt(text, output, 0));
}

inline std::u16string Widen(std::string_view text)
{
    std::u16string output;
    WidenInto(text, output);
    return output;
}

} // namespace VorskXML::Detail
