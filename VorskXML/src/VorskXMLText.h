#pragma once
// Texts between the reader's UTF-8 and the library's UTF-16.

#include <VorskCharset/VorskConv.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace VorskXML::Detail {

// Replaces `output` with `text` (UTF-8, as the reader hands it over)
// turned into UTF-16 by the charset library.
inline void WidenInto(std::string_view text, std::u16string& output)
{
    static const VorskCharset::Conv::ConversionFunction utf8ToUtf16 =
        VorskCharset::Conv::MbToWcConversionFunction(Vorsk::CHARSET_UTF8);
    // A UTF-8 sequence of n bytes never gives more than n UTF-16 units.
    output.resize(text.size());
    std::uint32_t consumed = 0;
    std::uint32_t produced = 0;
    utf8ToUtf16(text.data(), static_cast<std::uint32_t>(text.size()), consumed, output.data(),
                static_cast<std::uint32_t>(text.size() * 2), produced, false, false);
    output.resize(produced / 2);
}

inline std::u16string Widen(std::string_view text)
{
    std::u16string output;
    WidenInto(text, output);
    return output;
}

} // namespace VorskXML::Detail
