#pragma once
// The string toolbox of the base library: pre-sized strings, trimming, the
// library's own case mapping, the case-insensitive comparators that order
// every name-keyed container of the system, the FNV-1 string hash, a text
// clean-up and a numeral reader.
//
// Narrow strings are std::string; wide strings are std::u16string of UTF-16
// code units. Case mapping never consults the platform's locale: narrow
// text knows only the ASCII letters, wide text the Latin-1 and Latin
// Extended-A pairs and the full-width ASCII letters. Every function is
// stateless and safe on distinct strings from any thread.

#include <VorskBase/VorskBaseExport.h>

#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>

namespace Vorsk {

using WString = std::u16string;
using WChar = char16_t;

// A std::string that reserves room up front. Its operator+ appends to the
// string itself (it behaves as +=) and returns it.
class VORSKBASE_EXPORT AllocString : public std::string {
public:
    static constexpr std::size_t DEFAULT_RESERVE = 128;

    AllocString() { reserve(DEFAULT_RESERVE); }
    // Reserves `count` characters, or DEFAULT_RESERVE when count is 0.
    explicit AllocString(std::size_t count) { reserve(count == 0 ? DEFAULT_RESERVE : count); }
    AllocString(const AllocString&) = default;
    AllocString& operator=(const AllocString&) = default;

    AllocString& operator+(const char* text) { append(text); return *this; }
    AllocString& operator+(char c) { push_back(c); return *this; }
};

// The wide twin of AllocString.
class VORSKBASE_EXPORT AllocWString : public std::u16string {
public:
    static constexpr std::size_t DEFAULT_RESERVE = 128;

    AllocWString() { reserve(DEFAULT_RESERVE); }
    explicit AllocWString(std::size_t count) { reserve(count == 0 ? DEFAULT_RESERVE : count); }
    AllocWString(const AllocWString&) = default;
    AllocWString& operator=(const AllocWString&) = default;

