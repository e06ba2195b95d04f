// The query requests through the pipe of a started instance over pages of
// the Python documentation: whether a client may query (1003) and an index
// takes wildcards (1004), the query itself (1005) with its collections,
// rights and Queries log entry, and the parse, expansion and corrections of
// a query (1006 to 1008).

#include "InstanceSearchTestSupport.h"

#include <InstanceHelper/QueryAnalysisRequests.h>
#include <InstanceHelper/QueryAnalysisResults.h>
#include <InstanceHelper/RequestConnect.h>
#include <InstanceHelper/RequestPerformQuery.h>
#include <InstanceHelper/ResultPerformQuery.h>

#include <KeywordIndexEngine/KIEExpandedQuery.h>
#include <KeywordIndexEngine/KIEParsedQuery.h>

#include <Tolvan/LoggingFields.h>
#include <Tolvan/QueryException.h>

#include <VorskLanguage/VorskThesaurus.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace InstanceQueryHandlerTests {

using Tolvan::ConfigHelpers;
using Tolvan::Instance;
using Tolvan::InstanceMessages;
using Tolvan::InstanceTesting;
using Tolvan::LoggingFields;
using Tolvan::RequestPerformQuery;
using Tolvan::ResultPerformQueryReader;
using Tolvan::Testing::ADMIN;
using Tolvan::Testing::JDOE;
using Tolvan::Testing::QueryLogRecorder;
using Tolvan::Testing::RawInstanceClient;
using Severity = QueryLogRecorder::Severity;

// Compared with the whole error message of an answer, so any change to that wording shows up in
// the refusal test.
const std::u16string ACCESS_DENIED = u"The access is denied.";

// Asks for up to 100 results because the tests compare the returned addresses with the complete
// set of expected pages; a lower limit could cut that set short. The index defaults to 3, and a
// test passes 0xFFFF to name none.
RequestPerformQuery Query(const std::u16string& expression, const std::vector<std::u16string>& collections,
                          std::uint16_t physicalIndexId = 3)
{
    RequestPerformQuery request;
    request.Expression(expression);
    request.Collections(collections);
    request.NumberOfResult(100);
    request.PhysicalIndexID(physicalIndexId);
    return request;
}

// Leaves the list of names empty so that the identifiers alone choose the collections. They travel
// as text, which lets tests pass blanks and values that are no numbers.
RequestPerformQuery QueryByIds(const std::u16string& expression, const std::vector<std::u16string>& ids)
{
    RequestPerformQuery request = Query(expression, {});
    request.CollectionIDs(ids);
    return request;
}

// A set drops order and repeated addresses, so tests that care about the number of results check
// TotalResults as well.
std::set<std::u16string> Addresses(const ResultPerformQueryReader& result)
{
    std::set<std::u16string> addresses;
    for (const Tolvan::QueryResultPtr& entry : result.GetResultsV())
        addresses.insert(Platform::WidenUtf8(entry->Document.GetURI()));
    return addresses;
}

class QueryHandlerTest : public Tolvan::Testing::SearchInstanceTest {
protected:
    // Hands back the answer whether it succeeded or not; each test looks at the envelope, the code
    // and the query exception itself.
    ResultPerformQueryReader Ask(RawInstanceClient& client, const RequestPerformQuery& request)
    {
        return Exchange<ResultPerformQueryReader>(client, InstanceMessages::PerformQuery, request);
    }

    // The only entry logged since the last Clear.
    QueryLogRecorder::Entry OnlyEntry()
    {
        // The entries are copied before the recorder is cleared, so the next call sees just what
        // was logged after this one. With no entry the size check fails without ending the test,
        // and an empty entry is returned because front() on an empty vector is undefined.
        const std::vector<QueryLogRecorder::Entry> entries = m_QueriesLog->Entries();
        EXPECT_EQ(entries.size(), 1u);
        m_QueriesLog->Clear();
        return entries.empty() ? QueryLogRecorder::Entry() : entries.front();
    }
};

// ---- May I query, do you take wildcards ----

