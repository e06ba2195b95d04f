// The container's queries over slices that return prepared answers: the
// page cut, collection access, the mirror rotation, the merge (job order,
// cross-slice near-duplicates, the stable sort), corrections, failures and
// the pool choice; did-you-mean, wildcard expansion, the collections a
// caller may search and the upkeep of pinned results in the URI store and
// the slices; and queries beside tree changes.

#include <KeywordIndexEngine/KIEException.h>
#include <KeywordIndexEngine/KeywordIndexEngine.h>

#include "ContainerQuerySupport.h"
#include "ContainerTestSupport.h"
#include "../support/SecurityCacheTestSupport.h"
#include "SliceTransactionTestSupport.h"
#include "VorskTestSupport.h"

#include <Platform/Utf8.h>
#include <Tolvan/Document.h>
#include <Tolvan/IndexedDocument.h>
#include <VorskCore/VorskLogCallInterface.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>


namespace {

using Tolvan::FixedResultDocumentKey;
using Tolvan::IndexedDocumentWeight;
using Tolvan::KeywordIndexEngineContainer;
using Tolvan::PreparedSliceTesting::PreparedHit;
using Tolvan::PreparedSliceTesting::PreparedSlice;
using Tolvan::PreparedSliceTesting::Suggestion;
using Tolvan::QueryCorrection;
using Tolvan::QueryCorrectionPtr;
using Tolvan::QueryException;
using ContainerTesting = Tolvan::KeywordIndexEngineContainerTesting;
using QueryTesting = Tolvan::KeywordIndexEngineContainerQueryTesting;
using VorskSecurity::NetworkID;
using VorskSecurity::ObjectSecurityDescriptor;

// Keeps the texts of the ERROR lines it is given.
class QueryTestLog : public Vorsk::LogCallInterface {
public:
    // Hands the lines over and leaves the list empty, so a second call returns just what was
    // logged since the first. Tests that provoke two failures in a row depend on this.
    std::vector<std::u16string> TakeLines()
    {
        std::lock_guard<std::mutex> guard(m_Mutex);
        return std::exchange(m_Lines, {});
    }

    void EntryAdded(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>) override {}
    // Reads the text when the entry closes, not when it is added. The lock is needed because
    // entries may close on a pool's worker threads while the test thread takes the lines.
    void EntryClosed(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry) override
    {
        if (entry->GetSeverity() != Vorsk::LogEntryCallInterface::ERROR)
            return;
        std::lock_guard<std::mutex> guard(m_Mutex);
        m_Lines.push_back(entry->GetComment());
    }
    void EntryCancelled(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>) override {}
    void EntryChanged(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>, EntryChanges) override {}

private:
    std::mutex m_Mutex;
    std::vector<std::u16string> m_Lines;
};

// Everything one container query returns.
struct QueryOutcome {
    std::vector<IndexedDocumentWeight> Results;
    std::uint32_t Total = 0;
    std::uint32_t TotalFiltered = 0;
    // Starts below zero, so a test that expects a minimum duration fails if the query never writes
    // the value.
    double Seconds = -1;
    std::vector<std::u16string> IgnoredWords;
    KeywordIndexEngineContainer::QueryCorrections Corrections;
    QueryException Error;
    bool Optimized = false;
    bool Filtered = false;

    // Keeps the order of Results, so comparing the returned list checks the ranking and the page
    // cut as well as which documents were found.
    std::vector<std::uint32_t> DocumentIDs() const
    {
        std::vector<std::uint32_t> ids;
        for (const IndexedDocumentWeight& result : Results)
            ids.push_back(result.GetDocument()->GetDocumentID());
        return ids;
    }
};

// Tests fill this by position, so the order of the fields is part of its use: {0, 10, false, true}
// asks for a document count, and a sixth value of true turns wildcards on. Swapping two bool
// fields would still compile and quietly change what those tests ask.
struct QueryOptions {
    std::uint32_t First = 0;
    std::uint32_t Count = 10;
    bool FilterDuplicates = false;
    bool ExecuteDocumentCount = false;
    std::u16string Expression = u"alpha";
    bool UseWildcards = false;
};

class ContainerQuery : public testing::Test {
protected:
    ContainerQuery() : m_Log(new QueryTestLog())
    {
        m_Config.SetConfigPath(Platform::WidenUtf8(m_Scratch.Path()));
        m_Config.SetIndexFilesPath(Platform::WidenUtf8(m_Scratch.Path()));
        m_User = Tolvan::SecurityCacheTesting::LocalUser(1000);
        m_Other = Tolvan::SecurityCacheTesting::LocalUser(1001);
        m_Root = Tolvan::SecurityCacheTesting::LocalUser(0);
    }

    // A container on the settings as they are now, started for queries
    // (its security cache open).
    void MakeContainer(bool started = true)
    {
        // A second call replaces the container, and slice pointers obtained from the former one
        // must not be used afterwards. Settings that a test depends on have to be in m_Config
        // before this line.
        m_Container = std::make_unique<KeywordIndexEngineContainer>(m_Config, m_Log);
        if (started)
            QueryTesting::StartSecurityCache(*m_Container);
    }

    // A collection that m_User may search (or that denies everyone).
    void AddCollection(std::uint16_t physicalID, std::uint16_t collectionID, bool allowed = true)
    {
        // The physical index has to exist before it can take the collection, and the access entry
        // names both. A denied collection gets an explicit entry for m_User; m_Other gets no entry
        // either way.
        m_Container->AddPhysicalIndex(physicalID);
        m_Container->AddCollectionForPhysical(physicalID, collectionID);
        const auto type = allowed ? ObjectSecurityDescriptor::Allowed : ObjectSecurityDescriptor::Denied;
        m_Container->AddAccessControlEntry(physicalID, collectionID, type, m_User);
    }

    PreparedSlice* AddSlice(std::uint16_t physicalID, std::uint16_t mirrorID, std::uint16_t sliceID)
    {
        // The container takes over the slice, and the returned pointer is borrowed: it dies with
        // the container or with RemoveSliceIndex. m_AliveSlices lets a test see that removed
        // slices were really destroyed.
        auto* slice = new PreparedSlice(&m_AliveSlices);
        m_Container->AddSliceIndex(slice, physicalID, mirrorID, sliceID);
        return slice;
    }

    // Asks as m_User and gathers the output parameters and the return value in one object. An
    // exception from PerformQuery passes straight through, so the caller then gets no outcome at
    // all, not a partly filled one.
    QueryOutcome Query(const KeywordIndexEngineContainer::QueryScope& scope, const QueryOptions& options = {})
    {
        QueryOutcome outcome;
        outcome.Filtered = m_Container->PerformQuery(
            options.Expression, u"", {m_User}, scope, outcome.Results, options.First, options.Count, 0,
            options.FilterDuplicates, false, Tolvan::SORT_BY_RELEVANCE, u"", options.UseWildcards, outcome.Total,
            outcome.TotalFiltered, outcome.Seconds, outcome.IgnoredWords, outcome.Corrections, outcome.Error,
            outcome.Optimized, options.ExecuteDocumentCount);
        return outcome;
    }

