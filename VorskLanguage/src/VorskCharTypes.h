#pragma once
// The character library's type bits of every UTF-16 unit, copied once into
// a table of this library, for the tokenizer's loops that look at every
// character of a text (separators, punctuation, digits): a load from the
// table instead of a call into the character library per character. The
// bits are the library's own (Unicode::CharType), so every test gives the
// answer Unicode::IsCharType / IsAnyOfCharType gives.

#include <VorskLanguage/VorskLanguageExport.h>

#include <VorskCharset/VorskUnicode.h>

#include <cstdint>

namespace VorskLanguage::Quorin::CharTypes {

// The 65,536 entries, built on first use.
VORSKLANGUAGE_EXPORT const std::uint32_t* Table();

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

} // namespace VorskLanguage::Quorin::CharTypes
