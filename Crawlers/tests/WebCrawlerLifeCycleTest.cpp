// The web crawler object: construction and settings, the life cycle with
// the dispatcher thread, sources and their refresh records, the two-phase
// commit and the restart recovery, with the in-memory index dispatcher,
// the real source-information database and the real downloader.

#include <Crawlers/WebCrawler.h>

#include "WebCrawlerTestSupport.h"
#include "WebTestServer.h"

#include <CommandDispatcher/AddAttachmentCommand.h>
#include <CommandDispatcher/AddCommand.h>
#include <CommandDispatcher/DeleteCommands.h>
#include <CommandDispatcher/InternalAddCommand.h>
#include <CommandDispatcher/UpdateCommand.h>
#include <Crawlers/CrawlersFactory.h>
#include <VorskFile/VorskFileExceptions.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

namespace Tolvan {
namespace WebCrawlerLifeCycleTesting {

using namespace Testing;

// KEY and OTHER differ only in their last number. OTHER is used where a test needs a second source
// whose records and count must be kept apart from those of KEY.
constexpr SourceKey KEY(1, 1, 1);
constexpr SourceKey OTHER(1, 1, 2);

// A restart is played by destroying one crawler and building another over the same folder. The
// dispatcher and the source-information database belong to the fixture, so they outlive each
// crawler a test makes and carry over to the next one.
class WebCrawlerTest : public CrawlerFixture {
protected:
    void SetUp() override
    {
        CrawlerFixture::SetUp();
    }

    std::string DBPath() const { return m_Scratch.File("db") + "/"; }
    // Hides the base's Config to give it defaults of one thread and two connections. The qualified
    // call is needed, since an unqualified one would call this method again without end.
    WebCrawlerConfig Config(std::uint32_t threads = 1, std::uint32_t connections = 2) const
    {
        return CrawlerFixture::Config(threads, connections);
    }
    // Crawlers made in the same test share the one dispatcher and, with the default settings, the
    // same database folder. The first must therefore be gone before a second one is made.
    Vorsk::SmartPtr<WebCrawler> Crawler(const WebCrawlerConfig& config) { return MakeWebCrawler(&m_Dispatcher, config, Log()); }
    Vorsk::SmartPtr<WebCrawler> Crawler() { return Crawler(Config()); }
    // The spec is taken by value, so its key can be overwritten here without touching the caller's
    // copy. The key argument wins over whatever key the spec held.
    InformationSourcePtr Source(SourceSpec spec = SourceSpec(), const SourceKey& key = KEY)
    {
        spec.key = key;
        return MakeHandedSource(spec, m_DB.get());
    }
    // Holds the database lock only for the lookup; the callers read the record after it is
    // released. The result is null when the source has no refresh record, which the test of
    // StopSource relies on. The source's info itself is dereferenced unchecked, so the database
    // must know the key.
    SourceInfoDB::RefreshInfoRecordPtr FirstRefresh(const SourceKey& key = KEY)
    {
        m_DB->LockDB();
        const SourceInfoDB::RefreshInfoRecordPtr record = m_DB->GetSourceInfo(key)->GetFirstRefreshInfoRecord();
        m_DB->UnlockDB();
        return record;
    }
    // Reduces a record's history to its event types in the order the record gives them, so that a
    // test can compare a whole life cycle with one list of numbers.
    static std::vector<std::uint32_t> Events(const SourceInfoDB::RefreshInfoRecordPtr& record)
    {
        std::vector<std::uint32_t> kinds;
        for (const CommandEventInfo& event : record->GetEvents())
            kinds.push_back(event.Type);
        return kinds;
    }

