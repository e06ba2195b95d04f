#pragma once
// The answer to a query request (code 1005), written by the instance from
// the engine's page of results and read by the search object into its own
// QueryResult copies. The two classes share one wire form:
//
//   envelope                        (nothing more when its error is set)
//   ExecuteDocumentCount            one byte
//   when 1: TotalResults (u32), and the record ends
//   otherwise:
//     result count (u32), then per result: the document's pipe form,
//       Weight (u32), PctScore (raw float), sentences, Fixed (one byte),
//       title and address highlights
//     TotalResults, TotalResultsFiltered (u32), CPUTime (raw double),
//     ResultsFiltered, Optimized (one byte each), OffsetLocalGMT (s32),
//     stop words (u32 count, wide strings), query corrections (u32 count,
//     then each correction), the query exception
//
// A document's four lists (summary sentences, concepts, system and user
// fields) carry 16-bit counts. The writer checks every document of the page
// before it writes the first byte and refuses the page
// (BinaryStreamPutEOFException) when one list is beyond 65535 entries, so
// no reader is left with half a record; the instance then answers with an
// error envelope. The reader grows every list as its entries arrive, so a
// count with nothing behind it ends in BinaryStreamGetEOFException without
// reserving for it.

#include <InstanceHelper/InstanceHelperExport.h>
#include <InstanceHelper/QueryResult.h>
#include <InstanceHelper/ResultDefaultCommand.h>
#include <Tolvan/IndexedDocumentWeight.h>
#include <Tolvan/QueryCorrection.h>
#include <Tolvan/QueryException.h>
#include <VorskBase/VorskBinaryStreamFwd.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Tolvan {

// The totals and lists both classes carry after the results.
class INSTANCEHELPER_EXPORT QueryResultTotals {
public:
    std::uint32_t TotalResults() const noexcept { return m_TotalResults; }
    void TotalResults(std::uint32_t total) noexcept { m_TotalResults = total; }
    std::uint32_t TotalResultsFiltered() const noexcept { return m_TotalResultsFiltered; }
    void TotalResultsFiltered(std::uint32_t total) noexcept { m_TotalResultsFiltered = total; }
    // Processing time as the engine reports it.
    double CPUTime() const noexcept { return m_CPUTime; }
    void CPUTime(double time) noexcept { m_CPUTime = time; }
    bool ResultsFiltered() const noexcept { return m_ResultsFiltered; }
    void ResultsFiltered(bool filtered) noexcept { m_ResultsFiltered = filtered; }
    bool Optimized() const noexcept { return m_Optimized; }
    void Optimized(bool optimized) noexcept { m_Optimized = optimized; }
    std::int32_t OffsetLocalGMT() const noexcept { return m_OffsetLocalGMT; }
    void OffsetLocalGMT(std::int32_t offset) noexcept { m_OffsetLocalGMT = offset; }
    // Query words ignored as stop words.
    const std::vector<std::u16string>& GetStopWord() const noexcept { return m_StopWords; }
    void AddStopWord(const std::u16string& word) { m_StopWords.push_back(word); }
    const std::vector<Tolvan::QueryCorrection>& GetQueryCorrections() const noexcept { return m_Corrections; }
    void AddQueryCorrection(const Tolvan::QueryCorrection& correction) { m_Corrections.push_back(correction); }
    // Type SUCCESS with an empty label when the query had no error.
    const Tolvan::QueryException& QueryException() const noexcept { return m_QueryException; }
    void QueryException(const Tolvan::QueryException& error) { m_QueryException = error; }

protected:
    void WriteTotals(Vorsk::BinaryStream& stream) const;
    // Replaces every field, growing the lists as their entries arrive.
    void ReadTotals(Vorsk::BinaryStream& stream);

private:
    std::uint32_t m_TotalResults = 0;
    std::uint32_t m_TotalResultsFiltered = 0;
    double m_CPUTime = 0;
    bool m_ResultsFiltered = false;
    bool m_Optimized = false;
    std::int32_t m_OffsetLocalGMT = 0;
    std::vector<std::u16string> m_StopWords;
    std::vector<Tolvan::QueryCorrection> m_Corrections;
    Tolvan::QueryException m_QueryException;
};

class INSTANCEHELPER_EXPORT ResultPerformQueryWriter : public ResultDefaultCommand, public QueryResultTotals {
public:
    ResultPerformQueryWriter() = default;
    ~ResultPerformQueryWriter() override;

    // Appends a copy that shares the entry's document.
    void AddResult(const IndexedDocumentWeight& result) { m_Results.push_back(result); }
    const std::vector<IndexedDocumentWeight>& GetResults() const noexcept { return m_Results; }
    // Selects the short form that carries only TotalResults.
    bool ExecuteDocumentCount() const noexcept { return m_ExecuteDocumentCount; }
    void ExecuteDocumentCount(bool count) noexcept { m_ExecuteDocumentCount = count; }

    // Whether every result has a document and each fits the 16-bit counts
    // of the wire.
    bool FitsWireForm() const noexcept;

private:
    friend INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream&, const ResultPerformQueryWriter&);

    std::vector<IndexedDocumentWeight> m_Results;
    bool m_ExecuteDocumentCount = false;
};

class INSTANCEHELPER_EXPORT ResultPerformQueryReader : public ResultDefaultCommand, public QueryResultTotals {
public:
    ResultPerformQueryReader() = default;
    ~ResultPerformQueryReader() override;

    // The results in the engine's order, shared with whoever keeps them.
    const QueryResultList& GetResultsV() const noexcept { return m_Results; }

private:
    friend INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream&, ResultPerformQueryReader&);

    QueryResultList m_Results;
};

INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream,
                                                      const ResultPerformQueryWriter& result);
// Every field after the envelope returns to its default first, so after an
// error in the envelope the reader holds no results and zero totals, and
// after the short form only TotalResults.
INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, ResultPerformQueryReader& result);

} // namespace Tolvan
