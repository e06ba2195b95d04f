// The container's life and settings: Start in both modes, Stop with its last
// commit, DeleteIndex, settings changed while running (query threads, mail
// profile, commit interval), the statistics thread and its cache, and link
// ranks handed to the slices. Slices and commit participants are fakes that
// record their calls; the stores are the real ones.

#include "ContainerTestSupport.h"
#include "VorskTestSupport.h"

#include <KeywordIndexEngine/FileTransactionsWriter.h>
#include <KeywordIndexEngine/KeywordIndexEngineConfig.h>
#include <KeywordIndexEngine/RankingEngineConfig.h>
#include <LinksRankingEngine/LinksRankingEngine.h>
#include <Tolvan/IndexStatistics.h>
#include <Tolvan/SourceKey.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

namespace Tolvan {

// Gives the tests the container's query pool, rank hand-over and read-only flag. It stands in the
// named namespace Tolvan, outside the unnamed one below, where the tests reach it through the
// alias Lifecycle.
struct KeywordIndexEngineContainerLifecycleTesting {
    static VorskThread::ThreadPool& QueryPool(KeywordIndexEngineContainer& container) { return container.m_QueryPool; }
    static void UpdateDocumentsRank(KeywordIndexEngineContainer& container,
                                    const std::vector<LinksRankingEngineNS::LinksRank>& ranks)
    {
        // Calling the hand-over directly lets a test choose the ranks itself, with no link graph
        // to compute them.
        container.UpdateDocumentsRank(ranks);
    }
    static bool ReadOnly(const KeywordIndexEngineContainer& container) { return container.m_ReadOnly; }
};

} // namespace Tolvan

namespace {

using ContainerTesting::ContainerCallJournal;
using ContainerTesting::ContainerFakeSlice;
using ContainerTesting::ContainerFakeWrapper;
using ContainerTesting::ContainerRecordingLog;
using Testing = Tolvan::KeywordIndexEngineContainerTesting;
using Lifecycle = Tolvan::KeywordIndexEngineContainerLifecycleTesting;
using Lines = std::vector<std::string>;

// The first two numbers are the ones Build passes to AddCollectionForPhysical(1, 2), so keep the
// two places in step.
constexpr Tolvan::SourceKey LIFECYCLE_KEY{1, 2, 3};

// Waits up to five seconds for `done`.
bool LifecycleEventually(const std::function<bool()>& done)
{
    // 500 rounds of 10 ms make the five seconds; the time spent in `done` itself comes on top.
    // `done` may run many times, so a condition with side effects, such as Journalled, has to bear
    // repetition.
    for (int round = 0; round < 500; ++round) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // One more look after the last sleep, so a condition that came true during it still counts.
    return done();
}

// Gives the position of the first equal line, or lines.size() when there is none: in {"a", "b"},
// "b" gives 1 and "c" gives 2. Callers test the result against size() before they trust an order
// drawn from it.
std::size_t LinesAt(const Lines& lines, const std::string& line)
{
    return static_cast<std::size_t>(std::find(lines.begin(), lines.end(), line) - lines.begin());
}

// A slice that keeps the ranks it is given, and may fail its statistics.
class RankRecordingSlice : public ContainerFakeSlice {
public:
    using ContainerFakeSlice::ContainerFakeSlice;

    // Grows with each hand-over and isn't cleared between them, in the order received, so a test
    // that compares it whole also checks the order and that nothing came twice.
    std::vector<std::pair<std::uint32_t, float>> Ranks;
    // Set it before the container starts: it is a plain bool that the statistics thread reads
    // later.
    bool FailStatistics = false;

