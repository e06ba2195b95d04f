#pragma once
// Word extraction: the text of a document field becomes the material of
// the keyword index. Each indexed term (a stem, or the word itself when
// stemming is off) gets the positions of its words; optionally each pair of
// consecutive terms gets the positions where the pair occurs. Stop words and
// words the predicate rejects take a position but are not indexed; in the
// pairs they stand as "*".
//
// Occurrence records have a binary form read by the index engine: the
// count (uint32) and the positions (uint32 each); readers grow the record as
// positions arrive, never by the count sent.

#include <VorskLanguage/VorskLanguageExport.h>

#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskBase/VorskSmartPtr.h>
#include <VorskBase/VorskString.h>
#include <VorskBase/VorskVector.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace VorskLanguage {

class Language;
class StopWords;
class WordsExtractorPredicateBase;

class VORSKLANGUAGE_EXPORT WordsExtractor {
public:
    // The positions of one term (a counted record; a copy starts uncounted).
    class Occurence : public Vorsk::RefCounted {
    public:
        using Positions = Vorsk::FastVector<std::uint32_t>;

        Occurence() = default;
        Occurence(const Occurence& other) : RefCounted(), m_Positions(other.m_Positions) {}
        Occurence& operator=(const Occurence& other)
        {
            m_Positions = other.m_Positions;
            return *this;
        }

        std::uint32_t GetNumberOccurence() const { return static_cast<std::uint32_t>(m_Positions.size()); }
        Positions& GetWordPosition() { return m_Positions; }
        const Positions& GetWordPosition() const { return m_Positions; }

        // Appends the position unless maximumPositions is not 0 and the
        // record holds that many already.
        void AddOccurence(const std::uint32_t position, std::uint32_t maximumPositions);

        // Some positions of a and b lie at most `distance` apart.
        static bool IsNear(const Occurence& a, const Occurence& b, std::uint32_t distance);

        // A phrase: its words' records in order, each with an offset (for the
        // first word the least position it may have; for the others the
        // distance in positions from the word before). Positions ascending.
        using Phrase = std::vector<std::pair<Vorsk::SmartPtr<Occurence>, std::uint32_t>>;
        static bool IsExactPhrase(const Phrase& phrase);
        // Appends the first and last position of every span where the phrase
        // occurs, widened by `before` and `after`.
        static void GetExactPhrasePositions(const Phrase& phrase, Occurence& out, std::uint32_t before,
                                            std::uint32_t after);

        friend VORSKLANGUAGE_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream,
                                                                    const Occurence& occurence);
        friend VORSKLANGUAGE_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, Occurence& occurence);

    private:
        Positions m_Positions;
    };

    // Hash of the words map: 32-bit FNV-1 over the characters.
    struct WordHash {
        std::size_t operator()(const std::u16string& word) const
        {
            return Vorsk::HashWStringFullTable(word.data(), word.size());
        }
    };
    using WordsMap = std::unordered_map<std::u16string, Occurence, WordHash>;
    // Ordered by the first term, then the second; also searchable by a pair
    // of string views, so a lookup copies no term.
    using WordPair = std::pair<std::u16string, std::u16string>;
    struct WordPairLess {
        using is_transparent = void;
        template <class A, class B>
        bool operator()(const A& a, const B& b) const
        {
            const int first = std::u16string_view(a.first).compare(std::u16string_view(b.first));
            return first < 0 || (first == 0 && std::u16string_view(a.second) < std::u16string_view(b.second));
        }
    };
    using NextWordsMap = std::map<WordPair, Occurence, WordPairLess>;

    WordsExtractor() = delete;

    // Extracts the words of a text into `words` (and the pairs into
    // `nextWords` when not null), numbering them from firstPosition; returns
    // the position after the last word. lastWord receives the last term.
    // maximumPositions 0 keeps every position.
    static std::uint32_t ExtractWords(WordsMap& words, NextWordsMap* nextWords, const std::u16string& text,
                                      const Language* language, const StopWords& stopWords,
                                      std::uint32_t maximumWordLength, std::u16string& lastWord,
                                      std::uint32_t firstPosition, std::uint32_t maximumPositions,
                                      const WordsExtractorPredicateBase& predicate, std::int32_t languageId,
                                      bool noStemming);
    // The same over the UTF-16 text of a buffer (from its read position); a
    // word longer than maximumWordLength counts as a stop word there.
    static std::uint32_t ExtractWords(WordsMap& words, NextWordsMap* nextWords, Vorsk::BinaryStreamBuf& buffer,
                                      const Language* language, const StopWords& stopWords,
                                      std::uint32_t maximumWordLength, std::u16string& lastWord,
                                      std::uint32_t firstPosition, std::uint32_t maximumPositions,
                                      const WordsExtractorPredicateBase& predicate, std::int32_t languageId,
                                      bool noStemming);

    // The smallest distance between a position of a and one of b (both
    // ascending); 0xFFFFFFFF when either has none.
    static std::uint32_t SmallestDistance(const Occurence& a, const Occurence& b);

    // "*", the term that stands for a stop word in the pairs.
    static const std::u16string& GetStopWordReplacement();
};

} // namespace VorskLanguage