    PendingIndexDispatcher m_Dispatcher;
};

TEST_F(WebCrawlerTest, LifeCycleAndTheDispatcherThread)
{
    const auto crawler = Crawler();
    EXPECT_EQ(crawler->ID(), "WebCrawler");
    EXPECT_EQ(crawler->GetSupportedSchemeType(), VorskNetwork::URI::SCHEME_HTTP);
    // The table file already exists at this point, yet the size is still zero: it is a measured
    // value and not one read from the disk on each call.
    EXPECT_EQ(crawler->GetDiskSpaceUsed(), 0u);
    EXPECT_TRUE(std::filesystem::exists(m_Scratch.File("db/WebCrawler.adb")));
    // The mask leaves just the permission bits, and the comparison is for equality: the owner has
    // full access, and group and others must have none at all.
    EXPECT_EQ(std::filesystem::status(crawler->GetDownloader()->PrivateDirectory()).permissions() &
                  std::filesystem::perms::all,
              std::filesystem::perms::owner_all);

    // Pause before any Start does nothing, not even pausing the downloader.
    crawler->Pause();
    EXPECT_FALSE(crawler->GetDownloader()->IsPaused());
    // Started with true, the crawler comes up paused: no dispatcher thread, which the empty name
    // shows, and a paused downloader. Resume then has to bring up both.
    crawler->Start(true);
    EXPECT_EQ(crawler->DispatcherThreadName(), "");
    EXPECT_TRUE(crawler->GetDownloader()->IsPaused());
    crawler->Resume();
    EXPECT_EQ(crawler->DispatcherThreadName(), WebCrawler::DISPATCHER_THREAD_NAME);
    EXPECT_FALSE(crawler->GetDownloader()->IsPaused());
    // A second Start while running does nothing.
    crawler->Start(false);
    EXPECT_EQ(crawler->DispatcherThreadName(), WebCrawler::DISPATCHER_THREAD_NAME);
    // Pause ends the dispatcher thread and does not merely idle it. A Start after a Pause is
    // therefore effective, unlike the second Start above, which found the crawler running.
    crawler->Pause();
    EXPECT_EQ(crawler->DispatcherThreadName(), "");
    crawler->Start(false);
    EXPECT_EQ(crawler->DispatcherThreadName(), WebCrawler::DISPATCHER_THREAD_NAME);
    // The dispatcher's first pass measures the tables.
    EXPECT_TRUE(WaitUntil([&] { return crawler->GetDiskSpaceUsed() > 0; }));

    // Shutdown is final. Each later life-cycle call throws, a second Shutdown included, and so
    // does a request to refresh a single address.
    crawler->Shutdown();
    EXPECT_EQ(crawler->DispatcherThreadName(), "");
    EXPECT_THROW(crawler->Shutdown(), CrawlerShutdownedException);
    EXPECT_THROW(crawler->Start(false), CrawlerShutdownedException);
    EXPECT_THROW(crawler->Pause(), CrawlerShutdownedException);
    EXPECT_THROW(crawler->Resume(), CrawlerShutdownedException);
    EXPECT_THROW(crawler->RefreshURI(KEY, u"http://127.0.0.1/", false, false, true), CrawlerShutdownedException);
    // EXPECT_THROW cannot look into the exception, so it is caught by hand to check that it
    // carries no text. A Start that threw nothing would slip through here, but the same call is
    // already checked above.
    try {
        crawler->Start(false);
    } catch (const CrawlerShutdownedException& error) {
        EXPECT_TRUE(error.What().empty());
    }
}

TEST_F(WebCrawlerTest, TheFactoryCreatesTheWebCrawler)
{
    CrawlersFactory factory;
    // The factory takes the settings as a serialized record, not as a config object, so they are
    // written to a stream first.
    ConfigStream stream(Config());
    const CrawlerPtr crawler = factory.CreateCrawler("WebCrawler", stream.Get(), &m_Dispatcher, Log(), {});
    ASSERT_TRUE(crawler);
    // The factory returns the base pointer; the cast proves which concrete crawler stands behind
    // it.
    EXPECT_NE(dynamic_cast<WebCrawler*>(crawler.Get()), nullptr);
}

TEST_F(WebCrawlerTest, SettingsThatCannotWork)
{
    // A database path that names a file: message 3 quoting it.
    const std::string file = m_Scratch.Create("a-file", "x");
    const WebCrawlerConfig onFile = TestCrawlerConfig(file, TestDownloaderConfig());
    // FAIL is reached only when the constructor accepts the path. An exception of another type is
    // not caught here and fails the test as well.
    try {
        Crawler(onFile);
        FAIL() << "a path naming a file was accepted";
    } catch (const VorskFile::FileNotCreatedException& error) {
        // The expected text is built from the path the config reports, not from the one passed in.
        // Copying it character by character into a wide string is right only for ASCII paths.
        const std::string path = onFile.DBPath();
        EXPECT_EQ(error.What(), u"The path \"" + std::u16string(path.begin(), path.end()) + u"\" is invalid.");
    }
    // An empty path is refused before anything is made (it names no folder).
    const WebCrawlerConfig empty = TestCrawlerConfig("", TestDownloaderConfig());
    // Checks the premise of this case: the config leaves an empty path empty, so the refusal below
    // comes from the crawler's construction.
    EXPECT_EQ(empty.DBPath(), "");
    try {
        Crawler(empty);
        FAIL() << "an empty path was accepted";
    } catch (const VorskFile::FileNotCreatedException& error) {
        // The catalogue shows an empty parameter as "".
        EXPECT_EQ(error.What(), u"The path \"\"\"\" is invalid.");
    }
    // Joined to an empty folder name, the table file would be a relative one, so this looks for it
    // in the working directory.
    EXPECT_FALSE(std::filesystem::exists("WebCrawler.adb"));
    // A record of another version.
    VorskFile::MemoryBuffer buffer;
    // The record consists of the 16-bit number 2 and nothing more. The buffer is rewound after the
    // write so that the constructor reads that number first. The constructor is called directly
    // because the fixture's helper takes a finished config and could not pass such a record.
    Vorsk::BinaryStream stream(buffer);
    stream << std::uint16_t{2};
    buffer.SeekG(0);
    EXPECT_THROW(WebCrawler(&m_Dispatcher, stream, Log(), {}), WebBadCrawlerConfigVersionException);
}

TEST_F(WebCrawlerTest, SettingsReachTheRunningDownloader)
{
    const auto crawler = Crawler();
    crawler->Start(false);
    // Keeps the tables' addresses from before the change. Equal addresses afterwards show that the
    // same objects are still in use and were not closed and opened again.
    const void* tables[4] = {};
    crawler->VisitTables([&](WebDBAlias& a, WebDBInProcess& i, WebDBNotIndexed& n, WebDBToDownloadURIs& t) {
        tables[0] = &a;
        tables[1] = &i;
        tables[2] = &n;
        tables[3] = &t;
    });
    EXPECT_EQ(crawler->GetDownloader()->NbWorkers(), 1u);
    WebCrawlerConfig changed = TestCrawlerConfig(m_Scratch.File("elsewhere"), TestDownloaderConfig(3, 5));
    ConfigStream stream(changed);
    // The change is applied to a crawler that is running, without a Pause or a new Start: the
    // workers go from 1 to 3 and the connection limit becomes 5.
    crawler->ConfigChanged(stream.Get());
    EXPECT_EQ(crawler->GetDownloader()->NbWorkers(), 3u);
    EXPECT_EQ(crawler->GetDownloader()->ConnectionLimit(), 5u);
    EXPECT_EQ(crawler->GetConfig().DownloaderConfig().NbDownloadThreads(), 3u);
    // The tables stay open where they were; only the folder reported moves.
    crawler->VisitTables([&](WebDBAlias& a, WebDBInProcess& i, WebDBNotIndexed& n, WebDBToDownloadURIs& t) {
        EXPECT_EQ(tables[0], &a);
        EXPECT_EQ(tables[1], &i);
        EXPECT_EQ(tables[2], &n);
        EXPECT_EQ(tables[3], &t);
    });
    EXPECT_EQ(crawler->DBFolder(), m_Scratch.File("elsewhere"));
    EXPECT_FALSE(std::filesystem::exists(m_Scratch.File("elsewhere/WebCrawler.adb")));
}

TEST_F(WebCrawlerTest, SourcesAndTheActiveCount)
{
    const auto crawler = Crawler();
    crawler->AddSource(Source());
    crawler->AddSource(Source(SourceSpec(), OTHER));
    // The key is already taken, so the source is refused, and the count checked next is still 2.
    EXPECT_THROW(crawler->AddSource(Source()), InformationSourceAlreadyExistsException);
    EXPECT_EQ(crawler->NbActiveSources(), 2);
    EXPECT_THROW(crawler->ModifySource(Source(SourceSpec(), SourceKey(9, 9, 9))), InvalidInformationSourceException);
    EXPECT_THROW(crawler->RemoveSource(SourceKey(9, 9, 9)), InvalidInformationSourceException);
    EXPECT_THROW(crawler->StopSource(SourceKey(9, 9, 9)), InvalidInformationSourceException);

    // A refresh asked while the crawler does not run: suspended at once.
    crawler->RefreshSource(KEY, false);
    // The source counts as refreshing although its record says interrupted. The state tells that a
    // refresh is open, the record that it is not being worked on at the moment.
    EXPECT_EQ(crawler->GetISInfo(KEY)->state, ISInfo::Refreshing);
    const auto suspended = FirstRefresh();
    EXPECT_EQ(suspended->GetStatus(), RefreshInfo::REFRESH_INTERRUPTED);
    // This list is the base for the other tests: a pause of such a refresh appends 4, and going on
    // with it after a start appends 5.
    EXPECT_EQ(Events(suspended), (std::vector<std::uint32_t>{1, 2, 6}));
    // Removing a refreshing source lowers the count by one.
    crawler->RemoveSource(KEY);
    EXPECT_EQ(crawler->NbActiveSources(), 1);
    EXPECT_TRUE(crawler->GetISInfo(KEY).IsNull());
    // A paused refresh: out of the count, and removing it leaves the count.
    crawler->RefreshSource(OTHER, false);
    // The pause has already taken the source out of the count, 1 to 0. If the removal lowered it
    // again, the count would end at -1.
    crawler->PauseRefresh(OTHER);
    EXPECT_EQ(crawler->GetISInfo(OTHER)->state, ISInfo::RefreshPaused);
    EXPECT_EQ(crawler->NbActiveSources(), 0);
    crawler->RemoveSource(OTHER);
    EXPECT_EQ(crawler->NbActiveSources(), 0);
    // An idle source lowers it by one.
    crawler->AddSource(Source());
    EXPECT_EQ(crawler->NbActiveSources(), 1);
    crawler->RemoveSource(KEY);
    EXPECT_EQ(crawler->NbActiveSources(), 0);
}

TEST_F(WebCrawlerTest, ARecordPausedByTheSourceGivesStateThree)
{
    {
        // The block ends the first crawler's life before the second one opens the same folder.
        const auto crawler = Crawler();
        crawler->AddSource(Source());
        crawler->RefreshSource(KEY, false);
        crawler->PauseRefresh(KEY);
        const auto paused = FirstRefresh();
        EXPECT_EQ(paused->GetStatus(), RefreshInfo::REFRESH_PAUSED);
        // The crawler was never started, so the refresh was suspended at once, which gives 1, 2,
        // 6; the pause then adds 4 behind it.
        EXPECT_EQ(Events(paused), (std::vector<std::uint32_t>{1, 2, 6, 4}));
        CommitCrawler(*crawler, m_DB.get());
    }
    const auto crawler = Crawler();
    crawler->AddSource(Source());
    // Nobody paused this second crawler. It takes the state from the refresh record when the
    // source is added, and leaves the source out of the active count from the beginning.
    EXPECT_EQ(crawler->GetISInfo(KEY)->state, ISInfo::RefreshPaused);
    EXPECT_EQ(crawler->NbActiveSources(), 0);
}

TEST_F(WebCrawlerTest, StopSource)
{
    const auto crawler = Crawler();
    crawler->AddSource(Source());
    // Puts one waiting address into the source's queue. It is called before each of the two stops,
    // because a stop empties the queue and the second check would otherwise prove nothing.
    const auto queue = [&] {
        crawler->VisitTables([&](WebDBAlias&, WebDBInProcess&, WebDBNotIndexed&, WebDBToDownloadURIs& toDownload) {
            toDownload.AddURI(KEY, {u"http://127.0.0.1/waiting", u"", 2, 0});
        });
    };
    // An idle source: no record, no commit, but its queue goes and the
    // dispatcher hears of the stop.
    queue();
    crawler->StopSource(KEY);
    EXPECT_TRUE(FirstRefresh().IsNull());
    EXPECT_EQ(m_Dispatcher.CommitRequests(), 0u);
    EXPECT_TRUE(ReadTables(*crawler, KEY).toDownload.empty());
    // The dispatcher gets two calls for one stop, and their order is part of what is checked.
    EXPECT_EQ(m_Dispatcher.SourceCalls(), (std::vector<std::string>{"stop", "stopped"}));

    // A refreshing one: stopped with its end date, and a commit.
    crawler->RefreshSource(KEY, false);
    queue();
    crawler->StopRefresh(KEY);
    const auto stopped = FirstRefresh();
    EXPECT_EQ(stopped->GetStatus(), RefreshInfo::REFRESH_STOPPED);
    EXPECT_EQ(Events(stopped).back(), CommandEventInfo::EVENT_STOPPED);
    // A default date means that no end was recorded, so any other value shows that the stop set
    // one.
    EXPECT_NE(stopped->GetEndDate(), Vorsk::DateTime());
    // The counter runs since the dispatcher was made. Exactly 1 here means that this stop asked
    // for one commit and the stop of the idle source for none.
    EXPECT_EQ(m_Dispatcher.CommitRequests(), 1u);
    EXPECT_TRUE(ReadTables(*crawler, KEY).toDownload.empty());
    EXPECT_EQ(crawler->GetISInfo(KEY)->state, ISInfo::Idle);
    // The source lets go of its record once the refresh is over, while the database still gave it
    // out a few lines above.
    EXPECT_TRUE(crawler->GetISInfo(KEY)->refreshRecord.IsNull());
}

TEST_F(WebCrawlerTest, PreCommitRecordsTheDeletedDocuments)
{
    const auto crawler = Crawler();
    crawler->AddSource(Source());
    // This address has a record before the commit, with CRC 1. One of the processed documents
    // below names it again with CRC 9, which shows which of the two is kept.
    crawler->VisitTables([&](WebDBAlias&, WebDBInProcess&, WebDBNotIndexed& notIndexed, WebDBToDownloadURIs&) {
        notIndexed.Add(KEY, u"http://127.0.0.1/known", u"old", 1, 1);
    });
    // An address of 14017 characters, 17 for the prefix and 14000 for the rest, too long for a
    // record of this table.
    const std::u16string huge = u"http://127.0.0.1/" + std::u16string(14000, u'x');
    ProcessedDocumentSet processed;
    // The last field decides. With false, as here, the document is to be recorded as not indexed;
    // with true, as in the next entry, it must leave no record.
    processed.insert({KEY, u"http://127.0.0.1/deleted", u"caption", 2, Vorsk::DateTime(), 7, false});
    processed.insert({KEY, u"http://127.0.0.1/added", u"caption", 2, Vorsk::DateTime(), 8, true});
    processed.insert({KEY, u"http://127.0.0.1/known", u"new", 3, Vorsk::DateTime(), 9, false});
    processed.insert({KEY, huge, u"", 1, Vorsk::DateTime(), 9, false});
    // Its name sorts after the run of x in the oversized address. It must still be recorded, so
    // one refused record may not end the work on the others.
    processed.insert({KEY, u"http://127.0.0.1/zz-after", u"", 1, Vorsk::DateTime(), 9, false});
    CommitCrawler(*crawler, m_DB.get(), processed);
    crawler->VisitTables([&](WebDBAlias&, WebDBInProcess&, WebDBNotIndexed& notIndexed, WebDBToDownloadURIs&) {
        WebDBNotIndexed::Iterator at;
        ASSERT_TRUE(notIndexed.Find(KEY, u"http://127.0.0.1/deleted", at));
        EXPECT_EQ(at->second.URICaption, "caption");
        EXPECT_EQ(at->second.CRC, 7u);
        EXPECT_EQ(at->second.Depth, 2u);
        EXPECT_FALSE(notIndexed.Find(KEY, u"http://127.0.0.1/added"));
        ASSERT_TRUE(notIndexed.Find(KEY, u"http://127.0.0.1/known", at));
        // The CRC is still 1 and not 9: a record that exists is left as it was.
        EXPECT_EQ(at->second.CRC, 1u);
        EXPECT_FALSE(notIndexed.Find(KEY, huge));
        EXPECT_TRUE(notIndexed.Find(KEY, u"http://127.0.0.1/zz-after"));
    });
    // The oversized record is not dropped silently. It is logged exactly once, with the table
    // file's name and the full address.
    EXPECT_EQ(m_Log->WithComment(u"Record too large in \"WebCrawler.ndb\": " + huge).size(), 1u);
}

TEST_F(WebCrawlerTest, LockKeepsTheOtherThreadsAway)
{
    const auto crawler = Crawler();
    crawler->AddSource(Source());
    const ISInfoPtr info = crawler->GetISInfo(KEY);
    const WebDocumentPtr document(new WebDocument(u"http://127.0.0.1/aborted", Vorsk::DateTime(), info, 0, 0, 2));
    crawler->Lock();
    // Atomic because this thread reads the flags while the two others may be writing them.
    std::atomic<bool> reported{false};
    std::atomic<bool> added{false};
    std::thread worker([&] {
        crawler->DownloadAborted(document);
        reported = true;
    });
    std::thread engine([&] {
        crawler->AddSource(Source(SourceSpec(), OTHER));
        added = true;
    });
    // Gives both threads time to run into the lock. A slow machine cannot make the checks below
    // fail, since a thread that has not started yet has not set its flag either.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // These are EXPECT and not ASSERT for a reason: returning from here would destroy two threads
    // that are not joined, which ends the process.
    EXPECT_FALSE(reported);
    EXPECT_FALSE(added);
    // Both phases run under the one Lock taken above, on the thread that holds it. Nothing the
    // other threads report can get in between the two.
    crawler->PreCommit({});
    crawler->Commit();
    crawler->Unlock();
    // The joins must come before the checks: only then are both calls known to have finished, and
    // the table to hold what the worker reported.
    worker.join();
    engine.join();
    EXPECT_TRUE(reported);
    EXPECT_TRUE(added);
    // The report that had to wait is not lost: after the Unlock the aborted document is back in
    // the queue for download.
    EXPECT_EQ(ReadTables(*crawler, KEY).toDownload, (std::vector<std::string>{"http://127.0.0.1/aborted"}));
}

TEST_F(WebCrawlerTest, RollbackReturnsTheTablesToTheLastCommit)
{
    const auto crawler = Crawler();
    crawler->AddSource(Source());
    // Writes the same address to all four tables, so that a table left out of the commit or the
    // rollback shows up in the comparison.
    const auto fill = [&](const std::u16string& uri) {
        crawler->VisitTables([&](WebDBAlias& alias, WebDBInProcess& inProcess, WebDBNotIndexed& notIndexed,
                                 WebDBToDownloadURIs& toDownload) {
            alias.Add(KEY, uri, WebDBAlias::DocumentInfo());
            inProcess.Add(KEY, uri, WebDBInProcess::DocumentInfo());
            notIndexed.Add(KEY, uri, u"", 0, 1);
            toDownload.AddURI(KEY, {uri, u"", 1, 0});
        });
    };
    fill(u"http://127.0.0.1/committed");
    CommitCrawler(*crawler, m_DB.get());
    const TableRecords committed = ReadTables(*crawler, KEY);
    EXPECT_EQ(committed.alias, (std::vector<std::string>{"http://127.0.0.1/committed"}));

    fill(u"http://127.0.0.1/rolled-back");
    // Besides the added records, a committed one is erased, so the rollback has to work in both
    // directions: remove what is new and bring back what is gone.
    crawler->VisitTables([&](WebDBAlias& alias, WebDBInProcess&, WebDBNotIndexed&, WebDBToDownloadURIs&) {
        alias.Erase(KEY, u"http://127.0.0.1/committed");
    });
    crawler->Lock();
    // The rollback comes after the first phase, not before it. A commit that is prepared but not
    // completed must still be undone in full.
    crawler->PreCommit({});
    crawler->Rollback();
    crawler->Unlock();
    EXPECT_EQ(ReadTables(*crawler, KEY), committed);
    // The rollback concerns the tables' records; the sources the crawler was given stay with it.
    EXPECT_FALSE(crawler->GetISInfo(KEY).IsNull());
}

TEST_F(WebCrawlerTest, RecoveryRebuildsTheDocumentsInFlight)
{
    // Two different dates, so that the checks can tell whether a document's date came from the
    // alias table or from the index.
    const Vorsk::DateTime aliasDate(1000000);
    const Vorsk::DateTime indexedDate(2000000);
    {
        const auto crawler = Crawler();
        crawler->AddSource(Source());
        crawler->AddSource(Source(SourceSpec(), OTHER));
        crawler->VisitTables([&](WebDBAlias& alias, WebDBInProcess& inProcess, WebDBNotIndexed&,
                                 WebDBToDownloadURIs&) {
            WebDBAlias::DocumentInfo record;
            record.ModifiedDate = aliasDate;
            alias.Add(KEY, u"http://127.0.0.1/Alias", record);
            // The in-process record holds the caption, depth, refresh mode and origin, but no
            // date. The origin tells the recovery where to look up the rest: here the alias table,
            // for the next record the index, and for a new document nowhere.
            inProcess.Add(KEY, u"http://127.0.0.1/Alias", {"alias caption", 3, 0, WebDocument::ORIGIN_ALIAS_TABLE});
            inProcess.Add(KEY, u"http://127.0.0.1/Indexed", {"", 2, 1, WebDocument::ORIGIN_INDEX});
            inProcess.Add(KEY, u"http://127.0.0.1/New", {"", 4, 4, WebDocument::ORIGIN_NEW});
            // The second crawler below is not given this source, so the record has no owner when
            // the recovery meets it.
            inProcess.Add(OTHER, u"http://127.0.0.1/removed-source", {"", 1, 0, WebDocument::ORIGIN_NEW});
        });
        CommitCrawler(*crawler, m_DB.get());
    }
    MemoryIndexDispatcher::Entry indexed;
    indexed.Doc = Vorsk::SmartPtr<Document>(new Document());
    indexed.Doc->ETag("\"etag\"");
    indexed.Doc->IsReference(true);
    indexed.Doc->ConversionFailed(true);
    indexed.ModifiedDate = indexedDate;
    indexed.CRC = 77;
    // The index holds the address in lower case while the in-process record says Indexed. The
    // document is found only if the lookup uses the lower-case key and not the address as written.
    m_Dispatcher.Put(KEY, u"http://127.0.0.1/indexed", indexed);

    const auto crawler = Crawler();
    crawler->AddSource(Source());
    // Started paused, so that the rebuilt documents stay in the queue for inspection and are not
    // fetched.
    crawler->Start(true);
    const WebDocumentVector pending = crawler->PendingDocuments();
    ASSERT_EQ(pending.size(), 3u);
    EXPECT_EQ(pending[0]->URI(), u"http://127.0.0.1/Alias");
    EXPECT_EQ(pending[0]->ModifiedDate(), aliasDate);
    EXPECT_EQ(pending[0]->URICaption(), u"alias caption");
    EXPECT_EQ(pending[0]->Depth(), 3u);
    EXPECT_EQ(pending[0]->Origin(), WebDocument::ORIGIN_ALIAS_TABLE);
    // The key form of the address is in lower case, while URI above keeps the casing of the
    // record.
    EXPECT_EQ(pending[0]->KeyURI(), u"http://127.0.0.1/alias");
    EXPECT_EQ(pending[1]->URI(), u"http://127.0.0.1/Indexed");
    EXPECT_EQ(pending[1]->ModifiedDate(), indexedDate);
    EXPECT_EQ(pending[1]->CRC(), 77u);
    EXPECT_EQ(pending[1]->ETag(), "\"etag\"");
    EXPECT_TRUE(pending[1]->PreviousIsReference());
    EXPECT_TRUE(pending[1]->PreviousConversionFailed());
    EXPECT_EQ(pending[1]->RefreshMode(), 1u);
    EXPECT_EQ(pending[2]->URI(), u"http://127.0.0.1/New");
    // A new document has no earlier version in either place, so its date stays the default one.
    EXPECT_EQ(pending[2]->ModifiedDate(), Vorsk::DateTime());
    EXPECT_EQ(pending[2]->RefreshMode(), 4u);
    EXPECT_EQ(pending[2]->GetSourceKey(), KEY);
    // The records of a source the crawler no longer has are erased.
    EXPECT_TRUE(ReadTables(*crawler, OTHER).inProcess.empty());
    // The recovery runs once: a later Start finds the documents queued.
    crawler->Pause();
    crawler->Start(true);
    // Still 3: a second recovery over the same records would have queued the documents again and
    // given 6.
    EXPECT_EQ(crawler->PendingDocuments().size(), 3u);
}

TEST_F(WebCrawlerTest, PendingCommandsAreReplayedByType)
{
    MemoryIndexDispatcher::Entry indexed;
    // The only document the index holds. It lets the update of Updated through, while the update
    // of the address ending in gone finds nothing and is dropped.
    m_Dispatcher.Put(KEY, u"http://127.0.0.1/updated", indexed);
    const Vorsk::SmartPtr<Document> none;
    const auto add = Vorsk::SmartPtr<AddCommand>(new AddCommand(KEY, u"http://127.0.0.1/Added", false, none,
                                                                u"added caption", 3, LogEntryPtr()));
    // This address also gets an in-process record below, so it reaches the recovery by two ways
    // and must still be queued only once.
    const auto inFlight = Vorsk::SmartPtr<AddCommand>(
        new AddCommand(KEY, u"http://127.0.0.1/in-flight", false, none, u"", 2, LogEntryPtr()));
    // A document found inside another one cannot be fetched by itself. What is queued for it is
    // its parent, with the parent's address and caption.
    const auto internal = Vorsk::SmartPtr<InternalAddCommand>(
        new InternalAddCommand(KEY, u"http://127.0.0.1/parent?part", false, none, u"", 4, u"http://127.0.0.1/Parent",
                               u"parent caption", nullptr, LogEntryPtr()));
    const CommandPtr attachment(new AddAttachmentCommand(*add, u"Collection"));
    const CommandPtr remove(new RemoveDocumentCommand(KEY, u"http://127.0.0.1/removed", false, LogEntryPtr()));
    const CommandPtr older(new RemoveOlderThanCommand(KEY, Vorsk::DateTime(5), LogEntryPtr()));
    const CommandPtr source(new RemoveSourceCommand(KEY, LogEntryPtr()));
    const CommandPtr update(new UpdateCommand(KEY, u"http://127.0.0.1/Updated", false, 2, Vorsk::DateTime(9),
                                              LogEntryPtr()));
    const CommandPtr updateGone(new UpdateCommand(KEY, u"http://127.0.0.1/gone", false, 2, Vorsk::DateTime(9),
                                                  LogEntryPtr()));
    const CommandPtr deleteURI(new DeleteURICommand(KEY, u"http://127.0.0.1/deleted", false, true, LogEntryPtr()));
    // The updates first: the in-memory index applies the source's removal.
    m_Dispatcher.SetPending(KEY, {update, updateGone, CommandPtr(add.Get()), CommandPtr(inFlight.Get()),
                                  CommandPtr(internal.Get()), attachment, remove, older, source, deleteURI});

    const auto crawler = Crawler();
    crawler->AddSource(Source());
    crawler->VisitTables([&](WebDBAlias&, WebDBInProcess& inProcess, WebDBNotIndexed&, WebDBToDownloadURIs&) {
        inProcess.Add(KEY, u"http://127.0.0.1/in-flight", {"", 2, 0, WebDocument::ORIGIN_NEW});
    });
    crawler->Start(true);

    std::vector<std::u16string> uris;
    for (const WebDocumentPtr& document : crawler->PendingDocuments())
        uris.push_back(document->URI());
    // The in-flight record first (rebuilt), then the adds in command order.
    EXPECT_EQ(uris, (std::vector<std::u16string>{u"http://127.0.0.1/in-flight", u"http://127.0.0.1/Added",
                                                 u"http://127.0.0.1/Parent"}));
    const WebDocumentVector pending = crawler->PendingDocuments();
    ASSERT_EQ(pending.size(), 3u);
    // Starts at 1 because the first document was rebuilt from its in-process record, which says it
    // is new. Those made from commands count as indexed, with no CRC or date to compare with.
    for (std::size_t i = 1; i < pending.size(); ++i) {
        EXPECT_EQ(pending[i]->Origin(), WebDocument::ORIGIN_INDEX);
        EXPECT_EQ(pending[i]->RefreshMode(), WebDocument::REFRESH_MODE_CRAWLED);
        EXPECT_EQ(pending[i]->CRC(), 0u);
        EXPECT_EQ(pending[i]->ModifiedDate(), Vorsk::DateTime());
    }
    EXPECT_EQ(pending[1]->URICaption(), u"added caption");
    EXPECT_EQ(pending[1]->Depth(), 3u);
    EXPECT_EQ(pending[2]->URICaption(), u"parent caption");
    // The documents made from commands get in-process records too, so another stop before they are
    // done would not lose them. This list is in byte order, with upper case before lower case,
    // unlike the queue above.
    EXPECT_EQ(ReadTables(*crawler, KEY).inProcess,
              (std::vector<std::string>{"http://127.0.0.1/Added", "http://127.0.0.1/Parent",
                                        "http://127.0.0.1/in-flight"}));

    // Removals again as they were; an update only of an indexed document.
    const std::vector<CommandPtr> commands = m_Dispatcher.Commands();
    ASSERT_EQ(commands.size(), 4u);
    ASSERT_EQ(commands[0]->GetType(), Command::UPDATE);
    // The update is made anew and its values are compared below, while the three removals must be
    // the very objects that were pending.
    EXPECT_NE(commands[0].Get(), update.Get());
    EXPECT_EQ(commands[1].Get(), remove.Get());
    EXPECT_EQ(commands[2].Get(), older.Get());
    EXPECT_EQ(commands[3].Get(), source.Get());
    // The cast relies on the type asserted above; the ASSERT ends the test before a wrong type
    // could get here.
    const auto& replayed = static_cast<const UpdateCommand&>(*commands[0]);
    EXPECT_EQ(replayed.GetOriginalCasingURI(), u"http://127.0.0.1/Updated");
    EXPECT_EQ(replayed.GetDeleteCount(), 2u);
    EXPECT_EQ(replayed.GetModifiedDate(), Vorsk::DateTime(9));
}

// The documents a stopped process left with the dispatcher are fetched
// again at the start, and once the last of them is done a commit is asked
// for: the source is idle, and no refresh's end would ask for it.
TEST_F(WebCrawlerTest, DocumentsHandedBackAtTheStartAreCommittedOnceTheLastOfThemEnds)
{
    WebTestServer* server = WebTestServer::Get();
    if (server == nullptr)
        GTEST_SKIP() << "the test web server did not start (python3)";
    server->Fetch(0, "/_robots?mode=404");
    SourceSpec spec;
    spec.startingURIs = {server->WideBase(0) + u"/slow/50/0"};
    std::vector<CommandPtr> pending;
    std::vector<std::u16string> uris;
    for (int page = 1; page <= 3; ++page) {
        // Builds the last part of the address from a single character, u'0' plus 1 to 3, which
        // works for one-digit page numbers only.
        uris.push_back(server->WideBase(0) + u"/slow/50/0/" + std::u16string(1, static_cast<char16_t>(u'0' + page)));
        pending.push_back(CommandPtr(new AddCommand(KEY, uris.back(), false, Vorsk::SmartPtr<Document>(), u"", 2,
                                                    LogEntryPtr())));
    }
    m_Dispatcher.SetPending(KEY, pending);
    const auto crawler = Crawler();
    crawler->AddSource(Source(spec));
    crawler->Start(false);
    // Compares the number of commands present at the latest commit request, not the number of
    // requests. A request made after the first document alone would show 1, and the wait would go
    // on until one finds all 3.
    ASSERT_TRUE(WaitUntil([&] { return m_Dispatcher.CommandsAtLastCommitRequest() == uris.size(); }))
        << m_Dispatcher.Commands().size() << " commands, " << m_Dispatcher.CommitRequests() << " commit requests";
    for (const std::u16string& uri : uris)
        EXPECT_TRUE(m_Dispatcher.Holds(KEY, uri));
    EXPECT_EQ(crawler->GetISInfo(KEY)->state, ISInfo::Idle);
    crawler->Shutdown();
}

// A refresh that runs when the crawler shuts down is suspended, and goes on
// after a restart; the document in flight comes back.
TEST_F(WebCrawlerTest, ARefreshSuspendedAtShutdownGoesOnAfterARestart)
{
    WebTestServer* server = WebTestServer::Get();
    if (server == nullptr)
        GTEST_SKIP() << "the test web server did not start (python3)";
    server->Fetch(0, "/_robots?mode=404");
    // The requests counted below are exact numbers, so those of earlier tests on the same server
    // must be out of the log.
    server->ClearLog();
    SourceSpec spec;
    spec.settings.ConnectionTimeout = 30;
    spec.startingURIs = {server->WideBase(0) + u"/trickle/100000"};
    {
        const auto crawler = Crawler();
        crawler->AddSource(Source(spec));
        crawler->Start(false);
        crawler->RefreshSource(KEY, false);
        // The shutdown must hit a download under way. Waiting for the request to reach the server
        // makes sure of that; without it the refresh could be suspended before anything was in
        // flight.
        ASSERT_TRUE(WaitUntil([&] { return server->CountRequests(0, "/trickle/100000", "GET") == 1; }));
        EXPECT_EQ(FirstRefresh()->GetStatus(), RefreshInfo::REFRESH_RUNNING);
        crawler->Shutdown();
        const auto suspended = FirstRefresh();
        EXPECT_EQ(suspended->GetStatus(), RefreshInfo::REFRESH_INTERRUPTED);
        EXPECT_EQ(Events(suspended), (std::vector<std::uint32_t>{1, 2, 6}));
        // The unfinished page keeps its in-process record through the shutdown. The next crawler
        // rebuilds the document from it.
        EXPECT_EQ(ReadTables(*crawler, KEY).inProcess.size(), 1u);
        // Shutdown does not stand in for a commit. The tables are committed here so that the
        // crawler built next over the same folder finds the record.
        CommitCrawler(*crawler, m_DB.get());
    }
    const auto crawler = Crawler();
    crawler->AddSource(Source(spec));
    // The open refresh is taken up when the source is added, before the Start, and counts as
    // active. The Start then sets the record back to running.
    EXPECT_EQ(crawler->GetISInfo(KEY)->state, ISInfo::Refreshing);
    EXPECT_EQ(crawler->NbActiveSources(), 1);
    crawler->Start(false);
    const auto resumed = FirstRefresh();
    EXPECT_EQ(resumed->GetStatus(), RefreshInfo::REFRESH_RUNNING);
    // The same record goes on: the three events from before the shutdown are still there, and the
    // Start adds 5.
    EXPECT_EQ(Events(resumed), (std::vector<std::uint32_t>{1, 2, 6, 5}));
    // The count of 2 is one request from each crawler, so the interrupted page is fetched again
    // from the server.
    EXPECT_TRUE(WaitUntil([&] { return server->CountRequests(0, "/trickle/100000", "GET") == 2; }));
    crawler->Shutdown();
}

} // namespace WebCrawlerLifeCycleTesting
} // namespace Tolvan
