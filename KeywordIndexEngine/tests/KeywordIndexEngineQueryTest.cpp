// A slice's query with its cache: empty queries, the cache keys, the size
// limit, a query that waits for an identical one, the dump switch and its
// file, and the changes that empty the cache.

#include <KeywordIndexEngine/KIEException.h>
#include <KeywordIndexEngine/KeywordIndexEngine.h>
#include <KeywordIndexEngine/QueryCacheEntry.h>

#include "SecurityCacheTestSupport.h"
#include "VorskTestSupport.h"

#include <Platform/Utf8.h>

#include <Tolvan/IndexedDocumentWeight.h>
#include <Tolvan/QueryCorrection.h>
#include <Tolvan/QueryException.h>

#include <VorskCore/VorskLogCallInterface.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

namespace SliceQueryTests {

using Tolvan::KeywordIndexEngine;

// Collects the comments of error entries so that tests can count them. An entry is looked at when
// it closes, not when it is added.
class QueryTestLog : public Vorsk::LogCallInterface {
public:
    void EntryAdded(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>) override {}
    void EntryClosed(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry) override
    {
        // One test queries from a second thread, so entries may close while another thread reads
        // the list.
        const std::lock_guard lock(m_Lock);
        if (entry->GetSeverity() == Vorsk::LogEntryCallInterface::ERROR)
            m_Errors.push_back(Platform::NarrowToUtf8(entry->GetComment()));
    }
    void EntryCancelled(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>) override {}
    void EntryChanged(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>, EntryChanges) override {}

    std::vector<std::string> Errors()
    {
        const std::lock_guard lock(m_Lock);
        // Returns a copy made under the lock, so the caller can go through it while more entries
        // arrive.
        return m_Errors;
    }

private:
    std::mutex m_Lock;
    std::vector<std::string> m_Errors;
};

// What a query is asked with.
struct QueryOptions {
    // The defaults ask for the first ten results by relevance with every switch off; tests change
    // only the field they are about.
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

// Most tests vary just the advanced text, which is enough to get distinct cache entries from
// otherwise empty queries.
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
    // Starts below zero so that a later check for zero or more shows that the query really wrote a
    // time.
    double Seconds = -1;
    std::vector<std::u16string> Ignored;
    KeywordIndexEngine::QueryCorrections Corrections;
    Tolvan::QueryException Error;
    bool Optimized = false;
};

// A slice over an empty scratch folder, built on first use. No test adds documents, so the cache
// can be observed through queries that find nothing.
class SliceQuery : public testing::Test {
protected:
    // Security, word correction and wildcards are off, so the answers depend on the query text and
    // the options a test passes.
    SliceQuery() : m_Log(new QueryTestLog())
    {
        m_Config.SetIndexFilesPath(Platform::WidenUtf8(Folder()));
        m_Config.SetDocumentLevelSecurity(false);
        m_Config.SetEnableWordCorrectorLexicon(false);
        m_Config.SetEnableWildcards(false);
    }
    ~SliceQuery() override { m_Slice.reset(); }

    std::string Folder() const { return m_Scratch.File("slice"); }

    // Building is put off until the first call so that a test can still change m_Config, as the
    // zero cache size test does. The slice is initialized here but not started; each test calls
    // Start itself, and the first one relies on its absence.
    KeywordIndexEngine& Slice()
    {
        if (!m_Slice) {
            m_Slice = std::make_unique<KeywordIndexEngine>(m_Config, Tolvan::RankingEngineConfig());
            m_Slice->Initialize(m_Log.Get());
        }
        return *m_Slice;
    }