    static KeywordIndexEngineContainer::QueryScope Scope(std::uint16_t physicalID,
                                                         std::initializer_list<std::uint16_t> collections)
    {
        // The collections keep the order given, which some tests check at the slice. With an empty
        // list the physical index is not entered either, because operator[] runs only inside the
        // loop.
        KeywordIndexEngineContainer::QueryScope scope;
        for (const std::uint16_t id : collections)
            scope[physicalID].push_back(id);
        return scope;
    }

    Vorsk::Testing::ScratchDirectory m_Scratch;
    Tolvan::KeywordIndexEngineContainerConfig m_Config;
    Vorsk::SmartPtr<QueryTestLog> m_Log;
    NetworkID m_User;
    NetworkID m_Other;
    // Counts every document: the slices' answers pass unfiltered.
    NetworkID m_Root;
    // Must stand before m_Container: members are destroyed in reverse order, and the slices that
    // die with the container still use this counter. The scratch directory, declared first,
    // likewise outlives the container working in it.
    std::atomic<int> m_AliveSlices{0};
    std::unique_ptr<KeywordIndexEngineContainer> m_Container;
};

// ---- The page ------------------------------------------------------------------------------

TEST_F(ContainerQuery, PageIsCutWithinTheMaximumAndEachSliceIsAskedForEnough)
{
    m_Config.SetMaximumResults(1000);
    MakeContainer();
    AddCollection(1, 3);
    PreparedSlice* slice = AddSlice(1, 0, 0);
    // Weights fall from 5000 to 4001 as the IDs rise, so a document's ID is also its rank. The
    // page checks below can then name the expected first and last document by position.
    for (std::uint32_t id = 0; id < 1000; ++id)
        slice->Answer.Results.push_back(PreparedHit(id, static_cast<std::int32_t>(5000 - id)));
    slice->Answer.Total = 4321;

    struct Case {
        std::uint32_t first, count, asked, pageFirst, pageSize;
    };
    // The slice is asked for first + count, at most 1000: 20 + 10 gives 30, while 995 + 10 is cut
    // to 1000 and leaves 5 on the page. A start at or past the maximum moves back to the last full
    // page: 1500 with 10 starts at 990, and 1000 with 2000 has its count cut to 1000 and starts at
    // 0.
    for (const Case& c : {Case{1500, 10, 1000, 990, 10}, Case{995, 10, 1000, 995, 5}, Case{0, 0, 0, 0, 0},
                          Case{20, 10, 30, 20, 10}, Case{1000, 2000, 1000, 0, 1000}}) {
        SCOPED_TRACE(testing::Message() << "first " << c.first << ", count " << c.count);
        const QueryOutcome outcome = Query(Scope(1, {3}), QueryOptions{c.first, c.count});
        EXPECT_EQ(slice->FirstAsked(), 0u);
        EXPECT_EQ(slice->CountAsked(), c.asked);
        ASSERT_EQ(outcome.Results.size(), c.pageSize);
        // A count of 0 leaves the page empty, and front() or back() on an empty vector is
        // undefined.
        if (c.pageSize != 0) {
            EXPECT_EQ(outcome.DocumentIDs().front(), c.pageFirst);
            EXPECT_EQ(outcome.DocumentIDs().back(), c.pageFirst + c.pageSize - 1);
        }
        // The total is the slice's own figure and is neither cut to the maximum of 1000 nor to the
        // page.
        EXPECT_EQ(outcome.Total, 4321u);
    }
}

TEST_F(ContainerQuery, NothingToSearchGivesAnEmptyAnswerInAtLeastTenMilliseconds)
{
    MakeContainer();
    AddCollection(1, 3);
    PreparedSlice* slice = AddSlice(1, 0, 0);
    slice->Answer.Results.push_back(PreparedHit(1, 1));
    slice->Answer.Total = 1;

    QueryOutcome outcome = Query({});
    EXPECT_TRUE(outcome.Results.empty());
    EXPECT_EQ(outcome.Total, 0u);
    EXPECT_GE(outcome.Seconds, 0.01);
    EXPECT_EQ(slice->Queries(), 0);

    // Physical indexes and collections the container does not hold are
    // passed over.
    KeywordIndexEngineContainer::QueryScope scope = Scope(9, {3});
    // The scope now holds an unknown physical index, 9, and an unknown collection, 77, of an index
    // that does exist. Neither may raise an error or reach the slice.
    scope[1].push_back(77);
    outcome = Query(scope);
    EXPECT_TRUE(outcome.Results.empty());
    EXPECT_EQ(slice->Queries(), 0);
}

TEST_F(ContainerQuery, BeforeStartTheQueryIsRefusedAndLogged)
{
    MakeContainer(false);
    AddCollection(1, 3);
    AddSlice(1, 0, 0);
    EXPECT_THROW(Query(Scope(1, {3})), Tolvan::KIEIndexNotStarted);
    // A log line is the exception's message, then " : " and the method. This exception is expected
    // to bring no message, so the line starts at the separator.
    EXPECT_EQ(m_Log->TakeLines(), std::vector<std::u16string>{u" : KeywordIndexEngineContainer::PerformQuery"});
}

// ---- Access and mirrors ------------------------------------------------------------------------

TEST_F(ContainerQuery, OnlyAllowedCollectionsAreSearchedUnlessDocumentsAreCounted)
{
    MakeContainer();
    AddCollection(1, 3);
    AddCollection(1, 4, false);
    AddCollection(1, 5);
    PreparedSlice* slice = AddSlice(1, 0, 0);

    // Kept in the order asked, the denied and unknown ones left out; the
    // slice gets the caller's identities as the security cache expands
    // them.
    Query(Scope(1, {5, 4, 8, 3}));
    // Of 5, 4, 8 and 3, the denied 4 and the unknown 8 drop out. The rest stay as 5, 3 and are not
    // sorted.
    EXPECT_EQ(slice->CollectionsAsked(), (std::vector<std::uint16_t>{5, 3}));
    EXPECT_EQ(slice->IdentitiesAsked(), std::vector<NetworkID>{m_User});

    // All denied: no job at all.
    Query(Scope(1, {4}));
    // Still the one call from the query before, so a scope that is denied as a whole never reaches
    // the slice.
    EXPECT_EQ(slice->Queries(), 1);

    // Counting documents passes the access test over.
    Query(Scope(1, {4, 5}), QueryOptions{0, 10, false, true});
    EXPECT_EQ(slice->Queries(), 2);
    EXPECT_EQ(slice->CollectionsAsked(), (std::vector<std::uint16_t>{4, 5}));
}

TEST_F(ContainerQuery, ConsecutiveQueriesRotateOverTheMirrorsAndDeniedOnesDoNotTurnIt)
{
    MakeContainer();
    AddCollection(1, 3);
    AddCollection(1, 4, false);
    // The mirror IDs 0, 5 and 9 have gaps on purpose: the rotation has to go by position among the
    // mirrors, not by counting up IDs.
    std::vector<PreparedSlice*> mirrors{AddSlice(1, 0, 0), AddSlice(1, 5, 0), AddSlice(1, 9, 0)};
    const auto counts = [&] {
        std::vector<int> queries;
        for (PreparedSlice* slice : mirrors)
            queries.push_back(slice->Queries());
        return queries;
    };
    // Compares the counters with an earlier snapshot and returns the position of the mirror that
    // was asked, or -1 if none was. Two changed counters are reported as a failure, since one
    // query may use one mirror only.
    const auto askedNow = [&](const std::vector<int>& before) {
        const std::vector<int> after = counts();
        int asked = -1;
        for (std::size_t i = 0; i < after.size(); ++i) {
            if (after[i] != before[i]) {
                EXPECT_EQ(asked, -1) << "two mirrors asked";
                asked = static_cast<int>(i);
            }
        }
        return asked;
    };

    std::vector<int> before = counts();
    Query(Scope(1, {3}));
    // Where the rotation begins is left open; the test fixes just the steps after it. If the first
    // query went to position 2, turn 1 has to go to (2 + 1) % 3 = 0. Six turns pass all three
    // mirrors twice.
    const int first = askedNow(before);
    ASSERT_NE(first, -1);
    for (int turn = 1; turn <= 6; ++turn) {
        // A query that searches nothing does not move the rotation.
        Query(Scope(1, {4}));
        before = counts();
        Query(Scope(1, {3}));
        EXPECT_EQ(askedNow(before), (first + turn) % 3);
    }
}

// ---- The merge ---------------------------------------------------------------------------------

TEST_F(ContainerQuery, OneSliceKeepsItsOrderAndSeveralMergeStablyByWeight)
{
    MakeContainer();
    AddCollection(1, 3);
    AddCollection(2, 3);
    PreparedSlice* lone = AddSlice(1, 0, 0);
    // The weights 5, 9, 1 are deliberately out of order. A single slice's answer is passed on as
    // it stands, so a sort applied to it would show up as 11, 10, 12.
    lone->Answer.Results = {PreparedHit(10, 5), PreparedHit(11, 9), PreparedHit(12, 1)};
    EXPECT_EQ(Query(Scope(1, {3})).DocumentIDs(), (std::vector<std::uint32_t>{10, 11, 12}));

    // Physical index 2: two slices, equal weights in job order.
    PreparedSlice* first = AddSlice(2, 0, 0);
    PreparedSlice* second = AddSlice(2, 0, 1);
    first->Answer.Results = {PreparedHit(20, 7), PreparedHit(21, 3)};
    second->Answer.Results = {PreparedHit(30, 7), PreparedHit(31, 9), PreparedHit(32, 3)};
    // Joined in job order the weights are 20:7, 21:3, 30:7, 31:9, 32:3. A stable sort puts 31
    // first, then 20 before 30 and 21 before 32. An unstable sort could swap either pair of
    // equals.
    EXPECT_EQ(Query(Scope(2, {3})).DocumentIDs(), (std::vector<std::uint32_t>{31, 20, 30, 21, 32}));
    // The page is cut after the merge: starting at position 1 of 31, 20, 30, 21, 32, three results
    // are 20, 30, 21. Cutting the slices' lists before merging would lose the right ones.
    EXPECT_EQ(Query(Scope(2, {3}), QueryOptions{1, 3}).DocumentIDs(), (std::vector<std::uint32_t>{20, 30, 21}));

    // Both physical indexes: index 1's job comes first.
    KeywordIndexEngineContainer::QueryScope both = Scope(1, {3});
    both[2].push_back(3);
    // Now that several slices answer, index 1's list is sorted too. Documents 11 and 31 both weigh
    // 9, and 11 leads because its job comes first; 10 with weight 5 falls between the 7s and the
    // 3s.
    EXPECT_EQ(Query(both).DocumentIDs(), (std::vector<std::uint32_t>{11, 31, 20, 30, 10, 21, 32, 12}));
}

TEST_F(ContainerQuery, NearDuplicatesAcrossSlicesKeepTheFirstJobsDocument)
{
    MakeContainer();
    AddCollection(1, 3);
    PreparedSlice* first = AddSlice(1, 0, 0);
    PreparedSlice* second = AddSlice(1, 0, 1);
    const std::u16string text = u"the quick brown fox jumps over the lazy dog again and again";
    // The first slice's own two similar documents are not compared with
    // each other; a document without shingles is never a duplicate.
    first->Answer.Results = {PreparedHit(1, 5, text), PreparedHit(2, 4, text), PreparedHit(3, 3)};
    first->Answer.Total = 3;
    first->Answer.TotalFiltered = 3;
    second->Answer.Results = {PreparedHit(4, 9, text), PreparedHit(5, 8, u"something else entirely here"),
                              PreparedHit(6, 2)};
    second->Answer.Total = 3;
    second->Answer.TotalFiltered = 3;

    QueryOutcome outcome = Query(Scope(1, {3}), QueryOptions{0, 10, true});
    // Document 4 has the highest weight, 9, yet it is dropped because document 1 of the earlier
    // job has the same text. Job order decides which one stays, and the weights 8, 5, 4, 3, 2 then
    // order the rest.
    EXPECT_EQ(outcome.DocumentIDs(), (std::vector<std::uint32_t>{5, 1, 2, 3, 6}));
    EXPECT_EQ(outcome.Total, 6u);
    // The slices' filtered totals add up to 3 + 3 = 6, and the one duplicate found between them is
    // taken off. The plain total above stays at 6.
    EXPECT_EQ(outcome.TotalFiltered, 5u);
    EXPECT_TRUE(outcome.Filtered);

    outcome = Query(Scope(1, {3}));
    EXPECT_EQ(outcome.DocumentIDs(), (std::vector<std::uint32_t>{4, 5, 1, 2, 3, 6}));
    EXPECT_EQ(outcome.TotalFiltered, 6u);
    EXPECT_FALSE(outcome.Filtered);

    // A slice's own filtering is reported too.
    second->Answer.Filtered = true;
    // The query did not ask for filtering, so the flag can come only from the slice's answer.
    EXPECT_TRUE(Query(Scope(1, {3})).Filtered);
}

TEST_F(ContainerQuery, TheDuplicateFactorDecidesWhatIsSimilar)
{
    // Eleven shingles each; the second text changes its last word, which
    // leaves 10 of 12 shingles in common (83 %).
    const std::u16string text = u"one two three four five six seven eight nine ten eleven twelve";
    const std::u16string changed = u"one two three four five six seven eight nine ten eleven other";
    const std::u16string unrelated = u"nothing here is shared with the others at all";
    struct Case {
        std::uint32_t factor;
        std::vector<std::uint32_t> kept;
    };
    // The factor is the least similarity, in percent, that counts as a duplicate. At 85 the
    // changed text with 83 % stays; at 80 it goes. At 0 even the unrelated text with nothing in
    // common counts as similar, which leaves just the first job's document 1. Survivors are
    // ordered by weight, so 2, 3, 1 when all stay.
    for (const Case& c : {Case{100, {2, 3, 1}}, Case{85, {2, 3, 1}}, Case{80, {3, 1}}, Case{0, {1}}}) {
        SCOPED_TRACE(testing::Message() << "factor " << c.factor);
        m_Config.SetDocumentDuplicateFactor(c.factor);
        MakeContainer();
        AddCollection(1, 3);
        PreparedSlice* first = AddSlice(1, 0, 0);
        PreparedSlice* second = AddSlice(1, 0, 1);
        first->Answer.Results = {PreparedHit(1, 1, text)};
        first->Answer.Total = 1;
        second->Answer.Results = {PreparedHit(2, 3, changed), PreparedHit(3, 2, unrelated)};
        second->Answer.Total = 2;
        second->Answer.TotalFiltered = 2;
        const QueryOutcome outcome = Query(Scope(1, {3}), QueryOptions{0, 10, true});
        EXPECT_EQ(outcome.DocumentIDs(), c.kept);
        // The first slice is given no filtered total, so the sum starts from the second slice's 2.
        // What is dropped comes off that: keeping one of three documents gives 2 - 2 = 0. At least
        // one is kept in each case, so the unsigned result cannot wrap.
        EXPECT_EQ(outcome.TotalFiltered, 2u - static_cast<std::uint32_t>(3 - c.kept.size()));
    }
}

TEST_F(ContainerQuery, TheSlicesOtherAnswersAreGatheredOnce)
{
    MakeContainer();
    AddCollection(1, 3);
    PreparedSlice* first = AddSlice(1, 0, 0);
    PreparedSlice* second = AddSlice(1, 0, 1);
    PreparedSlice* third = AddSlice(1, 0, 2);
    first->Answer.Correction = Suggestion(u"kyto search", u"kyto search");
    second->Answer.Correction = Suggestion(u"kyto search", u"kyto search");
    first->Answer.IgnoredWords = {u"the"};
    second->Answer.IgnoredWords = {u"a"};
    second->Answer.Optimized = true;
    // The third slice is the only one with an error and the second the only one that reports an
    // optimization. Both must reach the outcome although the other slices say nothing of the kind.
    third->Answer.Error = QueryException(QueryException::INVALID_NEAR, "near");

    const QueryOutcome outcome = Query(Scope(1, {3}));
    // Two equal proposals give one correction; a slice proposing nothing
    // leaves no entry.
    ASSERT_EQ(outcome.Corrections.size(), 1u);
    EXPECT_EQ(outcome.Corrections[0]->CorrectedQuery(), u"kyto search");
    // The ignored words come from the first job alone. The second slice's "a" is not added, so
    // this is not a union of the answers.
    EXPECT_EQ(outcome.IgnoredWords, std::vector<std::u16string>{u"the"});
    EXPECT_TRUE(outcome.Optimized);
    EXPECT_EQ(outcome.Error.GetExceptionType(), QueryException::INVALID_NEAR);
    EXPECT_EQ(outcome.Error.GetLabel(), u"near");
}

// ---- Failures ------------------------------------------------------------------------------------

TEST_F(ContainerQuery, AFailingSliceFailsTheQueryAfterEveryJobHasEnded)
{
    MakeContainer();
    AddCollection(1, 3);
    PreparedSlice* failing = AddSlice(1, 0, 0);
    PreparedSlice* slow = AddSlice(1, 0, 1);
    std::atomic<bool> slowEnded{false};
    // The delay makes the other slice fail well before this one is done. slowEnded is then true in
    // the handler only if the query waited for both jobs. The wait matters here, as this function
    // refers to a local of the test.
    slow->OnQuery = [&](const std::u16string&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        slowEnded = true;
    };

    failing->OnQuery = [](const std::u16string&) {
        throw Tolvan::KIEInvalidCustomField(u"field refused");
    };
    try {
        Query(Scope(1, {3}));
        ADD_FAILURE() << "no exception";
    } catch (const Tolvan::KIEInvalidCustomField& error) {
        EXPECT_EQ(error.What(), u"field refused");
        EXPECT_TRUE(slowEnded);
    }
    // Taking the lines also empties the log, so the second half of the test sees its own line
    // alone.
    EXPECT_EQ(m_Log->TakeLines(),
              std::vector<std::u16string>{u"field refused : KeywordIndexEngineContainer::PerformQuery"});

    // A standard-library error becomes a query error with its text.
    slowEnded = false;
    failing->OnQuery = [](const std::u16string&) { throw std::runtime_error("out of range"); };
    try {
        Query(Scope(1, {3}));
        ADD_FAILURE() << "no exception";
    } catch (const Tolvan::KIEQueryException& error) {
        EXPECT_EQ(error.What(), u"out of range");
        EXPECT_TRUE(slowEnded);
    }
    EXPECT_EQ(m_Log->TakeLines(),
              std::vector<std::u16string>{u"out of range : KeywordIndexEngineContainer::PerformQuery"});
}

// ---- The pools -------------------------------------------------------------------------------------

// Takes the main pool's one thread with a query of `slice` (a query never
// simple, so it takes the main pool whatever its state) until released.
class MainPoolHold {
public:
    using Run = std::function<void()>;
    // Replaces the slice's OnQuery with a function that uses this object, so the slice may be
    // queried only while the hold exists. Taking the thread comes last in the body, when the mutex
    // and the flags it uses are ready.
    MainPoolHold(PreparedSlice& slice, Run query) : m_Query(std::move(query))
    {
        slice.OnQuery = [this](const std::u16string&) {
            std::unique_lock<std::mutex> lock(m_Mutex);
            m_Entered = true;
            m_Changed.notify_all();
            m_Changed.wait(lock, [this] { return m_Release; });
        };
        Take();
    }
    // Needed when a failed ASSERT leaves the test early: destroying a thread that was not joined
    // ends the whole process, and the held query would never return.
    ~MainPoolHold() { Release(); }

