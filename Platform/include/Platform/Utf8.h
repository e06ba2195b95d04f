#pragma once
// UTF-8 <-> UTF-16 for the platform layer.
//
// Narrow text that comes from or goes to the operating system (file paths,
// error texts, host names, environment values) is UTF-8 on Linux; the
// libraries hold wide text as UTF-16. These functions are the one bridge
// between them below the character-set library, which offers the full set
// of conversions with their own rules: texts (WidenUtf8, NarrowToUtf8) and
// file names, which must come back to the same bytes (WidenFileName,
// NarrowFileName).

#include <Platform/PlatformExport.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace Platform {

// Decodes UTF-8 into UTF-16. Supplementary characters become surrogate
// pairs. A byte that does not start a well-formed, shortest-form sequence
// is taken as the Latin-1 character of the same value, so no input byte is
// ever lost and ASCII and Latin-1 text arrive unchanged.
PLATFORM_EXPORT std::u16string WidenUtf8(std::string_view text);

// Encodes UTF-16 as UTF-8. A surrogate pair becomes one 4-byte sequence; a
// lone surrogate becomes U+FFFD.
PLATFORM_EXPORT std::string NarrowToUtf8(std::u16string_view text);

// File names. The kernel takes any bytes but '/' and NUL in a name, so a
// name need not be UTF-8 (one written in Latin-1, "caf\xE9.txt"). These two
// give every name an exact, reversible wide form: the well-formed sequences
// as WidenUtf8 decodes them, and each byte of an ill-formed one (0x80 to
// 0xFF: a byte below 0x80 is always well-formed) as the lone low surrogate
// FILE_NAME_BYTE + byte, U+DC80 to U+DCFF, which no well-formed text holds
// alone. The same units are also the second halves of surrogate pairs (of
// one supplementary character in eight: U+1F480 to U+1F4FF, say, is
// U+D83D then U+DC80 to U+DCFF), so a unit stands for a byte only where no
// high surrogate comes before it: WidenFileName never writes a high
// surrogate but as the first half of a pair. A UTF-8 name has the wide form
// WidenUtf8 gives it; two names that differ in one byte have two wide
// forms; NarrowFileName gives the bytes back. Everything that turns a name
// or a path into UTF-16 and back to the kernel's bytes goes through this
// pair, and everything that looks for a name's bytes in its wide form asks
// IsFileNameByteAt.
inline constexpr char16_t FILE_NAME_BYTE = 0xDC00;

// Whether `unit` is one of the units that may stand for a byte of an
// ill-formed name: U+DC80 to U+DCFF. Whether it does depends on the unit
// before it (IsFileNameByteAt).
constexpr bool IsFileNameByte(char16_t unit)
{
    return unit >= FILE_NAME_BYTE + 0x80 && unit <= FILE_NAME_BYTE + 0xFF;
}

// Whether the unit at `at` of `text` stands for a byte of an ill-formed
// name: one of U+DC80 to U+DCFF that is not the second half of a pair.
constexpr bool IsFileNameByteAt(std::u16string_view text, std::size_t at)
{
    return IsFileNameByte(text[at]) && (at == 0 || text[at - 1] < 0xD800 || text[at - 1] > 0xDBFF);
}

// Whether any unit of `text` stands for a byte of an ill-formed name.
constexpr bool HasFileNameBytes(std::u16string_view text)
{
    for (std::size_t at = 0; at < text.size(); ++at)
        if (IsFileNameByteAt(text, at))
            return true;
    return false;
}

PLATFORM_EXPORT std::u16string WidenFileName(std::string_view name);

// Encodes a wide name as WidenFileName made it: the units that stand for
// bytes (IsFileNameByteAt) become their bytes; everything else, a pair
// included, as NarrowToUtf8 encodes it.
PLATFORM_EXPORT std::string NarrowFileName(std::u16string_view name);

} // namespace Platform