    AllocWString& operator+(const char16_t* text) { append(text); return *this; }
    AllocWString& operator+(char16_t c) { push_back(c); return *this; }
};

// ---- Case mapping -------------------------------------------------------

VORSKBASE_EXPORT char ToUpper(char c);
VORSKBASE_EXPORT char ToLower(char c);
VORSKBASE_EXPORT char16_t ToUpper(char16_t c);
VORSKBASE_EXPORT char16_t ToLower(char16_t c);

VORSKBASE_EXPORT std::string ToUpper(const std::string& text);
VORSKBASE_EXPORT std::string ToLower(const std::string& text);
VORSKBASE_EXPORT std::u16string ToUpper(const std::u16string& text);
VORSKBASE_EXPORT std::u16string ToLower(const std::u16string& text);
VORSKBASE_EXPORT std::string ToUpper(const char* text);
VORSKBASE_EXPORT std::string ToLower(const char* text);
VORSKBASE_EXPORT std::u16string ToUpper(const char16_t* text);
VORSKBASE_EXPORT std::u16string ToLower(const char16_t* text);

// Resizes `destination` to the source's length and fills it with the
// lower-case mapping of `source`.
VORSKBASE_EXPORT void ToLower(const std::u16string& source, std::u16string& destination);

VORSKBASE_EXPORT void ToUpperInPlace(std::string& text);
VORSKBASE_EXPORT void ToLowerInPlace(std::string& text);
VORSKBASE_EXPORT void ToUpperInPlace(std::u16string& text);
VORSKBASE_EXPORT void ToLowerInPlace(std::u16string& text);
// Terminated texts are mapped up to their terminator.
VORSKBASE_EXPORT void ToUpperInPlace(char* text);
VORSKBASE_EXPORT void ToLowerInPlace(char* text);
VORSKBASE_EXPORT void ToUpperInPlace(char16_t* text);
VORSKBASE_EXPORT void ToLowerInPlace(char16_t* text);

// False only for a lower-case letter of the table (IsUpper) or an
// upper-case letter (IsLower); characters without case give true.
VORSKBASE_EXPORT bool IsUpper(char c);
VORSKBASE_EXPORT bool IsLower(char c);
VORSKBASE_EXPORT bool IsUpper(char16_t c);
VORSKBASE_EXPORT bool IsLower(char16_t c);
// True when no character makes the one-character test false.
VORSKBASE_EXPORT bool IsUpper(const std::string& text);
VORSKBASE_EXPORT bool IsLower(const std::string& text);
VORSKBASE_EXPORT bool IsUpper(const std::u16string& text);
VORSKBASE_EXPORT bool IsLower(const std::u16string& text);

// ---- Trimming -----------------------------------------------------------
// A blank is a white-space character: in narrow strings only ASCII white
// space (9 to 13 and 32); in wide strings also 0x00A0 and the Unicode
// space separators.

VORSKBASE_EXPORT void StripLeadingBlanks(std::string& text);
VORSKBASE_EXPORT void StripTrailingBlanks(std::string& text);
VORSKBASE_EXPORT void StripBlanks(std::string& text);
VORSKBASE_EXPORT void StripLeadingBlanks(std::u16string& text);
VORSKBASE_EXPORT void StripTrailingBlanks(std::u16string& text);
VORSKBASE_EXPORT void StripBlanks(std::u16string& text);

// ---- Case-insensitive comparison -----------------------------------------
// Narrow text folds 'a'-'z' onto 'A'-'Z' and compares the first differing
// folded characters as signed 8-bit values, so bytes 0x80-0xFF order before
// ASCII. Wide text folds with the upper-case direction of the table and
// compares unsigned 16-bit values. A proper prefix orders first.

struct VORSKBASE_EXPORT NoCase {
    bool operator()(const std::string& a, const std::string& b) const;
    static bool IsEqual(const std::string& a, const std::string& b);
};

struct VORSKBASE_EXPORT WNoCase {
    bool operator()(const std::u16string& a, const std::u16string& b) const;
    static bool IsEqual(const std::u16string& a, const std::u16string& b);
};

struct VORSKBASE_EXPORT NoCaseEqual {
    bool operator()(const std::string& a, const std::string& b) const { return NoCase::IsEqual(a, b); }
};

struct VORSKBASE_EXPORT WNoCaseEqual {
    bool operator()(const std::u16string& a, const std::u16string& b) const { return WNoCase::IsEqual(a, b); }
};

VORSKBASE_EXPORT bool NoCaseEQ(const std::string& a, const std::string& b);
VORSKBASE_EXPORT bool NoCaseNE(const std::string& a, const std::string& b);
VORSKBASE_EXPORT bool NoCaseLT(const std::string& a, const std::string& b);
VORSKBASE_EXPORT bool NoCaseLE(const std::string& a, const std::string& b);
VORSKBASE_EXPORT bool NoCaseGT(const std::string& a, const std::string& b);
VORSKBASE_EXPORT bool NoCaseGE(const std::string& a, const std::string& b);
VORSKBASE_EXPORT bool WNoCaseEQ(const std::u16string& a, const std::u16string& b);
VORSKBASE_EXPORT bool WNoCaseNE(const std::u16string& a, const std::u16string& b);
VORSKBASE_EXPORT bool WNoCaseLT(const std::u16string& a, const std::u16string& b);
VORSKBASE_EXPORT bool WNoCaseLE(const std::u16string& a, const std::u16string& b);
VORSKBASE_EXPORT bool WNoCaseGT(const std::u16string& a, const std::u16string& b);
VORSKBASE_EXPORT bool WNoCaseGE(const std::u16string& a, const std::u16string& b);

// Orders terminated texts: skips the common prefix, then compares the
// first differing characters (narrow: signed 8-bit; wide: unsigned 16-bit).
template <class Char>
struct StringCompareBase {
    bool operator()(const Char* a, const Char* b) const
    {
        using Value = std::conditional_t<sizeof(Char) == 1, signed char, std::uint16_t>;
        while (*a != 0 && *a == *b) {
            ++a;
            ++b;
        }
        return static_cast<Value>(*a) < static_cast<Value>(*b);
    }
};

// ---- Hashing ------------------------------------------------------------
// The 32-bit FNV-1 hash: start at 0x811C9DC5, then for each character
// multiply by 16777619 and exclusive-or the character. A narrow character
// enters sign-extended, a wide one zero-extended. Table sizes must not be 0.

VORSKBASE_EXPORT std::uint32_t HashStringFullTable(const char* text, std::size_t length);
VORSKBASE_EXPORT std::uint32_t HashString(const char* text, std::size_t length, std::uint32_t tableSize);
VORSKBASE_EXPORT std::uint32_t HashString(const std::string& text, std::uint32_t tableSize);
VORSKBASE_EXPORT std::uint32_t HashWStringFullTable(const char16_t* text, std::size_t length);
VORSKBASE_EXPORT std::uint32_t HashWString(const char16_t* text, std::size_t length, std::uint32_t tableSize);
VORSKBASE_EXPORT std::uint32_t HashWString(const std::u16string& text, std::uint32_t tableSize);

// Hash and order functor of the library's hash tables: one argument gives
// the hash modulo the table size, two arguments the plain unsigned order.
class VORSKBASE_EXPORT StringHashCompare {
public:
    explicit StringHashCompare(std::uint32_t tableSize) : m_TableSize(tableSize) {}
    std::uint32_t operator()(const std::string& text) const { return HashString(text, m_TableSize); }
    bool operator()(const std::string& a, const std::string& b) const { return a < b; }

private:
    std::uint32_t m_TableSize;
};

class VORSKBASE_EXPORT WStringHashCompare {
public:
    explicit WStringHashCompare(std::uint32_t tableSize) : m_TableSize(tableSize) {}
    std::uint32_t operator()(const std::u16string& text) const { return HashWString(text, m_TableSize); }
    bool operator()(const std::u16string& a, const std::u16string& b) const { return a < b; }

private:
    std::uint32_t m_TableSize;
};

// ---- Clean-up and numerals ------------------------------------------------

// The value of a hexadecimal digit ('0'-'9', 'a'-'f', 'A'-'F'), or -1 for
// any other character.
constexpr int HexDigitValue(char32_t c)
{
    if (c >= U'0' && c <= U'9')
        return static_cast<int>(c - U'0');
    if (c >= U'a' && c <= U'f')
        return static_cast<int>(c - U'a' + 10);
    if (c >= U'A' && c <= U'F')
        return static_cast<int>(c - U'A' + 10);
    return -1;
}

// Appends to `output` a cleaned copy of `input`: NUL dropped (narrow) or
// made a space (wide), the no-break space (UTF-8 C2 A0 in narrow text,
// 0x00A0 in wide text), BEL, BS, TAB and FF made spaces, and CR and LF too
// when `joinLines` is set; runs of spaces become one. With `strip`, one
// leading and one trailing space are removed.
VORSKBASE_EXPORT void BeautifyString(const std::string& input, std::string& output, bool strip, bool joinLines);
VORSKBASE_EXPORT void BeautifyString(const std::u16string& input, std::u16string& output, bool strip, bool joinLines);

// The signed 32-bit value written in the first `length` characters of
// `text` in `base`. A '-' anywhere makes it negative; characters that are
// not digits of the base count 0 but still take a place; arithmetic wraps
// at 32 bits. So "1x2" in base 16 is 258 and "12-" is -12.
VORSKBASE_EXPORT std::int32_t StringToInt(const char* text, std::size_t length, unsigned base);
VORSKBASE_EXPORT std::int32_t StringToInt(const char16_t* text, std::size_t length, unsigned base);

// Orders texts by the numbers they read as (StringToInt, base 10), both
// read at every comparison: "2" before "10", and "7", "007" (and "x7")
// one key. `Less` orders the two 32-bit numbers.
template <class Text, class Less = std::less<std::int32_t>>
struct NumericStringSorterT {
    bool operator()(const Text& a, const Text& b) const
    {
        return Less()(StringToInt(a.data(), a.size(), 10), StringToInt(b.data(), b.size(), 10));
    }
};

} // namespace Vorsk