    // Waits until the query holds the thread.
    void Take()
    {
        {
            // Both flags are reset before the new thread starts. A leftover m_Entered would end
            // the wait below too early, and a leftover m_Release would let the query run through
            // without holding the pool.
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Entered = false;
            m_Release = false;
        }
        // The previous thread must have been joined by Release, since assigning to a thread that
        // is still joinable terminates the program.
        m_Thread = std::thread(m_Query);
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Changed.wait(lock, [this] { return m_Entered; });
    }
    // Lets the query end, and waits until it has.
    void Release()
    {
        {
            // The inner scope gives the mutex back before the join. The held query has to lock it
            // again to leave its wait, so joining with the lock held would never end.
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Release = true;
            m_Changed.notify_all();
        }
        // Makes a second call harmless: after an explicit Release, the destructor finds nothing
        // left to join.
        if (m_Thread.joinable())
            m_Thread.join();
    }

private:
    Run m_Query;
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    bool m_Entered = false;
    bool m_Release = false;
    std::thread m_Thread;
};

TEST_F(ContainerQuery, SimpleQueriesTakeTheFastPoolOnlyWhenTheMainPoolIsFull)
{
    // With one query thread a single held query fills the main pool, which is what the rest of the
    // test needs.
    m_Config.SetNumberOfQueryThreads(1);
    MakeContainer();
    AddCollection(1, 3);
    AddCollection(2, 3);
    PreparedSlice* blocking = AddSlice(1, 0, 0);
    PreparedSlice* other = AddSlice(2, 0, 0);

    // An idle main pool takes everything.
    Query(Scope(2, {3}), QueryOptions{0, 10, false, false, u"alpha beta"});
    EXPECT_EQ(QueryTesting::FastPoolWorkers(*m_Container), 0u);

    // The held query goes to physical index 1 and the others to index 2. They never run into the
    // blocking function, so a delay can come only from the choice of pool.
    MainPoolHold hold(*blocking, [&] { Query(Scope(1, {3}), QueryOptions{0, 10, false, false, u"alpha beta gamma"}); });
    // The main pool's one thread is taken: two plain words go to the fast
    // pool and are answered at once.
    Query(Scope(2, {3}), QueryOptions{0, 10, false, false, u"alpha beta"});
    // One call from the idle pool and one from just now. The second query ran on the test's own
    // thread, so it would have hung here had it waited for the main pool.
    EXPECT_EQ(other->Queries(), 2);
    EXPECT_EQ(QueryTesting::FastPoolWorkers(*m_Container), 1u);

    // Three words wait for the main pool.
    std::thread waiting([&] { Query(Scope(2, {3}), QueryOptions{0, 10, false, false, u"alpha beta gamma"}); });
    // Gives a query that wrongly took the fast pool time to be counted, so that the unchanged 2
    // means something.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(other->Queries(), 2);
    // Must come before the join: the waiting query can end only once the main pool's thread is
    // free.
    hold.Release();
    waiting.join();
    EXPECT_EQ(other->Queries(), 3);
}

// Only what is cheap bypasses a full main pool: a simple query that asks
// for a large page, or whose word is a wildcard it expands, costs as much
// as any other and waits for the main pool.
TEST_F(ContainerQuery, OnlyCheapQueriesTakeTheFastPool)
{
    m_Config.SetNumberOfQueryThreads(1);
    MakeContainer();
    AddCollection(1, 3);
    AddCollection(2, 3);
    PreparedSlice* blocking = AddSlice(1, 0, 0);
    PreparedSlice* other = AddSlice(2, 0, 0);
    MainPoolHold hold(*blocking, [&] { Query(Scope(1, {3}), QueryOptions{0, 10, false, false, u"alpha beta gamma"}); });
    struct Case {
        const char* name;
        QueryOptions options;
        bool fast;
    };
    // What counts is how far the page reaches, first + count, with 100 as the last cheap value: 0
    // + 100 is fast, 0 + 101 is not, and 95 + 10 = 105 is not although its count is small. A star
    // or question mark matters only when wildcards are switched on.
    const Case cases[] = {
        {"a page of 100", {0, 100, false, false, u"alpha"}, true},
        {"a star without wildcards", {0, 10, false, false, u"alp*"}, true},
        {"a page of 101", {0, 101, false, false, u"alpha"}, false},
        {"ten past the first 95", {95, 10, false, false, u"alpha"}, false},
        {"a wildcard", {0, 10, false, false, u"alp*", true}, false},
        {"a one-letter wildcard", {0, 10, false, false, u"alph?", true}, false},
    };
    // A running count carried through the cases, so a query answered too early or twice in one
    // case also upsets the next.
    int answered = other->Queries();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.fast) {
            Query(Scope(2, {3}), c.options);
            EXPECT_EQ(other->Queries(), ++answered);
            continue;
        }
        std::thread waiting([&] { Query(Scope(2, {3}), c.options); });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(other->Queries(), answered);
        hold.Release();
        waiting.join();
        EXPECT_EQ(other->Queries(), ++answered);
        // The main pool taken again for the next case.
        hold.Take();
    }
}

