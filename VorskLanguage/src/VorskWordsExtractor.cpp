// Word extraction and the occurrence records with their proximity tests.

#include <VorskLanguage/VorskLanguage.h>
#include <VorskLanguage/VorskStemmingBase.h>
#include <VorskLanguage/VorskStopWords.h>
#include <VorskLanguage/VorskWordsExtractor.h>
#include <VorskLanguage/VorskWordsExtractorPredicate.h>

#include <VorskFile/VorskFastBufferedStreamInput.h>

#include <VorskBase/VorskBinaryStream.h>

#include <algorithm>
#include <limits>

namespace VorskLanguage {

namespace WordsExtractorDetail {

// Stands for a stop word in the pairs, so that a pair can record that some stop word came before
// or after a term.
const std::u16string g_StopWordReplacement = u"*";

// The state of one extraction: the position, the previous term of the
// pairs, and where the terms go.
class Extraction {
public:
    Extraction(WordsExtractor::WordsMap& words, WordsExtractor::NextWordsMap* nextWords, const Language* language,
               const StopWords& stopWords, std::uint32_t maximumWordLength, std::uint32_t firstPosition,
               std::uint32_t maximumPositions, const WordsExtractorPredicateBase& predicate, std::int32_t languageId,
               bool noStemming)
        : m_Words(words), m_NextWords(nextWords), m_Stemmer(language->GetStemmingAlgo()), m_StopWords(stopWords),
          m_MaximumWordLength(maximumWordLength), m_Position(firstPosition), m_MaximumPositions(maximumPositions),
          m_Predicate(predicate), m_LanguageId(languageId), m_NoStemming(noStemming)
    {
    }

    // The record of the pair (first, second), made when missing.
    WordsExtractor::Occurence& Pair(const std::u16string& first, const std::u16string& second)
    {
        // Searching with views avoids building two strings when the pair is already there.
        // lower_bound also gives the place for a new pair, which then serves as the insertion
        // hint. m_NextWords must not be null here.
        const std::pair<std::u16string_view, std::u16string_view> key(first, second);
        auto found = m_NextWords->lower_bound(key);
        if (found == m_NextWords->end() || m_NextWords->key_comp()(key, found->first))
            found = m_NextWords->emplace_hint(found, WordsExtractor::WordPair(first, second), WordsExtractor::Occurence());
        return found->second;
    }

    // One non-empty word; `asStopWord` counts it as a stop word whatever it is.
    void Word(const std::u16string& word, bool asStopWord, std::u16string& lastWord)
    {
        // A word refused by the predicate is treated just like a stop word. The tests see the word
        // as it was found, before stemming.
        if (asStopWord || m_StopWords.IsStopWord(word) || !m_Predicate.IsValid(word, m_LanguageId)) {
            // A pair is recorded at the position of its first word, hence m_Position - 1. For "cat
            // the dog" from position 0, with "the" as a stop word, the pairs are (cat, *) at 0 and
            // (*, dog) at 1, while the single terms are cat at 0 and dog at 2.
            if (!m_Previous.empty() && m_NextWords != nullptr)
                Pair(m_Previous, g_StopWordReplacement).AddOccurence(m_Position - 1, m_MaximumPositions);
            m_Previous = g_StopWordReplacement;
        } else if (word.size() <= m_MaximumWordLength) {
            // A language without stemmer indexes the words as they are.
            if (m_NoStemming || m_Stemmer == nullptr)
                m_Term = word;
            else
                m_Stemmer->StemWord(word, m_Term);
            if (!m_Previous.empty() && m_NextWords != nullptr) {
                Pair(m_Previous, m_Term).AddOccurence(m_Position - 1, m_MaximumPositions);
                m_Previous = m_Term;
            } else if (m_Position == 0) {
                // The word at position 0 has no predecessor, so it makes no pair and only becomes
                // the first half of the next one.
                m_Previous = m_Term;
            }
            // The record is kept under the stem, so words with the same stem share one list of
            // positions.
            m_Words[m_Term].AddOccurence(m_Position, m_MaximumPositions);
            lastWord = m_Term;
        }
        // Every word takes up a position, also one that was not stored as a term. Distances
        // between stored positions therefore still count the words of the text.
        ++m_Position;
    }

