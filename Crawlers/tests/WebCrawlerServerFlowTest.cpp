// The document flow against the test web server: the checksum of a handed-in
// document against the download workers' running checksum, the access
// rights of pages whose files a source maps, and the bound on the addresses
// a refresh queues from a site that makes up new ones on every page.

#include <Crawlers/WebCrawler.h>

#include "RecordingWebCrawler.h"
#include "WebCrawlerTestSupport.h"
#include "WebTestServer.h"

#include <CommandDispatcher/AddCommand.h>
#include <CommandDispatcher/CommandWithDocument.h>
#include <VorskSecurity/VorskNetworkID.h>
#include <VorskSecurity/VorskSecurityID.h>
#include <VorskSecurity/VorskSecurityIDCache.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace Tolvan {
namespace WebCrawlerServerFlowTesting {

using namespace Testing;

// Runs crawls and downloads against a local web server and reads the results from the commands
// pending in the dispatcher. Each test builds its own crawler with MakeCrawler, because the limits
// differ, and registers one source under KEY. The checksum test never starts the crawler: a
// separate downloader fetches the pages, which are then handed in. The other two start it, refresh
// the source and poll Idle before they look at any result.
constexpr SourceKey KEY(1, 1, 1);

class ServerFlowTest : public CrawlerFixture {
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
        // TearDown also runs when SetUp has skipped the test, and then there is no crawler.
        // Otherwise Shutdown comes before the reference is dropped.
        if (m_Crawler)
            m_Crawler->Shutdown();
        m_Crawler = Vorsk::SmartPtr<WebCrawler>();
    }
    void MakeCrawler(const WebCrawlerLimits& limits = WebCrawlerLimits())
    {
        m_Crawler = MakeWebCrawler(&m_Dispatcher, Config(3, 2), Log(), limits);
    }
    // Widens the path character by character, which is right only for ASCII paths.
    std::u16string URI(const std::string& path) const { return m_Server->WideBase(0) + std::u16string(path.begin(), path.end()); }
    // The document of the add command of `uri` (key form); null when none.
    Vorsk::SmartPtr<Document> Added(const std::u16string& uri) const
    {
        for (const CommandPtr& command : m_Dispatcher.Commands()) {
            if (command->GetType() == Command::ADD && command->GetURI() == uri)
                return static_cast<CommandWithDocument&>(*command).GetDocument();
        }
        return {};
    }
    bool Idle() const
    {
        const ISInfoPtr info = m_Crawler->GetISInfo(KEY);
        return !info.IsNull() && info->state == ISInfo::Idle;
    }

    WebTestServer* m_Server = nullptr;
    PendingIndexDispatcher m_Dispatcher;
    Vorsk::SmartPtr<WebCrawler> m_Crawler;
};

TEST_F(ServerFlowTest, AHandedInDocumentHasTheChecksumOfItsDownload)
{
    MakeCrawler();
    SourceSpec spec;
    spec.key = KEY;
    m_Crawler->AddSource(MakeHandedSource(spec, m_DB.get()));
    const ISInfoPtr info = m_Crawler->GetISInfo(KEY);
    // Pages read in pieces by a worker: one of 5000 links (a few hundred
    // KiB, spilled past the worker's memory) and the large index of the
    // Python documentation when it is installed.
    RecordingCrawler recorder;
    WebDownloader downloader(&recorder, TestDownloaderConfig(1, 2, m_Scratch.Path()), {}, {});
    std::vector<std::string> paths = {"/links/5000"};
    if (std::filesystem::exists("/usr/share/doc/python3.11/html/genindex-all.html"))
        paths.push_back("/doc/genindex-all.html");
    for (std::size_t i = 0; i < paths.size(); ++i)
        downloader.AddDocumentToDownload(
            WebDocumentPtr(new WebDocument(URI(paths[i]), Vorsk::DateTime(), info, 0, 0, 1)));
    const auto calls = recorder.WaitFor(paths.size());
    ASSERT_EQ(calls.size(), paths.size());
    for (const auto& call : calls) {
        ASSERT_EQ(call.name, "AddDownloadedDocument");
        const WebDocumentPtr& downloaded = call.document;
        // Guards the point of the test: a small page would not show that a checksum built up piece
        // by piece matches.
        EXPECT_GT(downloaded->OriginalSize(), 200000u);
        // Forced, so that an add command follows whatever is already known about the address.
        m_Crawler->AddDocument(Vorsk::SmartPtr<Document>(downloaded.Get()), "text/html", false, true, false);
        const Vorsk::SmartPtr<Document> added = Added(downloaded->KeyURI());
        ASSERT_FALSE(added.IsNull());
        EXPECT_EQ(added->CRC(), downloaded->CRC()) << Vorsk::Testing::Utf8(downloaded->URI());
        // Two empty documents would have equal checksums too; this rules that out.
        EXPECT_NE(added->CRC(), 0xFFFFFFFFu);
    }
}