// ---- Did-you-mean, wildcards, collections ----------------------------------------------------------------

TEST_F(ContainerQuery, DidYouMeanAsksTheFirstSliceOfEachPhysicalIndexOnce)
{
    MakeContainer();
    m_Container->AddPhysicalIndex(1);
    m_Container->AddPhysicalIndex(2);
    m_Container->AddPhysicalIndex(3);
    m_Container->AddPhysicalIndex(4); // no mirror
    PreparedSlice* first = AddSlice(1, 2, 0);
    PreparedSlice* firstSecondSlice = AddSlice(1, 2, 1);
    PreparedSlice* firstOtherMirror = AddSlice(1, 7, 0);
    // The slice ID is 3, so "first" means the first one present, not the one with ID 0. In the
    // same way index 1's first mirror has the ID 2.
    PreparedSlice* second = AddSlice(2, 0, 3);
    PreparedSlice* silent = AddSlice(3, 0, 0);
    first->DidYouMean = Suggestion(u"kyto", u"kyt");
    second->DidYouMean = Suggestion(u"kyto", u"kyt");

    KeywordIndexEngineContainer::QueryCorrections corrections;
    m_Container->PerformDidYouMean(u"kytoo", false, {m_Root}, corrections);
    // Two indexes made the same proposal and a third made none, which leaves one entry.
    ASSERT_EQ(corrections.size(), 1u);
    EXPECT_EQ(corrections[0]->CorrectedQuery(), u"kyto");
    EXPECT_EQ(first->DidYouMeanCalls(), 1);
    EXPECT_EQ(second->DidYouMeanCalls(), 1);
    EXPECT_EQ(silent->DidYouMeanCalls(), 1);
    EXPECT_EQ(firstSecondSlice->DidYouMeanCalls(), 0);
    EXPECT_EQ(firstOtherMirror->DidYouMeanCalls(), 0);

    // Different queries with the same stemmed form are one suggestion;
    // different ones are kept, at most one per physical index.
    second->DidYouMean = Suggestion(u"kytos", u"kyt");
    // Emptied before each call, so that the sizes checked below count the proposals of one call
    // alone.
    corrections.clear();
    m_Container->PerformDidYouMean(u"kytoo", false, {m_Root}, corrections);
    EXPECT_EQ(corrections.size(), 1u);
    second->DidYouMean = Suggestion(u"kite", u"kite");
    corrections.clear();
    m_Container->PerformDidYouMean(u"kytoo", false, {m_Root}, corrections);
    ASSERT_EQ(corrections.size(), 2u);
    // The proposals keep the order of the physical indexes, so index 2's comes second.
    EXPECT_EQ(corrections[1]->CorrectedQuery(), u"kite");
}

