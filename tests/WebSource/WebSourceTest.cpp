// A web source set up as a new user sets one up: a stand-alone run of the
// service given, through its pipe, a physical index whose collection holds
// a web source with nothing but its address, its scope and its documents'
// access left open, so that every other setting (document types, default
// pages, robots rules) is the definitions' default. The site is a small
// one laid out as the python3.11-doc pages are, served by python's
// http.server (HTTP/1.0) on a free port of 127.0.0.1: a start page
// "index.html" that links its folders' pages as "folder/index.html" or as
// "folder/", pages whose addresses have no extension or an extension no
// document type names (".php", ".aspx"), which the server sends as
// text/html, a PDF without an extension sent as application/pdf, files of
// types no document type indexes (a style sheet, an image, bytes), a page
// robots.txt refuses and a link to nothing; beside them, when Debian's
// python3.11-doc is installed, its tutorial as it comes, its folder page
// linked as "tutorial/index.html".
//
// After each refresh the indexed addresses equal what a reference crawl of
// the same site reaches (Crawlers/tests/support/reference_crawl.py, with
// the definitions' document types and default pages, robots rules kept),
// each page once. Then the start page, a folder page and an ordinary page
// change words; after the next refresh, and after one more, each is found
// by its new words only.
//
// Every wait is for what the instance answers (the refresh's record, its
// pending documents, the index's count) within the fixture's bound.

#include "ReferenceCrawlSupport.h"
#include "StandaloneInstance.h"

#include <InstanceHelper/InstanceInformationRecords.h>
#include <InstanceHelper/SourceControlRecords.h>

#include <CrawlersEngine/SourceInfo.h>
#include <VorskCore/VorskDateTime.h>

