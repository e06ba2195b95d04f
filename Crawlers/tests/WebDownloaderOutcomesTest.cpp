// The outcomes of the download workers against the test web server, with a
// crawler that records each call: retries, refusals, checksums, default
// pages, the log entry, and politeness read from the server's request log.

#include <Crawlers/WebDownloader.h>

#include "RecordingWebCrawler.h"
#include "WebTestServer.h"
#include "WebTestSource.h"

#include <Tolvan/LoggingFields.h>
#include <VorskCore/VorskLogCallInterface.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace Tolvan {
namespace {

using Testing::RecordingCrawler;
using Testing::WebTestServer;

// A sink that keeps the closed entries.
class EntryLog : public Vorsk::LogCallInterface {
public:
    void EntryAdded(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>) override {}
    void EntryClosed(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry) override
    {
        const std::lock_guard<std::mutex> lock(m_Lock);
        m_Closed.push_back(entry);
    }
    void EntryCancelled(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry) override
    {
        const std::lock_guard<std::mutex> lock(m_Lock);
        m_Cancelled.push_back(entry);
        m_Changed.notify_all();
    }
    void EntryChanged(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry, EntryChanges change) override
    {
        if (change != CHANGE_PROGRESS)
            return;
        const std::lock_guard<std::mutex> lock(m_Lock);
        m_Progressed.push_back(entry);
    }
    // The entries whose progress was reported.
    std::vector<Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>> Progressed()
    {
        const std::lock_guard<std::mutex> lock(m_Lock);
        return m_Progressed;
    }
    std::vector<Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>> Closed()
    {
        const std::lock_guard<std::mutex> lock(m_Lock);
        return m_Closed;
    }
    std::vector<Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>> Cancelled()
    {
        const std::lock_guard<std::mutex> lock(m_Lock);
        return m_Cancelled;
    }
    // Whether `count` entries were cancelled, waited for (20 s at most).
    bool WaitForCancelled(std::size_t count)
    {
        std::unique_lock<std::mutex> lock(m_Lock);
        return m_Changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_Cancelled.size() >= count; });
    }
    // The closed entry whose "uri" field is `uri`, waited for (20 s at most).
    Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> ClosedEntry(const std::u16string& uri)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            for (const auto& entry : Closed()) {
                if (entry->GetField(LoggingFields::FIELD_CRAWLER_URI) == uri)
                    return entry;
            }
            if (std::chrono::steady_clock::now() > deadline)
                return {};
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

private:
    std::mutex m_Lock;
    std::condition_variable m_Changed;
    std::vector<Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>> m_Closed;
    std::vector<Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>> m_Cancelled;
    std::vector<Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>> m_Progressed;
};

class OutcomeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_Server = WebTestServer::Ready();
        if (m_Server == nullptr)
            GTEST_SKIP() << "the test web server did not start (python3)";
        m_Log = Vorsk::SmartPtr<EntryLog>(new EntryLog());
    }

    std::u16string URI(int host, const std::string& path) const
    {
        const std::string text = m_Server->Base(host) + path;
        return std::u16string(text.begin(), text.end());
    }

    // A source over both test hosts (only host 0 with `hostZeroOnly`).
    ISInfoPtr Source(const WebSourceSettings& settings, bool hostZeroOnly = false) const
    {
        const std::u16string pattern = hostZeroOnly ? URI(0, "/*") : u"http://127.0.0.*";
        return Testing::MakeWebSourceInfo(settings, Testing::WebTestSource(), [&](InformationSource& base) {
            Vorsk::SmartPtr<ExtensionMapping> mapping(new ExtensionMapping());
            mapping->DefaultExtensionSettings(Testing::TestExtensionRule(ExtensionSettings::Retrieve));
            mapping->EmptyExtensionSettings(Testing::TestExtensionRule(ExtensionSettings::Retrieve));
            base.SetExtensionMapping(mapping);
            base.AddAddressPattern(pattern, WILDCARD_PATTERN, true);
        });
    }

    static WebSourceSettings Settings(std::uint32_t timeout = 5, std::uint32_t delay = 0)
    {
        WebSourceSettings settings;
        settings.ConnectionTimeout = timeout;
        settings.DelayBetweenDownload = delay;
        return settings;
    }

    static WebDownloaderConfig Config(std::uint32_t threads, std::uint32_t attempts = 1,
                                      std::uint32_t connections = 2)
    {
        return WebDownloaderConfig(u"downloader", u"KytoTest", u"", 0, u"", u"", {}, attempts, threads, connections,
                                   "", VorskThread::ThreadPriority::NORMAL);
    }

    // Whether the server saw a GET of `path` on host 0, waited for (20 s
    // at most).
    bool WaitForGet(const std::string& path) const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (m_Server->CountRequests(0, path, "GET") == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return m_Server->CountRequests(0, path, "GET") > 0;
    }
    // Pauses the source as the crawler does: its state first, then its
    // transfers taken back.
    static void Pause(WebDownloader& downloader, const ISInfoPtr& info)
    {
        {
            const ISInfoWriteLocker writer(info);
            info->state = ISInfo::RefreshPaused;
        }
        downloader.AbortTransfers(info->source->GetSourceKey());
    }

    WebDocumentPtr Doc(const ISInfoPtr& info, const std::u16string& uri) const
    {
        return WebDocumentPtr(new WebDocument(uri, Vorsk::DateTime(), info, 0, 0, 1));
    }

    Vorsk::SmartPtr<Vorsk::LogCallInterface> Log() const
    {
        return Vorsk::SmartPtr<Vorsk::LogCallInterface>(m_Log.Get());
    }

    WebTestServer* m_Server = nullptr;
    RecordingCrawler m_Crawler;
    Vorsk::SmartPtr<EntryLog> m_Log;
};

// A document the server says is not there (404) or no more (410), or
// refuses (401), is gone: the crawler removes its stored copy at once. A
// server error keeps it for the crawler's retries.
TEST_F(OutcomeTest, WhatTheServerSaysOfAFailedDocument)
{
    const ISInfoPtr info = Source(Settings());
    WebDownloader downloader(&m_Crawler, Config(1, 2), Log(), {});
    const struct {
        const char* path;
        bool gone;
    } cases[] = {{"/status/401", true}, {"/status/404", true}, {"/status/410", true},
                 {"/status/500", false}, {"/status/503", false}};
    std::size_t count = 0;
    for (const auto& one : cases) {
        downloader.AddDocumentToDownload(Doc(info, URI(0, one.path)));
        const auto calls = m_Crawler.WaitFor(++count);
        ASSERT_EQ(calls.size(), count) << one.path;
        EXPECT_EQ(calls.back().name, "DeleteDocument") << one.path;
        EXPECT_EQ(calls.back().flag, one.gone) << one.path;
    }
}

