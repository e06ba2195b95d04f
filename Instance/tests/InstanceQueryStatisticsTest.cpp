// Query statistics (code 25) read back from the Queries log that real
// queries (code 1005) of a started instance over pages of the Python
// documentation wrote: the queries of each test are moved to day files of
// their own (their date column set to that day, the rest as written), so
// that periods choose among them.

#include "InstanceSearchTestSupport.h"

#include <InstanceHelper/QueryStatisticsRecords.h>
#include <InstanceHelper/RequestPerformQuery.h>
#include <InstanceHelper/ResultPerformQuery.h>

#include <Tolvan/LoggingFields.h>

#include <VorskCore/VorskNumberText.h>

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace InstanceQueryStatisticsTests {

using Tolvan::ConfigHelpers;
using Tolvan::Instance;
using Tolvan::InstanceMessages;
using Tolvan::InstanceTesting;
using Tolvan::LoggingFields;
using Tolvan::RequestQueryStatistics;
using Tolvan::ResultQueryStatistics;
using Tolvan::Testing::ADMIN;
using Tolvan::Testing::JDOE;
using TopList = ResultQueryStatistics::TopList;

// Seconds since 1970 of a UTC day and hour.
Vorsk::DateTime At(int year, int month, int day, int hour = 0)
{
    std::tm moment{};
    moment.tm_year = year - 1900;
    moment.tm_mon = month - 1;
    moment.tm_mday = day;
    moment.tm_hour = hour;
    return Vorsk::DateTime(static_cast<std::int32_t>(::timegm(&moment)));
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

class QueryStatisticsTest : public Tolvan::Testing::SearchInstanceTest {
protected:
    void SetUp() override
    {
        SearchInstanceTest::SetUp();
        if (IsSkipped())
            return;
        // The index's stop words are the instance's.
        m_StopWordsFile = m_Files.File("stopwords.txt");
        Vorsk::Testing::WriteFile(m_StopWordsFile, "the\nof\nand\n");
    }

    Instance& Start() { return StartSearch({{ConfigHelpers::QUERY_LOG_LEVEL_NAME, "all"}}); }

    // A query of `expression` in `collections` (names as written), its
    // results from `first` on.
    void Query(const std::u16string& expression, const std::vector<std::u16string>& collections,
               std::uint32_t first = 0)
    {
        Tolvan::RequestPerformQuery request;
        request.Expression(expression);
        request.Collections(collections);
        request.FirstResult(first);
        request.NumberOfResult(10);
        request.PhysicalIndexID(INDEX_ID);
        auto client = As(ADMIN);
        Exchange<Tolvan::ResultPerformQueryReader>(*client, InstanceMessages::PerformQuery, request);
    }

    // The day files of the Queries log the instance wrote into (today's,
    // and yesterday's when the test ran over midnight).
    std::vector<std::string> WrittenFiles() const
    {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(m_Files.File("logs"))) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with("Queries_") && m_Days.count(name) == 0)
                files.push_back(entry.path().string());
        }
        std::sort(files.begin(), files.end());
        return files;
    }
    // Moves the entries logged so far to the day file of `day`
    // ("2021-03-01"): their date column becomes that day. The instance's
    // own file is emptied; it appends to it from then on.
    void MoveQueriesTo(const std::string& day)
    {
        std::vector<std::string> header;
        std::vector<std::string> entries;
        for (const std::string& file : WrittenFiles()) {
            for (const std::string& line : Lines(Vorsk::Testing::ReadFile(file))) {
                if (line[0] == '#') {
                    if (line.starts_with("#Fields: ")) {
                        m_DateColumn = 0;
                        std::istringstream names(line.substr(9));
                        for (std::string name; std::getline(names, name, '|') && name != "date";)
                            ++m_DateColumn;
                    }
                    if (m_Header.empty())
                        header.push_back(line);
                    continue;
                }
                std::vector<std::string> columns;
                std::istringstream in(line);
                for (std::string column; std::getline(in, column, '|');)
                    columns.push_back(column);
                columns.at(m_DateColumn) = day;
                std::string moved;
                for (const std::string& column : columns)
                    moved += column + "|";
                entries.push_back(moved);
            }
            ASSERT_EQ(::truncate(file.c_str(), 0), 0);
        }
        if (m_Header.empty())
            m_Header = header;
        const std::string name = "Queries_" + day + ".log";
        const std::string path = m_Files.File("logs/" + name);
        std::ofstream out(path, std::ios::binary | std::ios::app);
        if (m_Days.insert(name).second)
            for (const std::string& line : m_Header)
                out << line << "\n";
        for (const std::string& line : entries)
            out << line << "\n";
        ASSERT_FALSE(entries.empty());
    }

    ResultQueryStatistics Statistics(const std::vector<std::u16string>& collections,
                                     Vorsk::DateTime begin = Vorsk::DateTime(0),
                                     Vorsk::DateTime end = Vorsk::DateTime(RequestQueryStatistics::DEFAULT_END_DATE),
                                     std::uint16_t index = INDEX_ID)
    {
        RequestQueryStatistics request;
        request.SetBeginDate(begin);
        request.SetEndDate(end);
        request.SetCollections(collections);
        request.SetPhysicalIndexID(index);
        auto client = As(ADMIN);
        const ResultQueryStatistics result =
            Exchange<ResultQueryStatistics>(*client, InstanceMessages::QueryStatistics, request);
        EXPECT_FALSE(result.GetResultError().Error()) << Vorsk::Testing::Utf8(result.GetResultError().ErrorMessage());
        return result;
    }
    static void ExpectNothingCounted(const ResultQueryStatistics& result)
    {
        EXPECT_EQ(result.GetNumberOfQueries(), 0u);
        EXPECT_EQ(result.GetNumberOfCorrectedQueries(), 0u);
        EXPECT_EQ(result.GetNumberOfErroneousQueries(), 0u);
        EXPECT_EQ(result.GetNumberOfUnsuccessfulQueries(), 0u);
        EXPECT_EQ(result.GetAverageQueriesPerDay(), 0.0);
        EXPECT_EQ(result.GetAverageResponseTime(), 0.0);
        EXPECT_EQ(result.GetAverageKeywordCount(), 0.0);
        EXPECT_EQ(result.GetAverageResultCount(), 0.0);
        EXPECT_TRUE(result.GetTopKeywords().empty());
        EXPECT_TRUE(result.GetTopCollections().empty());
    }
    // The titles of the first pages of a collection, each a query of a few
    // words.
    std::vector<std::u16string> Titles(std::uint16_t collection, std::size_t count) const
    {
        std::vector<std::u16string> titles;
        for (const Page& page : m_Pages)
            if (page.Document.Collection == collection && titles.size() < count && !page.Document.Title.empty())
                titles.push_back(page.Document.Title);
        return titles;
    }
    // The entries the Queries log got, with their returned result counts.
    std::vector<std::uint32_t> LoggedResultCounts() const
    {
        std::vector<std::uint32_t> counts;
        for (const auto& entry : m_QueriesLog->Entries())
            counts.push_back(Vorsk::NumberText::ReadUInt32(entry.Fields.at(LoggingFields::FIELD_QUERY_RETURNEDRESCOUNT)));
        return counts;
    }

    Tolvan::Testing::TimeZoneScope m_Zone{"UTC"};
    std::set<std::string> m_Days;
    std::vector<std::string> m_Header;
    std::size_t m_DateColumn = 0;
};

