#include <InstanceHelper/ResultPerformQuery.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskException.h>

#include <algorithm>
#include <utility>

namespace Tolvan {

QueryResult::~QueryResult() = default;

void QueryResultTotals::WriteTotals(Vorsk::BinaryStream& stream) const
{
    stream << m_TotalResults << m_TotalResultsFiltered << m_CPUTime << m_ResultsFiltered << m_Optimized
           << m_OffsetLocalGMT << m_StopWords << m_Corrections << m_QueryException;
}

void QueryResultTotals::ReadTotals(Vorsk::BinaryStream& stream)
{
    stream >> m_TotalResults >> m_TotalResultsFiltered >> m_CPUTime >> m_ResultsFiltered >> m_Optimized >>
        m_OffsetLocalGMT >> m_StopWords >> m_Corrections >> m_QueryException;
}

ResultPerformQueryWriter::~ResultPerformQueryWriter() = default;

bool ResultPerformQueryWriter::FitsWireForm() const noexcept
{
    return std::all_of(m_Results.begin(), m_Results.end(), [](const IndexedDocumentWeight& result) {
        return result.GetDocument() && result.GetDocument()->FitsStoredForm();
    });
}

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const ResultPerformQueryWriter& result)
{
    if (result.GetResultError().Error())
        return stream << static_cast<const ResultDefaultCommand&>(result);
    if (result.m_ExecuteDocumentCount)
        return stream << static_cast<const ResultDefaultCommand&>(result) << true << result.TotalResults();
    // The whole page is checked before its first byte: a refusal half-way
    // would leave the reader with a record it cannot resynchronise on.
    if (!result.FitsWireForm())
        throw Vorsk::BinaryStreamPutEOFException();
    stream << static_cast<const ResultDefaultCommand&>(result) << false
           << static_cast<std::uint32_t>(result.m_Results.size());
    for (const IndexedDocumentWeight& entry : result.m_Results) {
        stream << *entry.GetDocument() << entry.GetWeight() << entry.GetPctScore() << entry.GetSentence()
               << entry.GetFixed() << entry.GetTitleHighlights() << entry.GetURIHighlights();
    }
    result.WriteTotals(stream);
    return stream;
}

ResultPerformQueryReader::~ResultPerformQueryReader() = default;

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, ResultPerformQueryReader& result)
{
    static_cast<QueryResultTotals&>(result) = QueryResultTotals();
    result.m_Results.clear();
    stream >> static_cast<ResultDefaultCommand&>(result);
    if (result.GetResultError().Error())
        return stream;
    bool documentCount = false;
    stream >> documentCount;
    if (documentCount) {
        std::uint32_t total = 0;
        stream >> total;
        result.TotalResults(total);
        return stream;
    }
    std::uint32_t count = 0;
    stream >> count;
    for (std::uint32_t i = 0; i < count; ++i) {
        // Kept in the list before it is read: what arrived stays with the
        // record when the stream ends early.
        QueryResultPtr entry(new QueryResult);
        result.m_Results.push_back(entry);
        stream >> entry->Document >> entry->Weight >> entry->PctScore >> entry->Sentence >> entry->Fixed >>
            entry->TitleHighlights >> entry->URIHighlights;
    }
    result.ReadTotals(stream);
    return stream;
}

} // namespace Tolvan
