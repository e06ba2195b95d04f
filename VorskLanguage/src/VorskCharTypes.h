#pragma once
// The character library's type bits and base letters of every UTF-16 unit,
// copied once into tables of this library, for the analysis loops that look
// at every character of a text (the tokenizer's separators, punctuation and
// digits; the keys of noun phrases and sentences): a load from a table
// instead of a call into the character library per character. The values
// are the library's own (Unicode::CharType, Unicode::ToBase), so every test
// gives the answer Unicode::IsCharType gives and every base the one
// Unicode::ToBase gives.

#include <VorskLanguage/VorskLanguageExport.h>

#include <VorskCharset/VorskUnicode.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace VorskLanguage::Quorin::CharTypes {

// The 65,536 entries of each, built on first use.
VORSKLANGUAGE_EXPORT const std::uint32_t* Table();
VORSKLANGUAGE_EXPORT const char16_t* BaseTable();

inline std::uint32_t Of(char16_t c)
{
    static const std::uint32_t* const table = Table();
    return table[c];
}
// Every bit of `bits` (Unicode::IsCharType).
inline bool Is(char16_t c, std::uint32_t bits)
{
    return (Of(c) & bits) == bits;
}
inline bool IsPunctuation(char16_t c)
{
    return Is(c, VorskCharset::Unicode::PUNCTUATION);
}
inline bool IsDigit(char16_t c)
{
    return Is(c, VorskCharset::Unicode::DIGIT);
}

// The unit without its accent (Unicode::ToBase).
inline char16_t Base(char16_t c)
{
    static const char16_t* const table = BaseTable();
    return table[c];
}
// Appends the base of every unit of `text` (Unicode::ToBase).
inline void AppendBase(std::u16string_view text, std::u16string& output)
{
    output.reserve(output.size() + text.size());
    for (const char16_t c : text)
        output.push_back(Base(c));
}
inline void ToBaseInPlace(std::u16string& text)
{
    for (char16_t& c : text)
        c = Base(c);
}

} // namespace VorskLanguage::Quorin::CharTypes