TEST_F(ServerFlowTest, MappedPagesTakeTheRightsOfTheirFiles)
{
    const std::filesystem::path site = m_Scratch.File("site");
    std::filesystem::create_directories(site);
    // The files' readers are those who may pass the folders above them too.
    std::filesystem::permissions(m_Scratch.Path(), std::filesystem::perms(0755));
    // The first three links are relative and stay under /files/. The last starts at the root and
    // so leaves the mapped part of the site.
    std::ofstream(site / "index.html") << "<html><body><a href=\"a.html\">a</a> <a href=\"b.html\">b</a> "
                                          "<a href=\"sub/c.html\">c</a> <a href=\"/links/1\">outside</a></body></html>";
    std::ofstream(site / "a.html") << "<html><body>a</body></html>";
    std::ofstream(site / "b.html") << "<html><body>b</body></html>";
    // Served, but mapped to a folder that is not there.
    std::filesystem::create_directories(site / "sub");
    std::ofstream(site / "sub" / "c.html") << "<html><body>c</body></html>";
    // The order matters: on a file with an access list, chmod sets the mask, so a chmod 600 after
    // setfacl would take away the right just given to the named user. The result is true only if
    // both commands succeed.
    const auto acl = [&](const char* name, const char* entries) {
        const std::string path = (site / name).string();
        return std::system(("chmod 600 '" + path + "' && setfacl -m '" + entries + "' '" + path + "' 2>/dev/null")
                               .c_str()) == 0;
    };
    // Each file gets a different reader, so rights taken from the wrong file would show.
    if (!acl("a.html", "u:nobody:r") || !acl("b.html", "u:daemon:r"))
        GTEST_SKIP() << "no POSIX access lists here";
    m_Server->Fetch(0, "/_files?path=" + site.string());

    MakeCrawler();
    SourceSpec spec;
    spec.key = KEY;
    spec.startingURIs = {URI("/files/index.html")};
    spec.crawlingDepth = 2;
    const std::string folder = site.string();
    const std::string gone = m_Scratch.File("gone");
    // The address of c.html begins with both prefixes. The second mapping decides: the log is
    // expected to name c.html under the missing folder, not the real file in site/sub.
    spec.settings.URIToFileMappings = {{URI("/files/"), std::u16string(folder.begin(), folder.end())},
                                       {URI("/files/sub/"), std::u16string(gone.begin(), gone.end())}};
    m_Crawler->AddSource(MakeHandedSource(spec, m_DB.get()));
    m_Crawler->Start(false);
    m_Crawler->RefreshSource(KEY, false);
    ASSERT_TRUE(WaitUntil([&] { return Idle(); }, 60));

    const std::u16string& machine = VorskSecurity::SecurityID::GetComputerName();
    const auto user = [&](const std::u16string& name) {
        return VorskSecurity::NetworkID(VorskSecurity::SecurityIDCache::CreateSecurityID(name, machine), machine);
    };
    const VorskSecurity::NetworkID world(
        VorskSecurity::SecurityIDCache::CreateSecurityID(VorskSecurity::SecurityID::World), machine);
    // A missing document gives empty rights, the same as a document no one may read. A check for
    // empty rights therefore has to make sure first that the document was added, as is done for
    // c.html.
    const auto rights = [&](const std::string& path) {
        std::u16string uri = URI(path);
        const Vorsk::SmartPtr<Document> document = Added(MemoryIndexDispatcher::Fold(uri, false));
        return document.IsNull() ? SecurityAccess() : document->DocumentSecurity();
    };
    const SecurityAccess a = rights("/files/a.html");
    EXPECT_EQ(a.Allowed.count(user(u"nobody")), 1u);
    EXPECT_EQ(a.Allowed.count(user(u"daemon")), 0u);
    // Mode 600 gives others nothing, so the world identity must not appear beside the named
    // reader.
    EXPECT_EQ(a.Allowed.count(world), 0u);
    const SecurityAccess b = rights("/files/b.html");
    EXPECT_EQ(b.Allowed.count(user(u"daemon")), 1u);
    EXPECT_EQ(b.Allowed.count(user(u"nobody")), 0u);
    // Outside the mapping: the world identity.
    EXPECT_EQ(rights("/links/1").Allowed, SecurityAccess::IdentitySet{world});
    // Mapped to a file whose rights cannot be read: no one, and the log
    // says why.
    ASSERT_FALSE(Added(MemoryIndexDispatcher::Fold(URI("/files/sub/c.html"), false)).IsNull());
    const SecurityAccess c = rights("/files/sub/c.html");
    EXPECT_TRUE(c.Allowed.empty());
    EXPECT_TRUE(c.Denied.empty());
    const auto why = m_Log->WithComment(u"could not be read");
    // Just one entry: only c.html has a mapped file that cannot be read.
    ASSERT_EQ(why.size(), 1u);
    const std::u16string text = why[0]->GetComment();
    EXPECT_NE(text.find(URI("/files/sub/c.html")), std::u16string::npos) << Vorsk::Testing::Utf8(text);
    EXPECT_NE(text.find(std::u16string(gone.begin(), gone.end()) + u"/c.html"), std::u16string::npos)
        << Vorsk::Testing::Utf8(text);
}