TEST_F(QueryStatisticsTest, TheFirstPagesOfTheIndexsQueriesCountOverThePeriod)
{
    Start();
    const std::vector<std::u16string> titles = Titles(ZETA, 3);
    ASSERT_EQ(titles.size(), 3u);
    // The first day: a title paged at 0, 10 and 20, and another title.
    for (const std::uint32_t first : {0u, 10u, 20u})
        Query(titles[0], {u"Zeta"}, first);
    Query(titles[1], {u"Zeta"});
    const std::vector<std::uint32_t> firstDay = LoggedResultCounts();
    ASSERT_EQ(firstDay.size(), 4u);
    MoveQueriesTo("2021-03-01");
    // Three days later, a third.
    m_QueriesLog->Clear();
    Query(titles[2], {u"Zeta"});
    const std::vector<std::uint32_t> laterDay = LoggedResultCounts();
    MoveQueriesTo("2021-03-04");

    const ResultQueryStatistics first = Statistics({u"Zeta"}, At(2021, 3, 1), At(2021, 3, 3));
    EXPECT_EQ(first.GetNumberOfQueries(), 2u);
    EXPECT_EQ(first.GetNumberOfErroneousQueries(), 0u);
    EXPECT_EQ(first.GetNumberOfCorrectedQueries(), 0u);
    EXPECT_DOUBLE_EQ(first.GetAverageQueriesPerDay(), 1.0);
    EXPECT_DOUBLE_EQ(first.GetAverageResultCount(), (firstDay[0] + firstDay[3]) / 2.0);
    EXPECT_GE(first.GetAverageResponseTime(), 0.0);
    EXPECT_GT(first.GetAverageKeywordCount(), 0.0);
    EXPECT_EQ(first.GetTopCollections(), (TopList{{u"zeta", 1.0}}));
    // The titles' words, lower-cased, are the keywords.
    ASSERT_FALSE(first.GetTopKeywords().empty());
    double shares = 0;
    for (const auto& [keyword, share] : first.GetTopKeywords()) {
        EXPECT_EQ(keyword, Vorsk::ToLower(keyword));
        EXPECT_TRUE(Vorsk::ToLower(titles[0] + u" " + titles[1]).find(keyword) != std::u16string::npos)
            << Vorsk::Testing::Utf8(keyword);
        shares += share;
    }
    EXPECT_LE(shares, 1.0 + 1e-9);

    // The whole default period: 24854 days.
    const ResultQueryStatistics all = Statistics({u"zeta"});
    EXPECT_EQ(all.GetNumberOfQueries(), 3u);
    EXPECT_DOUBLE_EQ(all.GetAverageQueriesPerDay(), 3.0 / 24854);
    EXPECT_DOUBLE_EQ(all.GetAverageResultCount(), (firstDay[0] + firstDay[3] + laterDay[0]) / 3.0);
    // A period of hours is one day.
    const ResultQueryStatistics hours = Statistics({u"Zeta"}, At(2021, 3, 4), At(2021, 3, 4, 23) + 3599);
    EXPECT_EQ(hours.GetNumberOfQueries(), 1u);
    EXPECT_DOUBLE_EQ(hours.GetAverageQueriesPerDay(), 1.0);
    // A period without queries, and an index without any.
    ExpectNothingCounted(Statistics({u"Zeta"}, At(2020, 1, 1), At(2020, 12, 31)));
    ExpectNothingCounted(Statistics({u"Zeta"}, Vorsk::DateTime(0),
                                    Vorsk::DateTime(RequestQueryStatistics::DEFAULT_END_DATE), SPARE_INDEX_ID));
}

