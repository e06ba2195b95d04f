#pragma once
// The control words the RTF reader knows: each with what it does and the
// value its action works on. A control word outside the table is unknown;
// the reader ignores it, or skips its group when "\*" or an `info` or
// `object` group asked for that.

#include <cstdint>
#include <string_view>

namespace ZorvoConvertersNS {

enum class RTFAction : std::uint8_t {
    NONE,                // known, nothing to do (its group is not skipped)
    FORMAT,              // set the value's formatting bits; parameter 0 clears them
    FORMAT_OFF,          // clear the value's formatting bits
    INFO_FIELD,          // start an information field (the value names it)
    DATE_PART,           // one part of the field's date = the parameter
    PROPERTY_NAME,       // the text that follows names a user property
    PROPERTY_TYPE,       // the property's type = the parameter
    PROPERTY_VALUE,      // the text that follows is the property's value
    BACKSLASH,           // "\"
    BULLET,              // U+2022
    DASH,                // "-"
    VERTICAL_BAR,        // "|"
    HEX_BYTE,            // the byte the two hexadecimal digits give
    OPEN_BRACE,          // "{"
    LEFT_DOUBLE_QUOTE,   // U+201C
    LINE_FEED,           // one line feed
    LEFT_QUOTE,          // U+2018
    TWO_LINE_FEEDS,      // two line feeds
    CLOSE_BRACE,         // "}"
    RIGHT_DOUBLE_QUOTE,  // U+201D
    RIGHT_QUOTE,         // U+2019
    SPACE,               // " "
    TAB,                 // a tab
    CODE_PAGE,           // the document's code page = the value
    ANSI_CODE_PAGE,      // the document's code page = the parameter, when a Windows one the reader decodes
    FONT_TABLE,          // the group declares the fonts (their names are no text)
    FONT,                // in the font table: the font being declared; elsewhere: the text's font
    FONT_CHARSET,        // the character set of the font being declared
    FONT_CODE_PAGE,      // the code page of the font being declared (over its character set)
    DEFAULT_FONT,        // the font of text that names none
    FIELD_INSTRUCTION,   // the group holds a field's instruction
    FIELD,               // the group is a field
    FIELD_RESULT,        // the group holds a field's result
    PLAIN,               // every formatting bit off
    BINARY,              // skip as many bytes as the parameter says
    SKIP_GROUP,          // skip the rest of the group
    SKIP_NEXT_GROUP,     // skip the next group
    SUBGROUPS_IGNORE,    // subgroups whose first control word is unknown are skipped
    IGNORE_UNKNOWN,      // "\*": the group is skipped when the next word is unknown
    UNICODE,             // one UTF-16 unit, then the fallback characters are skipped
    FALLBACK_COUNT,      // fallback characters after each `u` = the parameter
};

struct RTFControlWord {
    std::uint32_t value;
    RTFAction action;
};

// Formatting bits of a group.
inline constexpr std::uint32_t RTF_FILE = 0x1;
inline constexpr std::uint32_t RTF_BOLD = 0x400000;
inline constexpr std::uint32_t RTF_ITALIC = 0x800000;
inline constexpr std::uint32_t RTF_UNDERLINE = 0x1000000;
inline constexpr std::uint32_t RTF_HIDDEN = 0x2000000;

// Information fields: each is one bit, the value of its control word.
inline constexpr std::uint32_t RTF_INFO_TITLE = 0x2;
inline constexpr std::uint32_t RTF_INFO_SUBJECT = 0x4;
inline constexpr std::uint32_t RTF_INFO_AUTHOR = 0x8;
inline constexpr std::uint32_t RTF_INFO_MANAGER = 0x10;
inline constexpr std::uint32_t RTF_INFO_COMPANY = 0x20;
inline constexpr std::uint32_t RTF_INFO_OPERATOR = 0x40;
inline constexpr std::uint32_t RTF_INFO_CATEGORY = 0x80;
inline constexpr std::uint32_t RTF_INFO_KEYWORDS = 0x100;
inline constexpr std::uint32_t RTF_INFO_COMMENTS = 0x200;
inline constexpr std::uint32_t RTF_INFO_CREATED = 0x400;
inline constexpr std::uint32_t RTF_INFO_PRINTED = 0x800;
inline constexpr std::uint32_t RTF_INFO_CHARACTERS = 0x1000;
inline constexpr std::uint32_t RTF_INFO_PAGES = 0x2000;
inline constexpr std::uint32_t RTF_INFO_WORDS = 0x4000;
inline constexpr std::uint32_t RTF_INFO_GENERATOR = 0x8000;
inline constexpr std::uint32_t RTF_INFO_TEXT_FIELDS = 0xFE | 0x8300;
inline constexpr std::uint32_t RTF_INFO_DATE_FIELDS = 0xC00;
inline constexpr std::uint32_t RTF_INFO_NUMBER_FIELDS = 0x7000;

// Parts of a date field: the value of `yr`, `mo`, `dy`, `hr`, `min`, `sec`.
inline constexpr std::uint32_t RTF_DATE_YEAR = 0x10000;
inline constexpr std::uint32_t RTF_DATE_MONTH = 0x20000;
inline constexpr std::uint32_t RTF_DATE_DAY = 0x40000;
inline constexpr std::uint32_t RTF_DATE_HOUR = 0x80000;
inline constexpr std::uint32_t RTF_DATE_MINUTE = 0x100000;
inline constexpr std::uint32_t RTF_DATE_SECOND = 0x200000;

// The entry of a control word (matched exactly, case included), or null.
const RTFControlWord* FindRTFControlWord(std::string_view word);

// The number of known control words.
std::size_t RTFControlWordCount();

} // namespace ZorvoConvertersNS