    // Passes the options on by position and gathers every output in one answer. Exceptions go
    // through to the caller.
    QueryAnswer Query(const std::u16string& expression, const QueryOptions& options = QueryOptions())
    {
        QueryAnswer answer;
        answer.Corrections.push_back(Vorsk::SmartPtr<Tolvan::QueryCorrection>(new Tolvan::QueryCorrection()));
        // The order is kept, because {1, 2} and {2, 1} are different cache keys.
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

    // Counts entries, not bytes; a repeated query that hits the cache leaves it as it was.
    std::uint32_t CachedAnswers() { return Slice().GetQueryCache().GetCount(); }

    Vorsk::Testing::ScratchDirectory m_Scratch;
    Vorsk::SmartPtr<QueryTestLog> m_Log;
    Tolvan::KeywordIndexEngineConfig m_Config{1, 2, 3};
    // Declared last and so destroyed first, while the log and the scratch folder it was given
    // still exist; the destructor's reset makes the same order explicit.
    std::unique_ptr<KeywordIndexEngine> m_Slice;
};

// Points the runtime directory (and so the debug-flag folder) at a scratch
// folder for one test.
class RuntimeFolder {
public:
    // Remembers the old value before replacing it. The folder is created first, since its mode is
    // then cut down to the owner alone.
    explicit RuntimeFolder(const std::string& path)
    {
        if (const char* previous = std::getenv("KYTO_RUNTIME_DIR"))
            m_Previous = previous;
        std::filesystem::create_directories(path);
        ::chmod(path.c_str(), 0700);
        ::setenv("KYTO_RUNTIME_DIR", path.c_str(), 1);
    }
    // A variable that was unset before is removed again, not set to an empty text, so later tests
    // see the environment unchanged.
    ~RuntimeFolder()
    {
        if (m_Previous)
            ::setenv("KYTO_RUNTIME_DIR", m_Previous->c_str(), 1);
        else
            ::unsetenv("KYTO_RUNTIME_DIR");
    }

private:
    // Empty when the variable wasn't set at all, which differs from being set to an empty value.
    std::optional<std::string> m_Previous;
};

// The slice is initialized but never started, so the query must throw, and log exactly one error
// on the way.
TEST_F(SliceQuery, AStoppedSliceRefusesWithOneErrorLine)
{
    EXPECT_THROW(Query(u"report"), Tolvan::KIEIndexNotStarted);
    // An assertion, because the next line reads the first element.
    ASSERT_EQ(m_Log->Errors().size(), 1u);
    EXPECT_EQ(m_Log->Errors()[0], " : KeywordIndexEngine::PerformQuery");
}

// The first round computes the answer and the second takes it from the cache. Both must look
// alike, and the count stays at 1.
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
    // A percent sign finds as little as an exclamation mark, yet it stays in the key and makes a
    // second entry.
    Query(u"%", WithAdvanced(u""));
    EXPECT_EQ(CachedAnswers(), 2u);
    Slice().Stop(false);
    EXPECT_TRUE(m_Log->Errors().empty());
}

// Each change starts again from the base options, so every new entry differs from the first in a
// single field. Six changes bring the count from 1 to 7.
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
        // Must grow by one: if a field were missing from the key, the changed query would hit the
        // base entry and the count would stand still.
        EXPECT_EQ(CachedAnswers(), ++expected);
        // Asking again proves that the changed field is compared properly and doesn't make a new
        // entry each time.
        Query(u"", other);
        EXPECT_EQ(CachedAnswers(), expected) << "the same key again";
    }
    // The page asked for is not part of the key.
    QueryOptions page = options;
    // First, count and the filter switch all change, and the count must stay at 7. One cached
    // answer thus serves any page of the same query.
    page.First = 20;
    page.Count = 5;
    page.Filter = true;
    Query(u"", page);
    EXPECT_EQ(CachedAnswers(), expected);
    Slice().Stop(false);
}

// With no room at all the newest answer is still kept, and each new one pushes out the one before.
TEST_F(SliceQuery, ACacheSizeOfZeroKeepsOnlyTheNewestAnswer)
{
    // Has to come before the first call to Slice(), which builds the slice from this config.
    m_Config.SetQueryCacheSize(0);
    Slice().Start(false);
    for (const std::u16string advanced : {u"!", u"!!", u"%"}) {
        Query(u"", WithAdvanced(advanced));
        EXPECT_EQ(CachedAnswers(), 1u);
    }
    // A running slice takes a new size; the cache keeps what fits.
    Tolvan::KeywordIndexEngineConfig larger = m_Config;
    larger.SetQueryCacheSize(64);
    // The entry for "%" survives the change of size. The "!" was pushed out earlier and is
    // computed anew, and with "$" that makes three.
    Slice().SetKeywordIndexEngineConfig(larger);
    Query(u"", WithAdvanced(u"!"));
    Query(u"", WithAdvanced(u"$"));
    EXPECT_EQ(CachedAnswers(), 3u);
    Slice().Stop(false);
}

// Plays the part of a first query by hand: registers its key, lets a second identical query run
// into it, stores an answer and then reports the key as finished.
TEST_F(SliceQuery, AQueryWaitingForAnIdenticalOneIsAnsweredFromTheCache)
{
    Slice().Start(false);
    // The query below as the slice keys it, registered as being computed.
    Tolvan::QueryCacheKey key;
    // Only the text is set. The rest of the key keeps its defaults, which have to match those of
    // QueryOptions, or the second query would not find the pending one and would compute its own
    // answer.
    key.Text = Tolvan::QueryCacheKey::QueryText(u"", u"!");
    const VorskThread::EventHandle event = Slice().GetPendingQueries().Register(key);

    // Atomic because this thread reads it while the waiter may be writing. The answer itself is a
    // plain object and is read only after the join.
    std::atomic<bool> done{false};
    QueryAnswer waited;
    std::thread waiter([&] {
        waited = Query(u"", WithAdvanced(u"!"));
        done = true;
    });
    // Gives the waiter time to reach the pending query; an unblocked one would normally be done by
    // then.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(done) << "it waits for the pending query";
    EXPECT_EQ(CachedAnswers(), 0u);

    // The pending query's answer: a total no empty query computes.
    Vorsk::SmartPtr<Tolvan::QueryCacheEntry> entry(new Tolvan::QueryCacheEntry());
    // An impossible total for an empty slice, so seeing 1234 later proves the answer came from the
    // cache.
    entry->TotalResults = 1234;
    entry->IgnoredWords = {u"The"};
    entry->Seal(key);
    entry->Touch();
    // Stored before Finish, so that the waiter finds the entry when it wakes. The current
    // generation is passed along with it.
    ASSERT_TRUE(Slice().GetQueryCache().Store(key, entry, 100000, Slice().GetQueryCache().GetGeneration()));
    Slice().GetPendingQueries().Finish(key, event);
    waiter.join();
    // The stored total comes back as the filtered count, while the total itself is limited to the
    // slice's documents, of which there are none.
    EXPECT_EQ(waited.Filtered, 1234u);
    EXPECT_EQ(waited.Total, 0u) << "the total never exceeds the slice's documents";
    EXPECT_EQ(waited.Ignored, std::vector<std::u16string>{u"The"});
    EXPECT_EQ(CachedAnswers(), 1u);
    Slice().Stop(false);
}