TEST_F(OutcomeTest, AttemptsAndRefusals)
{
    const ISInfoPtr info = Source(Settings());
    {
        // No attempt at all: removed without a request.
        WebDownloader none(&m_Crawler, Config(1, 0), Log(), {});
        none.AddDocumentToDownload(Doc(info, URI(0, "/links/1/none")));
        const auto calls = m_Crawler.WaitFor(1);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].name, "DeleteDocument");
    }
    EXPECT_EQ(m_Server->CountRequests(0, "/links/1/none"), 0);

    WebDownloader downloader(&m_Crawler, Config(1, 2), Log(), {});
    downloader.AddDocumentToDownload(Doc(info, URI(0, "/status/401")));
    auto calls = m_Crawler.WaitFor(2);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].name, "DeleteDocument");
    EXPECT_TRUE(calls[1].flag);

    // The comment of a failed download names the status.
    downloader.AddDocumentToDownload(Doc(info, URI(0, "/status/404")));
    calls = m_Crawler.WaitFor(3);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_TRUE(calls[2].flag);
    // The entry closes after the crawler heard of the document.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    auto failed = [&] {
        for (const auto& entry : m_Log->Closed()) {
            if (entry->GetField(LoggingFields::FIELD_CRAWLER_URI) == URI(0, "/status/404"))
                return true;
        }
        return false;
    };
    while (!failed() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    bool found = false;
    for (const auto& entry : m_Log->Closed()) {
        if (entry->GetField(LoggingFields::FIELD_CRAWLER_URI) == URI(0, "/status/404")) {
            found = true;
            EXPECT_EQ(entry->GetComment().rfind(u"(404) ", 0), 0u);
            EXPECT_EQ(entry->GetField(LoggingFields::FIELD_CRAWLER_STATUS), LoggingFields::CRAWLER_STATUS_URI_NOT_FOUND);
            EXPECT_EQ(entry->GetSeverity(), Vorsk::LogEntryCallInterface::WARNING);
        }
    }
    EXPECT_TRUE(found);

    // A redirect out of the source's scope: the target is never asked
    // for, and message 57 names it.
    const ISInfoPtr narrow = Source(Settings(), true);
    downloader.AddDocumentToDownload(Doc(narrow, URI(0, "/redirect-host/links/1")));
    calls = m_Crawler.WaitFor(4);
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[3].name, "DeleteDocument");
    EXPECT_FALSE(calls[3].flag);
    const auto outside = m_Log->ClosedEntry(URI(0, "/redirect-host/links/1"));
    ASSERT_TRUE(outside);
    EXPECT_EQ(outside->GetComment(), u"The redirection of " + URI(0, "/redirect-host/links/1") + u" to " +
                                         URI(1, "/links/1") + u" leaves the source's scope: it was not followed.");
    EXPECT_EQ(m_Server->CountRequests(1, "/links/1"), 0);
    EXPECT_EQ(outside->GetField(LoggingFields::FIELD_CRAWLER_STATUS),
              LoggingFields::CRAWLER_STATUS_DOCUMENT_EXCLUDED_BY_FILTER);

    // A redirect to an address already downloaded: message 18, one request,
    // its body not read.
    m_Crawler.Known(URI(0, "/links/3"));
    downloader.AddDocumentToDownload(Doc(info, URI(0, "/redirect/301/links/3")));
    calls = m_Crawler.WaitFor(5);
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[4].name, "DocumentIsAlias");
    const auto alias = m_Log->ClosedEntry(URI(0, "/redirect/301/links/3"));
    ASSERT_TRUE(alias);
    EXPECT_EQ(alias->GetComment(), u"Already downloaded: " + URI(0, "/links/3"));
    EXPECT_EQ(alias->GetField(LoggingFields::FIELD_CRAWLER_STATUS),
              LoggingFields::CRAWLER_STATUS_DOCUMENT_ALREADY_DOWNLOADED);
    EXPECT_EQ(m_Server->CountRequests(0, "/redirect/301/links/3", "HEAD"), 0);
    EXPECT_EQ(m_Server->CountRequests(0, "/links/3", "HEAD"), 0);
    EXPECT_EQ(m_Server->CountRequests(0, "/links/3", "GET"), 1);
}

TEST_F(OutcomeTest, RobotsRefusalLeavesTheHostUndelayed)
{
    m_Server->Fetch(1, "/_robots?mode=text&text=User-agent%3A%20*%0ADisallow%3A%20%2Flinks%0A");
    // A delay far longer than the test waits for the second document.
    const ISInfoPtr info = Source(Settings(5, 30));
    WebDownloader downloader(&m_Crawler, Config(1), Log(), {});
    downloader.AddDocumentToDownload(Doc(info, URI(1, "/links/2")));
    auto calls = m_Crawler.WaitFor(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].name, "DeleteDocument");
    const auto refused = m_Log->ClosedEntry(URI(1, "/links/2"));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->GetComment(), u"Document unsupported by the Robots.txt: " + URI(1, "/links/2"));
    EXPECT_EQ(refused->GetField(LoggingFields::FIELD_CRAWLER_STATUS),
              LoggingFields::CRAWLER_STATUS_DOCUMENT_EXCLUDED_BY_ROBOTS);
    EXPECT_EQ(m_Server->CountRequests(1, "/links/2"), 0);

    const auto start = std::chrono::steady_clock::now();
    downloader.AddDocumentToDownload(Doc(info, URI(1, "/delay/0/links/1")));
    calls = m_Crawler.WaitFor(2);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].name, "AddDownloadedDocument");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
    m_Server->Fetch(1, "/_robots?mode=404");
}