// A query counts when one of its collections is asked for; then every
// collection it searched gains one. No collection asked: nothing counts.
TEST_F(QueryStatisticsTest, TheCollectionsAskedForChooseTheQueries)
{
    Start();
    Query(u"python", {u"zeta", u"Alpha"});
    Query(u"python", {u"News"});
    MoveQueriesTo("2021-05-10");
    ExpectNothingCounted(Statistics({}));
    ExpectNothingCounted(Statistics({u"Elsewhere"}));
    const ResultQueryStatistics alpha = Statistics({u"ALPHA"});
    EXPECT_EQ(alpha.GetNumberOfQueries(), 1u);
    EXPECT_EQ(alpha.GetTopCollections(), (TopList{{u"alpha", 0.5}, {u"zeta", 0.5}}));
    const ResultQueryStatistics both = Statistics({u"news", u"zeta"});
    EXPECT_EQ(both.GetNumberOfQueries(), 2u);
    EXPECT_EQ(both.GetTopCollections(), (TopList{{u"alpha", 1.0 / 3}, {u"news", 1.0 / 3}, {u"zeta", 1.0 / 3}}));
    EXPECT_EQ(both.GetTopKeywords(), (TopList{{u"python", 1.0}}));
}

// Keywords are the queries' words in lower case, without stop words and
// field names.
TEST_F(QueryStatisticsTest, KeywordsAreTheWordsOfTheQueries)
{
    Start();
    Query(u"Report", {u"Zeta"});
    Query(u"report", {u"Zeta"});
    MoveQueriesTo("2021-06-01");
    const ResultQueryStatistics reports = Statistics({u"Zeta"});
    EXPECT_EQ(reports.GetTopKeywords(), (TopList{{u"report", 1.0}}));
    EXPECT_DOUBLE_EQ(reports.GetAverageKeywordCount(), 1.0);

    Query(u"the of and", {u"Zeta"});
    Query(u"@title = summary", {u"Zeta"});
    Query(u"The Summary of the report", {u"Zeta"});
    MoveQueriesTo("2021-06-02");
    const ResultQueryStatistics words = Statistics({u"Zeta"}, At(2021, 6, 2), At(2021, 6, 3));
    EXPECT_EQ(words.GetNumberOfQueries(), 3u);
    // 0, 1 and 2 keywords.
    EXPECT_DOUBLE_EQ(words.GetAverageKeywordCount(), 1.0);
    EXPECT_EQ(words.GetTopKeywords(), (TopList{{u"summary", 2.0 / 3}, {u"report", 1.0 / 3}}));
}