    // Returns the position after the last word, which can be the firstPosition of a following
    // text. When there is a previous term it replaces lastWord, so a text ending in a stop word
    // gives the replacement sign.
    std::uint32_t Finish(std::u16string& lastWord) const
    {
        if (!m_Previous.empty())
            lastWord = m_Previous;
        return m_Position;
    }

private:
    WordsExtractor::WordsMap& m_Words;
    // Null when no pairs are wanted.
    WordsExtractor::NextWordsMap* m_NextWords;
    const StemmingBase* m_Stemmer;
    const StopWords& m_StopWords;
    std::uint32_t m_MaximumWordLength;
    std::uint32_t m_Position;
    std::uint32_t m_MaximumPositions;
    const WordsExtractorPredicateBase& m_Predicate;
    std::int32_t m_LanguageId;
    bool m_NoStemming;
    // Empty until a term or a stop word has been taken as the first half of a pair.
    std::u16string m_Previous;
    std::u16string m_Term;
};

bool Ascending(const WordsExtractor::Occurence::Positions& positions)
{
    return std::is_sorted(positions.begin(), positions.end());
}

// The difference is taken in signed 64 bits, because in unsigned 32 bits 3 - 5 would wrap to a
// huge number instead of giving 2.
std::int64_t Distance(std::uint32_t p, std::uint32_t q)
{
    const std::int64_t d = static_cast<std::int64_t>(p) - static_cast<std::int64_t>(q);
    return d < 0 ? -d : d;
}

// The positions p0 of the first word where the whole phrase occurs, in order.
template <class F>
void ForEachMatch(const WordsExtractor::Occurence::Phrase& phrase, F&& onMatch)
{
    // Each phrase element holds a record and its offset from the element before it. With offsets
    // 0, 1, 2 and a start at 7, the second word must be at 8 and the third at 10. The binary
    // search needs the positions of the later words in ascending order.
    if (phrase.empty() || phrase.front().first.IsNull())
        return;
    for (std::uint32_t p0 : phrase.front().first->GetWordPosition()) {
        // The first offset is not added to the expected position; it is the lowest start allowed.
        // A phrase of one word ignores it.
        if (phrase.size() > 1 && p0 < phrase.front().second)
            continue;
        // The sum is kept in 64 bits so that a phrase running past the largest position fails the
        // range check instead of wrapping round to a small position.
        std::uint64_t expected = p0;
        bool matches = true;
        for (std::size_t i = 1; i < phrase.size() && matches; ++i) {
            expected += phrase[i].second;
            const WordsExtractor::Occurence::Positions& positions = phrase[i].first->GetWordPosition();
            matches = expected <= std::numeric_limits<std::uint32_t>::max() &&
                      std::binary_search(positions.begin(), positions.end(), static_cast<std::uint32_t>(expected));
        }
        // The callback decides whether to go on: returning false ends the search.
        if (matches && !onMatch(p0))
            return;
    }
}

} // namespace WordsExtractorDetail

// A maximum of 0 means no limit. A full record ignores further positions, so it keeps the ones
// added first.
void WordsExtractor::Occurence::AddOccurence(const std::uint32_t position, std::uint32_t maximumPositions)
{
    if (maximumPositions != 0 && m_Positions.size() >= maximumPositions)
        return;
    m_Positions.push_back(position);
}

bool WordsExtractor::Occurence::IsNear(const Occurence& a, const Occurence& b, std::uint32_t distance)
{
    using namespace WordsExtractorDetail;
    const Positions& pa = a.m_Positions;
    const Positions& pb = b.m_Positions;
    if (pa.empty() || pb.empty())
        return false;
    // As pa ascends, the cursor never has to move back, so both lists are read once. For p 10, pb
    // {4, 12} and distance 2, the cursor stops at 12, and 12 - 10 is within the distance.
    if (Ascending(pa) && Ascending(pb)) {
        // Merge: the nearest q for each p lies around the cursor.
        std::size_t j = 0;
        for (std::uint32_t p : pa) {
            while (j < pb.size() && pb[j] < p)
                ++j;
            // The cursor stands on the first q not below p, so only that one and the one before it
            // can be nearest. Once the cursor is past the end, only the one before it is left.
            if ((j < pb.size() && Distance(pb[j], p) <= distance) || (j > 0 && Distance(p, pb[j - 1]) <= distance))
                return true;
        }
        return false;
    }
    // The cursor would miss matches in unsorted lists, so here every pair is compared.
    for (std::uint32_t p : pa)
        for (std::uint32_t q : pb)
            if (Distance(p, q) <= distance)
                return true;
    return false;
}

bool WordsExtractor::Occurence::IsExactPhrase(const Phrase& phrase)
{
    // One word is a phrase wherever it occurs, so any position is enough. An empty phrase goes on
    // to ForEachMatch, which finds nothing.
    if (phrase.size() == 1)
        return !phrase.front().first.IsNull() && !phrase.front().first->m_Positions.empty();
    bool found = false;
    WordsExtractorDetail::ForEachMatch(phrase, [&](std::uint32_t) {
        found = true;
        return false;
    });
    return found;
}

// Appends two positions to `out` for each match, the start and the end of the passage, and keeps
// what `out` already holds. `out` must not be a record of the phrase, since its positions would
// change while they are being read.
void WordsExtractor::Occurence::GetExactPhrasePositions(const Phrase& phrase, Occurence& out, std::uint32_t before,
                                                        std::uint32_t after)
{
    // For offsets 0, 1, 3 the span is 2 + 2 = 4. A match at 7 has its last word at 11, and with
    // `before` 2 and `after` 1 the passage is 5 to 12.
    std::uint64_t span = phrase.empty() ? 0 : phrase.size() - 1;
    for (const auto& [record, offset] : phrase)
        if (offset > 1)
            span += offset - 1;
    WordsExtractorDetail::ForEachMatch(phrase, [&](std::uint32_t p0) {
        // A start before the first position is position 0; an end past the
        // last position is the last position.
        const std::uint32_t start = p0 > before ? p0 - before : 0;
        const std::uint64_t end = std::min<std::uint64_t>(std::uint64_t{p0} + span + after,
                                                          std::numeric_limits<std::uint32_t>::max());
        out.m_Positions.push_back(start);
        out.m_Positions.push_back(static_cast<std::uint32_t>(end));
        return true;
    });
}

// The positions are all that is stored of a record; the reading operator below must keep to the
// same layout.
Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const WordsExtractor::Occurence& occurence)
{
    return stream << occurence.m_Positions;
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, WordsExtractor::Occurence& occurence)
{
    return stream >> occurence.m_Positions;
}

