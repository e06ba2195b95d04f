#pragma once
// Texts with highlighted spans.
//
// A Highlight is a span of a text in UTF-16 code units. A Sentence is a
// text with its highlights and its relevance to a query (the higher, the
// more relevant): the engine builds one per summary sentence of a hit. A
// SummarySentence is one sentence of a document's summary as the
// conversion step produced it, with its word count and the score by which
// summaries prefer it (lower first). A sentence scored TEXT_SCORE is no
// sentence of the summary but one of the rest of the document's text, kept
// so that a query's summary can show where the query's words stand: the
// stored summary leaves it out.
//
// Stream forms (integers little-endian, strings in the binary stream's
// string form):
//   highlight list   u32 count, then per highlight position and length (u32)
//   sentence list    u32 count, then per sentence its text, score (u32) and
//                    its highlight list
//   summary sentence text, word count (u16), score (u16)
// The list readers append to the list they are given and grow it as
// entries arrive.

#include <Tolvan/TolvanExport.h>

#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskBase/VorskVector.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Tolvan {

struct TOLVAN_EXPORT Highlight {
    std::uint32_t position = 0;
    std::uint32_t length = 0;

    friend bool operator==(const Highlight&, const Highlight&) = default;
};

using HighlightList = Vorsk::FastVector<Highlight>;

struct TOLVAN_EXPORT Sentence {
    std::u16string text;
    HighlightList highlights;
    std::uint32_t score = 0;
};

using SentenceList = std::vector<Sentence>;

class TOLVAN_EXPORT SummarySentence {
public:
    // The score of a sentence of the text beside the summary; the summary's
    // own sentences score below it.
    static constexpr std::uint16_t TEXT_SCORE = 0xFFFF;
    static constexpr std::uint16_t MAX_SUMMARY_SCORE = TEXT_SCORE - 1;

    SummarySentence() = default;
    SummarySentence(const std::u16string& sentence, std::uint16_t wordCount, std::uint16_t score)
        : m_Sentence(sentence), m_WordCount(wordCount), m_Score(score)
    {
    }

    const std::u16string& Sentence() const { return m_Sentence; }
    std::uint16_t WordCount() const { return m_WordCount; }
    void WordCount(std::uint16_t wordCount) { m_WordCount = wordCount; }
    std::uint16_t Score() const { return m_Score; }
    bool IsTextSentence() const { return m_Score == TEXT_SCORE; }

    friend bool operator==(const SummarySentence&, const SummarySentence&) = default;

    friend TOLVAN_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const SummarySentence& sentence);
    friend TOLVAN_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, SummarySentence& sentence);

private:
    std::u16string m_Sentence;
    std::uint16_t m_WordCount = 0;
    std::uint16_t m_Score = 0;
};

TOLVAN_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const HighlightList& highlights);
TOLVAN_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, HighlightList& highlights);
TOLVAN_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const SentenceList& sentences);
TOLVAN_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, SentenceList& sentences);
TOLVAN_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const SummarySentence& sentence);
TOLVAN_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, SummarySentence& sentence);

} // namespace Tolvan