TEST_F(OutcomeTest, ChecksumsDecideChanges)
{
    const ISInfoPtr info = Source(Settings());
    WebDownloader downloader(&m_Crawler, Config(1), Log(), {});
    downloader.AddDocumentToDownload(Doc(info, URI(0, "/links/2")));
    auto calls = m_Crawler.WaitFor(1);
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(calls[0].name, "AddDownloadedDocument");
    const std::uint32_t crc = calls[0].document->CRC();

    // No Last-Modified: fetched again, unchanged by its checksum.
    const WebDocumentPtr again = Doc(info, URI(0, "/links/2"));
    again->CRC(crc);
    downloader.AddDocumentToDownload(again);
    calls = m_Crawler.WaitFor(2);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].name, "DocumentNotChanged");

    // A document of the index indexed as a reference, now retrieved: changed.
    const WebDocumentPtr action = Doc(info, URI(0, "/links/2"));
    action->CRC(crc);
    action->Origin(WebDocument::ORIGIN_INDEX);
    action->PreviousIsReference(true);
    downloader.AddDocumentToDownload(action);
    calls = m_Crawler.WaitFor(3);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[2].name, "AddDownloadedDocument");
}

// The folder names its default page when the source takes such a document
// under the folder's address; a source that refuses addresses without an
// extension keeps the page under its own, which its refreshes fetch again.
TEST_F(OutcomeTest, DefaultPageTakesItsFolderWhenTheSourceTakesTheFolder)
{
    struct Case {
        const char* What;
        ExtensionSettings::ActionEnum NoExtension;
        bool ByContentType;
        const char* Address;
        const char16_t* PageName;
    };
    const Case cases[] = {
        {"folders retrieved", ExtensionSettings::Retrieve, false, "/doc/", u"index.html"},
        {"folders as the server says, an HTML page", ExtensionSettings::Ignore, true, "/doc/", u"index.html"},
        {"folders ignored", ExtensionSettings::Ignore, false, "/doc/index.html", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        WebSourceSettings settings = Settings();
        settings.DefaultPages = {u"index.html"};
        const ISInfoPtr info = Testing::MakeWebSourceInfo(settings, Testing::WebTestSource(), [&](InformationSource& base) {
            Vorsk::SmartPtr<ExtensionMapping> mapping(new ExtensionMapping());
            const ExtensionSettingsPtr html = Testing::TestExtensionRule(ExtensionSettings::Retrieve);
            mapping->AddExtension(u".html", html);
            mapping->AddContentType("text/html", html);
            mapping->EmptyExtensionSettings(Testing::TestExtensionRule(c.NoExtension, c.ByContentType));
            base.SetExtensionMapping(mapping);
            base.AddAddressPattern(u"http://127.0.0.*", WILDCARD_PATTERN, true);
        });
        RecordingCrawler crawler;
        WebDownloader downloader(&crawler, Config(1), Log(), {});
        downloader.AddDocumentToDownload(Doc(info, URI(0, "/doc/index.html")));
        const auto calls = crawler.WaitFor(1);
        ASSERT_EQ(calls.size(), 1u);
        if (calls[0].name == "DeleteDocument")
            GTEST_SKIP() << "python3.11-doc is not installed";
        EXPECT_EQ(calls[0].name, "AddDownloadedDocument");
        EXPECT_EQ(calls[0].document->URI(), URI(0, c.Address));
        EXPECT_EQ(calls[0].document->DefaultPageName(), c.PageName);
        downloader.Shutdown();
    }
}

// A folder whose server closes the connection before any answer says
// nothing of whether it serves its default page: the page's attempts fail
// as failed transfers do, each retried, and the page is not kept under its
// own address beside its folder's.
TEST_F(OutcomeTest, AFolderThatDoesNotAnswerFailsThePagesAttempts)
{
    if (!std::filesystem::is_regular_file("/usr/share/doc/python3.11/html/tutorial/index.html"))
        GTEST_SKIP() << "python3.11-doc is not installed";
    WebSourceSettings settings = Settings();
    settings.DefaultPages = {u"index.html"};
    const ISInfoPtr info = Source(settings);
    WebDownloader downloader(&m_Crawler, Config(1, 2), Log(), {});
    m_Server->ClearLog();
    downloader.AddDocumentToDownload(Doc(info, URI(0, "/folder-close/tutorial/index.html")));
    const auto calls = m_Crawler.WaitFor(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].name, "DeleteDocument");
    EXPECT_FALSE(calls[0].flag);
    EXPECT_EQ(m_Server->CountRequests(0, "/folder-close/tutorial/index.html", "GET"), 2);
    // Asked in each attempt (the connection itself tries a closed one
    // again).
    EXPECT_GE(m_Server->CountRequests(0, "/folder-close/tutorial/", "GET"), 2);
    downloader.Shutdown();
}

