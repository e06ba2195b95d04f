#pragma once
// The language object: the entry point of the language library for every
// caller that handles text word by word. It owns the stemmer chosen by its
// stemming type and offers the word scanner of the system (FindWord over a
// character range or a buffered stream), a word counter, excerpt cutting and
// the whole-buffer normalisation PrepareString.
//
// The character model is a small fixed one: ASCII, the Latin-1 letters, the
// case pairs of Latin Extended-A, the full-width Latin letters and a few
// ligatures. Its tables are compile-time constants, so other libraries (the
// index engine and the conversion step read them in their own loops) and
// static initialisers may use them at any time.
//
// Word characters are "0".."9", "A".."Z", "a".."z" and the Latin-1 letters
// (thorn, U+00D7 and U+00F7 excepted); every other character separates
// words. The scanner keeps "c++", "C++", "c#" and "C#" whole, and joins a
// word hyphenated at a line end.

#include <VorskLanguage/VorskLanguageExport.h>
#include <VorskLanguage/VorskLanguageException.h>

#include <VorskBase/VorskBinaryStreamBuf.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace VorskFile {
template <class CharT>
class FastBufferedStreamInputT;
}

namespace VorskLanguage {

class StemmingBase;

class VORSKLANGUAGE_EXPORT Language {
public:
    // The stemmer a language object creates. The value is stored with every
    // physical index, so the numbers never change.
    enum StemmingType : std::int32_t {
        NO_STEMMING = 0,
        PORTER_STEMMING = 1,
        STEMMY_300 = 2,
        STEMMY_301 = 3,
    };

    // Options of PrepareString.
    enum PrepareOptions : std::uint32_t {
        PREPARE_LOWER_CASE = 1,
        PREPARE_BASE_LETTERS = 2,  // accents removed
    };

    // ---- The character model -------------------------------------------

    // The foldings of one character below U+0100.
    struct CharacterRepresentation {
        std::uint16_t lower;
        std::uint16_t upper;
        std::uint16_t lowerBase;  // lower case without accent
        std::uint16_t upperBase;  // upper case without accent
    };

    // The 256 records, reached through Language::m_CharArray[c] (c < 256).
    class CharArray {
    public:
        static const std::array<CharacterRepresentation, 256> m_CharArray;
        const CharacterRepresentation& operator[](char16_t c) const { return m_CharArray[c]; }
    };

    // One ligature and its spellings.
    struct Ligature {
        char16_t character;
        std::u16string_view upper;
        std::u16string_view lower;
    };

    // The ligature map, ordered by character.
    class LigatureMap {
    public:
        static constexpr std::size_t SIZE = 11;
        constexpr explicit LigatureMap(const std::array<Ligature, SIZE>& entries) : m_Entries(entries) {}
        // The entry of a character, or null.
        const Ligature* Find(char16_t c) const
        {
            const auto found = std::lower_bound(m_Entries.begin(), m_Entries.end(), c,
                                                [](const Ligature& l, char16_t key) { return l.character < key; });
            return found != m_Entries.end() && found->character == c ? &*found : nullptr;
        }
        const Ligature* begin() const { return m_Entries.data(); }
        const Ligature* end() const { return m_Entries.data() + SIZE; }
        std::size_t size() const { return SIZE; }

    private:
        std::array<Ligature, SIZE> m_Entries;
    };

    static const CharArray m_CharArray;
    static const LigatureMap m_msHighCharMap;
    // The words the scanner keeps whole although they hold characters that
    // otherwise separate words, in ordinal order; their shortest and longest
    // lengths; and the characters that may continue them.
    static const std::array<std::u16string_view, 4> m_ssUnbreakable;
    static constexpr std::uint32_t m_sUnbreakableMinSize = 2;
    static constexpr std::uint32_t m_sUnbreakableMaxSize = 3;
    static const std::array<char16_t, 2> m_ssUnbreakableChar;

    // The tables are built at compile time; kept for callers that build them
    // explicitly.
    static void Init() {}

    // Space, LF, TAB, VT, FF, CR, BS, the apostrophe and U+0092.
    static bool IsRomanWhite(char16_t c);
    // See the file comment; with `withUnbreakable`, "+" and "#" too.
    static bool IsWordCharacter(char16_t c, bool withUnbreakable);

    // Foldings of one character or a text, appended to `out` (never
    // cleared). Base letters lose their accent (below U+0100 only); with
    // `expandLigatures` a ligature is spelled out.
    static void ToLowerBase(char16_t c, std::u16string& out, bool expandLigatures);
    static void ToUpperBase(char16_t c, std::u16string& out, bool expandLigatures);
    static void ToLowerBase(const std::u16string& in, std::u16string& out, bool expandLigatures);
    static void ToUpperBase(const std::u16string& in, std::u16string& out, bool expandLigatures);
    // A ligature's spelling in its own case, or the character.
    static void ExpandLigature(char16_t c, std::u16string& out);
    static void ExpandLigatures(const std::u16string& in, std::u16string& out);

    // The folding of stop-word lists and word tables: the lower-case
    // spelling of a ligature, lowerBase below U+0100, Vorsk::ToLower above.
    static void FoldCharacter(char16_t c, std::u16string& out);
    static void Fold(const std::u16string& in, std::u16string& out);

    // ---- The language object --------------------------------------------

    // A stemming type out of range gives an object without stemmer.
    explicit Language(StemmingType type);
    virtual ~Language();

    Language(const Language&) = delete;
    Language& operator=(const Language&) = delete;

    // The stemmer, or null.
    const StemmingBase* GetStemmingAlgo() const { return m_Stemmer.get(); }

    // The number of non-empty words of the text.
    std::uint32_t CountWords(const std::u16string& text) const;

    // Scans the next word of [current, end): stores it in `word` and leaves
    // `current` on the separator behind it. The word is empty when only
    // separators were left.
    void FindWord(const char16_t*& current, const char16_t* end, std::u16string& word) const;

    // Reads the next word from the stream into `word`; true when the word had
    // more than maxLength characters and was cut to maxLength (the rest of it
    // is read and dropped). The word is empty at the end of the input.
    bool FindWord(VorskFile::FastBufferedStreamInputT<char16_t>& input, std::u16string& word,
                  std::uint32_t maxLength) const;

    // The text, or its beginning cut at a word boundary, cleaned of control
    // characters and runs of spaces. `out` is expected empty.
    void GetExcerpt(const std::u16string& text, std::u16string& out, std::uint32_t maxLength) const;
    // The same over the UTF-16 text of a buffer, read from its start; the
    // cut keeps at most maxLength - 1 characters.
    void GetExcerpt(Vorsk::BinaryStreamBuf& buffer, std::u16string& out, std::uint32_t maxLength) const;

    // Writes a normalised copy of the UTF-16 text of `in` (read from its
    // start) to `out`: "_" becomes a space, and the options lower the case
    // and remove accents; ligatures are spelled out.
    void PrepareString(Vorsk::BinaryStreamBuf& in, Vorsk::BinaryStreamBuf& out, const std::uint32_t options) const;

private:
    std::unique_ptr<StemmingBase> m_Stemmer;
};

} // namespace VorskLanguage
