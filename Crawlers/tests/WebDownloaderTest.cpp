// The web downloader and its workers, with a fake crawler that records each
// call: the queue order, the worker pool, shutdown, and outcomes against
// the test web server.

#include <Crawlers/WebDownloader.h>

#include "RecordingWebCrawler.h"
#include "WebTestServer.h"
#include "WebTestSource.h"

#include <Tolvan/ExtensionMapping.h>
#include <Tolvan/ExtensionSettings.h>
#include <VorskBase/VorskBinaryStream.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <filesystem>
#include <string>
#include <vector>

namespace Tolvan {
namespace {

using Testing::RecordingCrawler;
using Testing::WebTestServer;

// The source key is (1, 1, 3) on every call, so sources made here differ only in their priority
// and settings. Two documents built from separate calls therefore belong to distinct source
// objects under one key.
ISInfoPtr MakeSource(SourcePriority priority, const WebSourceSettings& settings = {})
{
    return Testing::MakeWebSourceInfo(settings, Testing::WebTestSource(SourceKey(1, 1, 3), false, priority),
                                      [](InformationSource& base) {
                                          Vorsk::SmartPtr<ExtensionMapping> mapping(new ExtensionMapping());
                                          const ExtensionSettingsPtr retrieve =
                                              Testing::TestExtensionRule(ExtensionSettings::Retrieve);
                                          // These two rules cover an extension that is not listed
                                          // and an address without one, so paths such as /links/3
                                          // or /dated/a are retrieved in full. Only .zip is
                                          // handled as a reference, which the worker outcome test
                                          // relies on.
                                          mapping->DefaultExtensionSettings(retrieve);
                                          mapping->EmptyExtensionSettings(retrieve);
                                          mapping->AddExtension(
                                              u".zip", Testing::TestExtensionRule(ExtensionSettings::Reference));
                                          base.SetExtensionMapping(mapping);
                                          // The queue test uses hosts outside this pattern, such
                                          // as a and b:81, and still finds them queued, so adding
                                          // a document does not check the pattern.
                                          base.AddAddressPattern(u"http://127.0.0.*", WILDCARD_PATTERN, true);
                                      });
}

// The argument order here is threads, retries, connections, while the constructor takes retries
// before threads. Config(1, 2) is one worker with two retries, and Config(3, 1, 3) is three
// workers, one retry and three connections.
WebDownloaderConfig Config(std::uint32_t threads, std::uint32_t retries = 1, std::uint32_t connections = 2)
{
    return WebDownloaderConfig(u"downloader", u"KytoTest", u"", 0, u"", u"", {}, retries, threads, connections, "",
                               VorskThread::ThreadPriority::NORMAL);
}

// The document takes its priority from the source in `info` and starts with a default date and no
// entity tag. Tests of the conditional GET set ModifiedDate or ETag afterwards, before queuing it.
WebDocumentPtr Doc(const ISInfoPtr& info, const std::u16string& uri)
{
    return WebDocumentPtr(new WebDocument(uri, Vorsk::DateTime(), info, 0, 0, 1));
}

// The highest priority goes first although it was added second. Within one priority the order of
// arrival holds, whether documents come singly or in a batch, so the result is high, normal1,
// normal2, low.
TEST(WebDownloaderTest, QueueOrderAndUnprocessedDocuments)
{
    RecordingCrawler crawler;
    // With no workers nothing is taken from the queue in the background, so its order can be read
    // without a race.
    WebDownloader downloader(&crawler, Config(0), {}, {});
    EXPECT_EQ(downloader.NbWorkers(), 0u);
    const WebDocumentPtr normal1 = Doc(MakeSource(PRIORITY_NORMAL), u"http://a/1");
    const WebDocumentPtr high = Doc(MakeSource(PRIORITY_HIGHEST), u"http://user:pw@b:81/2");
    const WebDocumentPtr normal2 = Doc(MakeSource(PRIORITY_NORMAL), u"no-scheme");
    const WebDocumentPtr low = Doc(MakeSource(PRIORITY_LOWEST), u"http://c/4");
    downloader.AddDocumentToDownload(normal1);
    WebDocumentVector batch;
    batch.push_back(high);
    batch.push_back(normal2);
    downloader.AddDocumentToDownload(batch);
    downloader.AddDocumentToDownload(low);
    // Sites: scheme, host and port (the scheme's default written), the
    // user part dropped; none without "://".
    EXPECT_EQ(downloader.QueuedHosts(),
              (std::vector<std::u16string>{u"http://b:81", u"http://a:80", u"", u"http://c:80"}));

    WebDocumentVector taken;
    // The vector is filled beforehand to show that GetUnprocessedDocuments appends: two entries
    // are already there, four come from the queue, and the queued ones start at index 2.
    taken.push_back(low);
    taken.push_back(low);
    downloader.GetUnprocessedDocuments(taken);
    ASSERT_EQ(taken.size(), 6u);
    EXPECT_EQ(taken[2].Get(), high.Get());
    EXPECT_EQ(taken[3].Get(), normal1.Get());
    EXPECT_EQ(taken[4].Get(), normal2.Get());
    EXPECT_EQ(taken[5].Get(), low.Get());
    // The first call took the documents out of the queue, so a second one adds nothing and the
    // size stays 6.
    downloader.GetUnprocessedDocuments(taken);
    EXPECT_EQ(taken.size(), 6u);
}

// ConfigChanged moves the pool from 1 to 3, back to 1 and then to 0. NbWorkers counts the workers
// still in service, while those told to leave are counted by NbRetiringWorkers.
TEST(WebDownloaderTest, WorkersFollowTheSettings)
{
    RecordingCrawler crawler;
    WebDownloader downloader(&crawler, Config(1), {}, {});
    EXPECT_EQ(downloader.NbWorkers(), 1u);
    downloader.ConfigChanged(Config(3));
    EXPECT_EQ(downloader.WorkerNames(), std::vector<std::string>(3, WebDownloader::WORKER_THREAD_NAME));
    downloader.ConfigChanged(Config(1));
    EXPECT_EQ(downloader.NbWorkers(), 1u);
    downloader.ConfigChanged(Config(0));
    EXPECT_EQ(downloader.NbWorkers(), 0u);
    // Paused, a queued document stays queued without workers.
    downloader.Pause();
    downloader.AddDocumentToDownload(Doc(MakeSource(PRIORITY_NORMAL), u"http://127.0.0.1:1/x"));
    EXPECT_EQ(downloader.QueueSize(), 1u);
    // Shutdown ends the workers, retiring ones included, but does not drop the queue. The waiting
    // document is still counted afterwards and could be collected with GetUnprocessedDocuments.
    downloader.Shutdown();
    EXPECT_EQ(downloader.NbWorkers(), 0u);
    EXPECT_EQ(downloader.NbRetiringWorkers(), 0u);
    EXPECT_EQ(downloader.QueueSize(), 1u);
}

TEST(WebDownloaderTest, FailureComments)
{
    // A network error without text: message 45 naming the URI.
    EXPECT_EQ(WebDownloader::FailureComment(u"", 404, u"http://a/x"),
              u"(404) Unable to download the following document http://a/x");
    // Status 0 stands for no HTTP status, so the number in brackets is left out. The URI appears
    // only when there is no error text, since a given text replaces the whole catalogue message.
    EXPECT_EQ(WebDownloader::FailureComment(u"", 0, u"http://a/x"), u"Unable to download the following document http://a/x");
    EXPECT_EQ(WebDownloader::FailureComment(u"refused", 503, u"http://a/x"), u"(503) refused");
    EXPECT_EQ(WebDownloader::FailureComment(u"refused", 0, u"http://a/x"), u"refused");
}

// Each test makes its downloader as a local variable over the fixture's crawler. Outcomes are then
// read from the calls the crawler recorded, and the traffic from the server's request log.
class DownloaderServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_Server = WebTestServer::Ready();
        // A skip in SetUp keeps the test body from running, so the tests use m_Server without
        // checking it for null.
        if (m_Server == nullptr)
            GTEST_SKIP() << "the test web server did not start (python3)";
    }
    // `host` selects one of the server's addresses: 1 for the robots test, 0 for the others. The
    // text is widened byte by byte, which is right only for ASCII paths.
    std::u16string URI(int host, const std::string& path) const
    {
        const std::string text = m_Server->Base(host) + path;
        return std::u16string(text.begin(), text.end());
    }

