// Web sources crawled as a user has them crawled: a started instance with
// every real component (the web crawler, the command dispatcher converting
// through the conversion module program, the index container) over two
// sites that python's http.server serves on two ports of 127.0.0.1, each
// with its own robots.txt and its own source. A copy of the Python
// documentation (python3.11-doc) is each site: its folder index pages are
// linked as "folder/index.html" and served for "folder/" too.
//
// Two refreshes, with a page changed, a folder index page changed and a
// page removed on the server between them. After each, the indexed
// addresses of both sources equal a reference crawl of the same sites that
// honours their robots.txt (Crawlers/tests/support/reference_crawl.py, over
// python3-protego), each page once; after the second, the removed page is
// gone and the changed pages are found by their new words only.
//
// CI serves trimmed copies (the index page and a few folders); under
// KYTO_SOAK=1 the first site is the whole documentation.

#include "InstanceConversionModuleSupport.h"
#include "ReferenceCrawlSupport.h"
#include "InstanceSearchTestSupport.h"
#include "InstanceValidationSupport.h"

#include <InstanceHelper/RequestPerformQuery.h>
#include <InstanceHelper/ResultPerformQuery.h>

#include <CommandDispatcher/CommandDispatcher.h>
#include <CommandDispatcher/CommandDispatcherCore.h>
#include <CommandDispatcher/CommandSpooler.h>
#include <Converter/Converter.h>
#include <CrawlersEngine/CrawlersEngine.h>
#include <CrawlersEngine/SourceInfoDB.h>
#include <KeywordIndexEngine/KeywordIndexEngineContainer.h>

#include <ZorvoConverters/ZorvoProxyManager.h>
#include <ZorvoConverters/ZorvoProxyProcess.h>

#include <Platform/Utf8.h>

#include <VorskSoak.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace InstanceWebSourceTests {

namespace fs = std::filesystem;
using Tolvan::ConfigHelpers;
using Tolvan::Instance;
using Tolvan::InstanceTesting;

const char DOCUMENTATION[] = "/usr/share/doc/python3.11/html";
// Debian's interpreter, which python3-protego serves.
const char PYTHON[] = "/usr/bin/python3";
const Tolvan::SourceKey FIRST(3, 1, 1);
const Tolvan::SourceKey SECOND(3, 1, 2);
// As root the conversion module runs under this account.
const char MODULE_ACCOUNT[] = "nobody";
// The definitions' default pages of a source.
const char DEFAULT_PAGES[] = "index.html;index.htm;default.htm";

// The reference crawl beside the crawlers' other test scripts, found from
// the definitions document of the sources (Instance/config/Defaults.xml).
std::string ReferenceCrawlScript()
{
    return (fs::path(KYTO_INSTANCE_DEFAULTS).parent_path() / "../../Crawlers/tests/support/reference_crawl.py")
        .lexically_normal();
}

const ::testing::Environment* const CONVERSION_MODULE = ::testing::AddGlobalTestEnvironment(
    new Tolvan::Testing::ConversionModuleEnvironment(KYTO_CONVERTER, MODULE_ACCOUNT));

