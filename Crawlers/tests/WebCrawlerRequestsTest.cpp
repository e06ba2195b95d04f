// Documents handed in with their content (AddDocument) and single
// addresses deleted on request (DeleteURI).

#include <Crawlers/WebCrawler.h>

#include "WebCrawlerTestSupport.h"

#include <CommandDispatcher/AddCommand.h>
#include <CommandDispatcher/CommandWithDocument.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace Tolvan {
namespace WebCrawlerRequestsTesting {

using namespace Testing;

// Calls AddDocument and DeleteURI on a crawler that is never started, then checks what each call
// leaves behind: pending commands, commit requests, table records and log entries. A test first
// registers a source under KEY, then makes an address known by writing it straight into the index
// with Put or into the crawler's tables with Tables. Commands and commit requests pile up within a
// test, so a later step's expected list or count includes those of the steps before it.
constexpr SourceKey KEY(1, 1, 1);

class RequestsTest : public CrawlerFixture {
protected:
    void SetUp() override
    {
        CrawlerFixture::SetUp();
        m_Crawler = MakeWebCrawler(&m_Dispatcher, Config(0, 2), Log());
    }
    InformationSourcePtr Handed(SourceSpec spec)
    {
        spec.key = KEY;
        spec.allowed = {u"http://127.0.0.1/*"};
        spec.ignored = {u".exe"};
        return MakeHandedSource(spec, m_DB.get());
    }
    void Register(const SourceSpec& spec = SourceSpec()) { m_Crawler->AddSource(Handed(spec)); }
    // The default date equals the default of Put, so a document handed in after a plain Put of the
    // same address counts as unchanged. Tests that want a difference must pass another date to one
    // of the two.
    static Vorsk::SmartPtr<Document> HandedIn(const std::u16string& uri, std::uint32_t depth = 1,
                                              const Vorsk::DateTime& modified = Vorsk::DateTime(1000))
    {
        Vorsk::SmartPtr<Document> document(new Document());
        document->URI(uri);
        document->SetSourceKey(KEY);
        document->Depth(depth);
        document->ModifiedDate(modified);
        return document;
    }
    // The commands as "<kind> <uri>".
    std::vector<std::string> Commands() const
    {
        std::vector<std::string> names;
        // A command that is not an ADD is printed as "remove", whatever its type. The address is
        // the command's own, in its lower-case key form, not the one the document carries.
        for (const CommandPtr& command : m_Dispatcher.Commands())
            names.push_back((command->GetType() == Command::ADD ? "add " : "remove ") +
                            Vorsk::Testing::Utf8(command->GetURI()));
        return names;
    }
    // The index counts all commands, removals too, and must name one that carries a document,
    // because the static_cast checks nothing. An index past the end throws from at(), and a
    // document that is not a WebDocument throws from the dynamic_cast. The reference does not keep
    // the document alive; the dispatcher's command has to.
    const WebDocument& AddedDocument(std::size_t index) const
    {
        const CommandPtr command = m_Dispatcher.Commands().at(index);
        return dynamic_cast<const WebDocument&>(*static_cast<CommandWithDocument&>(*command).GetDocument());
    }
    // Writes the index entry directly, without a command, so Commands() shows only what the
    // crawler itself asked for.
    void Put(const std::u16string& uri, const Vorsk::DateTime& modified = Vorsk::DateTime(1000))
    {
        MemoryIndexDispatcher::Entry entry;
        entry.ModifiedDate = modified;
        m_Dispatcher.Put(KEY, uri, entry);
    }
    void Tables(const WebCrawler::TableVisitor& visit) { m_Crawler->VisitTables(visit); }

