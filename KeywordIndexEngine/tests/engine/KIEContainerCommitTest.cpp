// The container's two-phase commit: the order of the participants' calls
// around the marker, progress, the thresholds that make a commit due, the
// switches (disabled, stopping, requested) and the transaction thread.
// Slices, commit wrappers and the documents manager are fakes that record
// their calls; the URI store and the security cache are the real ones.

#include "ContainerTestSupport.h"
#include "VorskTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

namespace {

constexpr std::uint32_t COMMIT_TEST_LIMIT = 1 << 20;

// Waits up to five seconds for `done`.
bool CommitEventually(const std::function<bool()>& done)
{
    for (int round = 0; round < 500; ++round) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

class ContainerCommit : public ContainerTesting::ContainerTestFixture {
protected:
    ContainerCommit() { m_Config.SetTransactionsMaxDocumentsSize(COMMIT_TEST_LIMIT / 1024); }

    // Physical index 1, mirror 0, slices 0 and 1 (both named "s" unless
    // told), wrappers w1 and w2 unless told; started read-write.
    void Build(std::uint16_t slices = 2, bool wrappers = true, bool thread = true)
    {
        MakeContainer();
        for (std::uint16_t id = 0; id < slices; ++id) {
            auto* slice = new ContainerFakeSlice("s", m_Journal);
            m_Slices.push_back(slice);
            m_Container->AddSliceIndex(slice, 1, 0, id);
        }
        if (wrappers) {
            for (const char* name : {"w1", "w2"}) {
                m_Wrappers.emplace_back(new ContainerFakeWrapper(name, m_Journal));
                m_Container->AddCommitWrapper(m_Wrappers.back());
            }
        }
        Testing::Start(*m_Container, false, std::make_unique<ContainerFakeDocuments>(m_Journal), thread);
        m_Journal.WatchMarker(Testing::MarkerPath(*m_Container));
        m_Journal.Take();
        m_Log->Clear();
    }

    Tolvan::KIECTransactionState& State() { return Testing::State(*m_Container); }

    // Queues `size` bytes for slice `id` without making the thread commit.
    void Queue(std::uint16_t id, std::uint32_t size)
    {
        EXPECT_FALSE(m_Container->CommitIfNeeded(id, size, true, false));
    }

    std::size_t PendingEntries()
    {
        VorskThread::CriticalSectionLock pending(State().PendingLock);
        return State().PendingSlices.size();
    }

    bool URITransactionOpen() const
    {
        for (const auto& entry : std::filesystem::directory_iterator(m_Scratch.Path()))
            if (entry.path().extension() == ".trn" && entry.path().filename().string().rfind("KIECURI", 0) == 0)
                return true;
        return false;
    }

    static Lines CommitLines()
    {
        return {"w1:Lock",         "w2:Lock",         "w2:PreCommit",    "w1:PreCommit",    "docs:PreCommit",
                "s:PreCommit",     "s:PreCommit",     "w2:Commit+marker", "w1:Commit+marker", "docs:Commit+marker",
                "s:Commit+marker", "s:Commit+marker", "w1:Unlock",       "w2:Unlock"};
    }

    std::vector<ContainerFakeSlice*> m_Slices;
    std::vector<Vorsk::SmartPtr<ContainerFakeWrapper>> m_Wrappers;
};

TEST_F(ContainerCommit, PhasesRunInOrderAroundTheMarker)
{
    Build();
    Vorsk::SmartPtr<Tolvan::Document> document(new Tolvan::Document());
    document->URI(u"file:///a");
    document->CRC(7);
    m_Container->AddDocumentToProcessedList(document, true);
    m_Container->AddDocumentToProcessedList(document, false);

    // A forced commit with nothing queued runs both phases and writes no
    // progress entry.
    EXPECT_TRUE(Testing::Commit(*m_Container, true));
    EXPECT_EQ(m_Journal.Take(), CommitLines());
    EXPECT_FALSE(Tolvan::CommitMarkerExists(Testing::MarkerPath(*m_Container)));
    EXPECT_TRUE(m_Log->Closed().empty());
    // The wrappers saw the one record (the first one stays), and the set is
    // empty afterwards; the URI store began its next transaction.
    ASSERT_EQ(m_Wrappers[0]->Documents.size(), 1u);
    EXPECT_TRUE(m_Wrappers[0]->Documents.begin()->added);
    EXPECT_EQ(m_Wrappers[0]->Documents.begin()->crc, 7u);
    EXPECT_TRUE(State().ProcessedDocuments.empty());
    EXPECT_TRUE(URITransactionOpen());

    // Work queued and a slice whose reader is idle: an unforced commit
    // runs, with one progress entry from 0 to 1 in tenths.
    Queue(0, 100);
    EXPECT_TRUE(Testing::Commit(*m_Container, false));
    Lines expected = CommitLines();
    expected.insert(expected.begin(), "s:GetPendingTransactions");
    EXPECT_EQ(m_Journal.Take(), expected);
    const auto entries = m_Log->Closed();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].comment, u"Writing the transaction.");
    EXPECT_EQ(entries[0].severity, Vorsk::LogEntryCallInterface::NORMAL);
    EXPECT_EQ(entries[0].progress, (std::vector<double>{0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0}));
    EXPECT_EQ(PendingEntries(), 0u);