TEST_F(QueryHandlerTest, MayIQueryIsAnAnswerNotAnError)
{
    // This request has an empty body, so it is sent directly and its record read in a second step
    // instead of through Exchange.
    const auto canQuery = [&](RawInstanceClient& client) {
        Tolvan::ResultCanIQuery result;
        EXPECT_TRUE(client.SendRequest(InstanceMessages::CanIQuery, ""));
        EXPECT_TRUE(ReadRecord(client, result));
        // A refusal leaves the envelope clean.
        EXPECT_FALSE(result.GetResultError().Error());
        EXPECT_EQ(result.GetCode(), 0);
        return result.GetCanYouQuery();
    };
    // Disabling queries shuts out the ordinary account but not the administrator. Stopping the
    // instance then shuts out the administrator too, which is why the stop comes last.
    StartSearch({{ConfigHelpers::QUERIES_DISABLED_NAME, "true"}});
    EXPECT_FALSE(canQuery(*As(JDOE)));
    EXPECT_TRUE(canQuery(*As(ADMIN)));
    InstanceTesting::Stop(*m_Instance);
    EXPECT_FALSE(canQuery(*As(ADMIN)));
}

TEST_F(QueryHandlerTest, WildcardsAreTheIndexsSetting)
{
    StartSearch();
    auto client = As(JDOE);
    // A false answer has several causes: the setting of index 2, no index named, or failed work.
    // Only the error flag and the code tell the last one from the others, so the table holds both
    // expectations.
    const struct {
        std::uint16_t Index;
        bool Supported;
        bool Error;
    } cases[] = {
        {3, true, false},
        {2, false, false},
        // None named: no section is read (there is none of that number).
        {0xFFFF, false, false},
        // A physical index without a section is a failure of the work.
        {9, false, true},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.Index);
        Tolvan::RequestWildcardsSupported request;
        request.PhysicalIndexID(entry.Index);
        const auto result =
            Exchange<Tolvan::ResultWildcardsSupported>(*client, InstanceMessages::WildcardsSupported, request);
        // For index 9 this expects false, an error and RESULT_FAILED; for 0xFFFF it expects the
        // same false, but no error and code 0.
        EXPECT_EQ(result.GetWildcardsSupported(), entry.Supported);
        EXPECT_EQ(result.GetResultError().Error(), entry.Error);
        EXPECT_EQ(result.GetCode(), entry.Error ? Instance::RESULT_FAILED : 0);
    }
    // A refused check answers false in a clean envelope.
    InstanceTesting::Stop(*m_Instance);
    // Index 3 answered true in the table above, so a false answer now can only come from the stop.
    // The client connected before the stop is still served.
    Tolvan::RequestWildcardsSupported request;
    request.PhysicalIndexID(3);
    const auto refused = Exchange<Tolvan::ResultWildcardsSupported>(*client, InstanceMessages::WildcardsSupported, request);
    EXPECT_FALSE(refused.GetWildcardsSupported());
    EXPECT_FALSE(refused.GetResultError().Error());
}

// ---- Queries ----

TEST_F(QueryHandlerTest, EachAccountFindsOnlyItsCollectionsPages)
{
    StartSearch();
    // Both accounts name all three collections. A collection the account may not search is left
    // out of the answer without an error, so jdoe gets the pages of Zeta and News and admin those
    // of Zeta and Alpha.
    const std::vector<std::u16string> all = {u"Zeta", u"Alpha", u"News"};
    const struct {
        const Tolvan::Testing::TestAccount* Account;
        std::set<std::uint16_t> Collections;
    } cases[] = {{&JDOE, {ZETA, NEWS}}, {&ADMIN, {ZETA, ALPHA}}};
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.Account->Uid);
        auto client = As(*entry.Account);
        const ResultPerformQueryReader result = Ask(*client, Query(u"python", all));
        ASSERT_FALSE(result.GetResultError().Error()) << Vorsk::Testing::Utf8(result.GetResultError().ErrorMessage());
        // The expectation is worked out from the test pages themselves. It must not be empty, or
        // an answer without any results would pass the comparison.
        const std::set<std::u16string> expected = PagesWith("python", entry.Collections);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(Addresses(result), expected);
        // The total must not count pages that were withheld from the account, or it would reveal
        // that they exist.
        EXPECT_EQ(result.TotalResults(), expected.size());
        EXPECT_EQ(result.QueryException().GetExceptionType(), Tolvan::QueryException::SUCCESS);
    }
}