    void UpdateDocumentsRank(const Vorsk::FastVector<Tolvan::RankChange>& ranks) override
    {
        for (const Tolvan::RankChange& change : ranks)
            Ranks.emplace_back(change.DocumentID, change.Rank);
        Record("UpdateDocumentsRank");
    }
    void GetStatistics(Tolvan::KeywordIndexEngineStatistics& statistics) const override
    {
        // The base class goes first, so that a call which then fails has still been counted; the
        // test of the failing thread waits for that count.
        ContainerFakeSlice::GetStatistics(statistics);
        if (FailStatistics)
            throw Tolvan::KIEException(u"statistics failure");
    }
};

// Shared ground for the tests below. The usual order is: change m_Config, Build, StartContainer,
// then act and read the journal. Build hands m_Config to the container's constructor, so settings
// a test needs from the beginning must be in place before it; later ones go through
// SetKeywordIndexEngineContainerConfig.
class ContainerLifecycle : public testing::Test {
protected:
    ContainerLifecycle() : m_Log(new ContainerRecordingLog())
    {
        m_Config.SetConfigPath(Platform::WidenUtf8(m_Scratch.Path()));
        m_Config.SetIndexFilesPath(Platform::WidenUtf8(m_Scratch.Path()));
    }
    ~ContainerLifecycle() override
    {
        // Stop throws KIEIndexNotStarted on a container that isn't running, and an exception
        // leaving a destructor would end the whole test program, hence the check. It also covers
        // tests that leave early on a failed ASSERT or stopped the container themselves.
        if (m_Container && m_Container->IsStarted())
            m_Container->Stop(false);
    }

    // Physical index 1, mirror 0, `slices` slices named "s", and the
    // wrapper "w" when asked; not started.
    void Build(std::uint16_t slices = 2, bool wrapper = true)
    {
        m_Container = std::make_unique<Tolvan::KeywordIndexEngineContainer>(m_Config, m_Log);
        // The tree is built from the top: the physical index first, then its collection, then the
        // slices that name it.
        m_Container->AddPhysicalIndex(1);
        m_Container->AddCollectionForPhysical(1, 2);
        for (std::uint16_t id = 0; id < slices; ++id) {
            // The slices share the name "s", so their journal lines can't be told apart; with two
            // slices a step shows up as the same line twice. The fixture keeps the bare pointer
            // only to look at the slice and doesn't delete it.
            auto* slice = new RankRecordingSlice("s", m_Journal);
            m_Slices.push_back(slice);
            m_Container->AddSliceIndex(slice, 1, 0, id);
        }
        if (wrapper) {
            m_Wrapper = new ContainerFakeWrapper("w", m_Journal);
            m_Container->AddCommitWrapper(m_Wrapper);
        }
    }

    void StartContainer(bool readOnly)
    {
        m_Container->Start(readOnly);
        // The journal learns the marker's path here, before any commit the tests look for. Tests
        // that expect the line "w:Commit+marker" should therefore start the container through this
        // method, not by calling Start themselves.
        m_Journal.WatchMarker(Testing::MarkerPath(*m_Container));
    }

    Tolvan::KIECTransactionState& State() { return Testing::State(*m_Container); }

    // Sums over the slices made by Build, so one refresh of a two-slice container adds 2, not 1.
    // Slices that a test adds by itself aren't in the sum.
    std::uint32_t StatisticsCalls() const
    {
        std::uint32_t calls = 0;
        for (const RankRecordingSlice* slice : m_Slices)
            calls += slice->StatisticsCalls;
        return calls;
    }

    // Tells whether the line has turned up in this or an earlier call. Take empties the journal,
    // so the lines are gathered in m_Seen; otherwise a poll would lose what the previous one had
    // drained. Lines a test takes directly from m_Journal don't get here, which is how tests
    // discard what happened before the part they check.
    bool Journalled(const std::string& line)
    {
        const Lines lines = m_Journal.Take();
        m_Seen.insert(m_Seen.end(), lines.begin(), lines.end());
        return LinesAt(m_Seen, line) < m_Seen.size();
    }

    // Adds a small document and returns the ID the URI store gave it. The store is asked with the
    // UTF-8 form of the URI and with the source key, because the same URI under another key is
    // another document with its own ID.
    std::uint32_t AddDocument(const std::u16string& uri, const Tolvan::SourceKey& key)
    {
        Vorsk::SmartPtr<Tolvan::Document> document(new Tolvan::Document());
        document->URI(uri);
        document->SetSourceKey(key);
        document->CRC(7);
        document->RetrievedDate(Vorsk::DateTime(1234567));
        m_Container->AddDocument(uri, key, document);
        return Testing::URIStore(*m_Container).GetDocumentId(Platform::NarrowToUtf8(uri), key);
    }

