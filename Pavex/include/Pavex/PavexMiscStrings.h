#pragma once
// String tests and conversions of the component library, used by the
// registry wrappers, the toolbar's definition reader and its installer.
//
// Texts are std::string in UTF-8, the encoding of every text the desktop
// programs show or store; the byte helpers (CountChar, FindSubString,
// ByteToHex, EscapeForURL) work on the bytes. Case-insensitive comparisons
// fold ASCII letters and, in non-ASCII text, the Latin-1 and Latin
// Extended-A letters (the base library's case table), never the locale's.

#include <Pavex/PavexExport.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace Pavex {

class TStrings;

// False when the text is shorter than the prefix; an empty prefix is true.
PAVEX_EXPORT bool StartsWith(std::string_view text, std::string_view prefix, bool ignoreCase = false);
// False when the text is shorter; true for an empty suffix; bytewise.
PAVEX_EXPORT bool EndsWith(std::string_view text, std::string_view suffix);
// Occurrences of the character in a terminated text; 0 for null.
PAVEX_EXPORT std::int32_t CountChar(const char* text, char c);
// The first occurrence of `part` in `text`; null when there is none, for an
// empty part, and for a null text or part.
PAVEX_EXPORT const char* FindSubString(const char* text, const char* part);
// Two upper-case hexadecimal digits.
PAVEX_EXPORT std::string ByteToHex(std::uint8_t value);
// Backslashes become slashes; then every byte of the escape set (0x00-0x20,
// 0x7F-0xFF, " # % & + / : ; < = > ? @) becomes "%" and two hexadecimal digits.
PAVEX_EXPORT std::string EscapeForURL(std::string_view text);
// The part of line `index` after its first "=" (empty without one).
// Preconditions: the list is assigned and the index within it.
PAVEX_EXPORT std::string GetValueAt(const TStrings* strings, std::int32_t index);

// Case-insensitive comparison (negative, zero or positive) and equality.
PAVEX_EXPORT int CompareText(std::string_view a, std::string_view b);
PAVEX_EXPORT bool SameText(std::string_view a, std::string_view b);
// Upper- and lower-case mapping with the same folding.
PAVEX_EXPORT std::string UpperCase(std::string_view text);
PAVEX_EXPORT std::string LowerCase(std::string_view text);

// Orders texts without regard to case, for maps keyed by names.
struct TextLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return CompareText(a, b) < 0; }
};

// Decimal conversion as the platform's StrToInt: optional blanks, a sign,
// digits or "$" and hexadecimal digits; false (value untouched) for
// anything else or on 32-bit overflow.
PAVEX_EXPORT bool TryStrToInt(std::string_view text, std::int32_t& value);
// The same, raising EConvertError "'%s' is not a valid integer value".
PAVEX_EXPORT std::int32_t StrToInt(std::string_view text);
PAVEX_EXPORT std::int32_t StrToIntDef(std::string_view text, std::int32_t defaultValue);

} // namespace Pavex
