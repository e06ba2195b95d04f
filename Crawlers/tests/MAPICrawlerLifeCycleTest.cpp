// The mail-store crawler's life cycle with its refresh manager and its
// dispatcher: which dispatcher calls surround the manager's pause, stop and
// shutdown, and what removing a source asks of the index.

#include "support/MAPICrawlerTestSupport.h"
#include "support/MemoryIndexDispatcher.h"

#include <Crawlers/CrawlerException.h>
#include <Crawlers/MAPICrawler.h>
#include <Crawlers/RefreshManager.h>

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace Tolvan {
namespace {

// Journals the stop calls, with the state of the crawler's refresh manager
// when the dispatcher lets a source go again.
class StopJournalDispatcher : public Testing::MemoryIndexDispatcher {
public:
    void StopSource(const SourceKey& key) override
    {
        Add("Stop " + std::to_string(key.GetSourceID()));
        MemoryIndexDispatcher::StopSource(key);
    }
    void SourceIsStopped(const SourceKey& key) override
    {
        const char* state = "";
        if (crawler != nullptr) {
            switch (crawler->GetRefreshManager().GetState()) {
            case RefreshManager::STATE_STOPPED: state = " (manager stopped)"; break;
            case RefreshManager::STATE_PAUSED: state = " (manager paused)"; break;
            case RefreshManager::STATE_STARTED: state = " (manager started)"; break;
            }
        }
        Add("Stopped " + std::to_string(key.GetSourceID()) + state);
        MemoryIndexDispatcher::SourceIsStopped(key);
    }
    std::vector<std::string> Take()
    {
        const std::lock_guard<std::mutex> lock(m_JournalLock);
        return std::exchange(m_Journal, {});
    }

    const MAPICrawler* crawler = nullptr;

private:
    void Add(const std::string& call)
    {
        const std::lock_guard<std::mutex> lock(m_JournalLock);
        m_Journal.push_back(call);
    }

    std::mutex m_JournalLock;
    std::vector<std::string> m_Journal;
};

class MAPICrawlerLifeCycleTest : public ::testing::Test {
protected:
    MAPICrawlerLifeCycleTest()
    {
        MAPITesting::SettingsStream settings(MAPITesting::SettingsBytes(u"Test", scratch.Directory(), 0, 2));
        crawler = MAPICrawlerPtr(new MAPICrawler(&dispatcher, *settings, log, log, 500));
        dispatcher.crawler = crawler.Get();
        crawler->AddSource(MAPITesting::MailSource({u"mapi://Mailbox/Inbox"}, 5));
        crawler->AddSource(MAPITesting::MailSource({u"mapi://Mailbox/Sent"}, 4));
    }
    ~MAPICrawlerLifeCycleTest() override
    {
        crawler->Shutdown();
        dispatcher.crawler = nullptr;
    }

    MAPITesting::ScratchDirectory scratch;
    StopJournalDispatcher dispatcher;
    Vorsk::SmartPtr<MAPITesting::RecordingLog> log{new MAPITesting::RecordingLog()};
    MAPICrawlerPtr crawler;
};

using Calls = std::vector<std::string>;

TEST_F(MAPICrawlerLifeCycleTest, StartRunsOrPausesTheManager)
{
    EXPECT_EQ(crawler->GetRefreshManager().GetState(), RefreshManager::STATE_STOPPED);
    crawler->Start(true);
    EXPECT_EQ(crawler->GetRefreshManager().GetState(), RefreshManager::STATE_PAUSED);
    // Resume tells the manager, not the dispatcher.
    crawler->Resume();
    EXPECT_EQ(crawler->GetRefreshManager().GetState(), RefreshManager::STATE_STARTED);
    EXPECT_EQ(dispatcher.Take(), Calls{});
}

TEST_F(MAPICrawlerLifeCycleTest, PauseStopsEverySourceAroundTheManagersPause)
{
    crawler->Start(false);
    crawler->Pause();
    // Sources in key order; released once the manager has paused.
    EXPECT_EQ(dispatcher.Take(), (Calls{"Stop 4", "Stop 5", "Stopped 4 (manager paused)", "Stopped 5 (manager paused)"}));
    crawler->Pause();
    EXPECT_EQ(dispatcher.Take(), Calls{});
    EXPECT_TRUE(dispatcher.StoppedSources().empty());
}

TEST_F(MAPICrawlerLifeCycleTest, ShutdownStopsTheManagerThenDropsTheSources)
{
    crawler->Start(false);
    crawler->Shutdown();
    EXPECT_EQ(dispatcher.Take(),
              (Calls{"Stop 4", "Stop 5", "Stopped 4 (manager stopped)", "Stopped 5 (manager stopped)"}));
    EXPECT_FALSE(crawler->GetSource(SourceKey(2, 3, 4)));
    crawler->Shutdown();
    EXPECT_EQ(dispatcher.Take(), Calls{});
}

TEST_F(MAPICrawlerLifeCycleTest, RefreshControlsOfOneSource)
{
    crawler->Start(false);
    const SourceKey key(2, 3, 5);
    crawler->StopRefresh(key);
    crawler->PauseRefresh(key);
    crawler->ResumeRefresh(key);
    EXPECT_EQ(dispatcher.Take(), (Calls{"Stop 5", "Stopped 5 (manager started)", "Stop 5",
                                        "Stopped 5 (manager started)"}));
    EXPECT_THROW(crawler->StopRefresh(SourceKey(2, 3, 6)), InvalidInformationSourceException);
    EXPECT_EQ(dispatcher.Take(), Calls{});
    // Nothing queued: a source refresh finds nothing already refreshing (no
    // warning); this source has no record of the crawlers engine to record
    // its refresh in, which is refused.
    EXPECT_THROW(crawler->RefreshSource(key, false), InvalidInformationSourceException);
    EXPECT_TRUE(log->Added().empty());
}

TEST_F(MAPICrawlerLifeCycleTest, RemoveSourceStopsItAndAsksForACommitWithoutRemovals)
{
    crawler->RemoveSource(SourceKey(2, 3, 5));
    EXPECT_EQ(dispatcher.Take(), (Calls{"Stop 5", "Stopped 5 (manager stopped)"}));
    EXPECT_FALSE(crawler->GetSource(SourceKey(2, 3, 5)));
    EXPECT_TRUE(crawler->GetSource(SourceKey(2, 3, 4)));
    EXPECT_EQ(dispatcher.CommitRequests(), 1u);
    EXPECT_TRUE(dispatcher.Commands().empty());
    EXPECT_THROW(crawler->RemoveSource(SourceKey(2, 3, 5)), InvalidInformationSourceException);
    EXPECT_EQ(dispatcher.Take(), Calls{});
}

} // namespace
} // namespace Tolvan