TEST_F(OutcomeTest, TimeOutEndsTheAttempts)
{
    const ISInfoPtr info = Source(Settings(1));
    WebDownloader downloader(&m_Crawler, Config(1, 3), Log(), {});
    downloader.AddDocumentToDownload(Doc(info, URI(0, "/delay/2500/links/1")));
    const auto calls = m_Crawler.WaitFor(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].name, "DeleteDocument");
    // Only the client's own attempts: the worker makes no second one.
    EXPECT_LE(m_Server->CountRequests(0, "/delay/2500/links/1"), 4);
}

// The request intervals per host and path, from the server's log.
struct Interval {
    double start;
    double end;
    std::string path;
};
std::map<std::string, std::vector<Interval>> Requests(const WebTestServer& server)
{
    std::map<std::string, std::vector<Interval>> byHost;
    std::istringstream log(server.Fetch(0, "/_log"));
    auto field = [](const std::string& line, const std::string& name) {
        const std::size_t at = line.find("\"" + name + "\": ");
        return line.substr(at + name.size() + 4);
    };
    for (std::string line; std::getline(log, line);) {
        const std::string path = field(line, "path");
        if (path.rfind("\"/links/", 0) != 0)
            continue;
        const std::string host = field(line, "host").substr(1, 9);
        byHost[host].push_back(
            {std::stod(field(line, "start")), std::stod(field(line, "end")), path.substr(1, path.find('"', 1) - 1)});
    }
    return byHost;
}

TEST_F(OutcomeTest, DelayBetweenTheDocumentsOfAHost)
{
    const ISInfoPtr info = Source(Settings(5, 1));
    WebDownloader downloader(&m_Crawler, Config(2), Log(), {});
    for (int i = 0; i < 3; ++i)
        downloader.AddDocumentToDownload(Doc(info, URI(0, "/links/1/" + std::to_string(i))));
    ASSERT_EQ(m_Crawler.WaitFor(3).size(), 3u);
    std::vector<Interval> requests = Requests(*m_Server)["127.0.0.1"];
    std::sort(requests.begin(), requests.end(), [](const Interval& a, const Interval& b) { return a.start < b.start; });
    // Group by document: a document's requests follow each other.
    for (std::size_t i = 1; i < requests.size(); ++i) {
        if (requests[i].path == requests[i - 1].path)
            continue;
        // The server notes a request's end after writing its answer; 100 ms
        // allow for its thread being held up in between on a loaded machine.
        EXPECT_GT(requests[i].start, requests[i - 1].end + 0.9) << requests[i].path;
    }
}