    // Declared before the crawler, which is given a pointer to it: members are destroyed in
    // reverse order, so the crawler's reference goes first.
    PendingIndexDispatcher m_Dispatcher;
    Vorsk::SmartPtr<WebCrawler> m_Crawler;
};

TEST_F(RequestsTest, AddedDocumentsAndWhereTheirAddressesWereKnown)
{
    Register();
    // Nothing known: an add command, its entry handed over, the empty
    // content's checksum, and the commit asked for.
    m_Crawler->AddDocument(HandedIn(u"http://127.0.0.1/New.html"), "text/html", false, false, true);
    // The command has the folded address new.html, while the document keeps New.html as it was
    // handed in, as checked below.
    ASSERT_EQ(Commands(), (std::vector<std::string>{"add http://127.0.0.1/new.html"}));
    EXPECT_EQ(AddedDocument(0).CRC(), 0xFFFFFFFFu);
    EXPECT_EQ(AddedDocument(0).Origin(), WebDocument::ORIGIN_NEW);
    EXPECT_EQ(AddedDocument(0).ContentType(), "text/html");
    EXPECT_EQ(AddedDocument(0).URI(), u"http://127.0.0.1/New.html");
    EXPECT_EQ(m_Dispatcher.CommitRequests(), 1u);
    EXPECT_EQ(m_Dispatcher.Commands()[0]->GetLogEntry()->GetComment(), u"Adding the following document: http://127.0.0.1/New.html");

    // Indexed, forced: removed, then added.
    Put(u"http://127.0.0.1/indexed.html");
    // The fourth argument forces the document in and the last asks for a commit. It is false here,
    // so the commit count is still 1 when it is checked after the next step.
    m_Crawler->AddDocument(HandedIn(u"http://127.0.0.1/indexed.html"), "", false, true, false);
    EXPECT_EQ(Commands(), (std::vector<std::string>{"add http://127.0.0.1/new.html", "remove http://127.0.0.1/indexed.html",
                                                    "add http://127.0.0.1/indexed.html"}));
    // Index 2, because the removal took index 1. Once removed from the index, the address counts
    // as new again.
    EXPECT_EQ(AddedDocument(2).Origin(), WebDocument::ORIGIN_NEW);

    // Not indexed: added with origin 3, the record kept.
    Tables([&](WebDBAlias&, WebDBInProcess&, WebDBNotIndexed& notIndexed, WebDBToDownloadURIs&) {
        notIndexed.Add(KEY, u"http://127.0.0.1/skipped.html", u"", 0, 1);
    });
    m_Crawler->AddDocument(HandedIn(u"http://127.0.0.1/skipped.html"), "", false, false, false);
    EXPECT_EQ(AddedDocument(3).Origin(), WebDocument::ORIGIN_NOT_INDEXED_TABLE);
    EXPECT_EQ(ReadTables(*m_Crawler, KEY).notIndexed, (std::vector<std::string>{"http://127.0.0.1/skipped.html"}));
    EXPECT_EQ(m_Dispatcher.CommitRequests(), 1u);

    // Indexed with another date: changed, origin 2; with the same: nothing.
    Put(u"http://127.0.0.1/dated.html", Vorsk::DateTime(5));
    // Dates 5 and 1000 differ, so the document is added without being forced. No removal comes
    // before it, which makes it command 4.
    m_Crawler->AddDocument(HandedIn(u"http://127.0.0.1/dated.html"), "", false, false, true);
    EXPECT_EQ(AddedDocument(4).Origin(), WebDocument::ORIGIN_INDEX);
    Put(u"http://127.0.0.1/same.html");
    m_Crawler->AddDocument(HandedIn(u"http://127.0.0.1/same.html"), "", false, false, true);
    // Five commands: add, remove, add, add, add. The document with the same date brought no sixth,
    // and although its call asked for a commit, none was requested: the two counted are those of
    // new.html and dated.html.
    EXPECT_EQ(Commands().size(), 5u);
    EXPECT_EQ(m_Dispatcher.CommitRequests(), 2u);
}

TEST_F(RequestsTest, AnAliasWithAnEqualDateIsUnchanged)
{
    SourceSpec spec;
    Register(spec);
    Tables([&](WebDBAlias& alias, WebDBInProcess&, WebDBNotIndexed&, WebDBToDownloadURIs&) {
        // The date 1000 is the one HandedIn gives by default, so the alias record alone is enough
        // to find the document unchanged; nothing is put in the index.
        alias.Add(KEY, u"http://127.0.0.1/alias.html",
                  WebDBAlias::DocumentInfo{"", 1, Vorsk::DateTime(1000), Vorsk::DateTime(1000)});
    });
    m_Crawler->AddDocument(HandedIn(u"http://127.0.0.1/alias.html"), "", false, false, true);
    EXPECT_TRUE(Commands().empty());
    EXPECT_EQ(m_Dispatcher.CommitRequests(), 0u);
    auto closed = m_Log->Closed();
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0]->GetComment(), u"Adding the following document: http://127.0.0.1/alias.html");
    // Without the verbose setting the entry is still closed, but it keeps its opening comment and
    // gets no status.
    EXPECT_TRUE(closed[0]->GetField(LoggingFields::FIELD_CRAWLER_STATUS).empty());

    // Verbose: the message and the status.
    spec.verbose = true;
    m_Crawler->ModifySource(Handed(spec));
    // Cleared after the source is modified, so that the one closed entry expected below can only
    // come from the next AddDocument.
    m_Log->Clear();
    m_Crawler->AddDocument(HandedIn(u"http://127.0.0.1/alias.html"), "", false, false, true);
    EXPECT_TRUE(Commands().empty());
    closed = m_Log->Closed();
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0]->GetComment(), u"Unchanged: http://127.0.0.1/alias.html");
    EXPECT_EQ(closed[0]->GetField(LoggingFields::FIELD_CRAWLER_STATUS), LoggingFields::CRAWLER_STATUS_DOCUMENT_NOT_CHANGED);

    // Forced, the alias record goes and the document is added.
    m_Crawler->AddDocument(HandedIn(u"http://127.0.0.1/alias.html"), "", false, true, false);
    EXPECT_EQ(Commands(), (std::vector<std::string>{"add http://127.0.0.1/alias.html"}));
    EXPECT_TRUE(ReadTables(*m_Crawler, KEY).alias.empty());
}