    WebTestServer* m_Server = nullptr;
    // The downloader keeps a pointer to this crawler and its workers call it from their own
    // threads. As a fixture member it outlives the downloader, which is destroyed at the end of
    // the test body.
    RecordingCrawler m_Crawler;
};

TEST_F(DownloaderServerTest, PageDownloadedAndAnalysed)
{
    WebSourceSettings settings;
    settings.ConnectionTimeout = 10;
    const ISInfoPtr info = MakeSource(PRIORITY_NORMAL, settings);
    WebDownloader downloader(&m_Crawler, Config(2), {}, {});
    downloader.AddDocumentToDownload(Doc(info, URI(0, "/links/3")));
    // The outcome comes from a worker thread, so the test has to wait for the recorded call. The
    // ASSERT on the count stops the test before calls[0] is read if there was none.
    const auto calls = m_Crawler.WaitFor(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].name, "AddDownloadedDocument");
    const WebDocument& document = *calls[0].document;
    EXPECT_EQ(document.ForwardLinks().size(), 3u);
    // 0xFFFFFFFF is the checksum a reference gets, so another value shows that the body was really
    // read.
    EXPECT_NE(document.CRC(), 0xFFFFFFFFu);
    EXPECT_GT(document.OriginalSize(), 0u);
}

// The steps share one downloader and one crawler, and the recorded calls add up. Each step queues
// one document and waits for one call more than the last, so a new step must raise the count and
// the index together.
TEST_F(DownloaderServerTest, OutcomesOfTheWorker)
{
    WebSourceSettings settings;
    settings.ConnectionTimeout = 5;
    const ISInfoPtr info = MakeSource(PRIORITY_NORMAL, settings);
    WebDownloader downloader(&m_Crawler, Config(1, 2), {}, {});
    m_Server->ClearLog();
    downloader.AddDocumentToDownload(Doc(info, URI(0, "/status/404")));
    auto calls = m_Crawler.WaitFor(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].name, "DeleteDocument");
    // Not there: gone.
    EXPECT_TRUE(calls[0].flag);
    // With retries set to 2 the worker asks again before it gives the document up, so the log
    // holds at least two requests for one reported outcome.
    EXPECT_GE(m_Server->CountRequests(0, "/status/404"), 2);

    // A date not newer than the stored one, from a server that answers the
    // conditional GET in full: unchanged, its body not read.
    const WebDocumentPtr dated = Doc(info, URI(0, "/dated/a"));
    dated->ModifiedDate(Vorsk::DateTime::GetCurrentDateTime());
    downloader.AddDocumentToDownload(dated);
    calls = m_Crawler.WaitFor(2);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].name, "DocumentNotChanged");
    // The condition travels with the GET itself. A HEAD sent first to compare dates would cost a
    // second request, and this count rules it out.
    EXPECT_EQ(m_Server->CountRequests(0, "/dated/a", "HEAD"), 0);
    EXPECT_EQ(m_Server->CountRequests(0, "/dated/a", "GET"), 1);
    // The stored copy's entity tag: the server answers 304, unchanged.
    const WebDocumentPtr tagged = Doc(info, URI(0, "/dated/b"));
    // The quotation marks are part of an HTTP entity tag and are stored with it; without them the
    // tag would not match the server's.
    tagged->ETag("\"kyto-test-etag\"");
    downloader.AddDocumentToDownload(tagged);
    calls = m_Crawler.WaitFor(3);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[2].name, "DocumentNotChanged");
    // A 304 has no body to replace the stored copy, so the document handed to the crawler must
    // still carry its tag.
    EXPECT_EQ(calls[2].document->ETag(), "\"kyto-test-etag\"");
    EXPECT_EQ(m_Server->CountRequests(0, "/dated/b", "HEAD"), 0);
    EXPECT_EQ(m_Server->CountRequests(0, "/dated/b", "GET"), 1);
    EXPECT_EQ(m_Server->Statuses(0, "/dated/b"), std::vector<int>{304});

    // A reference: size from the headers of a HEAD, checksum 0xFFFFFFFF,
    // no body asked for.
    downloader.AddDocumentToDownload(Doc(info, URI(0, "/links/1/archive.zip")));
    calls = m_Crawler.WaitFor(4);
    ASSERT_EQ(calls.size(), 4u);
    ASSERT_EQ(calls[3].name, "AddDownloadedDocument");
    EXPECT_TRUE(calls[3].document->IsReference());
    EXPECT_EQ(calls[3].document->CRC(), 0xFFFFFFFFu);
    // This fetch gives the real length of the body, to compare with the size the worker took from
    // the headers alone.
    const std::string page = m_Server->Fetch(0, "/links/1/archive.zip");
    EXPECT_EQ(calls[3].document->OriginalSize(), page.size());
    EXPECT_EQ(m_Server->CountRequests(0, "/links/1/archive.zip", "HEAD"), 1);
    EXPECT_EQ(m_Server->CountRequests(0, "/links/1/archive.zip", "GET"), 1); // the test's own Fetch

    // A redirect to an address already known: an alias.
    const std::u16string target = URI(0, "/links/1");
    // The address has to be known before the document is queued, because the worker may follow the
    // redirect and ask about the target at once.
    m_Crawler.Known(target);
    downloader.AddDocumentToDownload(Doc(info, URI(0, "/redirect/302/links/1")));
    calls = m_Crawler.WaitFor(5);
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[4].name, "DocumentIsAlias");
}