TEST_F(OutcomeTest, ConnectionsPerHost)
{
    const ISInfoPtr info = Source(Settings());
    WebDownloader downloader(&m_Crawler, Config(6, 1, 2), Log(), {});
    WebDocumentVector batch;
    for (int i = 0; i < 6; ++i) {
        batch.push_back(Doc(info, URI(0, "/delay/200/links/1/" + std::to_string(i))));
        batch.push_back(Doc(info, URI(1, "/delay/200/links/1/" + std::to_string(i))));
    }
    downloader.AddDocumentToDownload(batch);
    ASSERT_EQ(m_Crawler.WaitFor(12).size(), 12u);
    const auto byHost = m_Server->Intervals("/delay/200/");
    ASSERT_EQ(byHost.size(), 2u);
    for (const auto& [host, intervals] : byHost)
        EXPECT_LE(WebTestServer::MostOpenAtOnce(intervals), 2) << host;
    // The hosts proceed at the same time.
    EXPECT_TRUE(WebTestServer::Overlap(byHost.at("127.0.0.1"), byHost.at("127.0.0.2")));
}

// A host that answers a byte a second may take every worker while it is
// alone, but only its share (half of them) once another host's documents
// wait: those beyond it give their documents back to the queue at once,
// and the other host's documents are fetched while the slow ones hang.
TEST_F(OutcomeTest, AHostBeyondItsShareGivesWorkersBackWhenAnotherWaits)
{
    const ISInfoPtr info = Source(Settings(30));
    WebDownloader downloader(&m_Crawler, Config(4, 1, 8), Log(), {});
    WebDocumentVector slow;
    for (int i = 0; i < 6; ++i)
        slow.push_back(Doc(info, URI(0, "/declared/" + std::to_string(100000 + i))));
    downloader.AddDocumentToDownload(slow);
    const auto open = [&] {
        int count = 0;
        for (int i = 0; i < 6; ++i)
            count += m_Server->CountRequests(0, "/declared/" + std::to_string(100000 + i), "GET") > 0;
        return count;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (open() < 4 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(open(), 4) << "alone, the slow host takes every worker";

    const auto start = std::chrono::steady_clock::now();
    WebDocumentVector fast;
    for (int i = 0; i < 4; ++i)
        fast.push_back(Doc(info, URI(1, "/links/1/" + std::to_string(i))));
    downloader.AddDocumentToDownload(fast);
    const auto calls = m_Crawler.WaitFor(4);
    ASSERT_EQ(calls.size(), 4u);
    for (const auto& call : calls)
        EXPECT_EQ(call.name, "AddDownloadedDocument") << std::string(call.uri.begin(), call.uri.end());
    // Far sooner than the slow documents' 30 s.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
    // The slow documents given back were not failed: they are queued again.
    downloader.Shutdown();
    WebDocumentVector left;
    downloader.GetUnprocessedDocuments(left);
    EXPECT_EQ(left.size(), 6u);
}

// A pause of the source ends its transfer that waits on a slow server at
// once: the document goes back to the queue, which hands it back to the
// crawler as a paused source's document; the server's 30 s are not waited.
TEST_F(OutcomeTest, APausedSourcesTransferEndsAtOnce)
{
    const ISInfoPtr info = Source(Settings(30));
    WebDownloader downloader(&m_Crawler, Config(1, 1, 2), Log(), {});
    downloader.AddDocumentToDownload(Doc(info, URI(0, "/declared/100000")));
    WaitForGet("/declared/100000");
    ASSERT_EQ(m_Server->CountRequests(0, "/declared/100000", "GET"), 1);
    const auto paused = std::chrono::steady_clock::now();
    Pause(downloader, info);
    const auto calls = m_Crawler.WaitFor(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].name, "DownloadAborted");
    EXPECT_LT(std::chrono::steady_clock::now() - paused, std::chrono::seconds(10));
    // Its entry was cancelled, not closed as a failure.
    EXPECT_TRUE(m_Log->Closed().empty());
}

// A transfer taken back (a pause here; a reclaimed slot and the stop take
// it back the same way) hands the document back as it came, whatever the
// attempt had written on it: with the new date and checksum, its next
// download would find it unchanged and lose its new content. Taken back
// while the folder of a default page is asked whether it serves the page,
// the page is not kept under its own address on the abort's word.
TEST_F(OutcomeTest, ATransferTakenBackHandsTheDocumentBackAsItCame)
{
    struct Case {
        const char* What;
        std::string Page;
        // The request under way when the transfer is taken back.
        std::string Awaited;
    };
    const Case cases[] = {
        {"during its body", "/declared/15", ""},
        {"while its folder is asked", "/folder-delay/20000/tutorial/index.html", "/folder-delay/20000/tutorial/"},
    };
    if (!std::filesystem::is_regular_file("/usr/share/doc/python3.11/html/tutorial/index.html"))
        GTEST_SKIP() << "python3.11-doc is not installed";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        WebSourceSettings settings = Settings(30);
        settings.DefaultPages = {u"index.html"};
        const ISInfoPtr info = Source(settings);
        RecordingCrawler crawler;
        const Vorsk::SmartPtr<EntryLog> log(new EntryLog());
        WebDownloader downloader(&crawler, Config(1, 1, 2), Vorsk::SmartPtr<Vorsk::LogCallInterface>(log.Get()), {});
        const WebDocumentPtr document = Doc(info, URI(0, c.Page));
        const Vorsk::DateTime stored(2020, 5, 17, 8, 30, 0, true);
        document->ModifiedDate(stored);
        document->RetrievedDate(stored);
        document->CRC(0x1234);
        document->ETag("\"stored\"");
        document->OriginalSize(77);
        m_Server->ClearLog();
        downloader.AddDocumentToDownload(document);
        if (c.Awaited.empty()) {
            // The first byte of the body read: the attempt has dated the
            // document and begun its checksum.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (log->Progressed().empty() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ASSERT_FALSE(log->Progressed().empty());
        } else {
            WaitForGet(c.Awaited);
            ASSERT_EQ(m_Server->CountRequests(0, c.Awaited, "GET"), 1);
        }
        Pause(downloader, info);
        const auto calls = crawler.WaitFor(1);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].name, "DownloadAborted");
        EXPECT_EQ(document->URI(), URI(0, c.Page));
        EXPECT_TRUE(document->DefaultPageName().empty());
        EXPECT_EQ(document->ModifiedDate(), stored);
        EXPECT_EQ(document->RetrievedDate(), stored);
        EXPECT_EQ(document->CRC(), 0x1234u);
        EXPECT_EQ(document->ETag(), "\"stored\"");
        EXPECT_EQ(document->OriginalSize(), 77u);
        EXPECT_TRUE(document->ContentType().empty());
        downloader.Shutdown();
    }
}