TEST_F(RequestsTest, RefusedDocuments)
{
    SourceSpec spec;
    spec.crawlingDepth = 4;
    Register(spec);
    // Beyond the crawling depth: filtered, no error.
    m_Crawler->AddDocument(HandedIn(u"http://127.0.0.1/deep.html", 5), "", false, false, true);
    EXPECT_EQ(m_Log->WithComment(u"Document filtered in \"Site\": http://127.0.0.1/deep.html").size(), 1u);
    // A kind the source does not take: WARNING, no command, no record.
    m_Crawler->AddDocument(HandedIn(u"http://127.0.0.1/program.exe"), "", false, false, true);
    const auto unsupported = m_Log->WithComment(u"Unsupported document type: http://127.0.0.1/program.exe");
    ASSERT_EQ(unsupported.size(), 1u);
    EXPECT_EQ(unsupported[0]->GetSeverity(), Vorsk::LogEntryCallInterface::WARNING);
    EXPECT_EQ(unsupported[0]->GetField(LoggingFields::FIELD_CRAWLER_STATUS),
              LoggingFields::CRAWLER_STATUS_DOCUMENT_UNSUPPORTED_TYPE);
    // A query the source does not take: filtered, then refused.
    EXPECT_THROW(m_Crawler->AddDocument(HandedIn(u"http://127.0.0.1/page?x=1"), "", false, false, true),
                 URINotSupportedBySourceException);
    EXPECT_EQ(m_Log->WithComment(u"Document filtered in \"Site\": http://127.0.0.1/page?x=1").size(), 1u);
    EXPECT_THROW(m_Crawler->AddDocument(HandedIn(u"no-host"), "", false, false, true), URINotSupportedBySourceException);
    // These checks cover all the calls above at once: each asked for a commit, yet a refused
    // document leads to neither a command nor a commit request.
    EXPECT_TRUE(Commands().empty());
    EXPECT_EQ(m_Dispatcher.CommitRequests(), 0u);
    EXPECT_TRUE(ReadTables(*m_Crawler, KEY).notIndexed.empty());
    // An unknown source: nothing logged.
    m_Log->Clear();
    const Vorsk::SmartPtr<Document> stray = HandedIn(u"http://127.0.0.1/x.html");
    // Replaces the KEY that HandedIn has set; no source is registered under this one.
    stray->SetSourceKey(SourceKey(7, 7, 7));
    EXPECT_THROW(m_Crawler->AddDocument(stray, "", false, false, true), InvalidInformationSourceException);
    EXPECT_TRUE(m_Log->Closed().empty());
    EXPECT_TRUE(m_Log->Cancelled().empty());
}