    // Members are destroyed in reverse order, so the folder and the journal outlive m_Container,
    // whose stores have their files in the one and whose slices write to the other. Keep
    // m_Container declared after both.
    Vorsk::Testing::ScratchDirectory m_Scratch;
    Tolvan::KeywordIndexEngineContainerConfig m_Config;
    ContainerCallJournal m_Journal;
    Vorsk::SmartPtr<ContainerRecordingLog> m_Log;
    Vorsk::SmartPtr<ContainerFakeWrapper> m_Wrapper;
    std::vector<RankRecordingSlice*> m_Slices;
    std::unique_ptr<Tolvan::KeywordIndexEngineContainer> m_Container;
    // Lines that Journalled has already drained from m_Journal.
    Lines m_Seen;
};

TEST_F(ContainerLifecycle, ReadOnlyStartOnAFreshFolderCreatesItAndRunsNoTransactionThread)
{
    // Neither "fresh" nor "index" exists yet, so Start has to create the parent folder as well.
    const std::filesystem::path folder = std::filesystem::path(m_Scratch.Path()) / "fresh" / "index";
    m_Config.SetIndexFilesPath(Platform::WidenUtf8(folder.string()));
    Build(2, false);
    EXPECT_FALSE(m_Container->IsStarted());
    StartContainer(true);

    EXPECT_TRUE(m_Container->IsStarted());
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_TRUE(State().TransactionWorker.IsNull());
    // Recovery only checked; the pinned results handed out (none).
    EXPECT_EQ(m_Journal.Take(), (Lines{"s:CheckForRecovery", "s:CheckForRecovery", "s:Start(1)", "s:Start(1)",
                                       "s:ClearFixedResults", "s:ClearFixedResults"}));
    // The statistics thread runs in read-only mode too.
    EXPECT_TRUE(LifecycleEventually([&] { return StatisticsCalls() >= 2; }));
    // A slice added now starts read-only as well.
    m_Container->AddSliceIndex(new ContainerFakeSlice("t", m_Journal), 1, 0, 7);
    // A slice added to a running container is started at once, in the container's mode: the 1
    // stands for read-only, and the read-write test below sees 0.
    EXPECT_EQ(m_Journal.Take(), (Lines{"t:Start(1)"}));

    m_Container->Stop(false);
    EXPECT_FALSE(m_Container->IsStarted());
    EXPECT_FALSE(Testing::IsOpen(*m_Container));
    // The slices stop in parallel.
    Lines stops = m_Journal.Take();
    // The order of parallel stops varies from run to run; sorting makes the comparison steady.
    std::sort(stops.begin(), stops.end());
    EXPECT_EQ(stops, (Lines{"s:Stop(0)", "s:Stop(0)", "t:Stop(0)"}));
}

TEST_F(ContainerLifecycle, ASecondStartIsRefusedAndChangesNothing)
{
    Build();
    StartContainer(false);
    EXPECT_FALSE(State().TransactionWorker.IsNull());
    // Drops the lines of the first start, so that the empty journal checked below speaks for the
    // refused call alone.
    m_Journal.Take();
    // The second start asks for the other mode on purpose: had it got as far as storing its
    // argument, the read-only flag would now be true.
    EXPECT_THROW(m_Container->Start(true), Tolvan::KIEIndexAlreadyStarted);
    EXPECT_TRUE(m_Journal.Take().empty());
    EXPECT_FALSE(Lifecycle::ReadOnly(*m_Container));
    // Later slices still start read-write.
    m_Container->AddSliceIndex(new ContainerFakeSlice("t", m_Journal), 1, 0, 7);
    EXPECT_EQ(m_Journal.Take(), (Lines{"t:Start(0)"}));
    // Deleting is refused with the same exception for as long as the container runs.
    EXPECT_THROW(m_Container->DeleteIndex(), Tolvan::KIEIndexAlreadyStarted);
}

TEST_F(ContainerLifecycle, StopRunsTheLastCommitBeforeTheSlicesStop)
{
    Build();
    StartContainer(false);
    m_Journal.Take();
    m_Container->Stop(true);

    const Lines lines = m_Journal.Take();
    const std::size_t commit = LinesAt(lines, "w:Commit+marker");
    const std::size_t stop = LinesAt(lines, "s:Stop(1)");
    // Both lines must be present before their order means anything. A missing stop line would give
    // lines.size(), and "commit before stop" would then pass by mistake.
    ASSERT_LT(commit, lines.size());
    ASSERT_LT(stop, lines.size());
    // This needs no check of its own: a missing PreCommit line gives lines.size(), which is not
    // below commit, and the test fails.
    EXPECT_LT(LinesAt(lines, "s:PreCommit"), commit);
    EXPECT_LT(commit, stop);
    EXPECT_TRUE(State().TransactionWorker.IsNull());
    EXPECT_FALSE(Testing::IsOpen(*m_Container));

    // Not started: refused and not logged; a new start works.
    m_Log->Clear();
    EXPECT_THROW(m_Container->Stop(false), Tolvan::KIEIndexNotStarted);
    EXPECT_TRUE(m_Log->Closed().empty());
    StartContainer(false);
    EXPECT_TRUE(m_Container->IsStarted());
}

TEST_F(ContainerLifecycle, DeleteIndexRemovesOnlyTheContainersOwnFiles)
{
    // With link ranking on, the folder also holds files whose names start with "Links", which
    // DeleteIndex has to remove too.
    m_Config.SetEnableLinksRankingEngine(true);
    Build();
    StartContainer(false);
    AddDocument(u"file:///share/a.txt", LIFECYCLE_KEY);
    m_Container->Stop(false);
    const std::filesystem::path folder(m_Scratch.Path());
    for (const char* other : {"notes.txt", "Index.info", "KIECCommit.keep"})
        std::ofstream(folder / other) << "kept";
    // A directory whose name starts like one of the container's own files: matching the name alone
    // must not be enough to delete it.
    std::filesystem::create_directory(folder / "Repository.dir");

    std::vector<std::string> before;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        before.push_back(entry.path().filename().string());
    for (const char* prefix : {"Repository.", "KIECURI-DocInfo.", "SecurityCache-", "Links"})
        EXPECT_TRUE(std::any_of(before.begin(), before.end(),
                                [&](const std::string& name) { return name.rfind(prefix, 0) == 0; }))
            << prefix;
    // Drops the lines of Stop(false) above, so the two "s:Stop(0)" lines expected below come from
    // DeleteIndex itself.
    m_Journal.Take();

    m_Container->DeleteIndex();
    Lines deletions = m_Journal.Take();
    std::sort(deletions.begin(), deletions.end());
    EXPECT_EQ(deletions, (Lines{"s:DeleteIndex", "s:DeleteIndex", "s:Stop(0)", "s:Stop(0)"}));
    std::vector<std::string> after;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        after.push_back(entry.path().filename().string());
    // A directory iterator gives no fixed order. Sorting compares bytes, so capital letters come
    // first and "notes.txt" is last.
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, (std::vector<std::string>{"Index.info", "KIECCommit.keep", "Repository.dir", "notes.txt"}));
    // The tree stays.
    auto again = std::make_unique<ContainerFakeSlice>("t", m_Journal);
    // Slice 1 of mirror 0 was added by Build, and the refusal shows that its place is still taken.
    // The test keeps ownership of the new slice, which goes away with `again`.
    EXPECT_THROW(m_Container->AddSliceIndex(again.get(), 1, 0, 1), Tolvan::KIEInvalidMirrorID);
}