TEST_F(ContainerQuery, WildcardsComeFromTheLastMirrorsFirstSlice)
{
    MakeContainer();
    m_Container->AddPhysicalIndex(1);
    PreparedSlice* mirrorA = AddSlice(1, 0, 0);
    PreparedSlice* mirrorASecond = AddSlice(1, 0, 1);
    PreparedSlice* mirrorB = AddSlice(1, 4, 2);
    mirrorA->Expands = true;
    mirrorA->Expansion = {u"kyto", u"kytos"};
    mirrorASecond->Expands = true;
    mirrorASecond->Expansion = {u"never"};
    mirrorB->Expands = true;
    // The three slices expand to different lists, so the result tells which one answered. Mirror 4
    // is the last, and its first and only slice has the ID 2.
    mirrorB->Expansion = {u"kyto"};

    std::vector<std::u16string> terms;
    m_Container->ExpandWildcardTerm(1, u"kyt*", {m_Root}, terms);
    EXPECT_EQ(terms, std::vector<std::u16string>{u"kyto"});

    // A slice without a wildcard lexicon leaves the list as it is.
    mirrorB->Expands = false;
    m_Container->ExpandWildcardTerm(1, u"kyt*", {m_Root}, terms);
    // With the last mirror giving nothing, the words of the first slice of mirror 0 are left
    // standing. That mirror's second slice still does not count, or "never" would appear.
    EXPECT_EQ(terms, (std::vector<std::u16string>{u"kyto", u"kytos"}));

    try {
        m_Container->ExpandWildcardTerm(7, u"kyt*", {m_Root}, terms);
        ADD_FAILURE() << "no exception";
    } catch (const Tolvan::KIEInvalidPhysicalIndexID& error) {
        EXPECT_EQ(error.What(), u"The index (id: 7) does not exist.");
    }
    EXPECT_EQ(m_Log->TakeLines(), std::vector<std::u16string>{u"The index (id: 7) does not exist. : "
                                                              u"KeywordIndexEngineContainer::ExpandWildcardTerm"});
}