TEST_F(QueryHandlerTest, CollectionsAreFoundByNameWithoutCaseOrByNumber)
{
    StartSearch();
    auto client = As(JDOE);
    const std::set<std::u16string> news = PagesWith("python", {NEWS});
    // Logged is the expected collections field. A collection chosen by name is logged as the
    // client spelled it, such as "news"; one chosen by number is logged under its configured name,
    // so " 4 " becomes "News".
    const struct {
        RequestPerformQuery Request;
        std::set<std::u16string> Found;
        std::u16string Logged;
    } cases[] = {
        {Query(u"python", {u"news"}), news, u"news"},
        {QueryByIds(u"python", {u" 4 "}), news, u"News"},
        // Only the identifiers count when both are given.
        {[] {
             // Identifier 1 is Zeta while the name given is News, so the pages found show which of
             // the two lists was used.
             RequestPerformQuery request = QueryByIds(u"python", {u"1"});
             request.Collections({u"News"});
             return request;
         }(),
         PagesWith("python", {ZETA}), u"Zeta"},
        // Unknown names and identifiers, and identifiers that are no
        // numbers, are dropped; a collection named twice counts twice.
        {Query(u"python", {u"Nowhere", u"News", u"news"}), news, u"News;news"},
        {QueryByIds(u"python", {u"x4", u"", u"40", u"4"}), news, u"News"},
        {QueryByIds(u"python", {u"x4"}), {}, u""},
    };
    // In the last case no identifier survives. The query then finds nothing and logs no
    // collection; it does not fall back to every collection the account may search.
    for (const auto& entry : cases) {
        SCOPED_TRACE(Vorsk::Testing::Utf8(entry.Logged));
        const ResultPerformQueryReader result = Ask(*client, entry.Request);
        EXPECT_FALSE(result.GetResultError().Error());
        EXPECT_EQ(Addresses(result), entry.Found);
        // OnlyEntry also clears the recorder, so each case is compared with its own entry and not
        // with that of an earlier one.
        EXPECT_EQ(OnlyEntry().Fields[LoggingFields::FIELD_QUERY_COLLECTIONS], entry.Logged);
    }
}

TEST_F(QueryHandlerTest, WithoutAPhysicalIndexTheLowestWithCollectionsIsSearched)
{
    StartSearch();
    auto client = As(ADMIN);
    // 0xFFFF names no index. The logged name "Main" is the one other tests get for index 3, which
    // shows the index that was chosen.
    const ResultPerformQueryReader result = Ask(*client, Query(u"python", {u"Alpha"}, 0xFFFF));
    EXPECT_EQ(Addresses(result), PagesWith("python", {ALPHA}));
    EXPECT_EQ(OnlyEntry().Fields[LoggingFields::FIELD_QUERY_PHYSICALNAME], u"Main");
    // A physical index without a section fails once the entry is attached.
    EXPECT_EQ(Ask(*client, Query(u"python", {u"Alpha"}, 9)).GetCode(), Instance::RESULT_FAILED);
    // The entry of the successful query was already taken by OnlyEntry above, so this one belongs
    // to the request for index 9.
    const QueryLogRecorder::Entry failed = OnlyEntry();
    EXPECT_EQ(failed.Level, Severity::ERROR);
    // Work that fails has no query outcome, so the status field is missing altogether rather than
    // empty. The check uses count because at would throw for a missing key.
    EXPECT_EQ(failed.Fields.count(LoggingFields::FIELD_QUERY_STATUS), 0u);
}