class InstanceWebSourceTest : public Tolvan::Testing::InstanceTest {
protected:
    void SetUp() override
    {
        InstanceTest::SetUp();
        if (!fs::is_directory(DOCUMENTATION))
            GTEST_SKIP() << DOCUMENTATION << " is missing (Debian package python3.11-doc)";
        if (std::system((std::string(PYTHON) + " -c 'import protego' 2>/dev/null").c_str()) != 0)
            GTEST_SKIP() << "no python3-protego for the reference crawl";
        m_FirstSite = m_Files.File("first");
        m_SecondSite = m_Files.File("second");
        if (Vorsk::Testing::SoakRequested())
            fs::copy(DOCUMENTATION, m_FirstSite, fs::copy_options::recursive);
        else
            CopyParts(m_FirstSite, {"tutorial", "howto", "faq", "_static"});
        CopyParts(m_SecondSite, {"tutorial", "faq", "_static"});
        // A word of its own in each folder index page of each site.
        for (const auto& [site, name] : FolderPages())
            Rewrite(site == 1 ? m_FirstSite + "/" + name + "index.html" : m_SecondSite + "/" + name + "index.html",
                    "</body>", "<p>" + FolderWord(site, name) + "</p></body>");
        // Each site refuses other pages: rules of one applied to the other
        // fetch what it refuses and miss what it allows.
        std::ofstream(m_FirstSite + "/robots.txt") << "User-agent: *\nDisallow: /tutorial/classes.html\n"
                                                      "Disallow: /faq/\n";
        std::ofstream(m_SecondSite + "/robots.txt") << "User-agent: *\nDisallow: /tutorial/\n";
        m_First = std::make_unique<ReferenceCrawl::SiteServer>(PYTHON, m_FirstSite);
        m_Second = std::make_unique<ReferenceCrawl::SiteServer>(PYTHON, m_SecondSite);
        ASSERT_TRUE(m_First->Started() && m_Second->Started()) << "python's http.server did not start";
        if (ZorvoConvertersNS::ProxyModuleProcess::SwitchesAccount())
            ::setenv("KYTO_CONVERT_USER", MODULE_ACCOUNT, 1);
    }
    void TearDown() override
    {
        m_Instance.Reset();
        if (ZorvoConvertersNS::ProxyManager* manager = Tolvan::Converter::SharedProxyManager())
            manager->Kill();
        m_First.reset();
        m_Second.reset();
        ::unsetenv("KYTO_CONVERT_USER");
        const std::string runtime = m_Runtime;
        InstanceTest::TearDown();
        std::system(("rm -rf '" + runtime + "'-convert-*").c_str());
    }

    // The folder index pages the robots rules allow: (site, folder).
    static std::vector<std::pair<int, std::string>> FolderPages()
    {
        return {{1, ""}, {1, "tutorial/"}, {1, "howto/"}, {2, ""}, {2, "faq/"}};
    }
    static std::string FolderWord(int site, const std::string& folder)
    {
        std::string word = "zqfolder" + std::string(site == 1 ? "one" : "two");
        for (const char c : folder)
            if (c != '/')
                word.push_back(c);
        return word;
    }
    // The documentation's index page and the named folders.
    static void CopyParts(const std::string& site, const std::vector<std::string>& folders)
    {
        fs::create_directories(site);
        fs::copy_file(fs::path(DOCUMENTATION) / "index.html", fs::path(site) / "index.html");
        for (const std::string& folder : folders)
            fs::copy(fs::path(DOCUMENTATION) / folder, fs::path(site) / folder, fs::copy_options::recursive);
    }

    static std::string Source(const std::string& id, const std::string& base)
    {
        Tolvan::Testing::SourceXml source;
        source.Id = id;
        source.Scheme = "web";
        source.Addresses = "<StartingAddress ID=\"1\"><Address value=\"" + base + "index.html\"/></StartingAddress>";
        source.Patterns =
            "<AddressPattern ID=\"1\"><Expression value=\"" + base + "*\"/><Allowed value=\"true\"/></AddressPattern>";
        source.Extra = "<IndexSecurity value=\"false\"/>";
        return source.Xml();
    }
    // Physical index 3, whose collection "Docs" (open to this test's
    // account) holds a web source for each site.
    std::string Sections() const
    {
        Tolvan::Testing::PhysicalIndexXml index;
        index.Collections = "<Collection ID=\"1\"><Name value=\"Docs\"/><AllowedUsers value=\"" +
                            Vorsk::Testing::Utf8(OwnAccount()) + "\"/><Sources>" +
                            Source("1", m_First->Base()) + Source("2", m_Second->Base()) + "</Sources></Collection>";
        return "<Converters><Converter ID=\"1\"><Name value=\"Local\"/><NumberOfThreads value=\"2\"/></Converter>"
               "</Converters><PhysicalIndexes>" +
               index.Xml(m_Files.File("slice")) + "</PhysicalIndexes>";
    }