// The 25 most used of 30 keywords, most used first; collections of equal
// counts in key order.
TEST_F(QueryStatisticsTest, TheTopListsHoldTheMostUsed)
{
    Start();
    // Keyword k (1 to 30) in k queries: query j holds the keywords j to 30.
    const auto keyword = [](int k) {
        return std::u16string(u"kw") + static_cast<char16_t>(u'a' + (k - 1) / 26) +
               static_cast<char16_t>(u'a' + (k - 1) % 26);
    };
    for (int j = 1; j <= 30; ++j) {
        std::u16string query;
        for (int k = j; k <= 30; ++k)
            query += keyword(k) + u" ";
        Query(query, {u"Zeta"});
    }
    MoveQueriesTo("2021-07-01");
    const ResultQueryStatistics top = Statistics({u"Zeta"});
    EXPECT_EQ(top.GetNumberOfQueries(), 30u);
    const double total = 30 * 31 / 2;
    TopList expected;
    for (int k = 30; k > 5; --k)
        expected.emplace_back(keyword(k), k / total);
    EXPECT_EQ(top.GetTopKeywords(), expected);
    EXPECT_EQ(top.GetTopKeywords().size(), 25u);

    Query(u"python", {u"Zeta", u"Alpha", u"News"});
    MoveQueriesTo("2021-07-02");
    const ResultQueryStatistics day = Statistics({u"Zeta"}, At(2021, 7, 2), At(2021, 7, 3));
    EXPECT_EQ(day.GetTopCollections(), (TopList{{u"alpha", 1.0 / 3}, {u"news", 1.0 / 3}, {u"zeta", 1.0 / 3}}));
}

// A query the parser refuses is erroneous, and counts with the words the
// parser read before the error; a query that finds nothing is unsuccessful.
TEST_F(QueryStatisticsTest, FailedAndFruitlessQueriesAreCounted)
{
    Start();
    Query(u"tutorial AND (", {u"Zeta"});
    Query(u"xylophonezzz", {u"Zeta"});
    const std::vector<Tolvan::Testing::QueryLogRecorder::Entry> logged = m_QueriesLog->Entries();
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(logged[0].Fields.at(LoggingFields::FIELD_QUERY_STATUS), u"INVALID_SYNTAX");
    MoveQueriesTo("2021-08-01");
    const ResultQueryStatistics result = Statistics({u"Zeta"});
    EXPECT_EQ(result.GetNumberOfQueries(), 2u);
    EXPECT_EQ(result.GetNumberOfErroneousQueries(), 1u);
    EXPECT_EQ(result.GetNumberOfUnsuccessfulQueries(), 2u);
    EXPECT_DOUBLE_EQ(result.GetAverageResultCount(), 0.0);
    std::set<std::u16string> keywords;
    for (const auto& [word, share] : result.GetTopKeywords())
        keywords.insert(word);
    EXPECT_EQ(keywords.count(u"xylophonezzz"), 1u);
}

TEST_F(QueryStatisticsTest, AnUnknownIndexIsTheConfigurationsError)
{
    Start();
    for (const std::uint16_t index : {std::uint16_t{0xFFFF}, std::uint16_t{7}}) {
        RequestQueryStatistics request;
        request.SetCollections({u"Zeta"});
        request.SetPhysicalIndexID(index);
        auto client = As(ADMIN);
        const ResultQueryStatistics result =
            Exchange<ResultQueryStatistics>(*client, InstanceMessages::QueryStatistics, request);
        EXPECT_TRUE(result.GetResultError().Error());
        EXPECT_EQ(result.GetCode(), Instance::RESULT_FAILED);
        EXPECT_NE(result.GetResultError().ErrorMessage().find(Platform::WidenUtf8(std::to_string(index))),
                  std::u16string::npos)
            << Vorsk::Testing::Utf8(result.GetResultError().ErrorMessage());
    }
    // Administrators only, on a started instance.
    auto other = As(JDOE);
    RequestQueryStatistics request;
    const ResultQueryStatistics refused = Exchange<ResultQueryStatistics>(*other, InstanceMessages::QueryStatistics, request);
    EXPECT_EQ(refused.GetCode(), Instance::RESULT_ACCESS_DENIED);
}

} // namespace InstanceQueryStatisticsTests