    // Nothing queued and no force: no commit, whatever the slices say.
    EXPECT_FALSE(Testing::Commit(*m_Container, false));
    EXPECT_EQ(m_Journal.Take(), (Lines{"s:GetPendingTransactions", "s:GetPendingTransactions"}));
}

TEST_F(ContainerCommit, AFailureLeavesTheWorkQueuedAndUnlocksTheWrappers)
{
    Build(2, true, false);
    {
        VorskThread::CriticalSectionLock pending(State().PendingLock);
        State().PendingSlices[1].Size = 10;
    }
    m_Slices[1]->FailOn = "PreCommit";
    m_Slices[1]->Failure = [] { throw Tolvan::KIEIndexReadOnly(u"refused"); };
    EXPECT_THROW(m_Container->Flush(), Tolvan::KIEIndexReadOnly);
    const Lines lines = m_Journal.Take();
    EXPECT_EQ(lines.back(), "w2:Unlock");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "s:Commit+marker"), 0);
    EXPECT_FALSE(Tolvan::CommitMarkerExists(Testing::MarkerPath(*m_Container)));
    EXPECT_EQ(PendingEntries(), 1u);
    const auto entries = m_Log->Closed();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].comment, u"refused : KeywordIndexEngineContainer::Flush");

    // The participants stay pre-committed until the next start rolls them
    // back (no marker); then a commit goes through and Flush flushes every
    // slice.
    Testing::Abandon(*m_Container);
    m_Slices[1]->FailOn.clear();
    Testing::Start(*m_Container, false, std::make_unique<ContainerFakeDocuments>(m_Journal), false);
    const Lines recovery = m_Journal.Take();
    EXPECT_EQ(std::count(recovery.begin(), recovery.end(), "s:DoRecovery(0)"), 2);
    EXPECT_EQ(std::count(recovery.begin(), recovery.end(), "w1:Rollback"), 1);
    m_Container->Flush();
    const Lines after = m_Journal.Take();
    EXPECT_EQ(std::count(after.begin(), after.end(), "s:Commit+marker"), 2);
    EXPECT_EQ(std::count(after.begin(), after.end(), "s:Flush"), 2);
}