TEST_F(QueryHandlerTest, NotLoggingAndCountingAreForAdministrators)
{
    StartSearch();
    auto user = As(JDOE);
    // Each flag is sent in a request of its own; with both in one request, a refusal of either
    // would hide that the other was let through.
    for (const bool count : {false, true}) {
        RequestPerformQuery request = Query(u"python", {u"News"});
        // The first pass, with count false, asks not to be logged; the second asks for the
        // document count.
        count ? request.ExecuteDocumentCount(true) : request.DoNotLog(true);
        const ResultPerformQueryReader result = Ask(*user, request);
        EXPECT_TRUE(result.GetResultError().Error());
        EXPECT_EQ(result.GetResultError().ErrorMessage(), ACCESS_DENIED);
        EXPECT_EQ(result.GetCode(), Instance::RESULT_ACCESS_DENIED);
    }
    // Neither refused request left an entry, so the refusal comes before anything is logged.
    EXPECT_TRUE(m_QueriesLog->Entries().empty());

    // The count runs with the service's identities: it covers the pages of
    // "News", which admin may neither search nor read. Only the total comes
    // back, and it is logged.
    auto administrator = As(ADMIN);
    RequestPerformQuery request = Query(u"python", {u"News"});
    request.ExecuteDocumentCount(true);
    const ResultPerformQueryReader counted = Ask(*administrator, request);
    EXPECT_FALSE(counted.GetResultError().Error());
    // The total equals the number of matching News pages although the result list is empty, so it
    // cannot have been taken from the returned results.
    EXPECT_EQ(counted.TotalResults(), PagesWith("python", {NEWS}).size());
    EXPECT_TRUE(counted.GetResultsV().empty());
    EXPECT_EQ(OnlyEntry().Fields[LoggingFields::FIELD_QUERY_RETURNEDRESCOUNT],
              Platform::WidenUtf8(std::to_string(PagesWith("python", {NEWS}).size())));
    // Without a log entry when asked.
    request.DoNotLog(true);
    // The request is reused and still asks for the count, so the total stays the same and only the
    // log entry disappears.
    EXPECT_EQ(Ask(*administrator, request).TotalResults(), PagesWith("python", {NEWS}).size());
    EXPECT_TRUE(m_QueriesLog->Entries().empty());
    // Searched normally, admin finds none of them.
    EXPECT_EQ(Ask(*administrator, Query(u"python", {u"News"})).TotalResults(), 0u);
}

// ---- The Queries log ----

TEST_F(QueryHandlerTest, AQueryIsLoggedBeforeItsAnswerLeaves)
{
    StartSearch();
    auto client = As(JDOE);
    // Each tab, carriage return and line feed is logged as one blank, so "class\r\nmodule" becomes
    // "class  module" with two blanks. The log holds one entry per line, and a line break kept in
    // the query would split it.
    RequestPerformQuery request = Query(u"python\tclass\r\nmodule", {u"Zeta"});
    // The advanced expression is logged behind the expression, joined by one blank and with its
    // own line feed replaced in the same way.
    request.AdvancedExpression(u"data\nstructures");
    request.FirstResult(1);
    request.NumberOfResult(3);
    request.SortCriteria(Tolvan::SORT_BY_DATE_NEWEST_FIRST);
    const ResultPerformQueryReader result = Ask(*client, request);
    ASSERT_FALSE(result.GetResultError().Error());
    // Read at once: the entry was closed before the answer was written.
    const QueryLogRecorder::Entry entry = OnlyEntry();
    // The logged count is the total of all matches, not the number of results sent, which the
    // request limits to 3.
    const std::u16string total = Platform::WidenUtf8(std::to_string(result.TotalResults()));
    // The duration differs from run to run, so its text is taken from the entry to build the
    // expected comment; its form and value are checked at the end.
    const std::u16string& duration = entry.Fields.at(Vorsk::LogEntryCallInterface::FIELD_DURATION);
    EXPECT_EQ(entry.Comment, u"Query 'python class  module data structures' performed by " + JDOE.AccountText() +
                                 u". " + total + u" results in " + duration + u" seconds.");
    EXPECT_EQ(entry.Level, Severity::NORMAL);
    // The whole map is compared, so an additional field fails the test as much as a missing one.
    // The comment, address and duration are copied from the entry because they are checked
    // separately.
    const std::map<std::u16string, std::u16string> expected = {
        {u"comment", entry.Fields.at(u"comment")},
        {u"query", u"python class  module data structures"},
        {u"user", JDOE.AccountText()},
        {u"ip", entry.Fields.at(u"ip")},
        {u"collections", u"Zeta"},
        {u"physical", u"Main"},
        {u"corrected", u"n"},
        {u"firstres", u"1"},
        {u"requestedrescount", u"3"},
        {u"returnedrescount", total},
        {u"filtered", u"n"},
        {u"sortcriteria", u"2"},
        {u"duration", duration},
        {u"status", u"SUCCESS"},
    };
    EXPECT_EQ(entry.Fields, expected);
    EXPECT_FALSE(entry.Fields.at(u"ip").empty());
    // Six significant digits at most, in the C locale's form.
    EXPECT_EQ(duration.find(u','), std::u16string::npos);
    // The tolerance allows for rounding to six digits. A duration of 12.34567 is written as
    // 12.3457, off by 0.00003, while about 0.00013 is allowed; the fixed part covers very short
    // durations.
    EXPECT_NEAR(std::stod(Vorsk::Testing::Utf8(duration)), entry.Duration, 1e-5 + entry.Duration * 1e-5);
}

