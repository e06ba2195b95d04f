#pragma once
// What the conversion sources share: the groups of conversion functions
// and the byte-order helpers.

#include <VorskCharset/VorskConv.h>

#include <cstdint>

namespace VorskCharset::Conv::Detail {

// The functions of the 8-bit charsets (the PDF encodings, the code pages,
// KOI8-R and KOI8-U, US-ASCII and the ISO 8859 sets); null for any other id.
ConversionFunction SingleByteReader(Vorsk::CHARSET id);
ConversionFunction SingleByteWriter(Vorsk::CHARSET id);

// The functions of the Unicode forms (UCS2, UCS2LE, UCS2BE, UCS4, UTF-8,
// UTF-16); null for any other id.
ConversionFunction UnicodeFormReader(Vorsk::CHARSET id);
ConversionFunction UnicodeFormWriter(Vorsk::CHARSET id);

// The form of a function that carries a ConversionState across calls (the
// 1200, UCS4 and 65010 readers and the 65010 writer); null for the others.
StatefulConversionFunction StatefulForm(ConversionFunction function);

// Windows-1252 straight to UTF-8; its five undefined bytes become '?'.
void Cp1252ToUtf8(const void* source, std::uint32_t sourceLength, std::uint32_t& consumed, void* target,
                  std::uint32_t targetLength, std::uint32_t& produced, bool useMappings, bool oneCharacter);

// The plain copy of min(source length, target length) bytes, for unknown
// ids and equal ids.
void CopyBytes(const void* source, std::uint32_t sourceLength, std::uint32_t& consumed, void* target,
               std::uint32_t targetLength, std::uint32_t& produced, bool useMappings, bool oneCharacter);

// ---- Byte order ----------------------------------------------------------

inline char16_t LoadLE16(const std::uint8_t* p)
{
    return static_cast<char16_t>(p[0] | (p[1] << 8));
}

inline char16_t LoadBE16(const std::uint8_t* p)
{
    return static_cast<char16_t>((p[0] << 8) | p[1]);
}

inline std::uint32_t LoadBE32(const std::uint8_t* p)
{
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

inline std::uint32_t LoadLE32(const std::uint8_t* p)
{
    return (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
}

inline void StoreLE16(std::uint8_t* p, char16_t unit)
{
    p[0] = static_cast<std::uint8_t>(unit);
    p[1] = static_cast<std::uint8_t>(unit >> 8);
}

inline void StoreBE16(std::uint8_t* p, char16_t unit)
{
    p[0] = static_cast<std::uint8_t>(unit >> 8);
    p[1] = static_cast<std::uint8_t>(unit);
}

inline void StoreBE32(std::uint8_t* p, std::uint32_t value)
{
    p[0] = static_cast<std::uint8_t>(value >> 24);
    p[1] = static_cast<std::uint8_t>(value >> 16);
    p[2] = static_cast<std::uint8_t>(value >> 8);
    p[3] = static_cast<std::uint8_t>(value);
}

// ---- Surrogates ------------------------------------------------------------

inline bool IsSurrogate(std::uint32_t unit)
{
    return unit >= 0xD800 && unit <= 0xDFFF;
}

inline bool IsHighSurrogate(std::uint32_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

inline bool IsLowSurrogate(std::uint32_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

inline std::uint32_t CombineSurrogates(char16_t high, char16_t low)
{
    return 0x10000 + ((std::uint32_t{high} - 0xD800) << 10) + (std::uint32_t{low} - 0xDC00);
}

inline char16_t HighSurrogateOf(std::uint32_t codePoint)
{
    return static_cast<char16_t>(0xD800 + ((codePoint - 0x10000) >> 10));
}

inline char16_t LowSurrogateOf(std::uint32_t codePoint)
{
    return static_cast<char16_t>(0xDC00 + ((codePoint - 0x10000) & 0x3FF));
}

// ---- UTF-16 characters as the writers see them ---------------------------------

// What a writer makes of the UTF-16 character at a position: one unit, a
// surrogate pair (two units, one character), or a lone surrogate.
struct Utf16Character {
    enum Kind { UNIT, PAIR, LONE_SURROGATE, INCOMPLETE } kind;
    std::uint32_t value;  // the unit, or the code point of a pair
    std::uint32_t size;   // source bytes
};

// Reads the character at `in[i]`, knowing `length` bytes of source. A high
// surrogate in the last two bytes is INCOMPLETE: its partner may follow in
// the caller's next call.
inline Utf16Character ReadUtf16Character(const std::uint8_t* in, std::uint32_t i, std::uint32_t length)
{
    const char16_t unit = LoadLE16(in + i);
    if (!IsSurrogate(unit))
        return {Utf16Character::UNIT, unit, 2};
    if (IsLowSurrogate(unit))
        return {Utf16Character::LONE_SURROGATE, unit, 2};
    if (length - i < 4)
        return {Utf16Character::INCOMPLETE, unit, 2};
    const char16_t next = LoadLE16(in + i + 2);
    if (!IsLowSurrogate(next))
        return {Utf16Character::LONE_SURROGATE, unit, 2};
    return {Utf16Character::PAIR, CombineSurrogates(unit, next), 4};
}

} // namespace VorskCharset::Conv::Detail