    // Refreshes both sources and waits until both refreshes ended and the
    // dispatcher indexed all they handed it, then commits the index.
    void Crawl(Instance& instance)
    {
        const Vorsk::DateTime asked = Vorsk::DateTime::GetCurrentDateTime();
        const Vorsk::SmartPtr<Tolvan::CrawlersEngine> engine = InstanceTesting::CrawlersEngineOf(instance);
        for (const Tolvan::SourceKey& key : {FIRST, SECOND})
            engine->RefreshSource(key, false);
        const auto ended = [&](const Tolvan::SourceKey& key) {
            Tolvan::SourceInfoDB& db = engine->GetSourceInfoDB();
            db.LockDB();
            const Tolvan::SourceInfoDB::SourceInfoRecordPtr record = db.GetSourceInfo(key);
            const auto refresh = record.IsNull() ? Tolvan::SourceInfoDB::RefreshInfoRecordPtr()
                                                 : record->GetFirstRefreshInfoRecord();
            const bool done = !refresh.IsNull() && refresh->GetStatus() == Tolvan::RefreshInfo::REFRESH_ENDED &&
                              !(refresh->GetStartDate() < asked);
            db.UnlockDB();
            return done;
        };
        Tolvan::CommandDispatcher& dispatcher = InstanceTesting::RunningDispatcher(instance);
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::seconds(Vorsk::Testing::SoakRequested() ? 3600 : 600);
        while (!(ended(FIRST) && ended(SECOND) && dispatcher.GetCore().GetSpooler().PendingCount() == 0)) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the refreshes did not end";
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        InstanceTesting::ContainerOf(instance)->Flush();
        m_LastCrawl = Vorsk::DateTime::GetCurrentDateTime();
    }
    // Dates are whole seconds: a refresh revisits what was retrieved before
    // its start, so the next one starts in a later second.
    void WaitForTheNextSecond() const
    {
        while (!(m_LastCrawl < Vorsk::DateTime::GetCurrentDateTime()))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    // The addresses the index holds for both sources.
    static std::vector<std::string> Indexed(Instance& instance)
    {
        std::vector<std::string> uris;
        Tolvan::CommandDispatcher& dispatcher = InstanceTesting::RunningDispatcher(instance);
        for (const Tolvan::SourceKey& key : {FIRST, SECOND}) {
            std::u16string from;
            for (;;) {
                Tolvan::CommandDispatcherCallInterface::DocumentList list;
                std::u16string next;
                dispatcher.GetDocuments(key, from, true, 200, false, next, list);
                for (const auto& document : list)
                    uris.push_back(Platform::NarrowToUtf8(document->URI()));
                if (next.empty() || list.size() < 200)
                    break;
                from = next;
            }
        }
        std::sort(uris.begin(), uris.end());
        return uris;
    }
    // The reference crawl of both sites as they are now.
    std::vector<std::string> Reference() const
    {
        return ReferenceCrawl::Run(PYTHON, ReferenceCrawlScript(),
                                   {"Kyto", DEFAULT_PAGES, m_First->Base() + "index.html", m_First->Base(),
                                    m_Second->Base() + "index.html", m_Second->Base()},
                                   m_Files.File("reference.txt"));
    }
    // The addresses a query for `word` finds in "Docs".
    std::vector<std::string> Found(const std::u16string& word)
    {
        Tolvan::RequestPerformQuery request;
        request.Expression(word);
        request.Collections({u"Docs"});
        request.NumberOfResult(1000);
        request.PhysicalIndexID(3);
        const auto client = Connect(true);
        EXPECT_TRUE(client->SendRequest(Tolvan::InstanceMessages::PerformQuery, Tolvan::Testing::Encode(request)));
        Tolvan::ResultPerformQueryReader result;
        EXPECT_TRUE(Tolvan::Testing::ReadRecord(*client, result));
        EXPECT_FALSE(result.GetResultError().Error()) << Vorsk::Testing::Utf8(result.GetResultError().ErrorMessage());
        std::vector<std::string> addresses;
        for (const Tolvan::QueryResultPtr& entry : result.GetResultsV())
            addresses.push_back(entry->Document.GetURI());
        std::sort(addresses.begin(), addresses.end());
        return addresses;
    }

    // Replaces every `from` in the site's file by `to`.
    static void Rewrite(const std::string& file, const std::string& from, const std::string& to)
    {
        std::ifstream in(file, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        in.close();
        ASSERT_NE(text.find(from), std::string::npos) << file;
        for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    }

    std::string m_FirstSite;
    std::string m_SecondSite;
    std::unique_ptr<ReferenceCrawl::SiteServer> m_First;
    std::unique_ptr<ReferenceCrawl::SiteServer> m_Second;
    Vorsk::DateTime m_LastCrawl;
    // The conversion module converts in the program's one folder, made
    // before any test: the instance's documents use it too.
    static const Vorsk::Testing::ScratchDirectory& SharedCache()
    {
        return Tolvan::Testing::ConversionModuleFolder();
    }
    const Vorsk::Testing::ScratchDirectory& m_Cache = SharedCache();
};

TEST_F(InstanceWebSourceTest, TwoSitesAreIndexedAsAReferenceCrawlFindsThemThroughTwoRefreshes)
{
    WriteConfig({{ConfigHelpers::CACHE_FILES_PATH_NAME, m_Cache.Path()}}, Sections());
    Instance& instance = Make();
    instance.Initialize(Vorsk::SmartPtr<Vorsk::LogCallInterface>(m_Log.Get()));
    ASSERT_EQ(instance.GetState(), Instance::STATE_STARTED | Instance::STATE_READ_WRITE);

    Crawl(instance);
    const std::vector<std::string> first = Indexed(instance);
    const std::vector<std::string> reference = Reference();
    EXPECT_EQ(ReferenceCrawl::Differences(first, reference), "");
    // Some pages of each site's folders at least, each folder index page
    // under its folder's address.
    const std::string one = m_First->Base();
    const std::string two = m_Second->Base();
    for (const std::string& uri : {one, one + "tutorial/", one + "howto/", one + "tutorial/appetite.html", two,
                                   two + "faq/", two + "faq/general.html"})
        EXPECT_TRUE(std::binary_search(first.begin(), first.end(), uri)) << uri;
    // Each site's robots.txt speaks for that site alone.
    for (const std::string& uri : {one + "faq/", one + "tutorial/classes.html", two + "tutorial/"})
        EXPECT_FALSE(std::binary_search(first.begin(), first.end(), uri)) << uri;
    EXPECT_EQ(InstanceTesting::ContainerOf(instance)->GetNumberOfDocumentsInIndex(), first.size());
    // Each folder index page, found by its word once, under its folder's
    // address.
    for (const auto& [site, name] : FolderPages()) {
        const std::string word = FolderWord(site, name);
        EXPECT_EQ(Found(std::u16string(word.begin(), word.end())),
                  std::vector<std::string>{(site == 1 ? one : two) + name})
            << word;
    }
    // The first site's tutorial index page, found once, under its folder.
    {
        const std::vector<std::string> found = Found(u"Whetting");
        EXPECT_EQ(std::count(found.begin(), found.end(), one + "tutorial/"), 1);
        EXPECT_EQ(std::count(found.begin(), found.end(), one + "tutorial/appetite.html"), 1);
    }

    // On the first site: a page and the tutorial's folder index page change
    // words, a page goes.
    WaitForTheNextSecond();
    Rewrite(m_FirstSite + "/tutorial/appetite.html", "Whetting", "Zyxwhetted");
    Rewrite(m_FirstSite + "/tutorial/index.html", "The Python Tutorial", "The Python Qqfoldered");
    ASSERT_TRUE(fs::remove(m_FirstSite + "/tutorial/errors.html"));
    ASSERT_TRUE(std::binary_search(first.begin(), first.end(), one + "tutorial/errors.html"));
    WaitForTheNextSecond();

    Crawl(instance);
    const std::vector<std::string> second = Indexed(instance);
    EXPECT_EQ(ReferenceCrawl::Differences(second, Reference()), "");
    EXPECT_FALSE(std::binary_search(second.begin(), second.end(), one + "tutorial/errors.html"));
    EXPECT_EQ(second.size(), first.size() - 1);
    EXPECT_EQ(InstanceTesting::ContainerOf(instance)->GetNumberOfDocumentsInIndex(), second.size());
    // The changed pages by their new words, not by those they lost.
    EXPECT_EQ(Found(u"Zyxwhetted"), std::vector<std::string>{one + "tutorial/appetite.html"});
    EXPECT_EQ(Found(u"Qqfoldered"), std::vector<std::string>{one + "tutorial/"});
    const std::vector<std::string> lost = Found(u"Whetting");
    EXPECT_EQ(std::count(lost.begin(), lost.end(), one + "tutorial/appetite.html"), 0);
    EXPECT_EQ(std::count(lost.begin(), lost.end(), one + "tutorial/"), 1);
    EXPECT_TRUE(Found(u"Qqfoldered" u" Tutorial").size() <= 1);
}

} // namespace InstanceWebSourceTests
