#pragma once
// Did-you-mean suggestions: one WordCorrection per corrected word of a
// query, and the QueryCorrection that holds the corrected query, its
// stemmed form and the corrections in the order they were added. Copies of
// a QueryCorrection share their WordCorrection records; a record is not
// changed once it is in a list. Both are counted objects.
//
// Stream forms (u32 numbers, strings in the binary stream's string form):
//   WordCorrection   first value, second value, word, corrected word,
//                    stemmed corrected word
//   QueryCorrection  corrected query, stemmed corrected query, u32 count,
//                    then each correction
// The QueryCorrection reader appends new records to the list it holds.

#include <Tolvan/TolvanExport.h>

#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskBase/VorskRefCount.h>
#include <VorskBase/VorskSmartPtr.h>

#include <cstdint>
#include <string>

namespace Tolvan {

class TOLVAN_EXPORT WordCorrection : public Vorsk::RefCounted {
public:
    WordCorrection() = default;
    WordCorrection(const std::u16string& word, const std::u16string& correctedWord)
        : m_Word(word), m_CorrectedWord(correctedWord)
    {
    }
    WordCorrection(const WordCorrection&) = default;
    WordCorrection& operator=(const WordCorrection&) = default;
    ~WordCorrection() override;

    // Two numbers the engine passes through (0 for corrections built from
    // two words); the search server shows them to its clients.
    std::uint32_t GetFirstValue() const { return m_FirstValue; }
    void SetFirstValue(std::uint32_t value) { m_FirstValue = value; }
    std::uint32_t GetSecondValue() const { return m_SecondValue; }
    void SetSecondValue(std::uint32_t value) { m_SecondValue = value; }
    // The word of the query, lower-cased by the corrector.
    const std::u16string& GetWord() const { return m_Word; }
    void SetWord(const std::u16string& word) { m_Word = word; }
    const std::u16string& GetCorrectedWord() const { return m_CorrectedWord; }
    void SetCorrectedWord(const std::u16string& word) { m_CorrectedWord = word; }
    const std::u16string& GetStemmedCorrectedWord() const { return m_StemmedCorrectedWord; }
    void SetStemmedCorrectedWord(const std::u16string& word) { m_StemmedCorrectedWord = word; }

    friend TOLVAN_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const WordCorrection& correction);
    friend TOLVAN_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, WordCorrection& correction);

private:
    std::uint32_t m_FirstValue = 0;
    std::uint32_t m_SecondValue = 0;
    std::u16string m_Word;
    std::u16string m_CorrectedWord;
    std::u16string m_StemmedCorrectedWord;
};

using WordCorrectionPtr = Vorsk::SmartPtr<WordCorrection>;
using WordCorrectionList = Vorsk::RefCountVector<WordCorrection, WordCorrectionPtr>;

class TOLVAN_EXPORT QueryCorrection : public Vorsk::RefCounted {
public:
    QueryCorrection() = default;
    QueryCorrection(const std::u16string& correctedQuery, const WordCorrectionList& corrections)
        : m_CorrectedQuery(correctedQuery), m_Corrections(corrections)
    {
    }
    QueryCorrection(const QueryCorrection&) = default;
    QueryCorrection& operator=(const QueryCorrection&) = default;
    ~QueryCorrection() override;

    const std::u16string& CorrectedQuery() const { return m_CorrectedQuery; }
    void CorrectedQuery(const std::u16string& query) { m_CorrectedQuery = query; }
    const std::u16string& CorrectedQueryStemmed() const { return m_CorrectedQueryStemmed; }
    void CorrectedQueryStemmed(const std::u16string& query) { m_CorrectedQueryStemmed = query; }

    const WordCorrectionList& GetCorrectedWordV() const { return m_Corrections; }
    std::uint32_t GetNumberCorrectedWord() const { return static_cast<std::uint32_t>(m_Corrections.size()); }
    // Appends without a duplicate test: callers ask IsCorrectionAlreadyThere.
    void AddCorrectedWord(const WordCorrectionPtr& correction) { m_Corrections.push_back(correction); }
    // A correction with the same corrected word (code units, case counts)
    // is in the list.
    bool IsCorrectionAlreadyThere(const WordCorrectionPtr& correction) const;

    friend TOLVAN_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream,
                                                         const QueryCorrection& correction);
    friend TOLVAN_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, QueryCorrection& correction);

private:
    std::u16string m_CorrectedQuery;
    std::u16string m_CorrectedQueryStemmed;
    WordCorrectionList m_Corrections;
};

using QueryCorrectionPtr = Vorsk::SmartPtr<QueryCorrection>;

TOLVAN_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const WordCorrection& correction);
TOLVAN_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, WordCorrection& correction);
TOLVAN_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const QueryCorrection& correction);
TOLVAN_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, QueryCorrection& correction);

} // namespace Tolvan
