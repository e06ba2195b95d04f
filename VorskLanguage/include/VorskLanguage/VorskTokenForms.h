#pragma once
// The outside forms of a token:
//   - the binary record (the token list's binary saved form is made of
//     them): raw and canonical texts as wide strings of the binary stream
//     encoding, source position (uint32), source length (uint16), sentence
//     number (uint32), word position (uint32), state word (uint16, as held),
//     type word (uint16), then the shared flag word twice (uint32 each; a
//     reader keeps the second);
//   - the text dump of eleven lines, in UTF-16 (the token list's text saved
//     form) or narrow (Windows-1252, characters above U+00FF written as
//     "\x" and their hexadecimal value), and the parser of the UTF-16 dump;
//   - PrintAsTokenSet, a statement that builds the token again with
//     Token::Set.
//
// The dump words of the flags are fixed here (FlagNames): STATE_BOLD is
// "BOLD", TYPE_WORD "WORD", POS_VERB "VERB", PUNCT_BOUNDARY "BOUNDARY" ...

#include <VorskLanguage/VorskLanguageExport.h>
#include <VorskLanguage/VorskToken.h>

#include <VorskBase/VorskBinaryStreamFwd.h>

#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

namespace VorskLanguage::Quorin {

// One flag with its name in code and its dump word.
struct VORSKLANGUAGE_EXPORT FlagName {
    std::uint32_t value;
    const char* name;      // "STATE_BOLD"
    const char* dumpWord;  // "BOLD"
};

// The flag tables in printing order (the part-of-speech table prints
// POS_CLITIQUE 0x400000 before POS_SUBJECT_PRONOUN 0x200000).
VORSKLANGUAGE_EXPORT std::span<const FlagName> StateFlagNames();
VORSKLANGUAGE_EXPORT std::span<const FlagName> TypeFlagNames();
VORSKLANGUAGE_EXPORT std::span<const FlagName> PartOfSpeechFlagNames();
VORSKLANGUAGE_EXPORT std::span<const FlagName> PunctuationFlagNames();

// The binary record, written at the write position; read from the read
// position into a cleared token, which then owns copies of the texts (or
// holds them inline). A short buffer raises the binary stream exceptions;
// the token keeps the fields read before.
VORSKLANGUAGE_EXPORT Vorsk::BinaryStreamBuf& operator<<(Vorsk::BinaryStreamBuf& buffer, const Token& token);
VORSKLANGUAGE_EXPORT Vorsk::BinaryStreamBuf& operator>>(Vorsk::BinaryStreamBuf& buffer, Token& token);

// Appends the UTF-16 dump (lines ended by a line feed).
VORSKLANGUAGE_EXPORT void AppendTokenDump(std::u16string& out, const Token& token);
// The narrow dump.
VORSKLANGUAGE_EXPORT std::ostream& operator<<(std::ostream& out, const Token& token);
// The construction statement, without a line end.
VORSKLANGUAGE_EXPORT void PrintAsTokenSet(std::ostream& out, const Token& token);

// Reads a UTF-16 text the way a wide input stream does: words separated by
// white space, lines up to a line feed of at most 4095 characters. A read
// that fails (no number where one is expected, a line too long, the end of
// the text) puts the reader in its fail state, after which every read
// fails.
class VORSKLANGUAGE_EXPORT TokenTextReader {
public:
    static constexpr std::size_t MAX_LINE = 4095;

    explicit TokenTextReader(std::u16string_view text) : m_Text(text) {}

    bool Good() const { return !m_Failed; }
    bool AtEnd() const { return m_Position >= m_Text.size(); }

    bool ReadLine(std::u16string& line);
    bool ReadWord(std::u16string& word);
    bool SkipWords(unsigned count);
    // An unsigned decimal number after optional white space, at most `max`.
    bool ReadNumber(std::uint32_t& value, std::uint32_t max = 0xFFFFFFFF);
    // Moves past the next occurrence of `c`.
    bool SkipPast(char16_t c);
    // Moves past the next line feed, or to the end; never fails.
    void SkipLine();

    // Parses one UTF-16 dump into the token (cleared first; it then owns
    // copies of the texts read). True when the whole dump was read.
    bool ReadToken(Token& token);

private:
    bool Fail()
    {
        m_Failed = true;
        return false;
    }
    void SkipWhite();
    static bool IsWhite(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

    std::u16string_view m_Text;
    std::size_t m_Position = 0;
    bool m_Failed = false;
};

} // namespace VorskLanguage::Quorin