TEST_F(QueryHandlerTest, TheEntryIsInTheQueriesFileWhenTheAnswerArrives)
{
    // This test reads the file on disk instead of the recorder. Setting the level keeps it
    // independent of which entries the default level would write.
    StartSearch({{ConfigHelpers::QUERY_LOG_LEVEL_NAME, "all"}});
    auto client = As(JDOE);
    ASSERT_FALSE(Ask(*client, Query(u"python classes", {u"Zeta"})).GetResultError().Error());
    // The dated file of today (or of yesterday, just past midnight).
    std::string logged;
    // All files with the prefix are joined, so it does not matter which day's file holds the entry
    // or in what order the directory lists them.
    for (const auto& file : std::filesystem::directory_iterator(m_Files.File("logs")))
        if (file.path().filename().string().rfind("Queries_", 0) == 0)
            logged += Vorsk::Testing::ReadFile(file.path().string());
    const std::size_t line = logged.find("python classes");
    ASSERT_NE(line, std::string::npos) << logged;
    // Cuts from the query text to the end of its line, so the status and the index name must stand
    // in the same entry and behind the query. Without a line end the rest of the text is taken.
    const std::string entry = logged.substr(line, logged.find("\r\n", line) - line);
    EXPECT_NE(entry.find("SUCCESS"), std::string::npos) << entry;
    EXPECT_NE(entry.find("Main"), std::string::npos) << entry;
}

TEST_F(QueryHandlerTest, AnonymousLoggingNamesNobody)
{
    StartSearch({{ConfigHelpers::ANONYMOUS_QUERY_LOGGING_NAME, "true"}});
    auto client = As(JDOE);
    Ask(*client, Query(u"python", {u"Zeta"}));
    QueryLogRecorder::Entry entry = OnlyEntry();
    EXPECT_EQ(entry.Fields[u"user"], u"");
    // The address is left out as a field, because it could identify the person as well as the
    // account name could.
    EXPECT_EQ(entry.Fields.count(u"ip"), 0u);
    // The first 16 characters are exactly "Query 'python'. ", so the sentence ends where
    // "performed by" and the account would otherwise follow.
    EXPECT_EQ(entry.Comment.substr(0, 16), u"Query 'python'. ");
    // An invalid query: message 86.
    Ask(*client, Query(u"python AND (", {u"Zeta"}));
    entry = OnlyEntry();
    // Anonymous logging uses a different sentence for invalid queries too; the normal one, checked
    // in a later test, names the account.
    EXPECT_EQ(entry.Comment, u"The query 'python AND (' is invalid.");
    EXPECT_EQ(entry.Level, Severity::WARNING);
}

TEST_F(QueryHandlerTest, AQueryCutForTooManyTermsStillAnswers)
{
    StartSearch({{ConfigHelpers::MAXIMUM_TERMS_PER_QUERY_NAME, "2"}});
    auto client = As(JDOE);
    // Four terms against a limit of two: the query is cut and run rather than refused.
    const ResultPerformQueryReader result = Ask(*client, Query(u"python OR module OR class OR data", {u"Zeta"}));
    EXPECT_FALSE(result.GetResultError().Error());
    // The cut is reported as the query's exception beside the results, while the envelope stays
    // without an error. A client that looks at the envelope alone does not learn of it.
    EXPECT_EQ(result.QueryException().GetExceptionType(), Tolvan::QueryException::TOO_MANY_TERMS);
    EXPECT_FALSE(result.GetResultsV().empty());
    const QueryLogRecorder::Entry entry = OnlyEntry();
    EXPECT_EQ(entry.Fields.at(u"status"), u"TOO_MANY_TERMS");
    EXPECT_EQ(entry.Level, Severity::WARNING);
    EXPECT_EQ(entry.Comment, u"The query 'python OR module OR class OR data' performed by " + JDOE.AccountText() +
                                 u" is too long and has been truncated.");
}

