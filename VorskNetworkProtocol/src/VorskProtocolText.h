#pragma once
// Text helpers shared by the protocol clients: the 8-bit protocol text
// that commands and header values are sent in, and the wiping of secrets.

#include <VorskCharset/VorskConvert.h>

#include <string.h>

#include <string>

namespace VorskNetwork::Detail {

// Appends `wide` converted to Windows-1252, the charset of the protocol
// texts; characters it cannot hold follow the converter's rule.
inline void AppendAs1252(std::string& text, const std::u16string& wide)
{
    VorskCharset::Conv::ConvertFromWide(Vorsk::CHARSET_CP1252, wide, text);
}

inline std::string As1252(const std::u16string& wide)
{
    std::string text;
    AppendAs1252(text, wide);
    return text;
}

// Overwrites a secret (a password, a credentials line) before its memory
// is given back, and empties it.
template <class Text>
void Wipe(Text& text)
{
    if (!text.empty())
        ::explicit_bzero(text.data(), text.size() * sizeof(typename Text::value_type));
    text.clear();
}

} // namespace VorskNetwork::Detail