// A caller other than root gets suggestions and wildcard words from the
// collections it may search, the slices told its identities; a
// physical index where it may search nothing is not asked. Root's request
// goes to every index.
TEST_F(ContainerQuery, SuggestionsAndWildcardsComeFromTheCollectionsTheCallerMaySearch)
{
    MakeContainer();
    AddCollection(1, 3);
    AddCollection(1, 4, false);
    AddCollection(1, 6);
    // The only collection of index 2 is denied to m_User, which closes the whole index to that
    // caller. Index 1 stays open through 3 and 6 with the denied 4 between them.
    AddCollection(2, 5, false);
    PreparedSlice* searchable = AddSlice(1, 0, 0);
    PreparedSlice* closed = AddSlice(2, 0, 0);
    searchable->DidYouMean = Suggestion(u"kyto", u"kyt");
    closed->DidYouMean = Suggestion(u"kite", u"kite");
    searchable->Expands = closed->Expands = true;
    searchable->Expansion = {u"kyto"};
    closed->Expansion = {u"kite"};

    KeywordIndexEngineContainer::QueryCorrections corrections;
    m_Container->PerformDidYouMean(u"kytoo", false, {m_User}, corrections);
    ASSERT_EQ(corrections.size(), 1u);
    EXPECT_EQ(corrections[0]->CorrectedQuery(), u"kyto");
    EXPECT_EQ(closed->DidYouMeanCalls(), 0);
    EXPECT_EQ(searchable->CollectionsAsked(), (std::vector<std::uint16_t>{3, 6}));
    EXPECT_EQ(searchable->IdentitiesAsked(), std::vector<NetworkID>{m_User});

    std::vector<std::u16string> words;
    m_Container->ExpandWildcardTerm(2, u"k*", {m_User}, words);
    // An index that exists but is closed to the caller gives an empty list and no exception,
    // unlike an unknown index ID.
    EXPECT_TRUE(words.empty());
    m_Container->ExpandWildcardTerm(1, u"k*", {m_User}, words);
    EXPECT_EQ(words, std::vector<std::u16string>{u"kyto"});
    EXPECT_EQ(searchable->CollectionsAsked(), (std::vector<std::uint16_t>{3, 6}));

    corrections.clear();
    m_Container->PerformDidYouMean(u"kytoo", false, {m_Root}, corrections);
    EXPECT_EQ(corrections.size(), 2u);
    // This is the first call to reach the closed index. The count would be 2 if the earlier
    // request by m_User had been let through.
    EXPECT_EQ(closed->DidYouMeanCalls(), 1);
    m_Container->ExpandWildcardTerm(2, u"k*", {m_Root}, words);
    EXPECT_EQ(words, std::vector<std::u16string>{u"kite"});
}

TEST_F(ContainerQuery, ValidCollectionsAreThoseTheIdentitiesMaySearch)
{
    MakeContainer();
    AddCollection(2, 5);
    AddCollection(1, 4, false);
    AddCollection(1, 3);
    m_Container->AddCollectionForPhysical(2, 1); // nobody may search it

    KeywordIndexEngineContainer::CollectionPairs collections;
    // An old entry that the call must clear away, since the list has to hold its own findings
    // alone.
    collections.push_back({9, 9});
    m_Container->EnumValidCollectionIDs({m_User}, collections);
    ASSERT_EQ(collections.size(), 2u);
    // Added as index 2 first and index 1 last, but returned in order of the physical index.
    // Collection 1 of index 2 has no access entry and is missing, so access has to be granted and
    // is not assumed.
    EXPECT_EQ(collections[0], (KeywordIndexEngineContainer::CollectionPair{1, 3}));
    EXPECT_EQ(collections[1], (KeywordIndexEngineContainer::CollectionPair{2, 5}));

    m_Container->EnumValidCollectionIDs({m_Other}, collections);
    // No entry names m_Other, so nothing is granted, and the two pairs left from the call before
    // are cleared.
    EXPECT_TRUE(collections.empty());
}

// Two physical indexes of one real slice each, holding the same words:
// the slices fill the entries the container gives them.
TEST_F(ContainerQuery, RealSlicesAnswerDidYouMeanAndWildcardsThroughTheContainer)
{
    MakeContainer();
    for (std::uint16_t physicalID = 1; physicalID <= 2; ++physicalID) {
        // Each slice gets a directory of its own, named after the physical index, so the two never
        // share files.
        Tolvan::KeywordIndexEngineConfig config =
            SliceTxTest::SliceTxConfig(m_Scratch.File("slice" + std::to_string(physicalID)));
        config.SetEnableWordCorrectorLexicon(true);
        config.SetEnableWildcards(true);
        auto slice = std::make_unique<Tolvan::KeywordIndexEngine>(config, Tolvan::RankingEngineConfig());
        slice->Initialize(m_Log.Get());
        slice->AddSupportedCollection(1);
        // Initialize, the supported collection and Start all come before the first document. Each
        // of the three documents is then taken through PreCommit, Commit and Flush by itself
        // before the slice is handed to the container.
        slice->Start(false);
        for (std::uint32_t n = 1; n <= 3; ++n) {
            slice->AddDocument(SliceTxTest::SliceTxDocument(n, {"elephant", "giraffe"}), 1000 + n);
            slice->PreCommit();
            slice->Commit();
            slice->Flush();
        }
        m_Container->AddPhysicalIndex(physicalID);
        // release() passes ownership on; freeing the slice here as well would destroy it twice.
        m_Container->AddSliceIndex(slice.release(), physicalID, 0, 0);
    }

    KeywordIndexEngineContainer::QueryCorrections corrections;
    m_Container->PerformDidYouMean(u"elephnat giraffe", false, {m_Root}, corrections);
    // Both slices hold the same words and make the same proposal, so a single entry shows that
    // equal corrections are merged for real slices too.
    ASSERT_EQ(corrections.size(), 1u);
    EXPECT_EQ(corrections[0]->CorrectedQuery(), u"elephant giraffe");
    corrections.clear();
    m_Container->PerformDidYouMean(u"elephant giraffe", false, {m_Root}, corrections);
    // A query whose words are all in the index must bring no proposal, not one equal to the query
    // itself.
    EXPECT_TRUE(corrections.empty());

    std::vector<std::u16string> words;
    m_Container->ExpandWildcardTerm(2, u"uniq*", {m_Root}, words);
    // The order in which the words arrive is not part of what is tested, so they are sorted before
    // comparing.
    std::sort(words.begin(), words.end());
    EXPECT_EQ(words, (std::vector<std::u16string>{u"uniq1", u"uniq2", u"uniq3"}));
    // The log keeps just ERROR lines, so anything found here is a failure inside a slice or the
    // container that did not surface as an exception.
    for (const std::u16string& line : m_Log->TakeLines())
        ADD_FAILURE() << Platform::NarrowToUtf8(line);
}

