// What the web crawler does with each document a download worker reports,
// driving the outcome operations directly on a crawler that is not
// started: the URI tables' bookkeeping, the commands handed to the index
// dispatcher, the links that join the to-download table, and a document's
// preparation for indexing.

#include <Crawlers/WebCrawler.h>

#include "WebCrawlerTestSupport.h"

#include <CommandDispatcher/AddCommand.h>
#include <CommandDispatcher/DeleteCommands.h>
#include <CommandDispatcher/UpdateCommand.h>
#include <VorskBTree/VorskBTreeExceptions.h>
#include <VorskSecurity/VorskNetworkID.h>
#include <VorskSecurity/VorskSecurityID.h>
#include <VorskSecurity/VorskSecurityIDCache.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace Tolvan {
namespace WebCrawlerDocumentFlowTesting {

using namespace Testing;

constexpr SourceKey KEY(1, 1, 1);

class DocumentFlowTest : public CrawlerFixture {
protected:
    void SetUp() override
    {
        CrawlerFixture::SetUp();
        MakeCrawler(WebCrawlerLimits());
    }
    void MakeCrawler(const WebCrawlerLimits& limits)
    {
        m_Crawler = Vorsk::SmartPtr<WebCrawler>();
        m_Crawler = MakeWebCrawler(&m_Dispatcher, Config(0, 2), Log(), limits);
    }

    ISInfoPtr Register(SourceSpec spec = SourceSpec())
    {
        spec.key = KEY;
        m_Crawler->AddSource(MakeHandedSource(spec, m_DB.get()));
        return m_Crawler->GetISInfo(KEY);
    }
    // A refresh runs (suspended: the crawler is not started).
    void Refresh() { m_Crawler->RefreshSource(KEY, false); }

    // A document taken for download: its in-process record written.
    WebDocumentPtr Taken(const ISInfoPtr& info, const std::u16string& uri, std::uint32_t mode = 0,
                         std::uint32_t origin = WebDocument::ORIGIN_NEW, std::uint32_t depth = 1)
    {
        const WebDocumentPtr document(new WebDocument(uri, Vorsk::DateTime(), info, mode, origin, depth));
        m_Crawler->VisitTables([&](WebDBAlias&, WebDBInProcess& inProcess, WebDBNotIndexed&, WebDBToDownloadURIs&) {
            try {
                inProcess.Add(document);
            } catch (const VorskBTree::BTreeRecordTooLargeException&) {
            }
        });
        return document;
    }
    static void Links(const WebDocumentPtr& page, const std::vector<std::pair<std::u16string, std::u16string>>& links)
    {
        for (const auto& [link, caption] : links) {
            page->ForwardLinks().push_back(link);
            page->LinkCaptions().push_back(caption);
        }
    }
    // Reports a download the way a worker does, with its log entry.
    void Downloaded(const WebDocumentPtr& document)
    {
        Vorsk::LogEntryCloser closer(
            Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>(new Vorsk::LogEntry(
                Vorsk::SmartPtr<Vorsk::LogCallInterface>(), u"Crawling finished: %uri%", Vorsk::LogEntryCallInterface::NORMAL)),
            true);
        closer.Get()->SetField(LoggingFields::FIELD_CRAWLER_URI, document->URI());
        closer.Get()->SetLog(Vorsk::SmartPtr<Vorsk::LogCallInterface>(m_Log.Get()));
        m_Crawler->AddDownloadedDocument(document, closer);
    }

    std::vector<std::string> Commands() const
    {
        static const char* const NAMES[] = {"add", "internal", "attachment", "delete", "remove", "older",
                                            "source", "update"};
        std::vector<std::string> names;
        for (const CommandPtr& command : m_Dispatcher.Commands())
            names.push_back(std::string(NAMES[command->GetType()]) + " " + Vorsk::Testing::Utf8(command->GetURI()));
        return names;
    }
    TableRecords Tables() { return ReadTables(*m_Crawler, KEY); }
    WebDBToDownloadURIs::DocumentInfo Queued(const std::u16string& uri)
    {
        WebDBToDownloadURIs::DocumentInfo found;
        m_Crawler->VisitTables([&](WebDBAlias&, WebDBInProcess&, WebDBNotIndexed&, WebDBToDownloadURIs& toDownload) {
            std::vector<WebDBToDownloadURIs::DocumentInfo> all;
            toDownload.GetURIs(KEY, 100000, all);
            for (const auto& info : all) {
                if (info.URI == uri)
                    found = info;
                toDownload.AddURI(KEY, info);
            }
        });
        return found;
    }
    void PutIndexed(const std::u16string& uri, std::uint16_t deleteCount, const Vorsk::DateTime& retrieved = {})
    {
        MemoryIndexDispatcher::Entry entry;
        entry.DeleteCount = deleteCount;
        entry.ModifiedDate = Vorsk::DateTime(123456);
        entry.RetrievedDate = retrieved;
        m_Dispatcher.Put(KEY, uri, entry);
    }