TEST_F(QueryHandlerTest, AnInvalidQueryIsAWarningWithItsStatus)
{
    StartSearch();
    auto client = As(JDOE);
    const ResultPerformQueryReader result = Ask(*client, Query(u"python AND (", {u"Zeta"}));
    // A mistake in the query is an outcome of the query and not a failure of the instance, so it
    // appears in the query exception and is logged as a warning.
    EXPECT_FALSE(result.GetResultError().Error());
    const Tolvan::QueryException::ExceptionTypes type = result.QueryException().GetExceptionType();
    EXPECT_NE(type, Tolvan::QueryException::SUCCESS);
    const QueryLogRecorder::Entry entry = OnlyEntry();
    // The exact type is left open; what matters is that the client and the log are told the same
    // one.
    EXPECT_EQ(entry.Fields.at(u"status"), LoggingFields::QueryStatus(type));
    EXPECT_EQ(entry.Level, Severity::WARNING);
    EXPECT_EQ(entry.Comment, u"The query 'python AND (' performed by " + JDOE.AccountText() + u" is invalid.");
}

TEST_F(QueryHandlerTest, AFailingContainerIsAnErrorEntryAndAnswer)
{
    StartSearch();
    auto client = As(JDOE);
    // Stops the container beneath an instance that is itself still started. The request therefore
    // passes the access check and fails in the search, with RESULT_FAILED instead of a refusal.
    Container().Stop(true);
    const ResultPerformQueryReader result = Ask(*client, Query(u"python", {u"Zeta"}));
    EXPECT_TRUE(result.GetResultError().Error());
    EXPECT_EQ(result.GetCode(), Instance::RESULT_FAILED);
    const QueryLogRecorder::Entry entry = OnlyEntry();
    EXPECT_EQ(entry.Level, Severity::ERROR);
    // The log and the client get the same message, so a reported error can be found again in the
    // log.
    EXPECT_EQ(entry.Comment, result.GetResultError().ErrorMessage());
    // The index name is known before the search and stays in the entry. The status and the result
    // count come from a finished search, so those fields are missing.
    EXPECT_EQ(entry.Fields.at(u"physical"), u"Main");
    EXPECT_EQ(entry.Fields.count(u"status"), 0u);
    EXPECT_EQ(entry.Fields.count(u"returnedrescount"), 0u);
}

TEST_F(QueryHandlerTest, WithoutQueryLoggingNothingIsLogged)
{
    StartSearch({{ConfigHelpers::QUERY_LOGGING_NAME, "false"}});
    auto client = As(JDOE);
    // Results must come back, or the empty log could simply mean that no query ran.
    EXPECT_FALSE(Ask(*client, Query(u"python", {u"Zeta"})).GetResultsV().empty());
    EXPECT_TRUE(m_QueriesLog->Entries().empty());
}

// ---- Parse, expansion, corrections ----