// Two real slices of one physical index: the slices return their best
// results without summaries and the container writes those of the page it
// keeps, on the first page as on a later one.
TEST_F(ContainerQuery, ThePagesResultsGetTheirSummariesFromTheirSlices)
{
    MakeContainer();
    AddCollection(1, 1);
    for (std::uint16_t sliceID = 0; sliceID < 2; ++sliceID) {
        auto slice = std::make_unique<Tolvan::KeywordIndexEngine>(
            SliceTxTest::SliceTxConfig(m_Scratch.File("slice" + std::to_string(sliceID))),
            Tolvan::RankingEngineConfig());
        slice->Initialize(m_Log.Get());
        slice->AddSupportedCollection(1);
        slice->Start(false);
        // The IDs have to differ between the slices: the first gets 1001 to 1004 and the second
        // 2001 to 2004, eight documents in all.
        for (std::uint32_t n = 1; n <= 4; ++n)
            slice->AddDocument(SliceTxTest::SliceTxDocument(n, {"giraffe"}), 1000 * (sliceID + 1u) + n);
        slice->PreCommit();
        slice->Commit();
        slice->Flush();
        m_Container->AddSliceIndex(slice.release(), 1, 0, sliceID);
    }

    QueryOptions options;
    options.Expression = u"giraffe";
    options.Count = 3;
    std::size_t shown = 0;
    // Pages of three over eight documents begin at 0, 3 and 6 and hold 3, 3 and 2 results. The
    // last one checks summaries on a page that is not full.
    for (const std::uint32_t first : {0u, 3u, 6u}) {
        options.First = first;
        const QueryOutcome outcome = Query(Scope(1, {1}), options);
        EXPECT_EQ(outcome.Total, 8u);
        ASSERT_EQ(outcome.Results.size(), first < 6 ? 3u : 2u) << first;
        for (const IndexedDocumentWeight& result : outcome.Results) {
            ++shown;
            // A result whose summary was never written would have no sentence. Stopping here also
            // protects the access to element 0 below.
            ASSERT_EQ(result.GetSentence().size(), 1u) << result.GetDocument()->GetDocumentID();
            const Tolvan::Sentence& sentence = result.GetSentence()[0];
            ASSERT_EQ(sentence.highlights.size(), 1u) << Platform::NarrowToUtf8(sentence.text);
            // Cuts the marked range out of the sentence, so a position or length that is off by
            // one fails even though a highlight exists.
            EXPECT_EQ(sentence.text.substr(sentence.highlights[0].position, sentence.highlights[0].length),
                      u"giraffe");
        }
    }
    EXPECT_EQ(shown, 8u);
    for (const std::u16string& line : m_Log->TakeLines())
        ADD_FAILURE() << Platform::NarrowToUtf8(line);
}

// ---- Pinned results ------------------------------------------------------------------------------------

class ContainerPinnedResults : public ContainerQuery {
protected:
    ContainerPinnedResults()
    {
        // Physical index 1 pins one address not indexed (written with
        // capitals, looked up lower-cased) and one indexed address of a
        // case-sensitive source for two query texts.
        auto& pinned = m_Config.GetFixedResults()[1];
        pinned.push_back({{u"kyto", u"search server"},
                          {FixedResultDocumentKey(u"HTTP://Host/Pinned.html", 3, 2, 4, false),
                           FixedResultDocumentKey(u"file:///Docs/Kept.txt", 1, 2, 5, true)}});
    }

    // Started as Start starts it (without its transaction thread), with
    // one committed indexed document; read-only after a restart when asked,
    // so that any write would be refused.
    void StartWithIndexedDocument(bool readOnly = false)
    {
        // The security cache is not opened separately here, because the Start below brings the
        // container up as a whole.
        MakeContainer(false);
        ContainerTesting::Start(*m_Container, false, nullptr, false);
        Tolvan::DocumentPtr document(new Tolvan::Document());
        document->URI(u"file:///Docs/Kept.txt");
        ContainerTesting::URIStore(*m_Container)
            .AddURI(u"file:///Docs/Kept.txt", Tolvan::SourceKey(1, 2, 5), Tolvan::DocumentConstPtr(document.Get()),
                    m_IndexedID, true);
        if (readOnly) {
            // The document has to be committed before the stop, or the read-only start would not
            // find it. A failed ASSERT leaves just this helper, so the calling test still goes on.
            ASSERT_TRUE(ContainerTesting::Commit(*m_Container, true));
            ContainerTesting::Stop(*m_Container);
            ContainerTesting::Start(*m_Container, true, nullptr, false);
        }
        m_Container->AddPhysicalIndex(1);
        m_Container->AddPhysicalIndex(2);
        // Two slices in mirror 0 and one in mirror 3, which lets the tests check that pins reach
        // each mirror and not only the one a query would use.
        m_Slices = {AddSlice(1, 0, 0), AddSlice(1, 0, 1), AddSlice(1, 3, 0)};
        m_Unpinned = AddSlice(2, 0, 0);
    }

    // (indexed, pinned) of an address.
    std::pair<bool, bool> State(const std::u16string& address, std::uint16_t sourceID)
    {
        // Required by the call but not used: the tests look at the two flags alone.
        std::uint32_t id = 0;
        return ContainerTesting::URIStore(*m_Container)
            .DocumentIsIndexed(address, Tolvan::SourceKey(1, 2, sourceID), id);
    }

    // Call this only after StartWithIndexedDocument, which fills in m_IndexedID. The order is
    // address first, then query text. 4294967295 is the largest 32-bit value and stands in the
    // ID's place for the address that is not indexed; the case-sensitive address keeps its
    // capitals.
    std::vector<std::string> Announced() const
    {
        const std::string indexed = std::to_string(m_IndexedID);
        return {"kyto|http://host/pinned.html|3|4294967295|2|4",
                "search server|http://host/pinned.html|3|4294967295|2|4",
                "kyto|file:///Docs/Kept.txt|1|" + indexed + "|2|5",
                "search server|file:///Docs/Kept.txt|1|" + indexed + "|2|5"};
    }

    std::vector<PreparedSlice*> m_Slices;
    PreparedSlice* m_Unpinned = nullptr;
    std::uint32_t m_IndexedID = 0;
};

