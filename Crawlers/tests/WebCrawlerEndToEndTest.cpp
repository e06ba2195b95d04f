// Web sites crawled end to end against the test web server: a copy of the
// Python documentation (python3.11-doc) crawled from its index page and
// checked against the reference link extractor, a crawling depth, a later
// refresh after files were touched and deleted, pause, resume and stop in
// mid-crawl, and two sources on two hosts side by side.
//
// CI crawls a trimmed copy (the index page, the tutorial and the static
// files); under KYTO_SOAK=1 the whole documentation.

#include <Crawlers/WebCrawler.h>

#include "VorskSoak.h"
#include "WebCrawlerTestSupport.h"
#include "WebTestServer.h"

#include <CommandDispatcher/Command.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace Tolvan {
namespace WebCrawlerEndToEndTesting {

using namespace Testing;
namespace fs = std::filesystem;

constexpr SourceKey KEY(1, 1, 1);
constexpr SourceKey SECOND(1, 1, 2);
constexpr const char* DOC_ROOT = "/usr/share/doc/python3.11/html";

class EndToEndTest : public CrawlerFixture {
protected:
    void SetUp() override
    {
        m_Server = WebTestServer::Ready();
        if (m_Server == nullptr)
            GTEST_SKIP() << "the test web server did not start (python3)";
        CrawlerFixture::SetUp();
    }
    void TearDown() override
    {
        if (m_Crawler)
            m_Crawler->Shutdown();
        m_Crawler = Vorsk::SmartPtr<WebCrawler>();
        if (m_Server != nullptr)
            m_Server->Fetch(0, "/_robots?mode=404");
    }
    void MakeCrawler(std::uint32_t retries = 2, std::uint32_t threads = 4, std::uint32_t connections = 4)
    {
        m_Crawler = MakeWebCrawler(&m_Dispatcher, Config(threads, connections, retries), Log());
        m_Crawler->Start(false);
    }
    // The folder the server's /files/ serves: a trimmed copy of the
    // documentation, or (soak) the documentation itself.
    bool ServeDocumentation(bool copy)
    {
        if (!fs::is_directory(DOC_ROOT))
            return false;
        m_Folder = DOC_ROOT;
        if (copy || !Vorsk::Testing::SoakRequested()) {
            m_Folder = m_Scratch.File("site");
            fs::create_directories(m_Folder);
            if (Vorsk::Testing::SoakRequested()) {
                fs::copy(DOC_ROOT, m_Folder, fs::copy_options::recursive);
            } else {
                fs::copy_file(fs::path(DOC_ROOT) / "index.html", fs::path(m_Folder) / "index.html");
                for (const char* part : {"tutorial", "_static"})
                    fs::copy(fs::path(DOC_ROOT) / part, fs::path(m_Folder) / part, fs::copy_options::recursive);
            }
        }
        m_Server->Fetch(0, "/_files?path=" + m_Folder);
        return true;
    }
    std::u16string Base(int host = 0) const { return m_Server->WideBase(host) + u"/files/"; }
    void AddSource(const SourceKey& key, const std::vector<std::u16string>& start, std::uint32_t depth = 0,
                   const std::u16string& pattern = u"")
    {
        SourceSpec spec;
        spec.key = key;
        spec.caseSensitive = true;
        spec.crawlingDepth = depth;
        spec.startingURIs = start;
        spec.allowed = {pattern.empty() ? Base() + u"*" : pattern};
        spec.settings.ConnectionTimeout = 10;
        spec.settings.MaxPathDepth = 30;
        spec.settings.MaxPathRepetition = 30;
        m_Crawler->AddSource(MakeHandedSource(spec, m_DB.get()));
    }
    bool Idle(const SourceKey& key = KEY) const { return m_Crawler->GetISInfo(key)->state == ISInfo::Idle; }
    // Refreshes and waits for the end.
    void Crawl(const SourceKey& key = KEY, bool force = false)
    {
        m_Crawler->RefreshSource(key, force);
        ASSERT_TRUE(WaitUntil([&] { return Idle(key); }, Vorsk::Testing::SoakRequested() ? 3600 : 120));
    }
    // reachable_pages.py over the server's request log.
    void ExpectTheReachablePages(std::uint32_t depth, const std::string& disallowed)
    {
        const std::string log = m_Scratch.File("requests.log");
        std::ofstream(log) << m_Server->Fetch(0, "/_log");
        const std::string base = m_Server->Base(0) + "/files/";
        const std::string report = m_Scratch.File("report.txt");
        const std::string command = std::string("python3 '") + CRAWLERS_TEST_SUPPORT + "/reachable_pages.py' '" +
                                    m_Folder + "' '" + base + "' index.html " + std::to_string(depth) + " '" +
                                    disallowed + "' '" + log + "' > '" + report + "' 2>&1";
        const int status = std::system(command.c_str());
        std::ifstream in(report);
        std::ostringstream text;
        text << in.rdbuf();
        EXPECT_EQ(status, 0) << text.str();
        std::printf("%s", text.str().substr(text.str().rfind('\n', text.str().size() - 2) + 1).c_str());
    }
    // The paths and statuses of the log's requests with `method`, on host 0.
    std::multimap<std::string, int> Answers(const std::string& method) const
    {
        std::multimap<std::string, int> answers;
        std::istringstream log(m_Server->Fetch(0, "/_log"));
        for (std::string line; std::getline(log, line);) {
            if (line.find("\"method\": \"" + method + "\"") == std::string::npos)
                continue;
            const std::size_t at = line.find("\"path\": \"") + 9;
            const std::size_t status = line.find("\"status\": ");
            answers.emplace(line.substr(at, line.find('"', at) - at),
                            status == std::string::npos ? 0 : std::atoi(line.c_str() + status + 10));
        }
        return answers;
    }
    // The paths of the log's requests with `method`, on host 0.
    std::multiset<std::string> Requests(const std::string& method) const
    {
        std::multiset<std::string> paths;
        std::istringstream log(m_Server->Fetch(0, "/_log"));
        for (std::string line; std::getline(log, line);) {
            if (line.find("\"method\": \"" + method + "\"") == std::string::npos)
                continue;
            const std::size_t at = line.find("\"path\": \"") + 9;
            paths.insert(line.substr(at, line.find('"', at) - at));
        }
        return paths;
    }