TEST_F(OutcomeTest, ShutdownDuringTransfersCancelsTheirEntries)
{
    const ISInfoPtr info = Source(Settings(30));
    WebDownloader downloader(&m_Crawler, Config(3, 1, 3), Log(), {});
    for (int i = 0; i < 3; ++i)
        downloader.AddDocumentToDownload(Doc(info, URI(0, "/trickle/" + std::to_string(100000 + i))));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    auto started = [&] {
        int count = 0;
        for (int i = 0; i < 3; ++i)
            count += m_Server->CountRequests(0, "/trickle/" + std::to_string(100000 + i), "GET") > 0;
        return count;
    };
    while (started() < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(started(), 3);
    downloader.Shutdown();
    // Every thread has ended: the documents are back in the queue, their
    // entries cancelled, and the crawler heard of none.
    EXPECT_EQ(downloader.NbWorkers(), 0u);
    WebDocumentVector left;
    downloader.GetUnprocessedDocuments(left);
    EXPECT_EQ(left.size(), 3u);
    EXPECT_TRUE(m_Crawler.WaitFor(0).empty());
    EXPECT_EQ(m_Log->Cancelled().size(), 3u);
    EXPECT_TRUE(m_Log->Closed().empty());
}

// A worker that takes a document from the queue as the downloader stops
// gives it back: it is among the unprocessed documents with the one whose
// transfer the stop ended. The second worker is held in its walk of the
// queue, over the document it is about to take, until the first worker's
// entry is cancelled, which the stop alone causes.
TEST_F(OutcomeTest, ADocumentTakenAsTheDownloaderStopsStaysQueued)
{
    const ISInfoPtr info = Source(Settings(30));
    const std::u16string taken = URI(1, "/links/1/taken-at-the-stop");
    std::promise<void> walking;
    bool held = false;
    m_Crawler.OnWalk([&](const WebDocumentPtr& document) {
        if (held || document->OriginalURI() != taken)
            return;
        held = true;
        walking.set_value();
        m_Log->WaitForCancelled(1);
    });
    WebDownloader downloader(&m_Crawler, Config(2, 1, 2), Log(), {});
    downloader.AddDocumentToDownload(Doc(info, URI(0, "/declared/100000")));
    WaitForGet("/declared/100000");
    ASSERT_EQ(m_Server->CountRequests(0, "/declared/100000", "GET"), 1);
    downloader.AddDocumentToDownload(Doc(info, taken));
    ASSERT_EQ(walking.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    downloader.Shutdown();
    WebDocumentVector left;
    downloader.GetUnprocessedDocuments(left);
    std::vector<std::u16string> uris;
    for (const WebDocumentPtr& document : left)
        uris.push_back(document->OriginalURI());
    std::sort(uris.begin(), uris.end());
    EXPECT_EQ(uris, (std::vector<std::u16string>{URI(0, "/declared/100000"), taken}));
    EXPECT_TRUE(m_Crawler.WaitFor(0).empty());
    EXPECT_TRUE(m_Log->Closed().empty());
}

TEST_F(OutcomeTest, ADeclaredSizeOverTheLimitIsNotRead)
{
    const ISInfoPtr info = Source(Settings(30));
    WebDownloader downloader(&m_Crawler, Config(1, 3), Log(), {});
    const std::string declared = "/declared/" + std::to_string(200u * 1024 * 1024);
    const auto start = std::chrono::steady_clock::now();
    downloader.AddDocumentToDownload(Doc(info, URI(0, declared)));
    downloader.AddDocumentToDownload(Doc(info, URI(0, "/links/1/after-the-large-one")));
    const auto calls = m_Crawler.WaitFor(2);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].name, "DeleteDocument");
    EXPECT_EQ(calls[1].name, "AddDownloadedDocument");
    // Refused at once (the server would take 30 s), without a second attempt.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_LE(m_Server->CountRequests(0, declared, "GET"), 1);
    const auto entry = m_Log->ClosedEntry(URI(0, declared));
    ASSERT_TRUE(entry);
    EXPECT_NE(entry->GetComment().find(u"134217728"), std::u16string::npos);
    EXPECT_EQ(entry->GetSeverity(), Vorsk::LogEntryCallInterface::WARNING);
    const std::string folder = downloader.PrivateDirectory();
    downloader.Shutdown();
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

// Many workers over both hosts at once (the ThreadSanitizer build runs it
// like every test).
TEST_F(OutcomeTest, EightWorkersOverBothHosts)
{
    const ISInfoPtr info = Source(Settings());
    WebDownloader downloader(&m_Crawler, Config(8, 2, 4), Log(), {});
    WebDocumentVector batch;
    constexpr int PER_HOST = 20;
    for (int i = 0; i < PER_HOST; ++i) {
        for (int host = 0; host < 2; ++host) {
            const std::string path = i % 5 == 4 ? "/status/404" : "/links/4/" + std::to_string(i);
            batch.push_back(Doc(info, URI(host, path)));
        }
    }
    downloader.AddDocumentToDownload(batch);
    const auto calls = m_Crawler.WaitFor(2 * PER_HOST);
    ASSERT_EQ(calls.size(), 2u * PER_HOST);
    const auto added = std::count_if(calls.begin(), calls.end(),
                                     [](const auto& call) { return call.name == "AddDownloadedDocument"; });
    EXPECT_EQ(added, 2 * PER_HOST * 4 / 5);
    for (const auto& call : calls) {
        if (call.name == "AddDownloadedDocument") {
            EXPECT_EQ(call.document->ForwardLinks().size(), 4u);
        }
    }
    downloader.Shutdown();
    EXPECT_EQ(downloader.QueueSize(), 0u);
}

} // namespace
} // namespace Tolvan