TEST_F(DownloaderServerTest, RobotsRefusal)
{
    // Decoded, the text is the two lines "User-agent: *" and "Disallow: /links". The path /links/2
    // begins with the refused prefix. The rule must be in place before the document is queued.
    m_Server->Fetch(1, "/_robots?mode=text&text=User-agent%3A%20*%0ADisallow%3A%20%2Flinks%0A");
    const ISInfoPtr info = MakeSource(PRIORITY_NORMAL);
    WebDownloader downloader(&m_Crawler, Config(1), {}, {});
    downloader.AddDocumentToDownload(Doc(info, URI(1, "/links/2")));
    const auto calls = m_Crawler.WaitFor(1);
    ASSERT_EQ(calls.size(), 1u);
    // A refusal by robots.txt reaches the crawler as a deletion, the same call that a missing page
    // leads to.
    EXPECT_EQ(calls[0].name, "DeleteDocument");
    // The rules are state of the server and not of the downloader, so they are taken back for
    // later requests to this host.
    m_Server->Fetch(1, "/_robots?mode=404");
}

TEST_F(DownloaderServerTest, LimitsEndTheDownloadAndTheWorkerGoesOn)
{
    WebSourceSettings settings;
    settings.ConnectionTimeout = 5;
    const ISInfoPtr info = MakeSource(PRIORITY_NORMAL, settings);
    WebDownloadLimits limits;
    limits.maxBodySize = 200;
    limits.documentSeconds = 1;
    // One worker handles three documents of equal priority, so the calls come in queue order. The
    // last page is ordinary and can only arrive if the worker survived both documents that were
    // cut off.
    WebDownloader downloader(&m_Crawler, Config(1, 3), {}, {}, limits);
    downloader.AddDocumentToDownload(Doc(info, URI(0, "/endless")));
    downloader.AddDocumentToDownload(Doc(info, URI(0, "/trickle/150")));
    downloader.AddDocumentToDownload(Doc(info, URI(0, "/links/1")));
    const auto calls = m_Crawler.WaitFor(3);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].name, "DeleteDocument");
    EXPECT_EQ(calls[1].name, "DeleteDocument");
    EXPECT_EQ(calls[2].name, "AddDownloadedDocument");
    // The path is read while the downloader is still running, and the folder is checked after
    // Shutdown. is_empty throws when the folder does not exist, so Shutdown must remove the files
    // but leave the folder.
    const std::string folder = downloader.PrivateDirectory();
    downloader.Shutdown();
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

