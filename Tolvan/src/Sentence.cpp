/*
 * Streams highlights, sentences and summary sentences. Lists are sent as a 32-bit count followed
 * by the elements, and a sentence nests its highlight list after its text and score. No element
 * carries a tag or size, so readers must take the fields in exactly the order written.
 */
#include <Tolvan/Sentence.h>

#include <VorskBase/VorskBinaryStream.h>

namespace Tolvan {

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const HighlightList& highlights)
{
    stream << static_cast<std::uint32_t>(highlights.size());
    for (const Highlight& highlight : highlights)
        stream << highlight.position << highlight.length;
    return stream;
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, HighlightList& highlights)
{
    std::uint32_t count;
    stream >> count;
    for (std::uint32_t i = 0; i < count; ++i) {
        Highlight highlight;
        stream >> highlight.position >> highlight.length;
        // Added only once both fields are read, so a stream that throws midway leaves the complete
        // highlights read so far.
        highlights.push_back(highlight);
    }
    return stream;
}

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const SentenceList& sentences)
{
    stream << static_cast<std::uint32_t>(sentences.size());
    for (const Sentence& sentence : sentences)
        stream << sentence.text << sentence.score << sentence.highlights;
    return stream;
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, SentenceList& sentences)
{
    std::uint32_t count;
    stream >> count;
    for (std::uint32_t i = 0; i < count; ++i) {
        // A new object each round starts with its own highlight list. Reading highlights appends,
        // so a reused one could carry those of the previous sentence along.
        Sentence sentence;
        stream >> sentence.text >> sentence.score >> sentence.highlights;
        sentences.push_back(std::move(sentence));
    }
    return stream;
}

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const SummarySentence& sentence)
{
    return stream << sentence.m_Sentence << sentence.m_WordCount << sentence.m_Score;
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, SummarySentence& sentence)
{
    return stream >> sentence.m_Sentence >> sentence.m_WordCount >> sentence.m_Score;
}

} // namespace Tolvan