    PendingIndexDispatcher m_Dispatcher;
    Vorsk::SmartPtr<WebCrawler> m_Crawler;
};

// ---- Downloaded documents --------------------------------------------------------------------

// A folder and its default page, taken from one page's links together and
// fetched side by side by two workers, are one document: indexed once,
// under the folder's address, whichever worker finishes first.
TEST_F(DocumentFlowTest, AFolderAndItsDefaultPageFetchedTogetherAreIndexedOnce)
{
    const ISInfoPtr info = Register();
    Refresh();
    const Vorsk::DateTime now = Vorsk::DateTime::GetCurrentDateTime();
    // The commands since `from`.
    const auto since = [&](std::size_t from) {
        const std::vector<std::string> all = Commands();
        return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(from), all.end());
    };
    const struct {
        const char* folder;
        const char* first; // whose worker reports first
    } cases[] = {{"faq", "folder"}, {"howto", "page, alias"}, {"using", "page, indexed"}};
    for (const auto& one : cases) {
        SCOPED_TRACE(one.first);
        const std::string name = one.folder;
        const std::u16string folder = u"http://127.0.0.1/" + std::u16string(name.begin(), name.end()) + u"/";
        const std::size_t before = Commands().size();
        const WebDocumentPtr page = Taken(info, folder + u"index.html");
        const WebDocumentPtr inFolder = Taken(info, folder);
        // The page's worker found it is the folder's default page.
        page->URI(folder);
        page->DefaultPageName(u"index.html");
        page->RetrievedDate(now);
        inFolder->RetrievedDate(now);
        bool isAlias = true;
        if (std::string(one.first) == "folder") {
            Downloaded(inFolder);
            // The folder's document is in the index: the page is its alias.
            EXPECT_FALSE(m_Crawler->NeedToDownload(info, folder, isAlias));
            m_Crawler->DocumentIsAlias(page);
        } else if (std::string(one.first) == "page, alias") {
            // The folder is still in process: the page is its alias.
            EXPECT_FALSE(m_Crawler->NeedToDownload(info, folder, isAlias));
            EXPECT_FALSE(isAlias);
            m_Crawler->DocumentIsAlias(page);
            Downloaded(inFolder);
        } else {
            // The page's worker indexed the folder's document first (the
            // folder was not yet in process when it asked); the folder's own
            // download then adds nothing.
            Downloaded(page);
            Downloaded(inFolder);
            bool closed = false;
            for (const auto& entry : m_Log->Closed())
                closed = closed || entry->GetComment() == u"Already downloaded: " + folder;
            EXPECT_TRUE(closed);
        }
        EXPECT_EQ(since(before), std::vector<std::string>{"add " + Vorsk::Testing::Utf8(folder)});
        // Only the refresh's starting address is left in process.
        EXPECT_EQ(Tables().inProcess.size(), 1u) << ::testing::PrintToString(Tables().inProcess);
    }
    EXPECT_EQ(Tables().alias, (std::vector<std::string>{"http://127.0.0.1/faq/index.html",
                                                        "http://127.0.0.1/howto/index.html",
                                                        "http://127.0.0.1/using/index.html"}));
}

