// Sources changed and removed while download workers hold their documents
// and report outcomes (the ThreadSanitizer build runs these like every
// test): a modified source's documents move to its new runtime record and
// its refresh goes on; a removed source's documents drop their work.

#include <Crawlers/WebCrawler.h>

#include "WebCrawlerTestSupport.h"
#include "WebTestServer.h"

#include <CommandDispatcher/Command.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

namespace Tolvan {
namespace WebCrawlerSourcesThreadsTesting {

using namespace Testing;

// Changes, removes, pauses and stops a source while download workers are busy with its pages. The
// tests share one source under KEY with a start page on each of two hosts, and the expected totals
// follow from it: a start page and its 40 links make 41 pages a host, 82 in all. Since the workers
// run on their own threads, results are compared only after a wait for the tables or the state to
// settle.
constexpr SourceKey KEY(1, 1, 1);

class WebCrawlerSourcesThreadsTest : public CrawlerFixture {
protected:
    void SetUp() override
    {
        m_Server = WebTestServer::Ready();
        if (m_Server == nullptr)
            GTEST_SKIP() << "the test web server did not start (python3)";
        CrawlerFixture::SetUp();
        m_Crawler = MakeWebCrawler(&m_Dispatcher, Config(6, 3), {});
    }
    void TearDown() override
    {
        if (m_Crawler)
            m_Crawler->Shutdown();
        m_Crawler = Vorsk::SmartPtr<WebCrawler>();
    }

    // The timeout is the only part that varies, so sources made with different values still crawl
    // the same pages.
    SourceSpec Spec(std::uint32_t timeout) const
    {
        SourceSpec spec;
        spec.key = KEY;
        spec.settings.ConnectionTimeout = timeout;
        spec.startingURIs = {m_Server->WideBase(0) + u"/delay/30/links/40", m_Server->WideBase(1) + u"/links/40"};
        return spec;
    }
    // Counts commands, not addresses, so a page added twice counts twice. The dispatcher's URIs
    // lists the addresses.
    std::size_t AddCommands() const
    {
        std::size_t count = 0;
        for (const CommandPtr& command : m_Dispatcher.Commands())
            count += command->GetType() == Command::ADD ? 1 : 0;
        return count;
    }
    bool Idle() const
    {
        const ISInfoPtr info = m_Crawler->GetISInfo(KEY);
        // The state alone is not enough: a record left in process means that a document is not
        // finished yet.
        return !info.IsNull() && info->state == ISInfo::Idle && ReadTables(*m_Crawler, KEY).inProcess.empty();
    }

    WebTestServer* m_Server = nullptr;
    PendingIndexDispatcher m_Dispatcher;
    Vorsk::SmartPtr<WebCrawler> m_Crawler;
};

TEST_F(WebCrawlerSourcesThreadsTest, ModifiedWhileCrawlingTheRefreshGoesOn)
{
    m_Crawler->AddSource(MakeHandedSource(Spec(10), m_DB.get()));
    m_Crawler->Start(false);
    m_Crawler->RefreshSource(KEY, false);
    std::atomic<bool> stop{false};
    std::thread modifier([&] {
        for (std::uint32_t round = 0; !stop && round < 200; ++round) {
            // The timeout alternates between 10 and 11, so consecutive rounds hand in different
            // settings.
            m_Crawler->ModifySource(MakeHandedSource(Spec(10 + round % 2), m_DB.get()));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    ASSERT_TRUE(WaitUntil([&] { return Idle(); }, 60));
    stop = true;
    // Joined before the counts are read, so that no change to the source is still under way.
    modifier.join();
    // Both hosts' 41 pages, each indexed once.
    std::vector<std::u16string> uris = m_Dispatcher.URIs(KEY);
    EXPECT_EQ(uris.size(), 82u);
    // Equal to the number of addresses: a page fetched again after a switch of settings would push
    // the commands past 82.
    EXPECT_EQ(AddCommands(), 82u);
    EXPECT_EQ(m_Crawler->NbActiveSources(), 1);
}

TEST_F(WebCrawlerSourcesThreadsTest, RemovedWhileCrawlingItsDocumentsDropTheirWork)
{
    m_Crawler->AddSource(MakeHandedSource(Spec(10), m_DB.get()));
    m_Crawler->Start(false);
    m_Crawler->RefreshSource(KEY, false);
    // Five added pages out of 82 show that the crawl is under way but far from done when the
    // source is removed.
    ASSERT_TRUE(WaitUntil([&] { return AddCommands() >= 5; }));
    m_Crawler->RemoveSource(KEY);
    // Taken once RemoveSource has returned: from then on no document may add a command, even one a
    // worker still holds.
    const std::size_t added = AddCommands();
    EXPECT_EQ(m_Crawler->NbActiveSources(), 0);
    // The documents in flight end without touching the index or the tables.
    ASSERT_TRUE(WaitUntil([&] { return ReadTables(*m_Crawler, KEY).inProcess.empty(); }));
    ASSERT_TRUE(WaitUntil([&] { return m_Crawler->GetDownloader()->QueueSize() == 0; }));
    EXPECT_EQ(AddCommands(), added);
    const TableRecords left = ReadTables(*m_Crawler, KEY);
    EXPECT_TRUE(left.alias.empty());
    EXPECT_TRUE(left.notIndexed.empty());
    EXPECT_TRUE(left.toDownload.empty());

    // Added again, it crawls again.
    m_Crawler->AddSource(MakeHandedSource(Spec(10), m_DB.get()));
    m_Crawler->RefreshSource(KEY, false);
    ASSERT_TRUE(WaitUntil([&] { return Idle(); }, 60));
    EXPECT_EQ(m_Dispatcher.URIs(KEY).size(), 82u);
}

TEST_F(WebCrawlerSourcesThreadsTest, RefreshRequestsWhileTheCrawlerPausesAndResumes)
{
    m_Crawler->AddSource(MakeHandedSource(Spec(10), m_DB.get()));
    m_Crawler->Start(false);
    std::atomic<bool> done{false};
    std::thread requests([&] {
        for (int round = 0; round < 40; ++round) {
            m_Crawler->RefreshSource(KEY, round % 4 == 0);
            if (round % 3 == 0)
                m_Crawler->PauseRefresh(KEY);
            // Runs each round, so it often resumes a refresh that was not paused.
            m_Crawler->ResumeRefresh(KEY);
            m_Crawler->RefreshURI(KEY, m_Server->WideBase(0) + u"/links/40/1", false, false, round % 2 == 0);
            if (round % 5 == 4)
                m_Crawler->StopRefresh(KEY);
        }
        done = true;
    });
    for (int round = 0; !done && round < 200; ++round) {
        // Each pass ends with Resume, so the crawler is not left paused when the loop ends.
        m_Crawler->Pause();
        m_Crawler->Resume();
    }
    requests.join();
    // After the join no other thread can ask for a refresh again, so the source must come to rest
    // as idle.
    m_Crawler->StopRefresh(KEY);
    ASSERT_TRUE(WaitUntil([&] { return ReadTables(*m_Crawler, KEY).inProcess.empty(); }, 60));
    EXPECT_EQ(m_Crawler->GetISInfo(KEY)->state, ISInfo::Idle);
}

} // namespace WebCrawlerSourcesThreadsTesting
} // namespace Tolvan
