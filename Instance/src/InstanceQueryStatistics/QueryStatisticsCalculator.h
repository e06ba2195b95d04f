#pragma once
// How one physical index was searched over a period (request 25), computed
// from the Queries log: the entries of the period are read back, those of
// the index re-parsed with the query language's own parser for their
// keywords, and the first pages of queries that searched one of the asked
// collections counted. Nothing is kept between requests.

#include <VorskLanguage/VorskLanguage.h>
#include <VorskLanguage/VorskStopWords.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Vorsk {
class LogEntryCallInterface;
}

namespace Tolvan {

class RequestQueryStatistics;
class ResultQueryStatistics;

class QueryStatisticsCalculator {
public:
    // Reads the day files of the Queries log `logPath` (its undated name)
    // over the request's period and fills `result`; counts only entries of
    // the physical index named `physicalIndexName` (in any case). The stop
    // words are no keywords. Raises what the log reader raises.
    QueryStatisticsCalculator(const std::string& logPath, const VorskLanguage::StopWords& stopWords,
                              const std::u16string& physicalIndexName, const RequestQueryStatistics& request,
                              ResultQueryStatistics& result);
    QueryStatisticsCalculator(const QueryStatisticsCalculator&) = delete;
    QueryStatisticsCalculator& operator=(const QueryStatisticsCalculator&) = delete;

    // At most this many keywords and collections are listed.
    static constexpr std::size_t TOP_KEYWORDS = 25;
    static constexpr std::size_t TOP_COLLECTIONS = 5;

private:
    using Counts = std::map<std::u16string, std::uint32_t>;

    // One entry of the log: counted, or skipped.
    void Count(const Vorsk::LogEntryCallInterface& entry);
    // The keywords of a logged query: its words without stop words, empty
    // words and field names.
    std::vector<std::u16string> Keywords(const std::u16string& query) const;
    // Whether one of the entry's collections is one the request asks for.
    bool Asked(const std::vector<std::u16string>& collections) const;
    void Fill(ResultQueryStatistics& result) const;

    // The queries are preprocessed as the engine does, without stemming.
    const VorskLanguage::Language m_Language{VorskLanguage::Language::NO_STEMMING};
    const VorskLanguage::StopWords& m_StopWords;
    const std::u16string m_PhysicalIndexName;
    const RequestQueryStatistics& m_Request;

    std::uint32_t m_Queries = 0;
    std::uint32_t m_Corrected = 0;
    std::uint32_t m_Erroneous = 0;
    std::uint32_t m_Unsuccessful = 0;
    double m_TotalDuration = 0;
    double m_TotalKeywords = 0;
    double m_TotalResults = 0;
    Counts m_KeywordCounts;
    std::uint32_t m_KeywordTotal = 0;
    Counts m_CollectionCounts;
    std::uint32_t m_CollectionTotal = 0;
};

} // namespace Tolvan