TEST_F(ContainerCommit, ThresholdsOfCommitIfNeeded)
{
    Build();
    // With commits disabled the thread's attempts change nothing, so the
    // queued counters stay to be read.
    m_Container->DisableCommit();

    // A slice's size reaching the limit.
    EXPECT_FALSE(m_Container->CommitIfNeeded(3, COMMIT_TEST_LIMIT - 1, true, false));
    EXPECT_TRUE(m_Container->CommitIfNeeded(3, 1, true, false));
    // Size 0 makes no entry.
    EXPECT_FALSE(m_Container->CommitIfNeeded(5, 0, true, false));
    EXPECT_EQ(PendingEntries(), 1u);
    // 100000 documents of one slice.
    for (std::uint32_t document = 1; document < 100000; ++document)
        ASSERT_FALSE(m_Container->CommitIfNeeded(4, 1, true, false));
    EXPECT_TRUE(m_Container->CommitIfNeeded(4, 1, true, false));
    EXPECT_FALSE(m_Container->CommitIfNeeded(6, 1, false, false));
    // The sum over all slices counts only for 0xFFFF.
    {
        VorskThread::CriticalSectionLock pending(State().PendingLock);
        State().PendingSlices.clear();
    }
    Queue(1, COMMIT_TEST_LIMIT / 2 + 1);
    Queue(2, COMMIT_TEST_LIMIT / 2 + 1);
    EXPECT_FALSE(m_Container->CommitIfNeeded(2, 0, false, false));
    EXPECT_TRUE(m_Container->CommitIfNeeded(0xFFFF, 0, false, false));
    // Forced.
    EXPECT_TRUE(m_Container->CommitIfNeeded(9, 0, false, true));
    {
        VorskThread::CriticalSectionLock pending(State().PendingLock);
        EXPECT_EQ(State().PendingSlices.count(9), 0u);
        EXPECT_EQ(State().PendingSlices.at(1).Documents, 1u);
    }
    m_Container->EnableCommit();
    EXPECT_TRUE(CommitEventually([&] { return PendingEntries() == 0; }));
}

TEST_F(ContainerCommit, ReadOnlyContainersRecordNothing)
{
    // The stores exist once a read-write start has made them.
    Build();
    Testing::Stop(*m_Container);
    Testing::Start(*m_Container, true, std::make_unique<ContainerFakeDocuments>(m_Journal));
    EXPECT_FALSE(m_Container->CommitIfNeeded(1, COMMIT_TEST_LIMIT, true, true));
    EXPECT_EQ(PendingEntries(), 0u);
    EXPECT_TRUE(State().TransactionWorker.IsNull());
    EXPECT_FALSE(URITransactionOpen());
}

TEST_F(ContainerCommit, WaitingRuleNeedsSeveralSlicesAndTheLastVisitedDecides)
{
    const auto age = [&](std::uint16_t id, std::time_t seconds) {
        VorskThread::CriticalSectionLock pending(State().PendingLock);
        State().PendingSlices.at(id).LastCheck = std::time(nullptr) - seconds;
    };
    struct Case {
        std::uint16_t slices;
        std::uint32_t unapplied;
        std::time_t oldFirst, oldSecond;
        bool commits;
    };
    const Case cases[] = {
        {1, 2, 1300, 0, false},   // one slice: never
        {2, 2, 0, 1300, true},    // the last slice visited waited long
        {2, 3, 1300, 0, false},   // the first waited, the last did not
        {2, 4, 1300, 1300, false} // readers too busy: not counted
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::Message() << test.slices << " slices, " << test.unapplied << " unapplied");
        m_Slices.clear();
        if (m_Container)
            Testing::Stop(*m_Container);
        Build(test.slices, false, true);
        for (ContainerFakeSlice* slice : m_Slices)
            slice->PendingTransactions = test.unapplied;
        Queue(0, 10);
        age(0, test.oldFirst);
        if (test.slices > 1) {
            Queue(1, 10);
            age(1, test.oldSecond);
        }
        EXPECT_EQ(Testing::Commit(*m_Container, false), test.commits);
    }
    // An idle reader with work queued commits at once.
    m_Slices[1]->PendingTransactions = 1;
    EXPECT_TRUE(Testing::Commit(*m_Container, false));
}

TEST_F(ContainerCommit, DisabledCommitsCountDownAndEnablingWakesTheThread)
{
    Build();
    // Enabling with no refused attempt wakes nothing.
    Queue(0, 10);
    m_Container->EnableCommit();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(PendingEntries(), 1u);

    m_Container->DisableCommit();
    EXPECT_FALSE(Testing::Commit(*m_Container, true));
    EXPECT_FALSE(Testing::Commit(*m_Container, false));
    EXPECT_EQ(State().CommitEnableCount.load(), -2);
    m_Journal.Take();
    // Enabling wakes the thread, whose unforced pass commits: work is
    // queued and the readers are idle.
    m_Container->EnableCommit();
    EXPECT_EQ(State().CommitEnableCount.load(), 1);
    EXPECT_TRUE(CommitEventually([&] { return PendingEntries() == 0; }));

    // The count stops at its smallest value.
    State().CommitEnableCount = -32767;
    EXPECT_FALSE(Testing::Commit(*m_Container, true));
    EXPECT_FALSE(Testing::Commit(*m_Container, true));
    EXPECT_EQ(State().CommitEnableCount.load(), -32768);
    State().CommitEnableCount = 1;
}