#include <Platform/Utf8.h>

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace WebSourceTests {

namespace fs = std::filesystem;
using Tolvan::Testing::NewSection;
using Tolvan::Testing::StandaloneInstance;

// Debian's interpreter, which python3-protego serves.
const char PYTHON[] = "/usr/bin/python3";
const char TUTORIAL[] = "/usr/share/doc/python3.11/html/tutorial";
const std::u16string SOURCE = u"/Kyto/PhysicalIndexes/3/Collections/1/Sources/1";
// The definitions' default pages of a web source, which the reference
// crawl applies as the crawler does.
const char DEFAULT_PAGES[] = "index.html;index.htm;default.htm";

// The site's handler of python's http.server: a file without an extension
// is sent as its first bytes say (a PDF as application/pdf, anything else
// as text/html), and ".php" and ".aspx" pages as text/html, with their
// character set as the servers of such sites send them; every other type is
// the one python's table gives its extension.
const char SITE_HANDLER[] =
    "class Site(http.server.SimpleHTTPRequestHandler):\n"
    "    def log_message(self, *args): pass\n"
    "    def guess_type(self, path):\n"
    "        extension = posixpath.splitext(path)[1].lower()\n"
    "        if extension in ('.php', '.aspx'):\n"
    "            return 'text/html; charset=utf-8'\n"
    "        if extension == '' and os.path.isfile(path):\n"
    "            with open(path, 'rb') as data:\n"
    "                return 'application/pdf' if data.read(5) == b'%PDF-' else 'text/html; charset=utf-8'\n"
    "        return super().guess_type(path)\n";

// A page of the site: its title, its words and its links. Every page holds
// "harbour", by which the index lists them all.
std::string Page(const std::string& title, const std::string& words, const std::vector<std::string>& links)
{
    std::string page = "<html><head><meta charset=\"utf-8\"><title>" + title +
                       "</title><link rel=\"stylesheet\" href=\"/style.css\"></head><body><h1>" + title +
                       "</h1><p>The harbour " + words + ".</p><ul>";
    for (const std::string& link : links)
        page += "<li><a href=\"" + link + "\">" + link + "</a></li>";
    return page + "</ul></body></html>\n";
}

class DefaultWebSourceTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (std::system((std::string(PYTHON) + " -c 'import protego' 2>/dev/null").c_str()) != 0)
            GTEST_SKIP() << "no python3-protego for the reference crawl";
        m_Instance = std::make_unique<StandaloneInstance>();
        ASSERT_EQ(m_Instance->StartAndSetUp(), "no error");
        m_Site = m_Instance->Folder().File("site");
        WriteSite();
        m_Server = std::make_unique<ReferenceCrawl::SiteServer>(PYTHON, m_Site, SITE_HANDLER);
        ASSERT_TRUE(m_Server->Started()) << "python's http.server did not start";
        ASSERT_EQ(AddWebSource(), "no error") << m_Instance->Errors();
    }
    void TearDown() override
    {
        if (m_Instance && m_Instance->Program().Running())
            m_Instance->Kill();
        m_Server.reset();
    }

    // Files are written with modification times of their own, whole seconds
    // apart (the server's dates are whole seconds), later at every write.
    void Write(const std::string& name, const std::string& content)
    {
        const std::string path = m_Site + "/" + name;
        fs::create_directories(fs::path(path).parent_path());
        Vorsk::Testing::WriteFile(path, content);
        const timespec times[2] = {{0, UTIME_OMIT}, {1000000000 + ++m_Writes * 100, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
    }
    // Replaces `from` by `to` in the site's file.
    void Rewrite(const std::string& name, const std::string& from, const std::string& to)
    {
        std::string text = Vorsk::Testing::ReadFile(m_Site + "/" + name);
        const std::size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << name;
        text.replace(at, from.size(), to);
        Write(name, text);
    }

    void WriteSite()
    {
        Write("robots.txt", "User-agent: *\nDisallow: /private/\n");
        Write("index.html", Page("Harbour guide", "startmooring welcomes every boat",
                                 {"guide/index.html", "notes/", "about", "tides.php", "charts/chart.aspx", "memoir",
                                  "style.css", "logo.png", "cargo.bin", "private/secret.html", "missing.html",
                                  "index.html", "tutorial/index.html"}));
        // Its pages link to much that is not there (the rest of the
        // documentation), and to the start page.
        if (fs::is_directory(TUTORIAL))
            fs::copy(TUTORIAL, m_Site + "/tutorial", fs::copy_options::recursive);
        Write("guide/index.html",
              Page("Guide", "guidebollard marks the way", {"../index.html", "lesson.html", "../about", "./"}));
        Write("guide/lesson.html", Page("Lesson", "lessonwinch lifts the nets", {"index.html", "../notes/"}));
        Write("notes/index.html", Page("Notes", "notesbuoy floats", {"../guide/lesson.html", "../index.html"}));
        Write("about", Page("About", "aboutkeel without an extension", {"tides.php"}));
        Write("tides.php", Page("Tides", "tidesebb served by a script", {"about"}));
        Write("charts/chart.aspx", Page("Chart", "chartreef served by a script", {"../memoir"}));
        // A PDF without an extension, of the converters' samples: "jacquard"
        // is one of its words.
        Write("memoir", Vorsk::Testing::ReadFile(std::string(WEB_SOURCE_SAMPLES_FOLDER) + "/pdf/info.pdf"));
        Write("style.css", "body { color: navy; } /* harbour */\n");
        Write("logo.png", std::string("\x89PNG\r\n\x1a\n", 8) + "harbour");
        Write("cargo.bin", std::string("\x00\x01harbour\x02", 10));
        Write("private/secret.html", Page("Secret", "secretanchor", {}));
    }

    // Physical index 3 with the definitions' default collection "Docs",
    // which this process's account may search, holding the web source 1
    // from the site's start page over the whole site (code 5).
    std::string AddWebSource() const
    {
        const std::u16string base = Platform::WidenUtf8(m_Server->Base());
        NewSection index = m_Instance->PhysicalIndex(3, u"Site");
        const NewSection source{
            u"1",
            u"Source",
            {{u"Name", u"Site"}, {u"SchemeType", u"web"}, {u"IndexSecurity", u"false"}},
            {{u"StartingAddresses",
              u"",
              {},
              {{u"1", u"StartingAddress", {{u"Address", base + u"index.html"}}, {}}}},
             {u"AddressPatterns",
              u"",
              {},
              {{u"1", u"AddressPattern", {{u"Expression", base + u"*"}, {u"Allowed", u"true"}}, {}}}},
             {u"DocumentTypes", u"", {}, {}},
             {u"Fields", u"", {}, {}}}};
        for (NewSection& section : index.Sections)
            if (section.Name == u"Collections")
                for (NewSection& collection : section.Sections)
                    for (NewSection& sources : collection.Sections)
                        if (sources.Name == u"Sources")
                            sources.Sections.push_back(source);
        Tolvan::RequestChangeConfig request;
        Tolvan::Testing::AddCreation(request, u"/Kyto/PhysicalIndexes", index);
        return m_Instance->Change(request);
    }

    // The instance's statistics, counted afresh (code 12).
    Tolvan::ResultRetrieveInformations Statistics() const
    {
        auto client = m_Instance->Client();
        Tolvan::RequestRetrieveInformations ask;
        ask.SetForceRefresh(true);
        const auto result =
            client->Ask<Tolvan::ResultRetrieveInformations>(Tolvan::InstanceMessages::RetrieveInformation, ask);
        client->End();
        return result;
    }

    // Refreshes the source (code 6) and waits until its refresh ended and
    // every document it handed over is indexed and committed (codes 12, 21).
    // A refresh fetches again what was retrieved before the second it
    // started in: it starts in a later second than anything before it.
    void Crawl()
    {
        while (!(m_LastCrawl < Vorsk::DateTime::GetCurrentDateTime()))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const Vorsk::DateTime asked = Vorsk::DateTime::GetCurrentDateTime();
        std::string answer;
        ASSERT_TRUE(StandaloneInstance::WaitUntil([&] {
            answer = m_Instance->RefreshSource(SOURCE);
            return answer == "no error";
        })) << answer;
        const auto ended = [&] {
            const Tolvan::SourceInfo information = m_Instance->SourceInformation(SOURCE);
            if (information.CurrentRefresh().empty())
                return false;
            const Tolvan::RefreshInfo& last = *information.CurrentRefresh().back();
            return last.GetStatus() == Tolvan::RefreshInfo::REFRESH_ENDED && !(last.GetStartDate() < asked);
        };
        ASSERT_TRUE(StandaloneInstance::WaitUntil(ended)) << "the refresh did not end\n" << m_Instance->Errors();
        ASSERT_TRUE(StandaloneInstance::WaitUntil([&] {
            if (m_Instance->Commit() != "no error")
                return false;
            const Tolvan::ResultRetrieveInformations statistics = Statistics();
            return statistics.NumberOfPendingDocumentsToConvert() == 0 &&
                   statistics.NumberOfPendingDocumentsToIndex() == 0 &&
                   statistics.NumberOfPendingDocumentsToAdd() == 0 &&
                   statistics.NumberOfPendingDocumentsToDelete() == 0 &&
                   statistics.NumberOfPendingTransactions() == 0;
        })) << "the documents of the refresh were not all indexed";
        ASSERT_EQ(m_Instance->Commit(), "no error");
        m_LastCrawl = Vorsk::DateTime::GetCurrentDateTime();
    }

    // The addresses "Docs" finds for `words`, sorted.
    std::vector<std::string> Found(const std::u16string& words) const
    {
        const auto result = m_Instance->Query(words, 3);
        EXPECT_EQ(KytoServiceNS::Testing::AnswerError(result), "no error");
        std::vector<std::string> addresses;
        for (const Tolvan::QueryResultPtr& found : result.GetResultsV())
            addresses.push_back(found->Document.GetURI());
        std::sort(addresses.begin(), addresses.end());
        return addresses;
    }
    // What the index holds: every page of the site holds "harbour" but the
    // PDF, which holds "jacquard"; every page of the tutorial "python".
    std::vector<std::string> Indexed() const
    {
        std::vector<std::string> addresses;
        for (const char16_t* word : {u"harbour", u"jacquard", u"python"}) {
            const std::vector<std::string> found = Found(word);
            addresses.insert(addresses.end(), found.begin(), found.end());
        }
        std::sort(addresses.begin(), addresses.end());
        addresses.erase(std::unique(addresses.begin(), addresses.end()), addresses.end());
        return addresses;
    }

    // Every difference between the index and the reference crawl of the
    // site as it is now, with the definitions' document types and default
    // pages, one a line: "" when the index holds each page of the reference
    // once (as many documents as pages), and nothing else.
    std::string Differences() const
    {
        const std::vector<std::string> reference = Reference();
        std::string text = ReferenceCrawl::Differences(Indexed(), reference);
        const std::uint32_t count = Statistics().NumberOfDocuments();
        if (count != reference.size())
            text += std::to_string(count) + " documents in the index for " + std::to_string(reference.size()) +
                    " pages\n";
        return text;
    }
    std::vector<std::string> Reference() const
    {
        return ReferenceCrawl::Run(PYTHON, WEB_SOURCE_REFERENCE_CRAWL,
                                   {"--document-types", m_Definitions, "Kyto", DEFAULT_PAGES,
                                    m_Server->Base() + "index.html", m_Server->Base()},
                                   m_Instance->Folder().File("reference.txt"));
    }

    // Gives the source's "other" and "no extension" types the settings of
    // an instance set up before the content type decided (code 5), and the
    // reference crawl the same types.
    std::string RefuseUnlistedAddresses()
    {
        Tolvan::RequestChangeConfig request;
        for (const char16_t* type : {u"10", u"11"}) {
            Tolvan::RequestChangeConfig::ChangeConfig change;
            change.Action(Tolvan::RequestChangeConfig::SetValue);
            change.Path(SOURCE + u"/DocumentTypes/" + type);
            change.Name(u"UseContentType");
            change.Value(u"false");
            request.AddChange(change);
        }
        std::string definitions = Vorsk::Testing::ReadFile(KYTO_STANDALONE_DEFINITIONS);
        for (const char* name : {"other", "no extension"}) {
            const std::string type = std::string("<Name value=\"") + name + "\"/><Action value=\"ignore\"/>";
            const std::string byContentType = type + "<UseContentType value=\"true\"/>";
            const std::size_t at = definitions.find(byContentType);
            if (at == std::string::npos)
                return std::string("the definitions' type ") + name + " does not use the content type";
            definitions.replace(at, byContentType.size(), type);
        }
        m_Definitions = m_Instance->Folder().File("former-definitions.xml");
        Vorsk::Testing::WriteFile(m_Definitions, definitions);
        return m_Instance->Change(request);
    }

    // After the start page, a folder page and an ordinary page changed
    // words, and after one more refresh: the index equals the reference,
    // and each is found by its new words only, the start page under
    // `start` and the folder page under `guide`.
    void ChangeAndRefreshTwice(const std::string& start, const std::string& guide)
    {
        Rewrite("index.html", "startmooring", "startlantern");
        Rewrite("guide/index.html", "guidebollard", "guidecapstan");
        Rewrite("guide/lesson.html", "lessonwinch", "lessonrudder");
        for (int refresh = 1; refresh <= 2; ++refresh) {
            SCOPED_TRACE("refresh " + std::to_string(refresh) + " after the change");
            Crawl();
            ASSERT_FALSE(HasFatalFailure());
            EXPECT_EQ(Differences(), "");
            EXPECT_EQ(Found(u"startlantern"), Addresses{Address(start)});
            EXPECT_EQ(Found(u"guidecapstan"), Addresses{Address(guide)});
            EXPECT_EQ(Found(u"lessonrudder"), Addresses{Address("guide/lesson.html")});
            for (const char16_t* lost : {u"startmooring", u"guidebollard", u"lessonwinch"})
                EXPECT_EQ(Found(lost), Addresses{}) << Platform::NarrowToUtf8(lost);
        }
    }

    std::string Address(const std::string& path) const { return m_Server->Base() + path; }
    using Addresses = std::vector<std::string>;

    std::unique_ptr<StandaloneInstance> m_Instance;
    std::string m_Site;
    std::unique_ptr<ReferenceCrawl::SiteServer> m_Server;
    int m_Writes = 0;
    Vorsk::DateTime m_LastCrawl;
    // The definitions the reference crawl takes its document types from.
    std::string m_Definitions = KYTO_STANDALONE_DEFINITIONS;
};

TEST_F(DefaultWebSourceTest, EveryPageIsIndexedOnceByItsContentTypeAndChangedPagesByTheirNewWordsOnly)
{
    Crawl();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(Differences(), "");
    // The reference holds the pages at stake: the folder pages under
    // their folders, the pages whose addresses have no extension or one no
    // type names, the PDF; and none of the files no type indexes, nor the
    // page robots.txt refuses.
    const Addresses reference = Reference();
    for (const char* path :
         {"", "guide/", "notes/", "guide/lesson.html", "about", "tides.php", "charts/chart.aspx", "memoir"})
        EXPECT_TRUE(std::binary_search(reference.begin(), reference.end(), Address(path))) << path;
    for (const char* path :
         {"index.html", "guide/index.html", "style.css", "logo.png", "cargo.bin", "private/secret.html", "missing.html"})
        EXPECT_FALSE(std::binary_search(reference.begin(), reference.end(), Address(path))) << path;
    // Each page by its words, under one address.
    EXPECT_EQ(Found(u"startmooring"), Addresses{Address("")});
    EXPECT_EQ(Found(u"guidebollard"), Addresses{Address("guide/")});
    EXPECT_EQ(Found(u"notesbuoy"), Addresses{Address("notes/")});
    EXPECT_EQ(Found(u"aboutkeel"), Addresses{Address("about")});
    EXPECT_EQ(Found(u"tidesebb"), Addresses{Address("tides.php")});
    EXPECT_EQ(Found(u"chartreef"), Addresses{Address("charts/chart.aspx")});
    EXPECT_EQ(Found(u"jacquard"), Addresses{Address("memoir")});
    if (fs::is_directory(TUTORIAL)) {
        EXPECT_TRUE(std::binary_search(reference.begin(), reference.end(), Address("tutorial/")));
        EXPECT_TRUE(std::binary_search(reference.begin(), reference.end(), Address("tutorial/appetite.html")));
    }

    ChangeAndRefreshTwice("", "guide/");
}

// A source that keeps the types an instance set up before gave it: an
// address without an extension, or with one no type names, is refused
// whatever the server says. A folder's default page then keeps its own
// address, under which the source fetches it again; pages linked by their
// folder alone stay out, and changes are found all the same.
TEST_F(DefaultWebSourceTest, WithFoldersRefusedADefaultPageKeepsItsOwnAddressAndItsChangesAreFound)
{
    ASSERT_EQ(RefuseUnlistedAddresses(), "no error");
    Crawl();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(Differences(), "");
    EXPECT_EQ(Found(u"startmooring"), Addresses{Address("index.html")});
    EXPECT_EQ(Found(u"guidebollard"), Addresses{Address("guide/index.html")});
    for (const char16_t* refused : {u"notesbuoy", u"aboutkeel", u"tidesebb", u"jacquard"})
        EXPECT_EQ(Found(refused), Addresses{}) << Platform::NarrowToUtf8(refused);
    ChangeAndRefreshTwice("index.html", "guide/index.html");
}

} // namespace WebSourceTests