TEST_F(DocumentFlowTest, RedirectsBecomeAliases)
{
    const ISInfoPtr info = Register();
    // A redirect in scope: the requested URI is an alias, the final one indexed.
    const WebDocumentPtr redirected = Taken(info, u"http://127.0.0.1/Requested");
    redirected->URI(u"http://127.0.0.1/Final");
    Downloaded(redirected);
    EXPECT_EQ(Tables().alias, (std::vector<std::string>{"http://127.0.0.1/Requested"}));
    EXPECT_EQ(Commands(), (std::vector<std::string>{"add http://127.0.0.1/final"}));
    EXPECT_TRUE(Tables().inProcess.empty());

    // An alias no longer redirected: its record goes and it is indexed.
    const WebDocumentPtr back = Taken(info, u"http://127.0.0.1/Requested", 0, WebDocument::ORIGIN_ALIAS_TABLE);
    Downloaded(back);
    EXPECT_TRUE(Tables().alias.empty());
    EXPECT_EQ(Commands().back(), "add http://127.0.0.1/requested");

    // An alias still redirected: its dates follow the download.
    m_Crawler->VisitTables([&](WebDBAlias& alias, WebDBInProcess&, WebDBNotIndexed&, WebDBToDownloadURIs&) {
        alias.Add(KEY, u"http://127.0.0.1/old", WebDBAlias::DocumentInfo{"caption", 2, Vorsk::DateTime(1), Vorsk::DateTime(1)});
    });
    const WebDocumentPtr still = Taken(info, u"http://127.0.0.1/old", 0, WebDocument::ORIGIN_ALIAS_TABLE);
    still->URI(u"http://127.0.0.1/new");
    still->ModifiedDate(Vorsk::DateTime(500));
    still->RetrievedDate(Vorsk::DateTime(600));
    Downloaded(still);
    m_Crawler->VisitTables([&](WebDBAlias& alias, WebDBInProcess&, WebDBNotIndexed&, WebDBToDownloadURIs&) {
        WebDBAlias::AliasIterator at;
        ASSERT_TRUE(alias.Find(KEY, u"http://127.0.0.1/old", at));
        EXPECT_EQ(at->second.ModifiedDate, Vorsk::DateTime(500));
        EXPECT_EQ(at->second.RetrievedDate, Vorsk::DateTime(600));
        EXPECT_EQ(at->second.URICaption, "caption");
    });

    // An alias record too large: message 51, and the document is indexed.
    const std::u16string huge = u"http://127.0.0.1/" + std::u16string(14000, u'x');
    const WebDocumentPtr large = Taken(info, huge);
    large->URI(u"http://127.0.0.1/short");
    Downloaded(large);
    EXPECT_EQ(m_Log->WithComment(u"Record too large in \"WebCrawler.adb\": http://127.0.0.1/short").size(), 1u);
    EXPECT_EQ(Commands().back(), "add http://127.0.0.1/short");
}

TEST_F(DocumentFlowTest, LinksFollowTheRefreshMode)
{
    const ISInfoPtr info = Register();
    const auto page = [&](std::uint32_t mode) {
        const std::u16string name = u"m" + std::u16string(1, static_cast<char16_t>(u'0' + mode));
        const WebDocumentPtr document = Taken(info, u"http://127.0.0.1/page-" + name, mode);
        Links(document, {{u"http://127.0.0.1/" + name + u"/link", u"caption"}});
        return document;
    };
    const auto queued = [&](std::uint32_t mode) {
        const std::string name = "m" + std::to_string(mode);
        const auto records = Tables().toDownload;
        return std::count(records.begin(), records.end(), "http://127.0.0.1/" + name + "/link") == 1;
    };
    // No refresh runs: no link is followed, whatever the mode.
    {
        const WebDocumentPtr idle = Taken(info, u"http://127.0.0.1/page-idle", 1);
        Links(idle, {{u"http://127.0.0.1/m1/link", u"caption"}});
        Downloaded(idle);
    }
    EXPECT_FALSE(queued(1));

    Refresh();
    for (std::uint32_t mode = 0; mode <= 5; ++mode) {
        const std::uint32_t commits = m_Dispatcher.CommitRequests();
        Downloaded(page(mode));
        EXPECT_EQ(queued(mode), mode != 2 && mode != 4) << mode;
        EXPECT_EQ(m_Dispatcher.CommitRequests() - commits, mode >= 4 ? 1u : 0u) << mode;
    }
    EXPECT_EQ(Commands().size(), 7u);
}

TEST_F(DocumentFlowTest, AnOutsideDocumentIsIndexedWithoutItsLinks)
{
    SourceSpec spec;
    spec.allowed = {u"http://127.0.0.1/in/*"};
    spec.settings.OutsideCrawling = true;
    const ISInfoPtr info = Register(spec);
    Refresh();
    const WebDocumentPtr outside = Taken(info, u"http://127.0.0.1/out/page");
    Links(outside, {{u"http://127.0.0.1/out/link", u""}});
    Downloaded(outside);
    EXPECT_EQ(Commands(), (std::vector<std::string>{"add http://127.0.0.1/out/page"}));
    EXPECT_TRUE(Tables().toDownload.empty());
}