TEST_F(QueryHandlerTest, AQueryParsesWithTheIndexsFieldAliases)
{
    StartSearch();
    auto client = As(JDOE);
    const auto parse = [&](const std::u16string& expression) {
        Tolvan::RequestParseQuery request;
        request.Expression(expression);
        return Exchange<Tolvan::ResultParseQuery>(*client, InstanceMessages::ParsedQuery, request);
    };
    // The expected terms come from the engine's own parser, so the test need not repeat its
    // grammar. The language must be one without stemming, or the terms could differ in form.
    const VorskLanguage::Language language(VorskLanguage::Language::NO_STEMMING);
    const Tolvan::KIEParsedQuery direct(u"python AND NOT java AND \"data structures\"", language, nullptr);
    const Tolvan::ResultParseQuery parsed = parse(u"python AND NOT java AND \"data structures\"");
    EXPECT_EQ(parsed.MandatoryTerms(), direct.MandatoryTerms());
    EXPECT_EQ(parsed.ExcludedTerms(), direct.ExcludedTerms());
    EXPECT_EQ(parsed.ExactPhrases(), direct.ExactPhrases());
    EXPECT_FALSE(parsed.QueryException());

    // Asks again on each call, because the same expression is parsed before and after the stop. An
    // empty text stands for a missing field, so the vector is not indexed when empty.
    const auto field = [&] {
        const Tolvan::ResultParseQuery result = parse(u"@Writer = ada");
        EXPECT_EQ(result.FieldExpressions().size(), 1u);
        return result.FieldExpressions().empty() ? std::u16string() : result.FieldExpressions()[0].fieldName;
    };
    // Writer is an alias of the author field. The resolved name comes back in lower case, while
    // after the stop the name stays as typed, capital included.
    EXPECT_EQ(field(), u"@author");
    // Stopped, without a container: no aliases, and still an answer.
    InstanceTesting::Stop(*m_Instance);
    // If a container were left, its aliases could still apply and the next check would prove
    // nothing.
    ASSERT_FALSE(InstanceTesting::HasContainer(*m_Instance));
    EXPECT_EQ(field(), u"@Writer");
    // Syntax errors are found by the parser alone, so they are reported without a container as
    // well.
    EXPECT_TRUE(parse(u"python AND (").QueryException());
}

TEST_F(QueryHandlerTest, AQueryExpandsWithItsIndexsThesaurus)
{
    StartSearch();
    auto client = As(JDOE);
    const auto expand = [&](const std::u16string& expression, std::uint16_t index) {
        Tolvan::RequestExpandedQuery request;
        request.Expression(expression);
        request.PhysicalIndexID(index);
        return Exchange<Tolvan::ResultExpandedQuery>(*client, InstanceMessages::ExpandedQuery, request)
            .ExpandedQuery();
    };
    const VorskLanguage::Thesaurus thesaurus(m_Thesaurus, VorskLanguage::Language::NO_STEMMING);
    const std::u16string expected = Tolvan::KIEExpandedQuery(u"red car", thesaurus, false).ExpandedQuery();
    // Makes sure the thesaurus really adds something; otherwise an unexpanded query on both sides
    // would compare as equal.
    ASSERT_NE(expected.find(u"automobile"), std::u16string::npos);
    EXPECT_EQ(expand(u"red car", 3), expected);
    // An index with an empty thesaurus, and none at all: nothing to say.
    EXPECT_EQ(expand(u"red car", 2), u"");
    EXPECT_EQ(expand(u"red car", 0xFFFF), u"");
}

TEST_F(QueryHandlerTest, CorrectionsAreTheIndexsAndNeedAStartedInstance)
{
    StartSearch();
    auto client = As(JDOE);
    Tolvan::RequestDidYouMean request;
    request.Expression(u"pyhton modle");
    Tolvan::KeywordIndexEngineContainer::QueryCorrections direct;
    // The container is asked directly with the identities of the same account, so both lists are
    // subject to the same rights.
    Container().PerformDidYouMean(request.Expression(), false, JDOE.Identities(), direct);
    ASSERT_FALSE(direct.empty());
    const auto corrections =
        Exchange<Tolvan::ResultDidYouMean>(*client, InstanceMessages::DidYouMean, request).QueryCorrection();
    // The sizes must agree before the loop, which uses one index for both lists.
    ASSERT_EQ(corrections.size(), direct.size());
    for (std::size_t i = 0; i < corrections.size(); ++i)
        EXPECT_EQ(corrections[i].CorrectedQuery(), direct[i]->CorrectedQuery());
    // Refused: an empty list, without an envelope.
    InstanceTesting::Stop(*m_Instance);
    // This answer cannot carry an error, so a refusal looks like a query without corrections. The
    // same request gave corrections before the stop, which tells the two apart here.
    EXPECT_TRUE(Exchange<Tolvan::ResultDidYouMean>(*client, InstanceMessages::DidYouMean, request)
                    .QueryCorrection()
                    .empty());
}

} // namespace InstanceQueryHandlerTests