// The container isn't started here; its query pool takes jobs as soon as the container is built.
TEST_F(ContainerLifecycle, QueryThreadsLoweredStopNoneAndRaisedStartWhatWaits)
{
    m_Config.SetNumberOfQueryThreads(10);
    Build(1, false);
    VorskThread::ThreadPool& pool = Lifecycle::QueryPool(*m_Container);
    std::atomic<bool> release{false};
    std::atomic<int> finished{0};
    // Each job holds its worker until `release` turns true, so the pool's counts can be read while
    // nothing moves.
    const auto queue = [&](int count) {
        for (int job = 0; job < count; ++job)
            pool.AddFunction(VorskThread::MakeCallable([&](void*) {
                while (!release.load())
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                ++finished;
            }));
    };

    queue(10);
    ASSERT_TRUE(LifecycleEventually([&] { return pool.WorkerCount() == 10; }));
    Tolvan::KeywordIndexEngineContainerConfig config(m_Config);
    config.SetNumberOfQueryThreads(5);
    m_Container->SetKeywordIndexEngineContainerConfig(config);
    // All ten workers are busy and lowering the limit interrupts none of them, so ten remain,
    // while the new limit of 5 shows at once.
    EXPECT_EQ(pool.WorkerCount(), 10U);
    EXPECT_EQ(pool.ParallelThreads(), 5U);
    release = true;
    pool.Join();
    EXPECT_EQ(finished.load(), 10);
    // The surplus workers leave only after their jobs, and Join may return before they have gone,
    // so the count is polled.
    ASSERT_TRUE(LifecycleEventually([&] { return pool.WorkerCount() == 5; }));

    // The gate has to close before the next jobs are queued, or they would run straight through.
    release = false;
    queue(15);
    // Of 15 jobs the 5 workers hold 5, and 10 wait.
    ASSERT_TRUE(LifecycleEventually([&] { return pool.NbFunctionsToRun() == 10; }));
    config.SetNumberOfQueryThreads(8);
    m_Container->SetKeywordIndexEngineContainerConfig(config);
    // Read without polling: raising the limit from 5 to 8 starts the three extra workers within
    // the call itself, since jobs are waiting for them.
    EXPECT_EQ(pool.WorkerCount(), 8U);
    release = true;
    pool.Join();
    // The counter runs on from the first part: 10 + 15.
    EXPECT_EQ(finished.load(), 25);
}