TEST_F(DocumentFlowTest, APageThatForbidsIndexingIsRecordedAndItsLinksFollowed)
{
    SourceSpec spec;
    spec.verbose = true;
    const ISInfoPtr info = Register(spec);
    Refresh();
    const WebDocumentPtr page = Taken(info, u"http://127.0.0.1/noindex");
    page->IndexIt(false);
    Links(page, {{u"http://127.0.0.1/followed", u""}});
    Downloaded(page);
    EXPECT_TRUE(Commands().empty());
    EXPECT_EQ(Tables().notIndexed, (std::vector<std::string>{"http://127.0.0.1/noindex"}));
    EXPECT_EQ(Tables().toDownload, (std::vector<std::string>{"http://127.0.0.1/followed"}));
    EXPECT_EQ(m_Log->WithComment(u"Crawling finished").size(), 1u);
    EXPECT_EQ(m_Log->WithComment(u"Document filtered in \"Site\": http://127.0.0.1/noindex").size(), 1u);
    EXPECT_TRUE(m_Log->Cancelled().empty());
}

TEST_F(DocumentFlowTest, FailedDownloadsCountTowardsTheRetryLimit)
{
    const ISInfoPtr info = Register();
    PutIndexed(u"http://127.0.0.1/once", 1);
    PutIndexed(u"http://127.0.0.1/twice", 2);
    PutIndexed(u"http://127.0.0.1/denied", 0);
    m_Crawler->DeleteDocument(Taken(info, u"http://127.0.0.1/once", 0, WebDocument::ORIGIN_INDEX), false);
    m_Crawler->DeleteDocument(Taken(info, u"http://127.0.0.1/twice", 0, WebDocument::ORIGIN_INDEX), false);
    m_Crawler->DeleteDocument(Taken(info, u"http://127.0.0.1/denied", 0, WebDocument::ORIGIN_INDEX), true);
    EXPECT_EQ(Commands(), (std::vector<std::string>{"update http://127.0.0.1/once", "remove http://127.0.0.1/twice",
                                                    "remove http://127.0.0.1/denied"}));
    const auto& update = static_cast<const UpdateCommand&>(*m_Dispatcher.Commands()[0]);
    EXPECT_EQ(update.GetDeleteCount(), 2u);
    EXPECT_EQ(update.GetModifiedDate(), Vorsk::DateTime(123456));
    EXPECT_EQ(m_Dispatcher.Commands()[1]->GetLogEntry()->GetComment(), u"Remove document http://127.0.0.1/twice");

    // A new document is recorded as not indexed; a not-indexed record counts
    // its failures and goes at the limit; an alias record goes at once.
    m_Crawler->DeleteDocument(Taken(info, u"http://127.0.0.1/new"), false);
    EXPECT_EQ(Tables().notIndexed, (std::vector<std::string>{"http://127.0.0.1/new"}));
    m_Crawler->DeleteDocument(Taken(info, u"http://127.0.0.1/new", 0, WebDocument::ORIGIN_NOT_INDEXED_TABLE), false);
    m_Crawler->VisitTables([&](WebDBAlias&, WebDBInProcess&, WebDBNotIndexed& notIndexed, WebDBToDownloadURIs&) {
        WebDBNotIndexed::Iterator at;
        ASSERT_TRUE(notIndexed.Find(KEY, u"http://127.0.0.1/new", at));
        EXPECT_EQ(at->second.DeleteCount, 1u);
    });
    m_Crawler->DeleteDocument(Taken(info, u"http://127.0.0.1/new", 0, WebDocument::ORIGIN_NOT_INDEXED_TABLE), false);
    EXPECT_TRUE(Tables().notIndexed.empty());
    m_Crawler->VisitTables([&](WebDBAlias& alias, WebDBInProcess&, WebDBNotIndexed&, WebDBToDownloadURIs&) {
        alias.Add(KEY, u"http://127.0.0.1/alias", WebDBAlias::DocumentInfo());
    });
    m_Crawler->DeleteDocument(Taken(info, u"http://127.0.0.1/alias", 0, WebDocument::ORIGIN_ALIAS_TABLE), false);
    EXPECT_TRUE(Tables().alias.empty());
    EXPECT_TRUE(Tables().inProcess.empty());
    EXPECT_EQ(Commands().size(), 3u);
}