const std::u16string& WordsExtractor::GetStopWordReplacement()
{
    return WordsExtractorDetail::g_StopWordReplacement;
}

// Unlike IsNear, this has no path for unsorted lists, so both records must be in ascending order.
// An empty record gives 0xFFFFFFFF. For {5, 20} and {1, 18}, the 5 gives 4 and the 20 gives 2, so
// the result is 2.
std::uint32_t WordsExtractor::SmallestDistance(const Occurence& a, const Occurence& b)
{
    using namespace WordsExtractorDetail;
    std::int64_t best = 0xFFFFFFFF;
    const Occurence::Positions& pa = a.GetWordPosition();
    const Occurence::Positions& pb = b.GetWordPosition();
    if (pa.empty() || pb.empty())
        return 0xFFFFFFFF;
    std::size_t cursor = 0;
    for (std::uint32_t p : pa) {
        while (cursor < pb.size() && pb[cursor] < p)
            ++cursor;
        if (cursor < pb.size()) {
            best = std::min(best, Distance(pb[cursor], p));
            if (cursor > 0)
                best = std::min(best, Distance(p, pb[cursor - 1]));
        } else {
            // Every q lies below p here, so the last one is the nearest.
            best = std::min(best, Distance(p, pb.back()));
        }
    }
    // The narrowing loses nothing, as two 32-bit positions are at most 0xFFFFFFFF apart.
    return static_cast<std::uint32_t>(best);
}

std::uint32_t WordsExtractor::ExtractWords(WordsMap& words, NextWordsMap* nextWords, const std::u16string& text,
                                           const Language* language, const StopWords& stopWords,
                                           std::uint32_t maximumWordLength, std::u16string& lastWord,
                                           std::uint32_t firstPosition, std::uint32_t maximumPositions,
                                           const WordsExtractorPredicateBase& predicate, std::int32_t languageId,
                                           bool noStemming)
{
    WordsExtractorDetail::Extraction extraction(words, nextWords, language, stopWords, maximumWordLength,
                                                firstPosition, maximumPositions, predicate, languageId, noStemming);
    const char16_t* current = text.data();
    const char16_t* end = current + text.size();
    std::u16string word;
    // An empty word is passed over and does not end the loop; the loop ends when FindWord has
    // moved `current` to the end.
    while (current < end) {
        language->FindWord(current, end, word);
        if (!word.empty())
            extraction.Word(word, false, lastWord);
    }
    return extraction.Finish(lastWord);
}

std::uint32_t WordsExtractor::ExtractWords(WordsMap& words, NextWordsMap* nextWords, Vorsk::BinaryStreamBuf& buffer,
                                           const Language* language, const StopWords& stopWords,
                                           std::uint32_t maximumWordLength, std::u16string& lastWord,
                                           std::uint32_t firstPosition, std::uint32_t maximumPositions,
                                           const WordsExtractorPredicateBase& predicate, std::int32_t languageId,
                                           bool noStemming)
{
    WordsExtractorDetail::Extraction extraction(words, nextWords, language, stopWords, maximumWordLength,
                                                firstPosition, maximumPositions, predicate, languageId, noStemming);
    VorskFile::FastBufferedStreamInput input(buffer);
    std::u16string word;
    for (;;) {
        const bool tooLong = language->FindWord(input, word, maximumWordLength);
        if (word.empty())
            break;
        // A word that is too long is counted as a stop word, so it leaves the replacement sign in
        // the pairs and still takes up a position.
        extraction.Word(word, tooLong, lastWord);
    }
    return extraction.Finish(lastWord);
}

} // namespace VorskLanguage