TEST_F(ContainerCommit, ARequestedCommitRunsOnTheThreadWithNothingQueued)
{
    Build();
    m_Container->CommitConfig();
    EXPECT_TRUE(CommitEventually([&] {
        const Lines lines = m_Journal.Take();
        return std::find(lines.begin(), lines.end(), "w2:Unlock") != lines.end();
    }));
    EXPECT_FALSE(State().CommitRequested.load());
}

// A wrapper whose first Lock waits until the test lets it go, so that the
// test can act while the thread is inside a commit.
class ContainerHeldWrapper : public ContainerTesting::ContainerFakeWrapper {
public:
    using ContainerFakeWrapper::ContainerFakeWrapper;

    std::atomic<bool> Entered{false};
    std::atomic<bool> Released{false};

    void Lock() override
    {
        if (!Entered.exchange(true)) {
            while (!Released.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ContainerFakeWrapper::Lock();
    }
};

TEST_F(ContainerCommit, ARequestDuringTheThreadsCommitRunsAnotherAtOnce)
{
    Build(1, false, true);
    Vorsk::SmartPtr<ContainerHeldWrapper> held(new ContainerHeldWrapper("h", m_Journal));
    m_Container->AddCommitWrapper(held);
    m_Container->CommitConfig();
    ASSERT_TRUE(CommitEventually([&] { return held->Entered.load(); }));
    // The thread has taken the first request and is committing: the second
    // must not be lost when that commit ends.
    m_Container->CommitConfig();
    held->Released = true;
    std::size_t commits = 0;
    EXPECT_TRUE(CommitEventually([&] {
        const Lines lines = m_Journal.Take();
        commits += static_cast<std::size_t>(std::count(lines.begin(), lines.end(), "h:Unlock"));
        return commits >= 2;
    }));
    EXPECT_FALSE(State().CommitRequested.load());
}

TEST_F(ContainerCommit, StoppingCommitsWhileDisabledAndBeginsNoTransaction)
{
    Build();
    Queue(0, 10);
    m_Container->DisableCommit();
    Testing::Stop(*m_Container);
    const Lines lines = m_Journal.Take();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "w1:Commit+marker"), lines.end());
    EXPECT_EQ(lines.back(), "s:Stop(0)");
    EXPECT_EQ(PendingEntries(), 0u);
    EXPECT_TRUE(State().TransactionWorker.IsNull());
    EXPECT_FALSE(URITransactionOpen());
}

TEST_F(ContainerCommit, AStopRightAfterTheStartStillCommits)
{
    for (int round = 0; round < 20; ++round) {
        m_Slices.clear();
        m_Wrappers.clear();
        if (m_Container)
            Testing::Stop(*m_Container);
        Build(1, true, true);
        Queue(0, 10);
        Testing::Stop(*m_Container);
        const Lines lines = m_Journal.Take();
        ASSERT_NE(std::find(lines.begin(), lines.end(), "s:Commit+marker"), lines.end()) << "round " << round;
        EXPECT_FALSE(URITransactionOpen());
    }
}

TEST_F(ContainerCommit, TheLinkGraphCommitsWithTheRest)
{
    m_Config.SetEnableLinksRankingEngine(true);
    Build();
    ASSERT_TRUE(State().LinkGraph);
    State().LinkGraph->AddLink(u"http://a/", {u"http://b/"}, 1, 0, 0);
    EXPECT_TRUE(Testing::Commit(*m_Container, true));
    std::vector<std::u16string> links;
    EXPECT_TRUE(State().LinkGraph->GetForwardLinks(u"http://a/", links));
    EXPECT_EQ(links, std::vector<std::u16string>{u"http://b/"});
}

} // namespace