TEST_F(ContainerLifecycle, RunningSettings)
{
    m_Config.SetTransactionsUpdateFrequency(600);
    Build();
    StartContainer(false);
    ASSERT_TRUE(LifecycleEventually([&] { return StatisticsCalls() >= 2; }));
    // Work waits for the next commit: the thread sleeps for 10 minutes.
    AddDocument(u"file:///share/a.txt", LIFECYCLE_KEY);
    m_Journal.Take();

    // A new mail profile alone commits nothing.
    Tolvan::KeywordIndexEngineContainerConfig config;
    m_Container->GetKeywordIndexEngineContainerConfig(config);
    config.SetMapiProfile(u"Outlook");
    m_Container->SetKeywordIndexEngineContainerConfig(config);
    // Time for a thread woken by mistake to leave its trace in the journal; without it the check
    // could run before the commit began.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(Journalled("w:PreCommit"));
    Tolvan::KeywordIndexEngineContainerConfig read;
    m_Container->GetKeywordIndexEngineContainerConfig(read);
    EXPECT_EQ(read.GetMapiProfile(), u"Outlook");

    // A longer interval waits on; a shorter one wakes the thread at once.
    config.SetTransactionsUpdateFrequency(900);
    m_Container->SetKeywordIndexEngineContainerConfig(config);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(Journalled("w:PreCommit"));
    config.SetTransactionsUpdateFrequency(300);
    m_Container->SetKeywordIndexEngineContainerConfig(config);
    // The wait gives up after about five seconds, far less than the new interval of 300, so the
    // commit can only be seen if the change of setting woke the thread.
    EXPECT_TRUE(LifecycleEventually([&] { return Journalled("w:Commit+marker"); }));

    // What a running container may not take is refused, and kept out.
    Tolvan::KeywordIndexEngineContainerConfig moved(config);
    moved.SetIndexFilesPath(u"/elsewhere");
    EXPECT_THROW(m_Container->SetKeywordIndexEngineContainerConfig(moved), Tolvan::KIEInvalidConfiguration);
    m_Container->GetKeywordIndexEngineContainerConfig(read);
    EXPECT_EQ(read.GetIndexFilesPath(), m_Config.GetIndexFilesPath());
    EXPECT_EQ(read.GetTransactionsUpdateFrequency(), 300U);
    // The same change is taken once stopped.
    m_Container->Stop(false);
    // No exception is expected here; one would fail the test.
    m_Container->SetKeywordIndexEngineContainerConfig(moved);
}

TEST_F(ContainerLifecycle, TheLinkGraphExistsOnlyWhenEnabled)
{
    Build(1, false);
    StartContainer(false);
    EXPECT_EQ(State().LinkGraph, nullptr);
    // Without a link graph both calls must return quietly, and no rank may reach the slice.
    m_Container->RefreshLinksRanking();
    m_Container->UpdateURIInitialValue(u"file:///share/a.txt", 2.0f);
    EXPECT_FALSE(Journalled("s:UpdateDocumentsRank"));
    m_Container->Stop(false);

    Tolvan::KeywordIndexEngineContainerConfig config(m_Config);
    config.SetEnableLinksRankingEngine(true);
    // The setting is changed between Stop and Start, and the graph is there after the next start.
    m_Container->SetKeywordIndexEngineContainerConfig(config);
    StartContainer(false);
    EXPECT_NE(State().LinkGraph, nullptr);
}