TEST_F(DocumentFlowTest, UnchangedAliasedAbortedAndUnsupportedDocuments)
{
    const ISInfoPtr info = Register();
    // Unchanged: an indexed document with a new date gets an update.
    PutIndexed(u"http://127.0.0.1/indexed", 3);
    const WebDocumentPtr unchanged = Taken(info, u"http://127.0.0.1/indexed", 0, WebDocument::ORIGIN_INDEX);
    unchanged->ModifiedDate(Vorsk::DateTime(777));
    m_Crawler->DocumentNotChanged(unchanged);
    ASSERT_EQ(Commands(), (std::vector<std::string>{"update http://127.0.0.1/indexed"}));
    EXPECT_EQ(static_cast<const UpdateCommand&>(*m_Dispatcher.Commands()[0]).GetDeleteCount(), 3u);
    EXPECT_EQ(static_cast<const UpdateCommand&>(*m_Dispatcher.Commands()[0]).GetModifiedDate(), Vorsk::DateTime(777));
    // The date the index holds: nothing.
    const WebDocumentPtr same = Taken(info, u"http://127.0.0.1/indexed", 0, WebDocument::ORIGIN_INDEX);
    same->ModifiedDate(Vorsk::DateTime(777));
    m_Crawler->DocumentNotChanged(same);
    EXPECT_EQ(Commands().size(), 1u);

    // An alias of an indexed document: removed from the index, recorded.
    m_Crawler->DocumentIsAlias(Taken(info, u"http://127.0.0.1/indexed", 0, WebDocument::ORIGIN_INDEX));
    EXPECT_EQ(Commands().back(), "remove http://127.0.0.1/indexed");
    // Of a not-indexed record: moved to the alias table.
    m_Crawler->VisitTables([&](WebDBAlias&, WebDBInProcess&, WebDBNotIndexed& notIndexed, WebDBToDownloadURIs&) {
        notIndexed.Add(KEY, u"http://127.0.0.1/skipped", u"", 0, 1);
    });
    m_Crawler->DocumentIsAlias(Taken(info, u"http://127.0.0.1/skipped", 0, WebDocument::ORIGIN_NOT_INDEXED_TABLE));
    EXPECT_EQ(Tables().alias, (std::vector<std::string>{"http://127.0.0.1/indexed", "http://127.0.0.1/skipped"}));
    EXPECT_TRUE(Tables().notIndexed.empty());

    // Aborted: back in the to-download table as an ordinary document.
    const WebDocumentPtr aborted = Taken(info, u"http://127.0.0.1/aborted", WebDocument::REFRESH_MODE_SOURCE, 0, 3);
    aborted->URICaption(u"its caption");
    m_Crawler->DownloadAborted(aborted);
    const auto queued = Queued(u"http://127.0.0.1/aborted");
    EXPECT_EQ(queued.RefreshMode, 0);
    EXPECT_EQ(queued.Depth, 3u);
    EXPECT_EQ(queued.URICaption, u"its caption");

    // Unsupported: recorded; an indexed one is also removed.
    m_Crawler->UnsupportedDocumentType(Taken(info, u"http://127.0.0.1/kind"));
    PutIndexed(u"http://127.0.0.1/kind-indexed", 0);
    m_Crawler->UnsupportedDocumentType(Taken(info, u"http://127.0.0.1/kind-indexed"));
    EXPECT_EQ(Commands().back(), "remove http://127.0.0.1/kind-indexed");
    EXPECT_EQ(Tables().notIndexed, (std::vector<std::string>{"http://127.0.0.1/kind", "http://127.0.0.1/kind-indexed"}));
    EXPECT_TRUE(Tables().inProcess.empty());
}