TEST_F(ContainerPinnedResults, EverySliceLearnsThemAndTheURIStoreMarksThem)
{
    StartWithIndexedDocument();
    m_Container->UpdateFixedResults(true);

    // The argument true makes the container clear the slices first, so "clear" has to come before
    // the four pins.
    std::vector<std::string> expected{"clear"};
    const std::vector<std::string> announced = Announced();
    expected.insert(expected.end(), announced.begin(), announced.end());
    for (PreparedSlice* slice : m_Slices)
        EXPECT_EQ(slice->Pinned(), expected);
    // A physical index without pinned results is cleared and told nothing,
    // and the setting gains no entry for it.
    EXPECT_EQ(m_Unpinned->Pinned(), std::vector<std::string>{"clear"});
    // Reading the setting through a map's operator[] would create an empty entry for index 2; this
    // makes sure the update does not.
    EXPECT_FALSE(QueryTesting::HasPinnedSetting(*m_Container, 2));

    // The address not indexed has a placeholder under its lower-cased
    // form; the indexed one is pinned.
    EXPECT_EQ(State(u"http://host/pinned.html", 4), std::make_pair(false, true));
    // The spelling from the setting must not be found, which shows that the lower-cased form is
    // the only record.
    EXPECT_EQ(State(u"HTTP://Host/Pinned.html", 4), std::make_pair(false, false));
    EXPECT_EQ(State(u"file:///Docs/Kept.txt", 5), std::make_pair(true, true));

    // Again without clearing: the records are already pinned and stay as
    // they are.
    m_Container->UpdateFixedResults(false);
    // The slice's list keeps growing over both calls: one "clear" and four pins, then four more
    // without a second "clear", nine entries in all.
    expected.insert(expected.end(), announced.begin(), announced.end());
    EXPECT_EQ(m_Slices[2]->Pinned(), expected);
    EXPECT_EQ(State(u"http://host/pinned.html", 4), std::make_pair(false, true));

    // Removing unpins the indexed record and drops the placeholder; the
    // slices are not told.
    m_Container->RemoveFixedResult(1, {FixedResultDocumentKey(u"HTTP://Host/Pinned.html", 3, 2, 4, false),
                                       FixedResultDocumentKey(u"file:///Docs/Kept.txt", 1, 2, 5, true)});
    EXPECT_EQ(State(u"http://host/pinned.html", 4), std::make_pair(false, false));
    EXPECT_EQ(State(u"file:///Docs/Kept.txt", 5), std::make_pair(true, false));
    // The list still has its nine entries. Slices keep the removed pins until the next update that
    // clears them.
    EXPECT_EQ(m_Slices[2]->Pinned(), expected);
}

TEST_F(ContainerPinnedResults, RemovingAPlaceholderLeavesTheDocumentsBelowIt)
{
    StartWithIndexedDocument();
    Tolvan::DocumentPtr child(new Tolvan::Document());
    std::uint32_t childID = 0;
    // The child is indexed while its parent address has no document of its own. The pin then adds
    // a placeholder for the parent, above an address already in use.
    ContainerTesting::URIStore(*m_Container)
        .AddURI(u"http://host/pinned.html/child", Tolvan::SourceKey(1, 2, 4), Tolvan::DocumentConstPtr(child.Get()),
                childID, true);
    m_Container->UpdateFixedResults(false);
    m_Container->RemoveFixedResult(1, {FixedResultDocumentKey(u"HTTP://Host/Pinned.html", 3, 2, 4, false)});
    EXPECT_EQ(State(u"http://host/pinned.html", 4), std::make_pair(false, false));
    // The placeholder is gone, but the child is still indexed. Removing the whole branch below the
    // address would have lost a real document.
    EXPECT_EQ(State(u"http://host/pinned.html/child", 4), std::make_pair(true, false));
}

TEST_F(ContainerPinnedResults, AReadOnlyContainerTellsTheSlicesAndWritesNothing)
{
    StartWithIndexedDocument(true);
    m_Container->UpdateFixedResults(false);
    EXPECT_EQ(m_Slices[0]->Pinned(), Announced());
    // No placeholder appears and the indexed address stays unpinned, although the slices have
    // received the full list.
    EXPECT_EQ(State(u"http://host/pinned.html", 4), std::make_pair(false, false));
    EXPECT_EQ(State(u"file:///Docs/Kept.txt", 5), std::make_pair(true, false));
}

TEST_F(ContainerPinnedResults, NothingHappensBeforeStart)
{
    MakeContainer(false);
    m_Container->AddPhysicalIndex(1);
    PreparedSlice* slice = AddSlice(1, 0, 0);
    m_Container->UpdateFixedResults(true);
    m_Container->RemoveFixedResult(1, {FixedResultDocumentKey(u"HTTP://Host/Pinned.html", 3, 2, 4, false)});
    // Not even "clear" arrives, although the update was called with true, so the call returns
    // before it reaches any slice.
    EXPECT_TRUE(slice->Pinned().empty());
}

// ---- Queries beside tree changes ----------------------------------------------------------------------------

TEST_F(ContainerQuery, QueriesRunCleanlyWhileAMirrorComesAndGoes)
{
    MakeContainer();
    AddCollection(1, 3);
    // Mirror 0 stays in place for the whole test, so a query always has a complete mirror to use
    // and an empty result counts as a failure.
    AddSlice(1, 0, 0)->Answer.Results = {PreparedHit(1, 1)};
    AddSlice(1, 0, 1)->Answer.Results = {PreparedHit(2, 2)};

    // Per query text, the slice calls still running: a query that
    // returns while one of its jobs runs would find its count above 0.
    std::mutex mutex;
    // Keyed by query text because each thread uses a text of its own. One thread can then check
    // its own jobs while the others are still running theirs.
    std::map<std::u16string, int> running;
    std::atomic<int> failures{0};
    // Made whole before the container shows it to the queries.
    const auto newMirrorSlice = [&](std::uint16_t sliceID) {
        auto* slice = new PreparedSlice(&m_AliveSlices);
        // Answer and OnQuery are set before AddSliceIndex, since a query may call the slice as
        // soon as the container holds it.
        slice->Answer.Results = {PreparedHit(3, 3)};
        slice->OnQuery = [&](const std::u16string& expression) {
            {
                std::lock_guard<std::mutex> guard(mutex);
                ++running[expression];
            }
            // Sleeps without the lock, which keeps the job visibly running for a while. A query
            // that returned without waiting for it would then be likely to find the count above 0.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            std::lock_guard<std::mutex> guard(mutex);
            --running[expression];
        };
        m_Container->AddSliceIndex(slice, 1, 1, sliceID);
    };
    newMirrorSlice(0);
    newMirrorSlice(1);

    std::atomic<bool> stop{false};
    std::vector<std::thread> queries;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value, as the loop goes on changing it; the rest is shared by reference
        // and stays valid because the threads are joined before the test ends.
        queries.emplace_back([&, t] {
            const std::u16string expression = u"query" + Platform::WidenUtf8(std::to_string(t));
            QueryOptions options;
            options.Expression = expression;
            while (!stop) {
                const QueryOutcome outcome = Query(Scope(1, {3}), options);
                {
                    std::lock_guard<std::mutex> guard(mutex);
                    if (running[expression] != 0 || outcome.Results.empty())
                        ++failures;
                }
                // The structure lock prefers readers: tree changes get in
                // between queries.
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    // The two slices go one at a time, so queries also meet a mirror holding just one of them.
    // That slice still gives a result, so such a moment is no failure.
    for (int round = 0; round < 30; ++round) {
        m_Container->RemoveSliceIndex(1, 1, 0, false);
        m_Container->RemoveSliceIndex(1, 1, 1, false);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        newMirrorSlice(0);
        newMirrorSlice(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Must be set before the joins, because the threads loop until they see it.
    stop = true;
    for (std::thread& thread : queries)
        thread.join();
    EXPECT_EQ(failures, 0);
    // 4 slices at the start and 30 rounds of two make 64; the rounds removed 60. The two of mirror
    // 0 and the newest two of mirror 1 remain, so no removed slice was kept alive.
    EXPECT_EQ(m_AliveSlices, 4);
}

} // namespace