TEST_F(ContainerLifecycle, StatisticsAreCachedForTenSecondsUnlessFreshOnesAreAsked)
{
    Build();
    // Before Start nothing is gathered and nothing waits.
    Tolvan::KeywordIndexEngineStatistics statistics;
    // Fresh statistics are asked for, yet the call has to return at once with nothing in it, as no
    // statistics thread is running.
    m_Container->GetStatistics(statistics, false);
    EXPECT_TRUE(statistics.GetSlicesStats().empty());
    EXPECT_THROW(m_Container->GetNumberOfDocumentsInIndex(), Tolvan::KIEIndexNotStarted);

    StartContainer(false);
    AddDocument(u"file:///share/a.txt", LIFECYCLE_KEY);
    EXPECT_EQ(m_Container->GetNumberOfDocumentsInIndex(), 1U);
    // Lets the thread's first refresh finish with both slices, so that the counts below start from
    // exactly 2.
    ASSERT_TRUE(LifecycleEventually([&] { return StatisticsCalls() >= 2; }));

    // Within 10 s of the refresh: no new one; the first copy says fresh,
    // the next cached.
    m_Container->GetStatistics(statistics, true);
    EXPECT_FALSE(statistics.GetCachedStatistics());
    m_Container->GetStatistics(statistics, true);
    EXPECT_TRUE(statistics.GetCachedStatistics());
    EXPECT_EQ(StatisticsCalls(), 2U);
    EXPECT_EQ(statistics.GetShrinkCompletionPct(), -1);
    EXPECT_EQ(statistics.GetCommitCompletionPct(), -1);
    EXPECT_GT(statistics.GetContainerDiskSpaceUsed(), 0U);

    // Without cached-ok the call refreshes and waits for it.
    m_Container->GetStatistics(statistics, false);
    EXPECT_FALSE(statistics.GetCachedStatistics());
    // Each forced refresh asks both slices once: 2 becomes 4 here and 6 after the next call.
    EXPECT_EQ(StatisticsCalls(), 4U);
    m_Container->GetStatistics(statistics, false);
    EXPECT_EQ(StatisticsCalls(), 6U);
    EXPECT_EQ(statistics.GetCommitCompletionPct(), -1);

    // Callers at once from several threads all return.
    std::vector<std::thread> callers;
    // Callers 0 and 2 accept the cache, 1 and 3 insist on a refresh, so both kinds of waiting
    // overlap. The number is captured by value because the loop goes on changing it. The check is
    // that each join returns.
    for (int caller = 0; caller < 4; ++caller)
        callers.emplace_back([&, caller] {
            Tolvan::KeywordIndexEngineStatistics own;
            m_Container->GetStatistics(own, caller % 2 == 0);
        });
    for (std::thread& caller : callers)
        caller.join();

    // After Stop the cache is handed out without waiting.
    m_Container->Stop(false);
    const auto started = std::chrono::steady_clock::now();
    m_Container->GetStatistics(statistics, false);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
}

TEST_F(ContainerLifecycle, AFailedStatisticsThreadIsNotWaitedFor)
{
    Build(1, false);
    // Set before the start, because the statistics thread may ask the slice right away.
    m_Slices[0]->FailStatistics = true;
    StartContainer(true);
    ASSERT_TRUE(LifecycleEventually([&] { return StatisticsCalls() >= 1; }));
    const auto started = std::chrono::steady_clock::now();
    Tolvan::KeywordIndexEngineStatistics statistics;
    // Asks for fresh statistics, which would normally wait for the thread; with the thread ended
    // by the exception, the call must come back on its own.
    m_Container->GetStatistics(statistics, false);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    const auto lines = m_Log->Closed();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const ContainerRecordingLog::Line& line) {
        return line.comment == u"statistics failure : KeywordIndexEngineContainer::StatsThread";
    }));
}

TEST_F(ContainerLifecycle, LinkRanksReachEverySliceByDocumentID)
{
    Build();
    StartContainer(false);
    const std::uint32_t a = AddDocument(u"file:///share/a.txt", LIFECYCLE_KEY);
    // Same URI under a different source key, hence a second document and ID.
    const std::uint32_t b = AddDocument(u"file:///share/a.txt", Tolvan::SourceKey(1, 2, 4));
    ASSERT_NE(a, b);

    LinksRankingEngineNS::LinksRank known;
    known.Uri = "file:///share/a.txt";
    known.Rank = 0.5f;
    // The keys are out of order, and no document has {1, 2, 9}; that key must be passed over
    // without spoiling the other two.
    known.SourceKeys = {{1, 2, 4}, {1, 2, 3}, {1, 2, 9}};
    LinksRankingEngineNS::LinksRank unknown;
    unknown.Uri = "file:///share/none.txt";
    unknown.Rank = 0.25f;
    unknown.SourceKeys = {{1, 2, 3}};
    // The URI that no document has goes first, so the test also shows that it doesn't stop the
    // ranks after it.
    Lifecycle::UpdateDocumentsRank(*m_Container, {unknown, known});

    // Two entries remain of the four pairs of URI and key, sorted by document ID whatever the
    // order of the keys, and both carry the rank of their URI.
    const std::vector<std::pair<std::uint32_t, float>> expected{{std::min(a, b), 0.5f}, {std::max(a, b), 0.5f}};
    for (const RankRecordingSlice* slice : m_Slices)
        EXPECT_EQ(slice->Ranks, expected);
}