    WebTestServer* m_Server = nullptr;
    PendingIndexDispatcher m_Dispatcher;
    Vorsk::SmartPtr<WebCrawler> m_Crawler;
    std::string m_Folder;
};

TEST_F(EndToEndTest, TheDocumentationIsCrawledWithinItsScopeAndItsRobotsRules)
{
    if (!ServeDocumentation(false))
        GTEST_SKIP() << DOC_ROOT << " is missing (Debian package python3.11-doc)";
    const std::string disallowed = "/files/tutorial/classes";
    m_Server->Fetch(0, "/_robots?mode=text&text=User-agent%3A%20*%0ADisallow%3A%20%2Ffiles%2Ftutorial%2Fclasses%0A");
    MakeCrawler();
    AddSource(KEY, {Base() + u"index.html"});
    m_Server->ClearLog();
    Crawl();
    ExpectTheReachablePages(0, disallowed);
    // The index page and the tutorial's pages at least.
    EXPECT_GE(m_Dispatcher.URIs(KEY).size(), 18u);
}

TEST_F(EndToEndTest, ACrawlingDepthFetchesThePagesWithinItsLinks)
{
    if (!ServeDocumentation(true))
        GTEST_SKIP() << DOC_ROOT << " is missing (Debian package python3.11-doc)";
    MakeCrawler();
    AddSource(KEY, {Base() + u"index.html"}, 2);
    m_Server->ClearLog();
    Crawl();
    ExpectTheReachablePages(2, "");
}

TEST_F(EndToEndTest, ALaterRefreshFetchesTheTouchedPagesAndRemovesTheDeletedOnes)
{
    if (!ServeDocumentation(true))
        GTEST_SKIP() << DOC_ROOT << " is missing (Debian package python3.11-doc)";
    // One further attempt for a document the server cannot serve.
    MakeCrawler(1);
    AddSource(KEY, {Base() + u"index.html"});
    Crawl();
    const std::vector<std::u16string> indexed = m_Dispatcher.URIs(KEY);
    const std::u16string touchedA = Base() + u"tutorial/index.html";
    const std::u16string touchedB = Base() + u"tutorial/modules.html";
    const std::u16string deletedA = Base() + u"tutorial/errors.html";
    const std::u16string deletedB = Base() + u"_static/pygments.css";
    for (const std::u16string& uri : {touchedA, touchedB, deletedA, deletedB})
        ASSERT_TRUE(std::count(indexed.begin(), indexed.end(), uri) == 1) << Vorsk::Testing::Utf8(uri);
    const auto later = fs::file_time_type::clock::now() + std::chrono::hours(1);
    fs::last_write_time(fs::path(m_Folder) / "tutorial/index.html", later);
    fs::last_write_time(fs::path(m_Folder) / "tutorial/modules.html", later);
    fs::remove(fs::path(m_Folder) / "tutorial/errors.html");
    fs::remove(fs::path(m_Folder) / "_static/pygments.css");

    // Dates are seconds: the next refresh must start after every retrieval.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    m_Server->ClearLog();
    const std::size_t commandsBefore = m_Dispatcher.Commands().size();
    Crawl();
    // One request a page, no HEAD: a GET conditional on the stored copy's
    // date, which the server answers with a body only for the touched pages
    // and the starting page (queued with no date, so that its links are
    // followed again).
    EXPECT_EQ(Requests("HEAD"), std::multiset<std::string>());
    std::set<std::string> fetched;
    for (const auto& [path, status] : Answers("GET")) {
        if (path.rfind("/files/", 0) == 0 && status == 200)
            fetched.insert(path);
    }
    EXPECT_EQ(fetched, (std::set<std::string>{"/files/index.html", "/files/tutorial/index.html",
                                              "/files/tutorial/modules.html"}));
    std::size_t updates = 0;
    for (std::size_t i = commandsBefore; i < m_Dispatcher.Commands().size(); ++i)
        updates += m_Dispatcher.Commands()[i]->GetType() == Command::UPDATE ? 1 : 0;
    EXPECT_GE(updates, 2u);
    // The server says the deleted pages are not there (404): they leave the
    // index at this refresh.
    EXPECT_FALSE(m_Dispatcher.Holds(KEY, deletedA));
    EXPECT_FALSE(m_Dispatcher.Holds(KEY, deletedB));
    EXPECT_TRUE(m_Dispatcher.Holds(KEY, touchedA));
    EXPECT_EQ(m_Dispatcher.URIs(KEY).size(), indexed.size() - 2);
}

TEST_F(EndToEndTest, PauseResumeAndStopInMidCrawl)
{
    MakeCrawler(2, 3, 2);
    const std::u16string start = m_Server->WideBase(0) + u"/slow/100/20";
    AddSource(KEY, {start}, 0, m_Server->WideBase(0) + u"/slow/*");
    m_Crawler->RefreshSource(KEY, false);
    ASSERT_TRUE(WaitUntil([&] { return m_Dispatcher.URIs(KEY).size() >= 4; }));
    m_Crawler->PauseRefresh(KEY);
    EXPECT_EQ(m_Crawler->GetISInfo(KEY)->state, ISInfo::RefreshPaused);
    // The documents in flight end; the waiting ones go back to the queue.
    ASSERT_TRUE(WaitUntil([&] { return ReadTables(*m_Crawler, KEY).inProcess.empty(); }));
    const std::size_t whilePaused = m_Dispatcher.URIs(KEY).size();
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ(m_Dispatcher.URIs(KEY).size(), whilePaused);
    EXPECT_LT(whilePaused, 21u);
    EXPECT_FALSE(ReadTables(*m_Crawler, KEY).toDownload.empty());
    m_Crawler->ResumeRefresh(KEY);
    ASSERT_TRUE(WaitUntil([&] { return Idle(); }, 120));
    EXPECT_EQ(m_Dispatcher.URIs(KEY).size(), 21u);

    // A new refresh of a new site, stopped in its middle.
    const std::u16string other = m_Server->WideBase(0) + u"/slow/100/30";
    m_Crawler->ModifySource(MakeHandedSource(
        [&] {
            SourceSpec spec;
            spec.key = KEY;
            spec.caseSensitive = true;
            spec.startingURIs = {other};
            spec.allowed = {m_Server->WideBase(0) + u"/slow/*"};
            spec.settings.ConnectionTimeout = 10;
            return spec;
        }(),
        m_DB.get()));
    m_Crawler->RefreshSource(KEY, false);
    ASSERT_TRUE(WaitUntil([&] { return m_Dispatcher.URIs(KEY).size() >= 21 + 4; }));
    m_Crawler->StopRefresh(KEY);
    EXPECT_TRUE(Idle());
    EXPECT_TRUE(ReadTables(*m_Crawler, KEY).toDownload.empty());
    ASSERT_TRUE(WaitUntil([&] { return ReadTables(*m_Crawler, KEY).inProcess.empty(); }));
    const std::size_t stopped = m_Dispatcher.URIs(KEY).size();
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ(m_Dispatcher.URIs(KEY).size(), stopped);
    EXPECT_LT(stopped, 21u + 31u);
    m_DB->LockDB();
    EXPECT_EQ(m_DB->GetSourceInfo(KEY)->GetFirstRefreshInfoRecord()->GetStatus(), RefreshInfo::REFRESH_STOPPED);
    m_DB->UnlockDB();
}

TEST_F(EndToEndTest, TwoSourcesOnTwoHostsCrawlSideBySide)
{
    MakeCrawler(2, 6, 2);
    AddSource(KEY, {m_Server->WideBase(0) + u"/slow/200/12"}, 0, m_Server->WideBase(0) + u"/slow/*");
    AddSource(SECOND, {m_Server->WideBase(1) + u"/slow/200/12"}, 0, m_Server->WideBase(1) + u"/slow/*");
    m_Server->ClearLog();
    m_Crawler->RefreshSource(KEY, false);
    m_Crawler->RefreshSource(SECOND, false);
    ASSERT_TRUE(WaitUntil([&] { return Idle(KEY) && Idle(SECOND); }, 120));
    EXPECT_EQ(m_Dispatcher.URIs(KEY).size(), 13u);
    EXPECT_EQ(m_Dispatcher.URIs(SECOND).size(), 13u);

    const auto byHost = m_Server->Intervals("/slow/");
    ASSERT_EQ(byHost.size(), 2u);
    for (const auto& [host, intervals] : byHost)
        EXPECT_LE(WebTestServer::MostOpenAtOnce(intervals), 2) << host;
    EXPECT_TRUE(WebTestServer::Overlap(byHost.at("127.0.0.1"), byHost.at("127.0.0.2")));
}

} // namespace WebCrawlerEndToEndTesting
} // namespace Tolvan
