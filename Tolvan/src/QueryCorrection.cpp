/*
 * Tells whether a query correction already holds a given corrected word, and writes and reads
 * corrections in binary form. A QueryCorrection is sent as its two strings, a 32-bit count and
 * then that many WordCorrection records. Each reader takes the fields in the order its writer
 * sends them, so the two must change together.
 */
#include <Tolvan/QueryCorrection.h>

#include <VorskBase/VorskBinaryStream.h>

namespace Tolvan {

WordCorrection::~WordCorrection() = default;
QueryCorrection::~QueryCorrection() = default;

bool QueryCorrection::IsCorrectionAlreadyThere(const WordCorrectionPtr& correction) const
{
    if (!correction)
        return false;
    // Only the corrected word is compared, so two different misspellings corrected to the same
    // word count as one.
    for (const WordCorrectionPtr& held : m_Corrections)
        if (held && held->GetCorrectedWord() == correction->GetCorrectedWord())
            return true;
    return false;
}

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const WordCorrection& correction)
{
    return stream << correction.m_FirstValue << correction.m_SecondValue << correction.m_Word
                  << correction.m_CorrectedWord << correction.m_StemmedCorrectedWord;
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, WordCorrection& correction)
{
    return stream >> correction.m_FirstValue >> correction.m_SecondValue >> correction.m_Word >>
           correction.m_CorrectedWord >> correction.m_StemmedCorrectedWord;
}

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const QueryCorrection& correction)
{
    stream << correction.m_CorrectedQuery << correction.m_CorrectedQueryStemmed
           << static_cast<std::uint32_t>(correction.m_Corrections.size());
    for (const WordCorrectionPtr& word : correction.m_Corrections)
        stream << *word;
    return stream;
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, QueryCorrection& correction)
{
    stream >> correction.m_CorrectedQuery >> correction.m_CorrectedQueryStemmed;
    std::uint32_t count;
    stream >> count;
    for (std::uint32_t i = 0; i < count; ++i) {
        // Each round needs its own object because the list keeps the pointer. It is added after
        // its fields are read, so a read that throws adds no half-filled word.
        WordCorrectionPtr word(new WordCorrection);
        stream >> *word;
        correction.m_Corrections.push_back(word);
    }
    return stream;
}

} // namespace Tolvan
