/*
 * Turns a period of logged queries into totals, averages and ranked lists, all within the
 * constructor. Each entry the reader yields goes to Count, which either drops it or adds it to the
 * member totals, using Keywords and Asked to take it apart and test it. Fill runs once, after the
 * last entry, because its averages and shares divide by the final totals. The stop words and the
 * request are held by reference, so they must outlive the object.
 */
#include "QueryStatisticsCalculator.h"

#include <InstanceHelper/QueryStatisticsRecords.h>

#include <KeywordIndexEngine/KIEQuerySyntax.h>

#include <Tolvan/LoggingFields.h>

#include <VorskCore/VorskLogFileReader.h>
#include <VorskCore/VorskNumberText.h>

#include <VorskBase/VorskString.h>

#include <algorithm>
#include <utility>

namespace Tolvan {

namespace {
namespace Statistics {

constexpr std::int64_t SECONDS_PER_DAY = 86400;

// The pieces of a ";"-joined list, empty ones dropped.
std::vector<std::u16string> Collections(const std::u16string& text)
{
    std::vector<std::u16string> pieces;
    std::size_t start = 0;
    // For "a;;b" the passes start at 0, 2 and 3: they give "a", an empty piece that is dropped,
    // and "b". The next start, 5, is past the size of 4 and ends the loop.
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(u';', start), text.size());
        if (end > start)
            pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

// The most frequent entries of `counts`, each with its share of `total`:
// highest count first, equal counts in key order.
ResultQueryStatistics::TopList Top(const std::map<std::u16string, std::uint32_t>& counts, std::uint32_t total,
                                   std::size_t size)
{
    // The map yields its keys in order, and the stable sort keeps that order among equal counts.
    std::vector<std::pair<std::u16string, std::uint32_t>> sorted(counts.begin(), counts.end());
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    ResultQueryStatistics::TopList top;
    // A count of 3 in a total of 12 gives 0.25. The total covers unlisted entries too, so the
    // listed shares may add up to less than 1. Without entries the loop does not run, so a total
    // of zero is never a divisor.
    for (std::size_t index = 0; index < sorted.size() && index < size; ++index)
        top.emplace_back(sorted[index].first, static_cast<double>(sorted[index].second) / total);
    return top;
}

} // namespace Statistics
} // namespace

QueryStatisticsCalculator::QueryStatisticsCalculator(const std::string& logPath,
                                                     const VorskLanguage::StopWords& stopWords,
                                                     const std::u16string& physicalIndexName,
                                                     const RequestQueryStatistics& request,
                                                     ResultQueryStatistics& result)
    : m_StopWords(stopWords), m_PhysicalIndexName(physicalIndexName), m_Request(request)
{
    Vorsk::LogFileReader reader(logPath, request.GetBeginDate(), request.GetEndDate(), true);
    while (reader.HasNext()) {
        const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry = reader.ReadNext();
        // The reader's result is tested before use; a null entry is passed over and reading goes
        // on.
        if (entry)
            Count(*entry);
    }
    // Fill divides by m_Queries. When nothing was counted, the result stays as the caller passed
    // it.
    if (m_Queries != 0)
        Fill(result);
}

void QueryStatisticsCalculator::Count(const Vorsk::LogEntryCallInterface& entry)
{
    // Other indexes' entries are not even parsed.
    if (!Vorsk::WNoCase::IsEqual(entry.GetField(LoggingFields::FIELD_QUERY_PHYSICALNAME), m_PhysicalIndexName))
        return;
    const std::vector<std::u16string> keywords = Keywords(entry.GetField(LoggingFields::FIELD_QUERY_QUERY));
    const std::vector<std::u16string> collections =
        Statistics::Collections(entry.GetField(LoggingFields::FIELD_QUERY_COLLECTIONS));
    // Later pages of a query are logged with their first result's offset:
    // a query counts once.
    if (Vorsk::NumberText::ReadInt32(entry.GetField(LoggingFields::FIELD_QUERY_FIRSTRES)) != 0)
        return;
    // A request that names no collection matches no entry, so nothing is counted for it.
    if (!Asked(collections))
        return;

    const std::int32_t results = Vorsk::NumberText::ReadInt32(entry.GetField(LoggingFields::FIELD_QUERY_RETURNEDRESCOUNT));
    ++m_Queries;
    // The three counters below are independent: one query can be corrected, erroneous and
    // unsuccessful at once.
    if (entry.GetField(LoggingFields::FIELD_QUERY_CORRECTED) == LoggingFields::VALUE_YES)
        ++m_Corrected;
    if (entry.GetField(LoggingFields::FIELD_QUERY_STATUS) != LoggingFields::QUERY_STATUS_SUCCESS)
        ++m_Erroneous;
    if (results == 0)
        ++m_Unsuccessful;
    m_TotalDuration += entry.GetDuration();
    m_TotalKeywords += static_cast<double>(keywords.size());
    // The cast to unsigned comes before the one to double, so a negative number read here adds its
    // unsigned value (-1 adds 4294967295) instead of lowering the total.
    m_TotalResults += static_cast<double>(static_cast<std::uint32_t>(results));
    // Lower case makes "Paris" and "paris" one keyword. A word that Keywords returns twice for a
    // query counts twice, here and in m_KeywordTotal, which keeps the total equal to the sum of
    // the counts.
    for (const std::u16string& keyword : keywords)
        ++m_KeywordCounts[Vorsk::ToLower(keyword)];
    m_KeywordTotal += static_cast<std::uint32_t>(keywords.size());
    // Every collection of the entry, also those not asked for.
    for (const std::u16string& collection : collections)
        ++m_CollectionCounts[Vorsk::ToLower(collection)];
    m_CollectionTotal += static_cast<std::uint32_t>(collections.size());
}

std::vector<std::u16string> QueryStatisticsCalculator::Keywords(const std::u16string& query) const
{
    // Parsed as the engine parses it; a query the parser refuses gives the
    // words of what it built before the error.
    std::optional<QueryException> error;
    std::vector<std::u16string> keywords;
    // The test for an empty word must come first, as front() needs a character. The parser's error
    // is deliberately left unread, so a refused query still gives its words.
    for (std::u16string& word : KIEQuerySyntax::ExtractWords(query, m_Language, &error))
        if (!word.empty() && word.front() != u'@' && !m_StopWords.IsStopWord(word))
            keywords.push_back(std::move(word));
    return keywords;
}

bool QueryStatisticsCalculator::Asked(const std::vector<std::u16string>& collections) const
{
    // Both sides are put in upper case, so names match in any case; the first match settles it.
    for (const std::u16string& collection : collections) {
        const std::u16string upper = Vorsk::ToUpper(collection);
        for (const std::u16string& asked : m_Request.GetCollections())
            if (Vorsk::ToUpper(asked) == upper)
                return true;
    }
    return false;
}

// Requires m_Queries to be nonzero, which the constructor checks before the call.
void QueryStatisticsCalculator::Fill(ResultQueryStatistics& result) const
{
    result.SetNumberOfQueries(m_Queries);
    result.SetNumberOfCorrectedQueries(m_Corrected);
    result.SetNumberOfErroneousQueries(m_Erroneous);
    result.SetNumberOfUnsuccessfulQueries(m_Unsuccessful);
    // Whole days of the period; a period shorter than a day is one day.
    const std::int64_t seconds =
        std::int64_t{m_Request.GetEndDate().UTCTime()} - std::int64_t{m_Request.GetBeginDate().UTCTime()};
    // The division drops the part of a day: 36 hours are 129600 s, which gives 1 day, so 60
    // queries in them average 60 a day. The lower bound of 1 also prevents a division by zero when
    // both dates are equal.
    const std::int64_t days = std::max<std::int64_t>(seconds / Statistics::SECONDS_PER_DAY, 1);
    // As a double, it keeps the fractions of the averages below.
    const double queries = m_Queries;
    result.SetAverageQueriesPerDay(queries / static_cast<double>(days));
    result.SetAverageResponseTime(m_TotalDuration / queries);
    result.SetAverageKeywordCount(m_TotalKeywords / queries);
    result.SetAverageResultCount(m_TotalResults / queries);
    result.SetTopKeywords(Statistics::Top(m_KeywordCounts, m_KeywordTotal, TOP_KEYWORDS));
    result.SetTopCollections(Statistics::Top(m_CollectionCounts, m_CollectionTotal, TOP_COLLECTIONS));
}

} // namespace Tolvan
