#pragma once
// A look-alike map: replacement 8-bit text for characters that an 8-bit
// charset cannot hold (typographic quotes by straight quotes, the ellipsis
// by three periods, the trade mark sign by "(TM)").
//
// Map text, the external form: 8-bit lines ending in LF (a CR before the LF
// is ignored). Text before the first character of
// "0123456789abcdefABCDEF#" is ignored, and a line whose first such
// character is '#', or which has none, is a comment. Otherwise the line is
//     replacement : characters
// where the replacement is hexadecimal numbers, one byte each (the low 8
// bits), and the characters are hexadecimal UTF-16 values that take it;
// numbers are separated by anything that is not a hexadecimal digit. A
// line without ':' adds nothing.
//
// A character listed with several replacements takes the longest one, and
// among equally long ones the first listed.

#include <VorskCharset/VorskCharsetExport.h>

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace VorskCharset {

class VORSKCHARSET_EXPORT UnicodeConverter {
public:
    // An empty map.
    UnicodeConverter();
    // Loads map text; a stream already failed or bad throws
    // std::invalid_argument("Could not load character map.").
    explicit UnicodeConverter(std::istream& input);

    // Replaces the map by the map text of `input`, with the same failure.
    void Init(std::istream& input);

    // Whether the map has the character. U+FFFF, the value of the closing
    // entry, always answers true and has an empty replacement.
    bool HasAConversion(char16_t c) const;
    // The replacement of a character; empty for one without an entry.
    const std::string& Convert(char16_t c) const;
    // The smallest character of the map; 0xFFFF for an empty map.
    char16_t MinValue() const { return m_Min; }

private:
    struct Entry {
        char16_t character;
        std::string replacement;
    };

    // Sorted by character, then closed by the entry (0xFFFF, "").
    std::vector<Entry> m_Entries;
    char16_t m_Min;
};

} // namespace VorskCharset
