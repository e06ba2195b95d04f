// A slice's query with its cache: empty queries, the cache keys, the size
// limit, a query that waits for an identical one, the dump switch and its
// file, and the changes that empty the cache.

#include <KeywordIndexEngine/FileTransactionsWriter.h>
#include <KeywordIndexEngine/KIEException.h>
#include <KeywordIndexEngine/KeywordIndexEngine.h>
#include <KeywordIndexEngine/QueryCacheEntry.h>

#include "../support/SecurityCacheTestSupport.h"
#include "VorskTestSupport.h"
#include "../support/ConvertedDocumentWriter.h"

#include <Platform/Utf8.h>

#include <Tolvan/Document.h>
#include <Tolvan/IndexedDocumentWeight.h>
#include <Tolvan/QueryCorrection.h>
#include <Tolvan/QueryException.h>

#include <VorskCore/VorskLogCallInterface.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

namespace SliceQueryTests {

using Tolvan::KeywordIndexEngine;

class QueryTestLog : public Vorsk::LogCallInterface {
public:
    void EntryAdded(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>) override {}
    void EntryClosed(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry) override
    {
        const std::lock_guard lock(m_Lock);
        if (entry->GetSeverity() == Vorsk::LogEntryCallInterface::ERROR)
            m_Errors.push_back(Platform::NarrowToUtf8(entry->GetComment()));
    }
    void EntryCancelled(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>) override {}
    void EntryChanged(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>, EntryChanges) override {}

    std::vector<std::string> Errors()
    {
        const std::lock_guard lock(m_Lock);
        return m_Errors;
    }

private:
    std::mutex m_Lock;
    std::vector<std::string> m_Errors;
};

// What a query is asked with.
struct QueryOptions {
    std::u16string Advanced;
    KeywordIndexEngine::Identities Identities;
    std::vector<std::uint16_t> Collections;
    std::uint32_t First = 0;
    std::uint32_t Count = 10;
    bool Filter = false;
    bool Optimize = false;
    Tolvan::SortCriteria Sort = Tolvan::SORT_BY_RELEVANCE;
    std::u16string Language;
    bool Wildcards = false;
};

QueryOptions WithAdvanced(const std::u16string& advanced)
{
    QueryOptions options;
    options.Advanced = advanced;
    return options;
}

// What a query answers.
struct QueryAnswer {
    bool Duplicates = false;
    std::vector<Tolvan::IndexedDocumentWeight> Results;
    std::uint32_t Total = 0;
    std::uint32_t Filtered = 0;
    double Seconds = -1;
    std::vector<std::u16string> Ignored;
    KeywordIndexEngine::QueryCorrections Corrections;
    Tolvan::QueryException Error;
    bool Optimized = false;
};

class SliceQuery : public testing::Test {
protected:
    SliceQuery() : m_Log(new QueryTestLog())
    {
        m_Config.SetIndexFilesPath(Platform::WidenUtf8(Folder()));
        m_Config.SetDocumentLevelSecurity(false);
        m_Config.SetEnableWordCorrectorLexicon(false);
        m_Config.SetEnableWildcards(false);
    }
    ~SliceQuery() override { m_Slice.reset(); }

    std::string Folder() const { return m_Scratch.File("slice"); }

    KeywordIndexEngine& Slice()
    {
        if (!m_Slice) {
            m_Slice = std::make_unique<KeywordIndexEngine>(m_Config, Tolvan::RankingEngineConfig());
            m_Slice->Initialize(m_Log.Get());
        }
        return *m_Slice;
    }

    QueryAnswer Query(const std::u16string& expression, const QueryOptions& options = QueryOptions())
    {
        QueryAnswer answer;
        answer.Corrections.push_back(Vorsk::SmartPtr<Tolvan::QueryCorrection>(new Tolvan::QueryCorrection()));
        Vorsk::FastVector<std::uint16_t> collections;
        for (const std::uint16_t id : options.Collections)
            collections.push_back(id);
        answer.Duplicates = Slice().PerformQuery(
            expression, options.Advanced, options.Identities, collections, answer.Results, options.First,
            options.Count, 0, options.Filter, options.Optimize, options.Sort, options.Language, options.Wildcards,
            answer.Total, answer.Filtered, answer.Seconds, answer.Ignored, answer.Corrections, answer.Error,
            answer.Optimized);
        return answer;
    }

    std::uint32_t CachedAnswers() { return Slice().GetQueryCache().GetCount(); }

    static std::u16string Address(std::uint32_t n) { return Platform::WidenUtf8("file:///q/" + std::to_string(n)); }
    static std::uint32_t ContainerID(std::uint32_t n) { return 1000 + n; }

    // Adds document `n` of collection 1: the words "common", "doc<n>" and
    // `extra` (each also a spelling word), one summary sentence of them,
    // and the shingles of `shingles`.
    void Add(std::uint32_t n, const std::vector<std::string>& extra = {}, const std::u16string& shingles = u"",
             bool pinned = false)
    {
        Slice().AddDocument(Vorsk::SmartPtrToConst<Tolvan::Document>(MakeDocument(n, extra, shingles, pinned).Get()),
                            ContainerID(n));
    }

    // Document `n` as Add makes it.
    static Vorsk::SmartPtr<Tolvan::Document> MakeDocument(std::uint32_t n, const std::vector<std::string>& extra = {},
                                                          const std::u16string& shingles = u"", bool pinned = false)
    {
        Tolvan::Testing::ConvertedDocument converted;
        std::vector<std::string> words{"common", "doc" + std::to_string(n)};
        words.insert(words.end(), extra.begin(), extra.end());
        std::uint32_t position = 0;
        std::u16string text;
        for (const std::string& word : words) {
            converted.Terms.push_back({word, 0x0001, {position++}});
            converted.SpellingWords.emplace_back(Platform::WidenUtf8(word), 40);
            text += (text.empty() ? u"" : u" ") + Platform::WidenUtf8(word);
        }
        converted.Sentences.emplace_back(text + u".", static_cast<std::uint16_t>(words.size()), 1);
        converted.ShingleText = shingles;
        Vorsk::SmartPtr<Tolvan::Document> document(new Tolvan::Document);
        document->URI(Address(n));
        document->Title(u"Document " + Platform::WidenUtf8(std::to_string(n)));
        document->SetCollectionID(1);
        document->SetSourceID(1);
        document->OriginalSize(100 + n);
        document->State(Tolvan::Document::CONVERTED);
        document->IsFixedResult(pinned);
        Tolvan::Testing::SetConvertedDocument(*document, converted);
        return document;
    }