// Cached answers carry an order computed from the ranking settings, so each of the four ways to
// change them must empty the cache.
TEST_F(SliceQuery, RankingChangesEmptyTheCache)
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
        // Fills the cache again for every change; without it the later changes would be tested on
        // a cache that is already empty.
        Query(u"", WithAdvanced(u"!"));
        ASSERT_EQ(CachedAnswers(), 1u);
        change();
        EXPECT_EQ(CachedAnswers(), 0u);
        // The size kept beside the entry count must return to zero too, or the cache would treat
        // freed room as taken.
        EXPECT_EQ(Slice().GetQueryCache().GetSize(), 0u);
    }
    // Settings, aliases and lists leave it.
    Query(u"", WithAdvanced(u"!"));
    // The same config again, a new alias and a listing: none of them touches the ranking, and the
    // entry must still be there.
    Slice().SetKeywordIndexEngineConfig(m_Config);
    Slice().AddFieldAlias(u"writer", u"author");
    Tolvan::KeywordIndexEngineCallInterface::SourceInfoMap sources;
    Slice().ListRankingEngineConfigSourceInfo(sources);
    EXPECT_EQ(CachedAnswers(), 1u);
    Slice().Stop(false);
}

// The prefix makes GoogleTest skip this test unless disabled tests are asked for. It goes through
// the switch off, the switch on with the wrong spelling, and the real dump.
TEST_F(SliceQuery, DISABLED_TheDumpSwitchWritesThePrivateDumpFile)
{
    // Set before the slice is built and restored when the test ends, so the debug flags are looked
    // up in the scratch folder.
    const RuntimeFolder runtime(m_Scratch.File("run"));
    const std::string dump = Folder() + "/DumpCache.txt";
    Slice().Start(false);
    Query(u"", WithAdvanced(u"!"));
    // Gives the listing an entry with a flag on and collections out of numeric order, which must
    // be printed as given: (4, 2).
    QueryOptions other = WithAdvanced(u"%%");
    other.Optimize = true;
    other.Collections = {4, 2};
    Query(u"", other);

    // Off by default.
    Query(u"@dumpcache");
    EXPECT_FALSE(std::filesystem::exists(dump));

    std::filesystem::create_directories(m_Scratch.File("run/debug"));
    ::chmod(m_Scratch.File("run/debug").c_str(), 0700);
    // The flag file appears only after the slice has started and answered queries, so the switch
    // has to be looked up while it runs.
    Vorsk::Testing::WriteFile(m_Scratch.File("run/debug/KYTO_DUMP_QUERY_CACHE.FLAG"), "");
    Query(u"@DumpCache");
    EXPECT_FALSE(std::filesystem::exists(dump)) << "the trigger is case-sensitive";

    // The listing is taken before the query runs, so the dump query itself
    // is not in it.
    const Tolvan::SliceQueryCache& cache = Slice().GetQueryCache();
    // Taken directly before the dump query, with no query in between, so the file must match it
    // exactly.
    const std::u16string expected = cache.DumpText(m_Config.GetQueryCacheSize());
    Query(u"@dumpcache");
    ASSERT_TRUE(std::filesystem::exists(dump));
    // Masked to the permission bits, which must be read and write for the owner and nothing for
    // anyone else, as the dump shows users' queries.
    EXPECT_EQ(std::filesystem::status(dump).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const std::string text = Vorsk::Testing::ReadFile(dump);
    EXPECT_EQ(text, Platform::NarrowToUtf8(expected));
    EXPECT_NE(text.find("Number of elements in cache: 4\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\tQuery: %% Optimization: On Preferred Language:  Sort Criteria: Revelancy "
                        "Collections: (4, 2) Network IDS: () Size in bytes: "),
              std::string::npos)
        << text;
    Slice().Stop(false);
}

} // namespace SliceQueryTests