TEST_F(DownloaderServerTest, RetiredWorkersFinishTheirDocument)
{
    WebSourceSettings settings;
    settings.ConnectionTimeout = 30;
    const ISInfoPtr info = MakeSource(PRIORITY_NORMAL, settings);
    // The third argument raises the connections from the default 2 to 3, so that all three
    // documents for this one host can be in transfer together.
    WebDownloader downloader(&m_Crawler, Config(3, 1, 3), {}, {});
    m_Server->ClearLog();
    for (int i = 0; i < 3; ++i)
        downloader.AddDocumentToDownload(Doc(info, URI(0, "/delay/1500/links/1/" + std::to_string(i))));
    // Every worker in its document.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Counts the addresses with at least one request, not the requests, so a repeated request
    // cannot make up for a document that has not started. The number at the end of each address
    // tells the documents apart.
    auto started = [&] {
        int count = 0;
        for (int i = 0; i < 3; ++i)
            count += m_Server->CountRequests(0, "/delay/1500/links/1/" + std::to_string(i)) > 0;
        return count;
    };
    while (started() < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(started(), 3);
    // No outcome may have arrived yet, otherwise a worker would already be idle and the change
    // below would not catch it inside a document.
    ASSERT_TRUE(m_Crawler.WaitFor(0).empty());
    downloader.ConfigChanged(Config(1, 1, 3));
    EXPECT_EQ(downloader.WorkerNames(), std::vector<std::string>(1, WebDownloader::WORKER_THREAD_NAME));
    // Going from 3 workers to 1 retires 2. The count holds even if one of them finishes in the
    // meantime, since its record is removed only by a later settings change.
    EXPECT_EQ(downloader.NbRetiringWorkers(), 2u);
    // The retired workers end after their document.
    const auto calls = m_Crawler.WaitFor(3);
    ASSERT_EQ(calls.size(), 3u);
    for (const auto& call : calls)
        EXPECT_EQ(call.name, "AddDownloadedDocument");
    // Their records go at a later settings change.
    while (downloader.NbRetiringWorkers() != 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // A worker reports its document before its thread has ended, so one change may come too
        // early. The same settings are applied again until both records are gone or the deadline
        // passes.
        downloader.ConfigChanged(Config(1, 1, 3));
    }
    EXPECT_EQ(downloader.NbRetiringWorkers(), 0u);
    EXPECT_EQ(downloader.NbWorkers(), 1u);
}

// Pause does not hold back a document that is queued afterwards while there are workers. In the
// worker pool test the document stayed queued because the pool was empty.
TEST_F(DownloaderServerTest, APausedDownloaderStillScansItsQueue)
{
    WebSourceSettings settings;
    settings.ConnectionTimeout = 10;
    const ISInfoPtr info = MakeSource(PRIORITY_NORMAL, settings);
    WebDownloader downloader(&m_Crawler, Config(1), {}, {});
    downloader.Pause();
    // Queuing signals the workers, which scan even while paused.
    downloader.AddDocumentToDownload(Doc(info, URI(0, "/links/2/paused")));
    const auto calls = m_Crawler.WaitFor(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].name, "AddDownloadedDocument");
    // Resume comes after the outcome was checked, so it cannot be what started the download.
    downloader.Resume();
}

TEST_F(DownloaderServerTest, ShutdownDuringATransferGivesTheDocumentBack)
{
    WebSourceSettings settings;
    settings.ConnectionTimeout = 30;
    const ISInfoPtr info = MakeSource(PRIORITY_NORMAL, settings);
    WebDownloader downloader(&m_Crawler, Config(1), {}, {});
    // The log is cleared so that the wait below sees only this document's request. It polls at
    // most 200 times with 20 ms between, about 4 seconds.
    m_Server->ClearLog();
    downloader.AddDocumentToDownload(Doc(info, URI(0, "/trickle/100000")));
    // Wait until the body transfer runs.
    for (int i = 0; i < 200 && m_Server->CountRequests(0, "/trickle/100000") == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    downloader.Shutdown();
    // The interrupted document goes back to the queue and the crawler hears nothing of it. It is
    // thus neither lost nor reported as failed, and the caller can collect it after Shutdown.
    WebDocumentVector left;
    downloader.GetUnprocessedDocuments(left);
    EXPECT_EQ(left.size(), 1u);
    EXPECT_TRUE(m_Crawler.WaitFor(0).empty());
}

} // namespace
} // namespace Tolvan