TEST_F(ContainerLifecycle, RefreshLinksRankingRanksLinkedPages)
{
    m_Config.SetEnableLinksRankingEngine(true);
    Build(1, false);
    StartContainer(false);
    std::vector<std::uint32_t> ids;
    for (const char16_t* uri : {u"file:///share/a.htm", u"file:///share/b.htm", u"file:///share/c.htm"}) {
        Vorsk::SmartPtr<Tolvan::Document> document(new Tolvan::Document());
        document->URI(uri);
        document->SetSourceKey(LIFECYCLE_KEY);
        document->RetrievedDate(Vorsk::DateTime(1234567));
        // Each page links to all three, itself included, so none is left without an incoming link.
        document->ForwardLinks() = {u"file:///share/a.htm", u"file:///share/b.htm", u"file:///share/c.htm"};
        m_Container->AddDocument(uri, LIFECYCLE_KEY, document);
        ids.push_back(Testing::URIStore(*m_Container).GetDocumentId(Platform::NarrowToUtf8(uri), LIFECYCLE_KEY));
    }
    // Commits the three documents and their links before the ranking is asked for.
    m_Container->Flush();
    m_Container->RefreshLinksRanking();

    std::vector<std::uint32_t> ranked;
    for (const auto& [id, rank] : m_Slices[0]->Ranks) {
        ranked.push_back(id);
        EXPECT_GT(rank, 0.0f);
    }
    // Only the expected IDs are sorted. The ranks must therefore arrive in ascending order of ID
    // and once per document; a second hand-over would make six entries and fail.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ranked, ids);
}

TEST_F(ContainerLifecycle, SettingsOfSlicesAndRankingReachTheTree)
{
    Build(1, false);
    m_Container->AddPhysicalIndex(5);
    // The map goes in with one entry and must come out with one: physical index 5 has no sources
    // to add, and the call doesn't clear what the caller already had.
    std::map<std::pair<std::uint16_t, std::uint16_t>, Tolvan::RankingEngineConfigSourceInfo> sources{{{9, 9}, {}}};
    m_Container->ListRankingEngineConfigSourceInfo(5, sources);
    EXPECT_EQ(sources.size(), 1U);
    EXPECT_THROW(m_Container->ListRankingEngineConfigSourceInfo(6, sources), Tolvan::KIEInvalidPhysicalIndexID);
    EXPECT_THROW(m_Container->SetRankingEngineConfig(6, Tolvan::RankingEngineConfig()),
                 Tolvan::KIEInvalidPhysicalIndexID);
    // Build made only mirror 0 with slice 0, so this call names a mirror that doesn't exist, and
    // the next one a missing slice under the mirror that does.
    EXPECT_THROW(m_Container->SetKeywordIndexEngineConfig(1, 3, 0, Tolvan::KeywordIndexEngineConfig()),
                 Tolvan::KIEInvalidMirrorID);
    EXPECT_THROW(m_Container->SetKeywordIndexEngineConfig(1, 0, 3, Tolvan::KeywordIndexEngineConfig()),
                 Tolvan::KIEInvalidSliceID);
    // The container answers the highlighter through its interface.
    Tolvan::QueryHighlighterContainerCallInterface& highlighter = *m_Container;
    EXPECT_EQ(highlighter.GetCustomFieldType(1, "@size"), 255);
    // The temporary vector lives until the end of the full expression, long enough for the call to
    // hold a reference to it.
    EXPECT_THROW(highlighter.ExpandWildcardTerm(6, u"a*", {}, *std::make_unique<std::vector<std::u16string>>()),
                 Tolvan::KIEInvalidPhysicalIndexID);
}

} // namespace