TEST_F(RequestsTest, WithoutACrawlingDepthEveryDepthIsTaken)
{
    Register();
    // The spec leaves crawlingDepth at its default, so depth 500 passes where depth 5 was filtered
    // under a limit of 4.
    m_Crawler->AddDocument(HandedIn(u"http://127.0.0.1/deep.html", 500), "", false, false, false);
    EXPECT_EQ(Commands(), (std::vector<std::string>{"add http://127.0.0.1/deep.html"}));
}

TEST_F(RequestsTest, DeletedAddresses)
{
    Register();
    const auto queue = [&](const std::u16string& uri) {
        Tables([&](WebDBAlias&, WebDBInProcess&, WebDBNotIndexed&, WebDBToDownloadURIs& toDownload) {
            toDownload.AddURI(KEY, {uri, u"", 1, 0});
        });
    };
    // An alias: its record goes; the index is not asked.
    Tables([&](WebDBAlias& alias, WebDBInProcess&, WebDBNotIndexed& notIndexed, WebDBToDownloadURIs&) {
        alias.Add(KEY, u"http://127.0.0.1/alias", WebDBAlias::DocumentInfo());
        notIndexed.Add(KEY, u"http://127.0.0.1/skipped", u"", 0, 1);
    });
    // The same address is also put in the index. That no remove command follows shows that the
    // search ends at the alias record.
    Put(u"http://127.0.0.1/alias");
    EXPECT_TRUE(m_Crawler->DeleteURI(KEY, u"http://127.0.0.1/alias", false, true));
    EXPECT_TRUE(Commands().empty());
    EXPECT_EQ(m_Dispatcher.CommitRequests(), 1u);
    EXPECT_TRUE(m_Crawler->DeleteURI(KEY, u"http://127.0.0.1/skipped", false, false));
    EXPECT_TRUE(ReadTables(*m_Crawler, KEY).notIndexed.empty());

    // Only indexed: a remove command, then the commit.
    Put(u"http://127.0.0.1/indexed");
    EXPECT_TRUE(m_Crawler->DeleteURI(KEY, u"http://127.0.0.1/indexed", false, true));
    EXPECT_EQ(Commands(), (std::vector<std::string>{"remove http://127.0.0.1/indexed"}));
    EXPECT_EQ(m_Dispatcher.CommitRequests(), 2u);

    // Known nowhere but allowed: false, its queued record goes, no commit.
    queue(u"http://127.0.0.1/queued");
    // A commit is asked for here too, but as nothing was deleted the count stays at 2.
    EXPECT_FALSE(m_Crawler->DeleteURI(KEY, u"http://127.0.0.1/queued", false, true));
    EXPECT_TRUE(ReadTables(*m_Crawler, KEY).toDownload.empty());
    EXPECT_EQ(m_Dispatcher.CommitRequests(), 2u);

    // Not allowed: refused, the queue untouched.
    queue(u"http://127.0.0.2/outside");
    // The address is checked against the source before the queue is touched, so the exception
    // leaves the queued record in place.
    EXPECT_THROW(m_Crawler->DeleteURI(KEY, u"http://127.0.0.2/outside", false, true), URINotSupportedBySourceException);
    EXPECT_EQ(ReadTables(*m_Crawler, KEY).toDownload, (std::vector<std::string>{"http://127.0.0.2/outside"}));

    // An unknown source: its tables are searched first.
    const SourceKey stray(7, 7, 7);
    Tables([&](WebDBAlias& alias, WebDBInProcess&, WebDBNotIndexed&, WebDBToDownloadURIs&) {
        alias.Add(stray, u"http://127.0.0.1/left", WebDBAlias::DocumentInfo());
    });
    // The first call finds the alias record and returns true although no source has this key. The
    // second finds nothing, goes on to look up the source and throws.
    EXPECT_TRUE(m_Crawler->DeleteURI(stray, u"http://127.0.0.1/left", false, false));
    EXPECT_THROW(m_Crawler->DeleteURI(stray, u"http://127.0.0.1/left", false, false),
                 InvalidInformationSourceException);
}

} // namespace WebCrawlerRequestsTesting
} // namespace Tolvan