TEST_F(ServerFlowTest, ASiteThatMakesUpAddressesStopsAtTheLimit)
{
    WebCrawlerLimits limits;
    limits.maxQueuedURIs = 40;
    MakeCrawler(limits);
    SourceSpec spec;
    spec.key = KEY;
    spec.settings.ConnectionTimeout = 10;
    spec.startingURIs = {URI("/gen/300")};
    m_Crawler->AddSource(MakeHandedSource(spec, m_DB.get()));
    m_Crawler->Start(false);
    m_Crawler->RefreshSource(KEY, false);
    std::size_t most = 0;
    ASSERT_TRUE(WaitUntil(
        [&] {
            // Samples the queue at each poll, so a short peak between two polls can be missed. The
            // count of indexed addresses below does not depend on timing.
            most = std::max(most, ReadTables(*m_Crawler, KEY).toDownload.size());
            return Idle();
        },
        120));
    EXPECT_LE(most, 40u);
    // Without this, a queue that was never seen filled would satisfy the upper bound as well.
    EXPECT_GT(most, 0u);
    // The starting page and the 40 addresses it queued, nothing beyond.
    EXPECT_EQ(m_Dispatcher.URIs(KEY).size(), 41u);
    // Logged once for the refresh, not once for each address turned away.
    EXPECT_EQ(m_Log->WithComment(u"reached its limit of 40 addresses").size(), 1u);
}

} // namespace WebCrawlerServerFlowTesting
} // namespace Tolvan