TEST_F(DocumentFlowTest, WhetherARedirectionTargetIsNeeded)
{
    SourceSpec spec;
    spec.allowed = {u"http://127.0.0.1/*"};
    const ISInfoPtr info = Register(spec);
    PutIndexed(u"http://127.0.0.1/indexed", 0, Vorsk::DateTime::GetCurrentDateTime() - 100);
    m_Crawler->VisitTables([&](WebDBAlias& alias, WebDBInProcess&, WebDBNotIndexed& notIndexed, WebDBToDownloadURIs&) {
        alias.Add(KEY, u"http://127.0.0.1/alias", WebDBAlias::DocumentInfo());
        notIndexed.Add(KEY, u"http://127.0.0.1/skipped", u"", 0, 1);
    });
    bool isAlias = false;
    EXPECT_TRUE(m_Crawler->NeedToDownload(info, u"http://127.0.0.1/new", isAlias));
    EXPECT_FALSE(isAlias);
    EXPECT_FALSE(m_Crawler->NeedToDownload(info, u"http://127.0.0.1/alias", isAlias));
    EXPECT_TRUE(isAlias);
    EXPECT_FALSE(m_Crawler->NeedToDownload(info, u"http://127.0.0.1/skipped", isAlias));
    EXPECT_FALSE(isAlias);
    EXPECT_FALSE(m_Crawler->NeedToDownload(info, u"http://127.0.0.1/indexed", isAlias));
    // A full refresh fetches again what was retrieved before it started.
    m_Crawler->RefreshSource(KEY, true);
    EXPECT_TRUE(m_Crawler->NeedToDownload(info, u"http://127.0.0.1/indexed", isAlias));

    // In scope after a redirection: the filter and the query rule, not the
    // exclusions; a starting address always.
    const WebDocumentPtr other = Taken(info, u"http://127.0.0.1/x");
    other->URI(u"http://127.0.0.2/elsewhere");
    EXPECT_FALSE(m_Crawler->IsDocumentSupported(other));
    other->RefreshMode(WebDocument::REFRESH_MODE_SOURCE);
    EXPECT_TRUE(m_Crawler->IsDocumentSupported(other));
    const WebDocumentPtr query = Taken(info, u"http://127.0.0.1/q");
    query->URI(u"http://127.0.0.1/q?x=1");
    EXPECT_FALSE(m_Crawler->IsDocumentSupported(query));
}

TEST_F(DocumentFlowTest, ADocumentIsPreparedForIndexing)
{
    SourceSpec spec;
    spec.linksField = true;
    spec.settings.ServerNameAlias = u"alias.example.com";
    const ISInfoPtr info = Register(spec);
    const WebDocumentPtr page = Taken(info, u"http://user:secret@127.0.0.1:8080/path/page.html?q=1#part");
    Links(page, {{u"http://127.0.0.1/first", u""}, {u"http://127.0.0.1/second", u""}});
    m_Crawler->SetupTolvanDocument(info->source, *page);
    const CustomField* links = page->GetCustomField(CustomField::SYSLINKS);
    ASSERT_NE(links, nullptr);
    std::u16string value;
    links->GetValue(value);
    EXPECT_EQ(value, u"http://127.0.0.1/first\nhttp://127.0.0.1/second\n");
    EXPECT_EQ(page->ClickableURI(), u"http://alias.example.com/path/page.html?q=1");
    EXPECT_EQ(page->PrintableURI(), page->ClickableURI());
    EXPECT_EQ(page->GetSourceKey(), KEY);
    // No mapping: the world identity of this computer only.
    const VorskSecurity::NetworkID world(
        VorskSecurity::SecurityIDCache::CreateSecurityID(VorskSecurity::SecurityID::World),
        VorskSecurity::SecurityID::GetComputerName());
    EXPECT_EQ(page->DocumentSecurity().Allowed, SecurityAccess::IdentitySet{world});
    EXPECT_TRUE(page->DocumentSecurity().Denied.empty());
}

// ---- Link following --------------------------------------------------------------------------

