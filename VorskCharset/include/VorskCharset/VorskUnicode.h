#pragma once
// Character classes, case and accent foldings, ligature expansion and
// string preparation on UTF-16 units.
//
// These are not the Unicode database but a fixed, small set of rules and
// tables that every deliverable applies identically: tokenisers, the query
// parser, the summariser and the index would split or join words
// differently if two of them disagreed on a character. Each of the 65536
// unit values has a word of type bits; the tables are constants computed
// while compiling and only read, so every operation is safe from any thread.
//
// Operations that take an `output` string append to it; they never clear it.

#include <VorskCharset/VorskCharsetExport.h>

#include <cstdint>
#include <string>

namespace VorskCharset {

class VORSKCHARSET_EXPORT Unicode {
public:
    // Type bits of a character.
    enum CharTypes : std::uint32_t {
        DIGIT = 0x1,         // 0-9, superscript and subscript digits, full-width digits
        ALPHA = 0x2,         // LOWER_CASE or UPPER_CASE
        LOWER_CASE = 0x4,
        UPPER_CASE = 0x8,
        COMPOSITE = 0x10,    // an accented Latin-1 letter with a base letter
        ROMAN_WHITE = 0x20,  // white space
        WORD = 0x40,         // letters, digits, '+' and '#'
        STRICT_WORD = 0x80,  // letters and digits
        PUNCTUATION = 0x100, // has a punctuation kind
        LIGATURE = 0x200,    // has an expansion
        CONTROL = 0x400,
    };

    // Punctuation kinds; each punctuation character has exactly one, and a
    // set of kinds is a mask.
    enum EnumPunctTypes : std::uint32_t {
        PUNCT_NONE = 0,
        PUNCT_SEPARATOR = 0x1,
        PUNCT_COMMA = 0x2,
        PUNCT_PERIOD = 0x4,
        PUNCT_APOSTROPHE = 0x8,
        PUNCT_QUOTATION_MARK = 0x10,
        PUNCT_EXCLAMATION = 0x20,
        PUNCT_QUESTION = 0x40,
        PUNCT_COLON = 0x80,
        PUNCT_SEMICOLON = 0x100,
        PUNCT_SYMBOL = 0x200,
        PUNCT_ASTERISK = 0x400,
        PUNCT_DASH = 0x800,
        PUNCT_SLASH = 0x1000,
        PUNCT_BULLET = 0x2000,
        PUNCT_OPENING_BRACKET = 0x4000,
        PUNCT_CLOSING_BRACKET = 0x8000,
        PUNCT_CURRENCY = 0x10000,
        PUNCT_COPYRIGHT = 0x20000,
        PUNCT_REGISTERED = 0x40000,
        PUNCT_AT = 0x80000,
        PUNCT_PERCENT = 0x100000,
        PUNCT_AMPERSAND = 0x200000,
        PUNCT_INVERTED = 0x400000,
        PUNCT_VERTICAL_OR_LOW_LINE = 0x800000,
    };

    // Options of PrepareString, applied to each character in this order.
    enum PrepareOptions : std::uint32_t {
        FOLD_PUNCTUATION = 0x20,     // punctuation variants to their base (U+2026 to '.')
        SEPARATORS_TO_SPACE = 0x8,   // '_' and '-' (after folding) become a space
        LOWER = 0x1,
        UPPER = 0x2,                 // wins over LOWER
        REMOVE_ACCENTS = 0x4,
        KEEP_LISTED_ACCENTS = 0x40,  // with REMOVE_ACCENTS: keep À Ç É È Ê Ñ à ç é è ê ñ
        EXPAND_LIGATURES = 0x10,     // with UPPER, the expansion is upper-cased
    };

    Unicode() = delete;

    // ---- One character ----------------------------------------------------

    // Every given bit is set.
    static bool IsCharType(char16_t c, std::uint32_t bits);
    // Some given bit is set.
    static bool IsAnyOfCharType(char16_t c, std::uint32_t bits);
    static std::uint32_t CharType(char16_t c);

