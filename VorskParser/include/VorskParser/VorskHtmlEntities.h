#pragma once
// HtmlEntities: the process-wide table of HTML character entities. It turns
// the character references of UTF-16 text back into characters (Unescape,
// UnescapeURI) and characters into references (Escape).
//
// The table holds the 252 entities of HTML 4.01, which are both read and
// written, and a few common misspellings and capitalised forms, which are
// only read. Numeric references 128 to 159 are read as the Windows-1252
// characters that pages mean by them.
//
// Reading references:
// - a named reference is "&", one to eight ASCII letters and ";". The
//   semicolon may be missing in plain text ("&amp " is "& "), not in link
//   addresses. Names compare case-sensitively, so digits end a name: "&sup2;"
//   is read as "&sup" followed by "2;".
// - a numeric reference is "&#" with one to ten decimal digits or "&#x" with
//   one to eight hexadecimal digits. Values 0, surrogates (D800 to DFFF) and
//   values beyond 10FFFF are no references; values beyond FFFF become a
//   surrogate pair.
// - what is no reference is copied as it stands.
//
// Writing: every character with an HTML 4.01 name is written as that name
// (the markup characters "<", ">" and "&" only when asked), control
// characters other than tab, CR and LF as one space, and, when asked,
// characters above 255 without a name as decimal references; everything
// else is copied.
//
// Every operation appends to its target and never clears it. The table is
// built once, on first use, by whichever thread gets there first; after
// that it is only read, so any number of threads may use it at once.

#include <VorskParser/VorskParserExport.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace VorskParser {

class VORSKPARSER_EXPORT HtmlEntities {
public:
    // The table, built on first use. Never null. A failed build (memory
    // exhausted) throws and is tried again by the next call.
    static const HtmlEntities* GetInstance();
    // Whether the table has been built (and not yet destroyed at unload).
    static bool IsCreated();

    // Appends `text` with its character references replaced. A missing
    // semicolon is tolerated. Returns whether a reference was replaced.
    bool Unescape(const std::u16string& text, std::u16string& target) const;

    // The same for a link address: references need their semicolon, and in
    // the query part (from the first "?") only references to characters
    // below 255 are read, so that "&name=" parameters survive. A "?" that
    // ends the address is dropped.
    bool UnescapeURI(const std::u16string& address, std::u16string& target) const;

    // Appends the escaped form of every character of `text`. With
    // `numericAbove255`, a surrogate pair becomes one reference to its
    // character.
    void Escape(const std::u16string& text, std::u16string& target, bool escapeMarkup,
                bool numericAbove255) const;
    // Appends the escaped form of one character. A surrogate on its own is
    // copied: half a pair has no reference.
    void Escape(char16_t c, std::u16string& target, bool escapeMarkup, bool numericAbove255) const;

    HtmlEntities(const HtmlEntities&) = delete;
    HtmlEntities& operator=(const HtmlEntities&) = delete;

private:
    // Character classes of the codes 0 to 126.
    static constexpr std::uint32_t CLASS_ALPHA = 1;
    static constexpr std::uint32_t CLASS_DIGIT = 2;
    static constexpr std::uint32_t CLASS_HEX_DIGIT = 4;
    static constexpr std::uint32_t CLASS_TAG_DELIMITER = 8;
    static constexpr char16_t CLASSIFIED_CODES = 127;
    // Escape has a slot for every code up to the last named one (U+2666).
    static constexpr char16_t LAST_SLOT = 9830;

    using NameMap = std::map<std::u16string, char16_t>;

    HtmlEntities();
    ~HtmlEntities();
    friend struct HtmlEntitiesOwner;

    // Adds a row; a preferred row becomes the escape of its code (which
    // must have a slot). A name already present keeps its code.
    void AddEntity(const char16_t* name, char16_t code, bool preferred);

    bool UnescapeInternal(const char16_t* text, std::size_t length, std::u16string& target,
                          bool requireSemicolon, bool only8Bit) const;
    // Reads the reference whose "&" is at `text[at]`. On success appends its
    // character and returns the position after it (past a ";"); otherwise
    // returns the position where reading stopped, appending nothing.
    std::size_t ReadReference(const char16_t* text, std::size_t length, std::size_t at,
                              std::u16string& target, bool requireSemicolon, bool only8Bit,
                              bool& replaced) const;
    void AppendCharacter(std::uint32_t value, std::u16string& target) const;

    bool IsAlpha(char16_t c) const { return HasClass(c, CLASS_ALPHA); }
    bool IsDigit(char16_t c) const { return HasClass(c, CLASS_DIGIT); }
    bool IsHexDigit(char16_t c) const { return HasClass(c, CLASS_HEX_DIGIT); }
    bool IsTagDelimiter(char16_t c) const { return HasClass(c, CLASS_TAG_DELIMITER); }
    bool HasClass(char16_t c, std::uint32_t bit) const
    {
        return c < CLASSIFIED_CODES && (m_Classes[c] & bit) != 0;
    }

    std::vector<std::uint32_t> m_Classes;
    NameMap m_Names;
    std::map<char16_t, char16_t> m_Remapping;
    // Per code, the name Escape writes, or m_Names.end().
    std::vector<NameMap::const_iterator> m_EscapeSlots;

    static std::atomic<HtmlEntities*> ms_pInstance;
};

} // namespace VorskParser