    // Commits and waits until the reader applied everything.
    void Commit()
    {
        Slice().PreCommit();
        Slice().Commit();
        Slice().Flush();
    }

    // A started slice holding documents 0 to count - 1.
    void StartWith(std::uint32_t count)
    {
        Slice().AddSupportedCollection(1);
        Slice().Start(false);
        for (std::uint32_t n = 0; n < count; ++n)
            Add(n);
        Commit();
    }

    static std::vector<std::u16string> Addresses(const QueryAnswer& answer)
    {
        std::vector<std::u16string> addresses;
        for (const Tolvan::IndexedDocumentWeight& result : answer.Results)
            addresses.push_back(Platform::WidenUtf8(result.GetDocument()->GetURI()));
        return addresses;
    }

    Vorsk::Testing::ScratchDirectory m_Scratch;
    Vorsk::SmartPtr<QueryTestLog> m_Log;
    Tolvan::KeywordIndexEngineConfig m_Config{1, 2, 3};
    std::unique_ptr<KeywordIndexEngine> m_Slice;
};

// Points the flag directory at a scratch folder (made 0700) for one test.
class FlagFolder {
public:
    explicit FlagFolder(const std::string& path)
    {
        if (const char* previous = std::getenv("KYTO_FLAG_DIR"))
            m_Previous = previous;
        std::filesystem::create_directories(path);
        ::chmod(path.c_str(), 0700);
        ::setenv("KYTO_FLAG_DIR", path.c_str(), 1);
    }
    ~FlagFolder()
    {
        if (m_Previous)
            ::setenv("KYTO_FLAG_DIR", m_Previous->c_str(), 1);
        else
            ::unsetenv("KYTO_FLAG_DIR");
    }

private:
    std::optional<std::string> m_Previous;
};

TEST_F(SliceQuery, AStoppedSliceRefusesWithOneErrorLine)
{
    EXPECT_THROW(Query(u"report"), Tolvan::KIEIndexNotStarted);
    ASSERT_EQ(m_Log->Errors().size(), 1u);
    EXPECT_EQ(m_Log->Errors()[0], " : KeywordIndexEngine::PerformQuery");
}

TEST_F(SliceQuery, AnEmptyQueryIsCachedWithTotalsZero)
{
    Slice().Start(false);
    for (int round = 0; round < 2; ++round) {
        const QueryAnswer answer = Query(u"  ", WithAdvanced(u"!"));
        EXPECT_FALSE(answer.Duplicates);
        EXPECT_TRUE(answer.Results.empty());
        EXPECT_EQ(answer.Total, 0u);
        EXPECT_EQ(answer.Filtered, 0u);
        EXPECT_GE(answer.Seconds, 0.0);
        EXPECT_EQ(answer.Error.GetExceptionType(), Tolvan::QueryException::SUCCESS);
        EXPECT_FALSE(answer.Optimized);
        EXPECT_EQ(CachedAnswers(), 1u);
    }
    // The key holds the text lower-cased and cleaned: another spacing is the
    // same query, another blanked character another one.
    Query(u"", WithAdvanced(u"  !  "));
    EXPECT_EQ(CachedAnswers(), 1u);
    Query(u"%", WithAdvanced(u""));
    EXPECT_EQ(CachedAnswers(), 2u);
    Slice().Stop(false);
    EXPECT_TRUE(m_Log->Errors().empty());
}

TEST_F(SliceQuery, FlagsCollectionOrderAndIdentitiesMakeOtherEntries)
{
    Slice().Start(false);
    QueryOptions options;
    options.Collections = {1, 2};
    Query(u"", options);
    EXPECT_EQ(CachedAnswers(), 1u);
    const std::vector<std::function<void(QueryOptions&)>> changes = {
        [](QueryOptions& o) { o.Optimize = true; },
        [](QueryOptions& o) { o.Wildcards = true; },
        [](QueryOptions& o) { o.Collections = {2, 1}; },
        [](QueryOptions& o) { o.Identities = {Tolvan::SecurityCacheTesting::LocalUser(1000)}; },
        [](QueryOptions& o) { o.Sort = Tolvan::SORT_BY_DATE_NEWEST_FIRST; },
        [](QueryOptions& o) { o.Language = u"english"; },
    };
    std::uint32_t expected = 1;
    for (const auto& change : changes) {
        QueryOptions other = options;
        change(other);
        Query(u"", other);
        EXPECT_EQ(CachedAnswers(), ++expected);
        Query(u"", other);
        EXPECT_EQ(CachedAnswers(), expected) << "the same key again";
    }
    // The page asked for is not part of the key.
    QueryOptions page = options;
    page.First = 20;
    page.Count = 5;
    page.Filter = true;
    Query(u"", page);
    EXPECT_EQ(CachedAnswers(), expected);
    Slice().Stop(false);
}

TEST_F(SliceQuery, ACacheSizeOfZeroKeepsOnlyTheNewestAnswer)
{
    m_Config.SetQueryCacheSize(0);
    Slice().Start(false);
    for (const std::u16string advanced : {u"!", u"!!", u"%"}) {
        Query(u"", WithAdvanced(advanced));
        EXPECT_EQ(CachedAnswers(), 1u);
    }
    // A running slice takes a new size; the cache keeps what fits.
    Tolvan::KeywordIndexEngineConfig larger = m_Config;
    larger.SetQueryCacheSize(64);
    Slice().SetKeywordIndexEngineConfig(larger);
    Query(u"", WithAdvanced(u"!"));
    Query(u"", WithAdvanced(u"$"));
    EXPECT_EQ(CachedAnswers(), 3u);
    Slice().Stop(false);
}

TEST_F(SliceQuery, AQueryWaitingForAnIdenticalOneIsAnsweredFromTheCache)
{
    Slice().Start(false);
    // The query below as the slice keys it, registered as being computed.
    Tolvan::QueryCacheKey key;
    key.Text = Tolvan::QueryCacheKey::QueryText(u"", u"!");
    const VorskThread::EventHandle event = Slice().GetPendingQueries().Register(key);

    std::atomic<bool> done{false};
    QueryAnswer waited;
    std::thread waiter([&] {
        waited = Query(u"", WithAdvanced(u"!"));
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(done) << "it waits for the pending query";
    EXPECT_EQ(CachedAnswers(), 0u);

    // The pending query's answer: a total no empty query computes.
    Vorsk::SmartPtr<Tolvan::QueryCacheEntry> entry(new Tolvan::QueryCacheEntry());
    entry->TotalResults = 1234;
    entry->IgnoredWords = {u"The"};
    entry->Seal(key);
    entry->Touch();
    ASSERT_TRUE(Slice().GetQueryCache().Store(key, entry, 100000, Slice().GetQueryCache().GetGeneration()));
    Slice().GetPendingQueries().Finish(key, event);
    waiter.join();
    EXPECT_EQ(waited.Filtered, 1234u);
    EXPECT_EQ(waited.Total, 0u) << "the total never exceeds the slice's documents";
    EXPECT_EQ(waited.Ignored, std::vector<std::u16string>{u"The"});
    EXPECT_EQ(CachedAnswers(), 1u);
    Slice().Stop(false);
}

TEST_F(SliceQuery, RankingAndAliasChangesEmptyTheCache)
{
    Slice().Start(false);
    const Tolvan::RankingEngineConfigSourceInfo info;
    const std::vector<std::function<void()>> changes = {
        [&] { Slice().SetRankingEngineConfig(Tolvan::RankingEngineConfig()); },
        [&] { Slice().AddRankingEngineConfigSourceInfo(1, 1, info); },
        [&] { Slice().UpdateRankingEngineConfigSourceInfo(1, 1, info); },
        [&] { Slice().RemoveRankingEngineConfigSourceInfo(1, 1); },
    };
    for (const auto& change : changes) {
        Query(u"", WithAdvanced(u"!"));
        ASSERT_EQ(CachedAnswers(), 1u);
        change();
        EXPECT_EQ(CachedAnswers(), 0u);
        EXPECT_EQ(Slice().GetQueryCache().GetSize(), 0u);
    }
    // Settings and lists leave it.
    Query(u"", WithAdvanced(u"!"));
    Slice().SetKeywordIndexEngineConfig(m_Config);
    Tolvan::KeywordIndexEngineCallInterface::SourceInfoMap sources;
    Slice().ListRankingEngineConfigSourceInfo(sources);
    EXPECT_EQ(CachedAnswers(), 1u);
    // An answer found through the aliases does not outlive a change of them.
    const std::vector<std::function<void()>> aliases = {
        [&] { Slice().AddFieldAlias(u"writer", u"author"); },
        [&] { Slice().ClearFieldAliases(); },
    };
    for (const auto& change : aliases) {
        Query(u"", WithAdvanced(u"!"));
        ASSERT_EQ(CachedAnswers(), 1u);
        change();
        EXPECT_EQ(CachedAnswers(), 0u);
    }
    Slice().Stop(false);
}

TEST_F(SliceQuery, TheDumpSwitchWritesThePrivateDumpFile)
{
    const FlagFolder flags(m_Scratch.File("flags"));
    const std::string dump = Folder() + "/DumpCache.txt";
    Slice().Start(false);
    Query(u"", WithAdvanced(u"!"));
    QueryOptions other = WithAdvanced(u"%%");
    other.Optimize = true;
    other.Collections = {4, 2};
    Query(u"", other);

    // Off by default.
    Query(u"@dumpcache");
    EXPECT_FALSE(std::filesystem::exists(dump));

    Vorsk::Testing::WriteFile(m_Scratch.File("flags/KYTO_DUMP_QUERY_CACHE.FLAG"), "");
    Query(u"@DumpCache");
    EXPECT_FALSE(std::filesystem::exists(dump)) << "the trigger is case-sensitive";

    // The listing is taken before the query runs, so the dump query itself
    // (whose key the two earlier spellings share) is not in it.
    const Tolvan::SliceQueryCache& cache = Slice().GetQueryCache();
    const std::u16string expected = cache.DumpText(m_Config.GetQueryCacheSize());
    Query(u"@dumpcache");
    ASSERT_TRUE(std::filesystem::exists(dump));
    EXPECT_EQ(std::filesystem::status(dump).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const std::string text = Vorsk::Testing::ReadFile(dump);
    EXPECT_EQ(text, Platform::NarrowToUtf8(expected));
    EXPECT_NE(text.find("Number of elements in cache: 3\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\tQuery: %% Optimization: On Preferred Language:  Sort Criteria: Revelancy "
                        "Collections: (4, 2) Network IDS: () Size in bytes: "),
              std::string::npos)
        << text;
    Slice().Stop(false);
}


// Whether two answers carry the same page: documents, weights, scores,
// flags, sentences and highlights.
void ExpectSameAnswers(const QueryAnswer& left, const QueryAnswer& right)
{
    EXPECT_EQ(left.Total, right.Total);
    EXPECT_EQ(left.Filtered, right.Filtered);
    EXPECT_EQ(left.Duplicates, right.Duplicates);
    EXPECT_EQ(left.Ignored, right.Ignored);
    EXPECT_EQ(left.Optimized, right.Optimized);
    EXPECT_EQ(left.Error.GetExceptionType(), right.Error.GetExceptionType());
    ASSERT_EQ(left.Results.size(), right.Results.size());
    for (std::size_t i = 0; i < left.Results.size(); ++i) {
        const Tolvan::IndexedDocumentWeight& a = left.Results[i];
        const Tolvan::IndexedDocumentWeight& b = right.Results[i];
        EXPECT_EQ(a.GetDocument()->GetURI(), b.GetDocument()->GetURI());
        EXPECT_EQ(a.GetWeight(), b.GetWeight());
        EXPECT_EQ(a.GetPctScore(), b.GetPctScore());
        EXPECT_EQ(a.GetFinalSortWeight(), b.GetFinalSortWeight());
        EXPECT_EQ(a.GetFixed(), b.GetFixed());
        ASSERT_EQ(a.GetSentence().size(), b.GetSentence().size());
        for (std::size_t j = 0; j < a.GetSentence().size(); ++j) {
            EXPECT_EQ(a.GetSentence()[j].text, b.GetSentence()[j].text);
            EXPECT_EQ(a.GetSentence()[j].score, b.GetSentence()[j].score);
            EXPECT_EQ(a.GetSentence()[j].highlights.size(), b.GetSentence()[j].highlights.size());
        }
        EXPECT_EQ(a.GetTitleHighlights().size(), b.GetTitleHighlights().size());
    }
}

TEST_F(SliceQuery, AQueryFindsItsDocumentsAndACachedAnswerEqualsTheComputedOne)
{
    StartWith(12);
    QueryOptions page;
    page.Count = 5;
    const QueryAnswer computed = Query(u"Common", page);
    EXPECT_EQ(computed.Total, 12u);
    EXPECT_EQ(computed.Filtered, 12u);
    ASSERT_EQ(computed.Results.size(), 5u);
    EXPECT_EQ(computed.Error.GetExceptionType(), Tolvan::QueryException::SUCCESS);
    // The summary sentence highlights the query word.
    const Tolvan::SentenceList& sentences = computed.Results[0].GetSentence();
    ASSERT_FALSE(sentences.empty());
    EXPECT_FALSE(sentences[0].highlights.empty());
    EXPECT_EQ(CachedAnswers(), 1u);

    const QueryAnswer cached = Query(u"common", page);
    EXPECT_EQ(CachedAnswers(), 1u) << "another case is the same query";
    ExpectSameAnswers(computed, cached);
    Slice().GetQueryCache().Clear();
    ExpectSameAnswers(computed, Query(u"common", page));

    // The next page, from the same cached answer.
    QueryOptions next = page;
    next.First = 5;
    const QueryAnswer second = Query(u"common", next);
    ASSERT_EQ(second.Results.size(), 5u);
    EXPECT_NE(Addresses(second)[0], Addresses(computed)[0]);
    next.First = 40;
    EXPECT_TRUE(Query(u"common", next).Results.empty()) << "a page beyond the end";

    // One document's own word; a word no document holds.
    const QueryAnswer one = Query(u"doc7");
    ASSERT_EQ(one.Results.size(), 1u);
    EXPECT_EQ(Addresses(one)[0], Address(7));
    EXPECT_EQ(Query(u"absentword").Total, 0u);
    Slice().Stop(false);
    EXPECT_TRUE(m_Log->Errors().empty());
}

// Documents matched by a wildcard's words alone rank by those words'
// weights like any other match: the one holding two of them first, none
// at 0%.
TEST_F(SliceQuery, AWildcardAloneRanksItsDocuments)
{
    m_Config.SetEnableWildcards(true);
    Slice().AddSupportedCollection(1);
    Slice().Start(false);
    Add(0, {"threads"});
    Add(1, {"threading"});
    Add(2, {"threads", "threadpool"});
    Add(3, {"other"});
    Commit();
    QueryOptions options;
    options.Wildcards = true;
    const QueryAnswer answer = Query(u"thread*", options);
    ASSERT_EQ(answer.Results.size(), 3u);
    EXPECT_EQ(Addresses(answer)[0], Address(2));
    for (const Tolvan::IndexedDocumentWeight& result : answer.Results)
        EXPECT_GT(result.GetPctScore(), 0.0f) << result.GetDocument()->GetURI();
    EXPECT_GT(answer.Results[0].GetPctScore(), answer.Results[1].GetPctScore());
    Slice().Stop(false);
    EXPECT_TRUE(m_Log->Errors().empty());
}

// The summary shown (the best-scored sentence, the first of equals) holds a
// query word wherever the document's text has one: the navigation sentence
// every page repeats loses to the page's own, even when it comes first and
// holds the word too. A second query over the same pages reads them from
// the page cache and answers the same.
TEST_F(SliceQuery, SummariesShowThePagesOwnSentenceWithTheQueryWord)
{
    Slice().AddSupportedCollection(1);
    Slice().Start(false);
    const std::u16string navigation = u"Python documentation index modules next previous page.";
    for (std::uint32_t n = 0; n < 10; ++n) {
        Tolvan::Testing::ConvertedDocument converted;
        const std::vector<std::string> words{"python", "documentation", "index", "modules", "next", "previous",
                                             "page",   "about",         "topic" + std::to_string(n),
                                             "python", "threads"};
        for (std::uint32_t position = 0; position < words.size(); ++position)
            converted.Terms.push_back({words[position], 0x0001, {position}});
        converted.Sentences.emplace_back(navigation, 7, 0);
        converted.Sentences.emplace_back(u"Nothing of interest is said in this sentence.", 8, 1);
        converted.Sentences.emplace_back(u"This page is about topic" + Platform::WidenUtf8(std::to_string(n)) +
                                             u" with Python threads.",
                                         8, 2);
        Vorsk::SmartPtr<Tolvan::Document> document(new Tolvan::Document);
        document->URI(Address(n));
        document->Title(u"Page " + Platform::WidenUtf8(std::to_string(n)));
        document->SetCollectionID(1);
        document->SetSourceID(1);
        document->State(Tolvan::Document::CONVERTED);
        // Summaries are scored by the query only for documents that ask for a contextual excerpt.
        document->GenerateContextualExcerpt(true);
        Tolvan::Testing::SetConvertedDocument(*document, converted);
        Slice().AddDocument(Vorsk::SmartPtrToConst<Tolvan::Document>(document.Get()), ContainerID(n));
    }
    Commit();
    QueryOptions options;
    options.Collections = {1};
    const auto best = [](const Tolvan::IndexedDocumentWeight& result) {
        const Tolvan::SentenceList& sentences = result.GetSentence();
        return *std::max_element(sentences.begin(), sentences.end(),
                                 [](const Tolvan::Sentence& a, const Tolvan::Sentence& b) { return a.score < b.score; });
    };
    for (int round = 0; round < 2; ++round) {
        const QueryAnswer answer = Query(u"python", options);
        ASSERT_EQ(answer.Results.size(), 10u);
        for (const Tolvan::IndexedDocumentWeight& result : answer.Results) {
            const Tolvan::Sentence shown = best(result);
            EXPECT_NE(shown.text, navigation) << result.GetDocument()->GetURI();
            EXPECT_FALSE(shown.highlights.empty()) << result.GetDocument()->GetURI();
        }
        // A word the navigation alone holds still shows it, highlighted.
        const QueryAnswer boilerplate = Query(u"modules", options);
        ASSERT_EQ(boilerplate.Results.size(), 10u);
        EXPECT_EQ(best(boilerplate.Results[0]).text, navigation);
        EXPECT_FALSE(best(boilerplate.Results[0]).highlights.empty());
    }
    Slice().Stop(false);
    EXPECT_TRUE(m_Log->Errors().empty());
}

TEST_F(SliceQuery, TheCachedEntrySizeIsTheHandComputedOne)
{
    StartWith(3);
    Query(u"common");
    // R 3 ranked, W 1 highlight word, C 1 correction, Q 6: 2 * (4 * (20 + 12
    // + 1 + 1) + 6 * 1 + 6).
    EXPECT_EQ(Slice().GetQueryCache().GetSize(), 2u * (4 * 34 + 6 + 6));
    Slice().Stop(false);
}

TEST_F(SliceQuery, WithoutShinglesNoDuplicateTestRuns)
{
    StartWith(6);
    QueryOptions filtered;
    filtered.Filter = true;
    const QueryAnswer answer = Query(u"common", filtered);
    EXPECT_FALSE(answer.Duplicates);
    EXPECT_EQ(answer.Results.size(), 6u);
    EXPECT_EQ(answer.Filtered, 6u);
    Slice().Stop(false);
}

TEST_F(SliceQuery, NearDuplicatesAreDroppedAndARunOfAThousandEndsTheWalk)
{
    Slice().AddSupportedCollection(1);
    Slice().Start(false);
    const std::u16string same = u"the quick brown fox jumps over the lazy dog again and again";
    // Two documents of their own, then 1003 copies of one text.
    Add(0, {}, u"one two three four five six seven eight nine ten");
    Add(1, {}, u"alpha beta gamma delta epsilon zeta eta theta iota kappa");
    for (std::uint32_t n = 2; n < 1005; ++n)
        Add(n, {}, same);
    Commit();

    QueryOptions options;
    options.Filter = true;
    const QueryAnswer answer = Query(u"common", options);
    EXPECT_TRUE(answer.Duplicates);
    // Three distinct texts at most: the walk gave up on the copies with a
    // short page, whose size both totals then are.
    ASSERT_LE(answer.Results.size(), 3u);
    EXPECT_GE(answer.Results.size(), 1u);
    EXPECT_EQ(answer.Total, answer.Results.size());
    EXPECT_EQ(answer.Filtered, answer.Results.size());

    // Without filtering every copy counts.
    const QueryAnswer plain = Query(u"common");
    EXPECT_FALSE(plain.Duplicates);
    EXPECT_EQ(plain.Total, 1005u);
    EXPECT_EQ(plain.Results.size(), 10u);
    Slice().Stop(false);
}

TEST_F(SliceQuery, PinnedResultsGoFirstForRelevanceOnlyAndTheTotalStaysWithinTheDocuments)
{
    Slice().AddSupportedCollection(1);
    Slice().Start(false);
    Add(0);
    Add(1, {"annual"});
    Commit();
    // Document 0 does not hold "annual": pinned, it still comes first.
    Slice().AddFixedResult(u"annual", Address(0), 1, ContainerID(0), 1, 1);
    QueryOptions options;
    options.Optimize = true;
    const QueryAnswer relevance = Query(u"annual", options);
    ASSERT_EQ(relevance.Results.size(), 2u);
    EXPECT_EQ(Addresses(relevance)[0], Address(0));
    EXPECT_TRUE(relevance.Results[0].GetFixed());
    EXPECT_EQ(relevance.Results[0].GetPctScore(), 100.0f);
    EXPECT_FALSE(relevance.Results[1].GetFixed());

    // Other orders ignore the pins and the optimize flag (but the key
    // keeps the flag).
    options.Sort = Tolvan::SORT_BY_DATE_NEWEST_FIRST;
    const QueryAnswer byDate = Query(u"annual", options);
    ASSERT_EQ(byDate.Results.size(), 1u);
    EXPECT_EQ(Addresses(byDate)[0], Address(1));
    EXPECT_FALSE(byDate.Optimized);

    // Pinned twice, a document is listed twice; the total stays within
    // the slice's documents, the filtered total does not.
    Slice().AddFixedResult(u"annual", Address(0), 2, ContainerID(0), 1, 1);
    const QueryAnswer twice = Query(u"annual");
    EXPECT_EQ(twice.Results.size(), 3u);
    EXPECT_EQ(twice.Total, 2u);
    EXPECT_EQ(twice.Filtered, 3u);

    Slice().ClearFixedResults();
    EXPECT_EQ(Query(u"annual").Results.size(), 1u);
    Slice().Stop(false);
}

TEST_F(SliceQuery, APinForADocumentNotYetIndexedWaitsForIt)
{
    // Pinned on a stopped slice, and with the container's "no document".
    Slice().AddFixedResult(u"report", Address(5), 1, ContainerID(5), 1, 1);
    Slice().AddSupportedCollection(1);
    Slice().Start(false);
    Slice().AddFixedResult(u"report", Address(6), 2, 0xFFFFFFFF, 1, 1);
    Add(0, {"report"});
    Commit();
    EXPECT_EQ(Query(u"report").Results.size(), 1u);
    Add(5, {}, u"", true);
    Add(6, {}, u"", true);
    Commit();
    const QueryAnswer answer = Query(u"report");
    EXPECT_EQ(Addresses(answer), (std::vector<std::u16string>{Address(5), Address(6), Address(0)}));
    Slice().Stop(false);
}

TEST_F(SliceQuery, DidYouMeanReadsTheExpressionOnly)
{
    m_Config.SetEnableWordCorrectorLexicon(true);
    StartWith(4);
    const QueryAnswer answer = Query(u"comon", WithAdvanced(u"doc1"));
    ASSERT_EQ(answer.Corrections.size(), 1u);
    const std::u16string corrected = answer.Corrections[0]->CorrectedQuery();
    EXPECT_NE(corrected.find(u"common"), std::u16string::npos) << Platform::NarrowToUtf8(corrected);
    EXPECT_EQ(corrected.find(u"doc1"), std::u16string::npos) << Platform::NarrowToUtf8(corrected);
    // A hit gives the cached correction.
    const QueryAnswer again = Query(u"comon", WithAdvanced(u"doc1"));
    EXPECT_EQ(again.Corrections[0]->CorrectedQuery(), corrected);
    Slice().Stop(false);
}

TEST_F(SliceQuery, RankAndPinChangesEmptyTheCacheAndRankUpdatesNeedAWritableSlice)
{
    StartWith(2);
    Vorsk::FastVector<Tolvan::RankChange> ranks;
    ranks.push_back({ContainerID(1), 0.5f});
    const std::vector<std::function<void()>> changes = {
        [&] { Slice().UpdateDocumentsRank(ranks); },
        [&] { Slice().AddFixedResult(u"common", Address(0), 1, ContainerID(0), 1, 1); },
        [&] { Slice().ClearFixedResults(); },
    };
    for (const auto& change : changes) {
        Query(u"common");
        ASSERT_EQ(CachedAnswers(), 1u);
        change();
        EXPECT_EQ(CachedAnswers(), 0u);
    }
    Commit();
    Slice().Stop(false);
    EXPECT_THROW(Slice().UpdateDocumentsRank(ranks), Tolvan::KIEIndexNotStarted);
    Slice().Start(true);
    EXPECT_THROW(Slice().UpdateDocumentsRank(ranks), Tolvan::KIEIndexReadOnly);
    const std::vector<std::string> errors = m_Log->Errors();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[1], " : KeywordIndexEngine::UpdateDocumentsRank");
    Slice().Stop(false);
}

TEST_F(SliceQuery, QueriesRunBesideRankingChangesRankUpdatesPinsAndApplies)
{
    StartWith(30);
    std::atomic<bool> stop{false};
    std::atomic<std::uint32_t> answered{0};
    std::vector<std::thread> threads;
    const std::vector<std::u16string> queries = {u"common", u"doc3 OR doc4", u"common AND NOT doc5", u"doc1*"};
    for (std::uint32_t t = 0; t < 3; ++t)
        threads.emplace_back([&, t] {
            for (std::uint32_t i = 0; !stop; ++i) {
                QueryOptions options;
                options.Filter = i % 2 == 0;
                options.Optimize = i % 3 == 0;
                const QueryAnswer answer = Query(queries[(t + i) % queries.size()], options);
                EXPECT_LE(answer.Results.size(), 10u);
                ++answered;
            }
        });
    threads.emplace_back([&] {
        for (std::uint16_t i = 0; !stop; ++i) {
            Tolvan::RankingEngineConfig ranking;
            ranking.SetTitleMult(i % 10);
            Slice().SetRankingEngineConfig(ranking);
            Slice().AddRankingEngineConfigSourceInfo(1, i % 4, Tolvan::RankingEngineConfigSourceInfo());
            Slice().UpdateRankingEngineConfigSourceInfo(1, i % 3, Tolvan::RankingEngineConfigSourceInfo());
            Slice().RemoveRankingEngineConfigSourceInfo(1, i % 5);
            Tolvan::KeywordIndexEngineConfig config = m_Config;
            config.SetDocumentDuplicateFactor(50 + i % 50);
            Slice().SetKeywordIndexEngineConfig(config);
            EXPECT_TRUE(Slice().IsCustomFieldRankable("@title"));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    threads.emplace_back([&] {
        for (std::uint32_t i = 0; !stop; ++i) {
            Add(100 + i);
            Vorsk::FastVector<Tolvan::RankChange> ranks;
            ranks.push_back({ContainerID(i % 30), static_cast<float>(i % 7) / 7});
            Slice().UpdateDocumentsRank(ranks);
            Slice().PreCommit();
            Slice().Commit();
            if (i % 2 == 0)
                Slice().AddFixedResult(u"common", Address(i % 30), 1, ContainerID(i % 30), 1, 1);
            else
                Slice().ClearFixedResults();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(800);
    while (std::chrono::steady_clock::now() < until || answered < 30)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    stop = true;
    for (std::thread& thread : threads)
        thread.join();
    Slice().Flush();

    // Once the slice is quiet, a cached answer is the computed one.
    for (const std::u16string& query : queries) {
        Slice().GetQueryCache().Clear();
        const QueryAnswer computed = Query(query);
        ExpectSameAnswers(computed, Query(query));
    }
    Slice().Stop(false);
    EXPECT_TRUE(m_Log->Errors().empty());
}

TEST_F(SliceQuery, QueryErrorsTravelBesideTheResults)
{
    m_Config.SetMaximumTermsPerQuery(3);
    StartWith(3);
    const QueryAnswer syntax = Query(u"common and");
    EXPECT_EQ(syntax.Error.GetExceptionType(), Tolvan::QueryException::INVALID_SYNTAX);
    const QueryAnswer phrase = Query(u"\"\"");
    EXPECT_EQ(phrase.Error.GetExceptionType(), Tolvan::QueryException::INVALID_EXACT_PHRASE);
    EXPECT_EQ(phrase.Total, 0u);
    // Words past the limit are left out and said so.
    const QueryAnswer many = Query(u"common doc1 doc2 doc0 common");
    EXPECT_EQ(many.Error.GetExceptionType(), Tolvan::QueryException::TOO_MANY_TERMS);
    EXPECT_EQ(many.Error.GetLabel(), u"");
    // A cached answer carries its error.
    EXPECT_EQ(Query(u"common and").Error.GetExceptionType(), Tolvan::QueryException::INVALID_SYNTAX);
    Slice().Stop(false);
    EXPECT_TRUE(m_Log->Errors().empty());
}

// Root finds and loads every document whatever its stored rights: the rights
// of files as the crawlers record them never name root (its right to read
// every file is its own, not the file's), and an index made before holds
// them so. Every other caller finds exactly what its identities are allowed
// and not denied, a member of root's group included.
TEST_F(SliceQuery, RootFindsEveryDocumentAndEveryOtherCallerWhatItsRightsGive)
{
    using Tolvan::SecurityCacheTesting::LocalGroup;
    using Tolvan::SecurityCacheTesting::LocalUser;
    const Platform::SidBytes world = Platform::MakeSid(Platform::SID_AUTHORITY_WORLD, {0});
    const VorskSecurity::NetworkID everyone(
        VorskSecurity::SecurityIDCache::CreateSecurityIDFromPSID(world.data(), world.size()), u"");
    const VorskSecurity::NetworkID root = LocalUser(0), rootGroup = LocalGroup(0), alice = LocalUser(1000);
    const VorskSecurity::NetworkID bob = LocalUser(1001);
    // The rights of each document, as the file mapping makes them.
    const struct {
        std::set<VorskSecurity::NetworkID> allowed, denied;
    } stored[] = {
        {{alice}, {}},                              // 0: alice's 0600 file
        {{alice, LocalGroup(1000), everyone}, {}},  // 1: a 0644 file
        {{alice, everyone}, {rootGroup}},           // 2: alice:root 0604, its group refused what others may
        {{rootGroup, everyone}, {root}},            // 3: root:root 0044, its owner refused what others may
        {{bob}, {LocalUser(7)}},                    // 4: a mail folder of bob's
    };
    m_Config.SetDocumentLevelSecurity(true);
    Slice().AddSupportedCollection(1);
    Slice().Start(false);
    for (std::uint32_t n = 0; n < std::size(stored); ++n) {
        Vorsk::SmartPtr<Tolvan::Document> document = MakeDocument(n);
        Tolvan::SecurityAccess access;
        access.Allowed.insert(stored[n].allowed.begin(), stored[n].allowed.end());
        access.Denied.insert(stored[n].denied.begin(), stored[n].denied.end());
        document->DocumentSecurity(access);
        Slice().AddDocument(Vorsk::SmartPtrToConst<Tolvan::Document>(document.Get()), ContainerID(n));
    }
    Commit();

    const struct {
        const char* who;
        KeywordIndexEngine::Identities identities;
        std::vector<std::uint32_t> expected;
    } callers[] = {
        // Root holds its group, refused two documents, and three lists do
        // not name it: it reads all five.
        {"root", {root, rootGroup, everyone}, {0, 1, 2, 3, 4}},
        {"root's user alone", {root}, {0, 1, 2, 3, 4}},
        {"alice", {alice, LocalGroup(1000), everyone}, {0, 1, 2, 3}},
        {"bob in root's group", {bob, rootGroup, everyone}, {1, 3, 4}},
        {"root's group alone", {rootGroup}, {3}},
        {"an account no list names", {LocalUser(4242)}, {}},
        {"no identities", {}, {}},
    };
    for (const auto& caller : callers) {
        SCOPED_TRACE(caller.who);
        QueryOptions options;
        options.Identities = caller.identities;
        options.Collections = {1};
        const QueryAnswer answer = Query(u"common", options);
        std::vector<std::u16string> expected;
        for (const std::uint32_t n : caller.expected)
            expected.push_back(Address(n));
        std::vector<std::u16string> found = Addresses(answer);
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, expected);
        EXPECT_EQ(answer.Total, caller.expected.size());
        for (std::uint32_t n = 0; n < std::size(stored); ++n) {
            const bool readable = std::count(caller.expected.begin(), caller.expected.end(), n) != 0;
            EXPECT_EQ(static_cast<bool>(Slice().LoadDocument(ContainerID(n), caller.identities, false)), readable) << n;
            Tolvan::IndexedDocumentWeight loaded;
            Slice().LoadDocumentAndHighlights(ContainerID(n), caller.identities, false, u"common", false, loaded);
            EXPECT_EQ(static_cast<bool>(loaded.GetDocument()), readable) << n;
        }
    }
    Slice().Stop(false);
    EXPECT_TRUE(m_Log->Errors().empty());
}

// A caller other than root is answered as by a slice that holds only the
// documents it may read: the same results, weights, scores, highlights,
// totals, errors and corrections, whatever the other documents hold. Root
// counts every document.
TEST_F(SliceQuery, ACallersAnswersAreThoseOfASliceOfItsDocumentsAlone)
{
    using Tolvan::SecurityCacheTesting::LocalUser;
    const VorskSecurity::NetworkID alice = LocalUser(1000), bob = LocalUser(1001), root = LocalUser(0);
    m_Config.SetDocumentLevelSecurity(true);
    m_Config.SetEnableWildcards(true);
    m_Config.SetWildcardsNumberOfTerms(3);
    m_Config.SetEnableWordCorrectorLexicon(true);
    const std::vector<std::vector<std::string>> readable = {{"apple", "pear", "kite", "moss"},
                                                            {"apple", "plum", "kid", "mole"},
                                                            {"pear", "peach", "apple", "moth"},
                                                            {"peanut", "kiwi", "mode"},
                                                            {"apple", "fig", "kiln"}};
    // Bob's: more of alice's words, words of their own, and more of the
    // prefixes alice's words share (past the limit, they would make other
    // words the most common).
    const std::vector<std::vector<std::string>> hidden = {
        {"apple", "secretword", "pecan", "kite", "kiosk"}, {"apple", "pepper", "pear", "kite", "kiosk"},
        {"apple", "pepper", "pecan", "kite"}, {"plum", "secretword"}, {"pepper", "kiwi", "peach"},
        {"apple", "pear", "pecan", "moth"}};
    // Bob's documents come first, so that the slice meets some of alice's
    // words in them first (and numbers them so): equally common words are
    // kept in their own order, whatever the order the slice met them in.
    const auto build = [&](KeywordIndexEngine& slice, bool withHidden) {
        slice.AddSupportedCollection(1);
        slice.Start(false);
        const auto add = [&](std::uint32_t n, const std::vector<std::string>& words,
                             const VorskSecurity::NetworkID& reader) {
            Vorsk::SmartPtr<Tolvan::Document> document = MakeDocument(n, words);
            Tolvan::SecurityAccess access;
            access.Allowed.insert(reader);
            document->DocumentSecurity(access);
            slice.AddDocument(Vorsk::SmartPtrToConst<Tolvan::Document>(document.Get()), ContainerID(n));
        };
        if (withHidden) {
            for (std::uint32_t i = 0; i < hidden.size(); ++i)
                add(100 + i, hidden[i], bob);
            // A transaction numbers its new words in their order.
            slice.PreCommit();
            slice.Commit();
        }
        for (std::uint32_t i = 0; i < readable.size(); ++i)
            add(i, readable[i], alice);
        slice.PreCommit();
        slice.Commit();
        slice.Flush();
    };
    build(Slice(), true);
    Tolvan::KeywordIndexEngineConfig alone = m_Config;
    alone.SetIndexFilesPath(Platform::WidenUtf8(m_Scratch.File("alone")));
    KeywordIndexEngine aliceOnly(alone, Tolvan::RankingEngineConfig());
    aliceOnly.Initialize(m_Log.Get());
    build(aliceOnly, false);

    const auto describe = [&](KeywordIndexEngine& slice, const std::u16string& query,
                              const VorskSecurity::NetworkID& caller) {
        QueryAnswer answer;
        answer.Corrections.push_back(Vorsk::SmartPtr<Tolvan::QueryCorrection>(new Tolvan::QueryCorrection()));
        Vorsk::FastVector<std::uint16_t> collections;
        collections.push_back(1);
        slice.PerformQuery(query, u"", {caller}, collections, answer.Results, 0, 20, 0, false, false,
                           Tolvan::SORT_BY_RELEVANCE, u"", true, answer.Total, answer.Filtered, answer.Seconds,
                           answer.Ignored, answer.Corrections, answer.Error, answer.Optimized);
        std::ostringstream out;
        out << "total " << answer.Total << " error " << answer.Error.GetExceptionType() << " correction ["
            << Platform::NarrowToUtf8(answer.Corrections.back()->CorrectedQuery()) << "]\n";
        // Equal weights in either order (the slices number the documents
        // apart).
        std::vector<std::pair<std::uint32_t, std::string>> lines;
        for (const Tolvan::IndexedDocumentWeight& result : answer.Results) {
            std::ostringstream line;
            line << result.GetDocument()->GetURI() << " " << result.GetWeight() << " " << result.GetPctScore();
            for (const Tolvan::Sentence& sentence : result.GetSentence())
                for (const Tolvan::Highlight& highlight : sentence.highlights)
                    line << " " << highlight.position << "+" << highlight.length;
            lines.emplace_back(result.GetWeight(), line.str());
        }
        std::sort(lines.begin(), lines.end(),
                  [](const auto& a, const auto& b) { return a.first != b.first ? a.first > b.first : a.second < b.second; });
        for (const auto& [weight, line] : lines)
            out << line << "\n";
        return out.str();
    };
    for (const std::u16string query :
         {u"apple", u"pear", u"apple OR secretword", u"apple AND NOT secretword", u"pear AND apple", u"\"pear peach\"",
          u"apple NEAR pear", u"pe*", u"pe* OR fig", u"pec* OR kiwi", u"ki*", u"ki* OR pear", u"kio* OR fig", u"mo*",
          u"aple", u"secretwrd OR fig"}) {
        SCOPED_TRACE(Platform::NarrowToUtf8(query));
        EXPECT_EQ(describe(Slice(), query, alice), describe(aliceOnly, query, alice));
    }
    // Root's figures are the whole slice's: a word of bob's alone changes
    // the weights of alice's documents for root, and bob's words expand.
    EXPECT_NE(describe(Slice(), u"apple OR secretword", root), describe(Slice(), u"apple", root));
    EXPECT_NE(describe(Slice(), u"pe*", root).find("error 11"), std::string::npos);
    EXPECT_EQ(describe(Slice(), u"pe*", alice).find("error 11"), std::string::npos);
    // Alice's four words of "ki" are too many for the limit of three: the
    // first three in term order are kept, as equally common, where bob's
    // documents make "kite" and "kiwi" root's most common.
    const std::string kept = describe(Slice(), u"ki*", alice);
    EXPECT_NE(kept.find("error 11"), std::string::npos) << kept;
    EXPECT_EQ(kept.find("file:///q/3"), std::string::npos) << kept;
    EXPECT_NE(describe(Slice(), u"ki*", root).find("file:///q/3"), std::string::npos);
    aliceOnly.Stop(false);
    Slice().Stop(false);
    EXPECT_TRUE(m_Log->Errors().empty());
}

} // namespace SliceQueryTests