    static bool IsDigit(char16_t c) { return IsCharType(c, DIGIT); }
    static bool IsAlpha(char16_t c) { return IsCharType(c, ALPHA); }
    static bool IsLowerCase(char16_t c) { return IsCharType(c, LOWER_CASE); }
    static bool IsUpperCase(char16_t c) { return IsCharType(c, UPPER_CASE); }
    static bool IsCompositeCharacter(char16_t c) { return IsCharType(c, COMPOSITE); }
    static bool IsRomanWhite(char16_t c) { return IsCharType(c, ROMAN_WHITE); }
    static bool IsPunctuation(char16_t c) { return IsCharType(c, PUNCTUATION); }
    static bool IsLigatureCharacter(char16_t c) { return IsCharType(c, LIGATURE); }
    // Strict: letters and digits; otherwise also '+' and '#'.
    static bool IsWordCharacter(char16_t c, bool strict) { return IsCharType(c, strict ? STRICT_WORD : WORD); }

    // The punctuation kind; PUNCT_NONE for a character without one.
    static EnumPunctTypes GetPunctType(char16_t c);

    // ---- Strings -----------------------------------------------------------

    // No character is lower-case (IsUpperCase) or upper-case (IsLowerCase),
    // so a text without letters is both.
    static bool IsUpperCase(const std::u16string& text);
    static bool IsLowerCase(const std::u16string& text);
    // Every character has at least one of the bits.
    static bool ContainsOnly(const std::u16string& text, std::uint32_t bits);
    // No character has any of the bits.
    static bool ContainsNone(const std::u16string& text, std::uint32_t bits);
    // Some character has one of the bits.
    static bool ContainsOne(const std::u16string& text, std::uint32_t bits);
    // A vowel of "aeiouyAEIOUY", accented vowels included.
    static bool ContainsVowels(const std::u16string& text);
    // Characters having any of the bits.
    static std::uint32_t CountCharType(const std::u16string& text, std::uint32_t bits);
    // Punctuation characters whose kind is in the `kinds` mask.
    static std::uint32_t CountPunctType(const std::u16string& text, std::uint32_t kinds);

    // ---- Foldings ------------------------------------------------------------
    // Case folding knows the ASCII, Latin-1 and full-width letters, the
    // alternating pairs of Latin Extended-A and U+04D4/U+04D5; U+00DF,
    // U+00FF and U+0178 have no partner.

    static char16_t ToLowerCase(char16_t c);
    static char16_t ToUpperCase(char16_t c);
    static void ToLowerCase(const std::u16string& text, std::u16string& output);
    static void ToUpperCase(const std::u16string& text, std::u16string& output);
    static void ToLowerCaseInPlace(std::u16string& text);
    static void ToUpperCaseInPlace(std::u16string& text);

    // The base letter of an accented letter (U+00E9 to 'e'); any other
    // character unchanged.
    static char16_t ToBase(char16_t c);
    static void ToBase(const std::u16string& text, std::u16string& output);
    static void ToBaseInPlace(std::u16string& text);

    // Appends the expansion of a ligature (U+FB03 to "ffi"), or the
    // character itself.
    static void ExpandLigature(char16_t c, std::u16string& output);

    // Appends `input` prepared for comparison by the PrepareOptions bits.
    static void PrepareString(const std::u16string& input, std::u16string& output, std::uint32_t options);

    // Append the characters having none (Remove) or at least one (KeepOnly)
    // of the bits.
    static void RemoveCharType(const std::u16string& text, std::u16string& output, std::uint32_t bits);
    static void KeepOnlyCharType(const std::u16string& text, std::u16string& output, std::uint32_t bits);

    // Remove ROMAN_WHITE characters at the start, the end or both, in place.
    static void StripLeadingBlanks(std::u16string& text);
    static void StripTrailingBlanks(std::u16string& text);
    static void StripBlanks(std::u16string& text);
};

} // namespace VorskCharset