TEST_F(DocumentFlowTest, LinksJoinTheQueueWithinTheScope)
{
    SourceSpec spec;
    spec.crawlingDepth = 3;
    spec.allowed = {u"http://127.0.0.1/*"};
    spec.settings.MaxPathDepth = 2;
    const ISInfoPtr info = Register(spec);
    Refresh();
    const std::u16string huge = u"http://127.0.0.1/" + std::u16string(14000, u'y');
    const WebDocumentPtr page = Taken(info, u"http://127.0.0.1/page", 0, WebDocument::ORIGIN_NEW, 3);
    Links(page, {{u"http://127.0.0.1/UPPER/Case", u"first caption"},
                 {u"http://127.0.0.1/query?x=1", u""},
                 {u"http://127.0.0.2/other-host", u""},
                 {u"http://127.0.0.1/a/b/c", u""},
                 {huge, u""},
                 {u"http://127.0.0.1/UPPER/Case", u"second caption"},
                 {u"http://127.0.0.1/after", u"after"}});
    Downloaded(page);
    EXPECT_EQ(Tables().toDownload, (std::vector<std::string>{"http://127.0.0.1/UPPER/Case", "http://127.0.0.1/after"}));
    const auto kept = Queued(u"http://127.0.0.1/UPPER/Case");
    // Depth 4 is kept under crawling depth 3: the dispatcher drops it later.
    EXPECT_EQ(kept.Depth, 4u);
    EXPECT_EQ(kept.URICaption, u"first caption");
    EXPECT_EQ(kept.RefreshMode, 0);
    EXPECT_EQ(m_Log->WithComment(u"Record too large in \"WebCrawler.tdb\"").size(), 1u);
    // Not verbose: no filter entries.
    EXPECT_TRUE(m_Log->WithComment(u"Document filtered").empty());
}

TEST_F(DocumentFlowTest, AVerboseSourceLogsTheLinksItRefuses)
{
    SourceSpec spec;
    spec.verbose = true;
    spec.allowed = {u"http://127.0.0.1/*"};
    spec.settings.MaxPathDepth = 2;
    const ISInfoPtr info = Register(spec);
    Refresh();
    const WebDocumentPtr page = Taken(info, u"http://127.0.0.1/page");
    Links(page, {{u"http://127.0.0.1/Query?x=1", u""}, {u"http://127.0.0.2/x", u""}, {u"http://127.0.0.1/a/b/c", u""}});
    Downloaded(page);
    EXPECT_TRUE(Tables().toDownload.empty());
    const auto filtered = m_Log->WithComment(u"Document filtered in \"Site\": ");
    ASSERT_EQ(filtered.size(), 2u);
    EXPECT_EQ(filtered[0]->GetComment(), u"Document filtered in \"Site\": http://127.0.0.1/Query?x=1");
    EXPECT_EQ(filtered[0]->GetSeverity(), Vorsk::LogEntryCallInterface::NORMAL);
    EXPECT_EQ(filtered[1]->GetComment(), u"Document filtered in \"Site\": http://127.0.0.2/x");
}

TEST_F(DocumentFlowTest, OutsideCrawlingTakesLinksBeyondThePatterns)
{
    SourceSpec spec;
    spec.allowed = {u"http://127.0.0.1/*"};
    spec.denied = {u"http://127.0.0.2/denied*"};
    spec.settings.OutsideCrawling = true;
    const ISInfoPtr info = Register(spec);
    Refresh();
    const WebDocumentPtr page = Taken(info, u"http://127.0.0.1/page");
    Links(page, {{u"http://127.0.0.2/outside", u""}, {u"http://127.0.0.2/denied", u""}});
    Downloaded(page);
    EXPECT_EQ(Tables().toDownload, (std::vector<std::string>{"http://127.0.0.2/denied", "http://127.0.0.2/outside"}));
}

TEST_F(DocumentFlowTest, ARefreshQueuesABoundedNumberOfAddresses)
{
    WebCrawlerLimits limits;
    limits.maxQueuedURIs = 5;
    MakeCrawler(limits);
    const ISInfoPtr info = Register();
    Refresh();
    const auto page = [&](const std::u16string& name, int links) {
        const WebDocumentPtr document = Taken(info, u"http://127.0.0.1/" + name);
        for (int i = 0; i < links; ++i)
            Links(document, {{u"http://127.0.0.1/" + name + u"/" + std::u16string(1, static_cast<char16_t>(u'a' + i)), u""}});
        Downloaded(document);
    };
    page(u"first", 8);
    page(u"second", 3);
    EXPECT_EQ(Tables().toDownload.size(), 5u);
    const auto warnings = m_Log->WithComment(u"reached its limit of 5 addresses");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0]->GetComment(),
              u"The source Site reached its limit of 5 addresses to download in one refresh: further links are dropped.");
    EXPECT_EQ(warnings[0]->GetSeverity(), Vorsk::LogEntryCallInterface::WARNING);
    // A new refresh starts a new count.
    m_Crawler->StopRefresh(KEY);
    Refresh();
    page(u"third", 2);
    EXPECT_EQ(Tables().toDownload.size(), 2u);
}

} // namespace WebCrawlerDocumentFlowTesting
} // namespace Tolvan
