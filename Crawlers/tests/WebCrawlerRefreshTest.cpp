// Refresh scheduling: what the dispatcher selects per source and when it
// finishes a refresh, the refresh requests and their records, the refresh
// cursor, and the path limits. The crawler runs without download workers,
// so what the dispatcher hands over stays in the downloader's queue, where
// the tests look at it and end each document's turn themselves.

#include <Crawlers/WebCrawler.h>

#include "WebCrawlerTestSupport.h"

#include <CommandDispatcher/DeleteCommands.h>
#include <VorskFile/VorskMemoryBuffer.h>
#include <VorskNetworkHelper/VorskNetworkExceptions.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace Tolvan {
namespace WebCrawlerRefreshTesting {

using namespace Testing;

// The helpers fall back to this key when no other is given. Tests with several sources add keys
// that differ in the last number, such as (1, 1, 2).
constexpr SourceKey KEY(1, 1, 1);

// An index that no longer describes some of the documents it lists.
class ForgetfulIndex : public PendingIndexDispatcher {
public:
    // The address alone decides the outcome, whatever the source key. A "/forgotten" address
    // returns false with the information left untouched, a "/failing" address throws, and the rest
    // go to the stored entries. A new test must avoid these two substrings unless it wants that
    // behaviour.
    bool GetDocumentInformation(const SourceKey& key, const std::u16string& uri, bool isCaseSensitive,
                                bool withSecurity, DocumentInformation& information) override
    {
        if (uri.find(u"/forgotten") != std::u16string::npos)
            return false;
        if (uri.find(u"/failing") != std::u16string::npos)
            throw Exception(u"the index failed");
        return PendingIndexDispatcher::GetDocumentInformation(key, uri, isCaseSensitive, withSecurity, information);
    }
};

// The usual order is MakeCrawler, Register, filling tables or index, RefreshSource, then Start.
// After Start the dispatcher works on its own, so tests poll with WaitUntil before reading the
// queue. A document taken from the queue still counts as in flight until EndTurns, which is how a
// test holds a refresh open or lets it move on.
class RefreshTest : public CrawlerFixture {
protected:
    void SetUp() override
    {
        CrawlerFixture::SetUp();
    }
    void TearDown() override
    {
        // The crawler was given a plain pointer to m_Dispatcher, so it is shut down here while the
        // fixture is still whole. The null check covers a test that ends before MakeCrawler.
        if (m_Crawler && !m_Stopped)
            m_Crawler->Shutdown();
    }
    // Takes a plain integer rather than the enum so that a test can pass a value outside the
    // handled priorities, such as 7. It has to run before the other helpers, which use m_Crawler
    // without checking it.
    void MakeCrawler(std::int32_t crawlingPriority = WebCrawlerConfig::REFRESH_FIRST)
    {
        m_Crawler = MakeWebCrawler(
            &m_Dispatcher, Config(0, 2, 2, static_cast<WebCrawlerConfig::SiteCrawlingPriority>(crawlingPriority)), Log());
    }
    // The key and the starting addresses of the given spec are overwritten here, so a test sets
    // m_StartingURIs before the call rather than filling them in the spec. With the default list
    // nothing is in flight when a refresh begins, so it can end by itself; a test that needs it
    // held open lists an address with a host.
    ISInfoPtr Register(SourceSpec spec = SourceSpec(), const SourceKey& key = KEY)
    {
        spec.key = key;
        spec.startingURIs = m_StartingURIs;
        m_Crawler->AddSource(MakeHandedSource(spec, m_DB.get()));
        return m_Crawler->GetISInfo(key);
    }
    void Tables(const WebCrawler::TableVisitor& visit) { m_Crawler->VisitTables(visit); }
    std::size_t Queued() const { return m_Crawler->GetDownloader()->QueueSize(); }
    // Takes the documents handed to the downloader.
    WebDocumentVector TakeQueued()
    {
        WebDocumentVector documents;
        // This empties the queue, so a later Queued() counts just what was handed over since. It
        // does not end the documents' turns: the crawler still has them in process.
        m_Crawler->GetDownloader()->GetUnprocessedDocuments(documents);
        return documents;
    }
    // Ends the turn of documents at once, as workers that found them unchanged.
    void EndTurns(const WebDocumentVector& documents)
    {
        // One lock spans the whole batch, so whoever needs the crawler's lock sees either none or
        // all of these turns ended. Unlocking between documents could let a selection start on a
        // half-ended batch and change the batch sizes the tests expect.
        m_Crawler->Lock();
        for (const WebDocumentPtr& document : documents)
            m_Crawler->DocumentNotChanged(document);
        m_Crawler->Unlock();
    }
    // The first record describes the current or latest refresh; an older one is reached through
    // GetLastRefreshInfo. The key must have a source record in the database, since the result of
    // GetSourceInfo is used unchecked.
    SourceInfoDB::RefreshInfoRecordPtr Record(const SourceKey& key = KEY)
    {
        m_DB->LockDB();
        const auto record = m_DB->GetSourceInfo(key)->GetFirstRefreshInfoRecord();
        m_DB->UnlockDB();
        return record;
    }
    // Reduces the events to their type numbers in recorded order, so a test can compare the whole
    // history of a refresh at once. For example, a pause followed by a resume appends 4 and then
    // 5.
    static std::vector<std::uint32_t> Events(const SourceInfoDB::RefreshInfoRecordPtr& record)
    {
        std::vector<std::uint32_t> kinds;
        for (const CommandEventInfo& event : record->GetEvents())
            kinds.push_back(event.Type);
        return kinds;
    }
    // The cursor as the source's status record holds it in memory.
    std::string CursorBytes(const SourceKey& key = KEY)
    {
        // The locker is held while the buffer is copied, because a started dispatcher moves the
        // cursor at its own pace. The string gets its full size first, since Get writes straight
        // into it.
        const ISInfoPtr info = m_Crawler->GetISInfo(key);
        const ISInfoRefreshLocker refresher(info);
        VorskFile::MemoryBuffer& data = info->source->GetSourceInfo()->CustomData();
        std::string bytes(data.Size(), '\0');
        data.Get(bytes.data(), data.Size());
        return bytes;
    }
    // Builds the expected bytes: the address, the start date as 32 bits, then the phase as 32
    // bits. Despite the parameter's name, the address is that of the next record to take: after
    // records 00 to 09 are selected, the cursor holds alias/10. The start date comes from the
    // source itself, so a match says nothing about whether that date is right.
    std::string Cursor(const std::u16string& lastURI, std::uint32_t phase, const SourceKey& key = KEY)
    {
        const std::int32_t start = m_Crawler->GetISInfo(key)->source->RefreshStartDate().UTCTime();
        return Vorsk::Testing::LittleEndianBytes().Str(lastURI).U32(static_cast<std::uint32_t>(start)).U32(phase).Get();
    }
    std::vector<std::string> CommandNames() const
    {
        std::vector<std::string> names;
        for (const CommandPtr& command : m_Dispatcher.Commands())
            names.push_back(std::to_string(command->GetType()) + " " + Vorsk::Testing::Utf8(command->GetURI()));
        return names;
    }

    // Declared before m_Crawler, so it is destroyed after it: members go in reverse order, and the
    // crawler keeps a pointer to this object.
    ForgetfulIndex m_Dispatcher;
    Vorsk::SmartPtr<WebCrawler> m_Crawler;
    // A starting address without a host: passed over.
    std::vector<std::u16string> m_StartingURIs = {u"no-host"};
    bool m_Stopped = false;
};

// Separates two sources of work. The starting address became pending when the refresh was asked
// for, and a pause does not hold it back. The address in the to-download table still has to be
// selected, and a paused source is left out of selection.
TEST_F(RefreshTest, WithEverySourcePausedOnlyThePendingDocumentsAreHandedOver)
{
    MakeCrawler();
    m_StartingURIs = {u"http://127.0.0.1/start"};
    Register();
    m_Crawler->RefreshSource(KEY, false);
    m_Crawler->PauseRefresh(KEY);
    EXPECT_EQ(m_Crawler->NbActiveSources(), 0);
    Tables([](WebDBAlias&, WebDBInProcess&, WebDBNotIndexed&, WebDBToDownloadURIs& toDownload) {
        toDownload.AddURI(KEY, {u"http://127.0.0.1/waiting", u"", 2, 0});
    });
    m_Crawler->Start(false);
    ASSERT_TRUE(WaitUntil([&] { return Queued() == 1; }));
    EXPECT_EQ(TakeQueued()[0]->URI(), u"http://127.0.0.1/start");
    // A second pass selects nothing either.
    m_Crawler->PauseRefresh(KEY);
    // An absence cannot be waited for with a condition, so the pass woken by the pause gets a
    // fixed time in which it could wrongly select the waiting address.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(ReadTables(*m_Crawler, KEY).toDownload, (std::vector<std::string>{"http://127.0.0.1/waiting"}));
}

// With priority 7 no selection branch applies, so a pass finds nothing and the refresh counts as
// complete even though an address still waits. That address must stay in its table: ending a
// refresh does not clear it.
TEST_F(RefreshTest, AnUnknownCrawlingPrioritySelectsNothingAndFinishes)
{
    MakeCrawler(7);
    Register();
    m_Crawler->RefreshSource(KEY, false);
    Tables([](WebDBAlias&, WebDBInProcess&, WebDBNotIndexed&, WebDBToDownloadURIs& toDownload) {
        toDownload.AddURI(KEY, {u"http://127.0.0.1/waiting", u"", 2, 0});
    });
    m_Crawler->Start(false);
    ASSERT_TRUE(WaitUntil([&] { return m_Crawler->GetISInfo(KEY)->state == ISInfo::Idle; }));
    const auto record = Record();
    EXPECT_EQ(record->GetStatus(), RefreshInfo::REFRESH_ENDED);
    // The refresh was asked before Start, so it is first recorded as suspended (6). Starting the
    // crawler adds 5, and the end adds 8.
    EXPECT_EQ(Events(record), (std::vector<std::uint32_t>{1, 2, 6, 5, 8}));
    EXPECT_NE(record->GetEndDate(), Vorsk::DateTime());
    EXPECT_EQ(Queued(), 0u);
    EXPECT_EQ(ReadTables(*m_Crawler, KEY).toDownload.size(), 1u);
    // Tested as a lower bound because other steps, such as a pause, ask for commits too.
    EXPECT_GE(m_Dispatcher.CommitRequests(), 1u);
}

// The first source has 10 documents in process, which is its whole quota of 5 x 2, so its waiting
// address must stay where it is. That must neither end its refresh nor keep the second source from
// being served. The third source is registered but not refreshing, so it takes no part.
TEST_F(RefreshTest, ASourceAtItsQuotaGetsNothingAndGoesOn)
{
    MakeCrawler();
    Register();
    Register(SourceSpec(), SourceKey(1, 1, 2));
    Register(SourceSpec(), SourceKey(1, 1, 3));
    m_Crawler->RefreshSource(KEY, false);
    m_Crawler->RefreshSource(SourceKey(1, 1, 2), false);
    Tables([](WebDBAlias&, WebDBInProcess& inProcess, WebDBNotIndexed&, WebDBToDownloadURIs& toDownload) {
        // The quota: 5 documents per connection to a host, 2 connections.
        for (int i = 0; i < 10; ++i)
            inProcess.Add(KEY, u"http://127.0.0.1/busy/" + std::u16string(1, static_cast<char16_t>(u'a' + i)),
                          WebDBInProcess::DocumentInfo());
        // The waiting addresses of both sources are on the same host as the busy documents. The
        // second source still gets its three, so the quota is counted per source and not across
        // sources sharing a host.
        toDownload.AddURI(KEY, {u"http://127.0.0.1/first/waiting", u"", 2, 0});
        for (int i = 0; i < 3; ++i)
            toDownload.AddURI(SourceKey(1, 1, 2),
                              {u"http://127.0.0.1/second/" + std::u16string(1, static_cast<char16_t>(u'a' + i)), u"", 2, 0});
    });
    m_Crawler->Start(false);
    // The busy documents come back from the in-process table at the start,
    // and the second source gets its three.
    ASSERT_TRUE(WaitUntil([&] { return Queued() == 13; }));
    // The count of 13 is 10 busy documents plus 3 new ones. The pause gives later passes time to
    // exceed it before the queue is taken apart by source.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::size_t second = 0;
    for (const WebDocumentPtr& document : TakeQueued())
        second += document->GetSourceKey() == SourceKey(1, 1, 2) ? 1 : 0;
    EXPECT_EQ(second, 3u);
    EXPECT_EQ(m_Crawler->GetISInfo(KEY)->state, ISInfo::Refreshing);
    // The address held back by the quota is still in the table, so it was neither dropped nor
    // queued.
    EXPECT_EQ(ReadTables(*m_Crawler, KEY).toDownload.size(), 1u);
}

// Follows one source through the requests in order, each step building on the state left by the
// one before, so steps cannot be moved or removed singly. The record in the database and the state
// in memory are checked apart because they can differ.
TEST_F(RefreshTest, RefreshRequestsAndTheirRecords)
{
    MakeCrawler();
    // In flight for good (no worker takes it): the refresh does not end.
    m_StartingURIs = {u"http://127.0.0.1/start"};
    Register();
    // Asked while the crawler is paused: suspended until it runs.
    m_Crawler->Start(true);
    m_Crawler->RefreshSource(KEY, false);
    EXPECT_EQ(Record()->GetStatus(), RefreshInfo::REFRESH_INTERRUPTED);
    EXPECT_EQ(Events(Record()), (std::vector<std::uint32_t>{1, 2, 6}));
    EXPECT_EQ(Record()->GetRefreshType(), RefreshInfo::REFRESH_SOURCE);
    // The source already counts as refreshing although its record says interrupted: the suspension
    // shows in the record and not in the source's state.
    EXPECT_EQ(m_Crawler->GetISInfo(KEY)->state, ISInfo::Refreshing);
    // Asked again: message 44, nothing changes.
    m_Crawler->RefreshSource(KEY, true);
    EXPECT_EQ(m_Log->WithComment(u"The source Site is already refreshing.").size(), 1u);
    EXPECT_EQ(m_Log->WithComment(u"The source Site is already refreshing.")[0]->GetSeverity(),
              Vorsk::LogEntryCallInterface::WARNING);
    // The refused request was a forced one. The state must not turn into FullRefreshing, so the
    // running refresh keeps its kind.
    EXPECT_EQ(m_Crawler->GetISInfo(KEY)->state, ISInfo::Refreshing);
    // Resume runs it.
    m_Crawler->Resume();
    EXPECT_EQ(Record()->GetStatus(), RefreshInfo::REFRESH_RUNNING);
    EXPECT_EQ(Events(Record()), (std::vector<std::uint32_t>{1, 2, 6, 5}));

    // A paused idle source: nothing, but the dispatcher is woken and a
    // commit asked; resuming a source that is not paused does nothing.
    Register(SourceSpec(), SourceKey(1, 1, 2));
    // Taken as a baseline because earlier steps may have asked for commits already; just the one
    // added by the pause is checked.
    const std::uint32_t commits = m_Dispatcher.CommitRequests();
    m_Crawler->PauseRefresh(SourceKey(1, 1, 2));
    EXPECT_EQ(m_Crawler->GetISInfo(SourceKey(1, 1, 2))->state, ISInfo::Idle);
    EXPECT_EQ(m_Dispatcher.CommitRequests(), commits + 1);
    m_Crawler->ResumeRefresh(SourceKey(1, 1, 2));
    EXPECT_EQ(m_Crawler->GetISInfo(SourceKey(1, 1, 2))->state, ISInfo::Idle);
    // Active here means not paused, whether or not a refresh runs. The refreshing source and the
    // idle one make 2, pausing the first leaves 1, and resuming it gives 2 again.
    EXPECT_EQ(m_Crawler->NbActiveSources(), 2);
    // Pause and resume of a refreshing source.
    m_Crawler->PauseRefresh(KEY);
    EXPECT_EQ(Record()->GetStatus(), RefreshInfo::REFRESH_PAUSED);
    EXPECT_EQ(m_Crawler->NbActiveSources(), 1);
    m_Crawler->ResumeRefresh(KEY);
    EXPECT_EQ(Record()->GetStatus(), RefreshInfo::REFRESH_RUNNING);
    EXPECT_EQ(Events(Record()), (std::vector<std::uint32_t>{1, 2, 6, 5, 4, 5}));
    EXPECT_EQ(m_Crawler->GetISInfo(KEY)->state, ISInfo::Refreshing);
    EXPECT_EQ(m_Crawler->NbActiveSources(), 2);
    // Stopped, a new refresh may start; the last one is kept as the last.
    m_Crawler->StopRefresh(KEY);
    m_Crawler->RefreshSource(KEY, true);
    EXPECT_EQ(Record()->GetRefreshType(), RefreshInfo::REFRESH_SOURCE_FORCED);
    m_DB->LockDB();
    // Two refreshes were asked for, yet one record remains: the new refresh took its place, and
    // the stopped one lives on as the last refresh info.
    EXPECT_EQ(m_DB->GetSourceInfo(KEY)->NbRefreshInfoRecord(), 1u);
    EXPECT_EQ(m_DB->GetSourceInfo(KEY)->GetLastRefreshInfo().GetStatus(), RefreshInfo::REFRESH_STOPPED);
    m_DB->UnlockDB();
    // The address given to RefreshURI is well formed, so the exception comes from the unknown key
    // and not from a check of the address.
    for (const SourceKey& unknown : {SourceKey(9, 9, 9)}) {
        EXPECT_THROW(m_Crawler->RefreshSource(unknown, false), InvalidInformationSourceException);
        EXPECT_THROW(m_Crawler->PauseRefresh(unknown), InvalidInformationSourceException);
        EXPECT_THROW(m_Crawler->ResumeRefresh(unknown), InvalidInformationSourceException);
        EXPECT_THROW(m_Crawler->StopRefresh(unknown), InvalidInformationSourceException);
        EXPECT_THROW(m_Crawler->RefreshURI(unknown, u"http://127.0.0.1/", false, false, true),
                     InvalidInformationSourceException);
    }
}

// Puts each known address in just one place, so the origin of a pending document tells which
// lookup found it. The crawler is not started, so the documents stay pending and can be inspected.
TEST_F(RefreshTest, StartingAddressesAndWhereTheyWereKnown)
{
    MakeCrawler();
    m_StartingURIs = {u"http://127.0.0.1/alias", u"http://127.0.0.1/indexed", u"http://127.0.0.1/in-flight",
                      u"http://127.0.0.1/new",   u"http://127.0.0.1/skipped", u"no-host"};
    Register();
    Tables([](WebDBAlias& alias, WebDBInProcess& inProcess, WebDBNotIndexed& notIndexed, WebDBToDownloadURIs&) {
        alias.Add(KEY, u"http://127.0.0.1/alias", WebDBAlias::DocumentInfo());
        notIndexed.Add(KEY, u"http://127.0.0.1/skipped", u"", 0, 1);
        inProcess.Add(KEY, u"http://127.0.0.1/in-flight", WebDBInProcess::DocumentInfo());
    });
    m_Dispatcher.Put(KEY, u"http://127.0.0.1/indexed", MemoryIndexDispatcher::Entry());
    m_Crawler->RefreshSource(KEY, false);
    std::vector<std::pair<std::u16string, std::uint32_t>> pending;
    for (const WebDocumentPtr& document : m_Crawler->PendingDocuments()) {
        pending.emplace_back(document->URI(), document->Origin());
        EXPECT_EQ(document->RefreshMode(), WebDocument::REFRESH_MODE_SOURCE);
        EXPECT_EQ(document->Depth(), 1u);
    }
    // Of the six starting addresses four remain: the one in flight is not queued a second time,
    // and the one without a host is passed over.
    EXPECT_EQ(pending, (std::vector<std::pair<std::u16string, std::uint32_t>>{
                           {u"http://127.0.0.1/alias", WebDocument::ORIGIN_ALIAS_TABLE},
                           {u"http://127.0.0.1/indexed", WebDocument::ORIGIN_INDEX},
                           {u"http://127.0.0.1/new", WebDocument::ORIGIN_NEW},
                           {u"http://127.0.0.1/skipped", WebDocument::ORIGIN_NOT_INDEXED_TABLE}}));
    // The four pending documents were entered in the in-process table as well, beside the
    // in-flight record the test put there: 4 + 1 = 5.
    EXPECT_EQ(ReadTables(*m_Crawler, KEY).inProcess.size(), 5u);
}

// The same address is put in the alias table, the not-indexed table and the index at once. The
// origin therefore shows which one wins without force, and the forced request shows that all three
// are cleared.
TEST_F(RefreshTest, RefreshingOneAddress)
{
    MakeCrawler();
    const ISInfoPtr info = Register();
    const std::u16string uri = u"http://127.0.0.1/one";
    Tables([&](WebDBAlias& alias, WebDBInProcess&, WebDBNotIndexed& notIndexed, WebDBToDownloadURIs&) {
        alias.Add(KEY, uri, WebDBAlias::DocumentInfo{"alias caption", 3, Vorsk::DateTime(42), Vorsk::DateTime(43)});
        notIndexed.Add(KEY, uri, u"", 0, 1);
    });
    m_Dispatcher.Put(KEY, uri, MemoryIndexDispatcher::Entry());
    // Without force, an alias keeps what its record says.
    m_Crawler->RefreshURI(KEY, uri, false, false, true);
    WebDocumentVector queued = TakeQueued();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0]->Origin(), WebDocument::ORIGIN_ALIAS_TABLE);
    // The last argument of RefreshURI asks for the commit. With it the document goes to the
    // downloader at once; without it, further down, the address goes to the to-download table.
    EXPECT_EQ(queued[0]->RefreshMode(), WebDocument::REFRESH_MODE_URI_COMMIT);
    EXPECT_EQ(queued[0]->Depth(), 3u);
    EXPECT_EQ(queued[0]->URICaption(), u"alias caption");
    EXPECT_EQ(queued[0]->ModifiedDate(), Vorsk::DateTime(42));
    // Needed before the next request: an address still in process is not queued again, so the
    // forced refresh would yield nothing.
    EndTurns(queued);

    // Forced: the alias record, the not-indexed record and the indexed
    // document all go, and the address is fetched as new.
    m_Crawler->RefreshURI(KEY, uri, true, true, true);
    queued = TakeQueued();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0]->Origin(), WebDocument::ORIGIN_NEW);
    EXPECT_EQ(queued[0]->RefreshMode(), WebDocument::REFRESH_MODE_URI_COMMIT_RECURSIVE);
    EXPECT_TRUE(ReadTables(*m_Crawler, KEY).alias.empty());
    EXPECT_TRUE(ReadTables(*m_Crawler, KEY).notIndexed.empty());
    // Three records went but there is one command. The table records are erased directly, while
    // removing the indexed document has to be sent to the index.
    EXPECT_EQ(CommandNames(), (std::vector<std::string>{"4 http://127.0.0.1/one"}));
    EXPECT_EQ(m_Dispatcher.Commands()[0]->GetLogEntry()->GetComment(), u"Remove document http://127.0.0.1/one");

    // In process: nothing more is queued (the document above is in flight).
    m_Crawler->RefreshURI(KEY, uri, false, false, true);
    EXPECT_EQ(Queued(), 0u);
    EndTurns(queued);

    // Without commit: the to-download table; a record already queued keeps its values.
    Tables([&](WebDBAlias&, WebDBInProcess&, WebDBNotIndexed&, WebDBToDownloadURIs& toDownload) {
        toDownload.AddURI(KEY, {u"http://127.0.0.1/queued", u"first", 7, 0});
    });
    // The record queued beforehand wins over this request: its caption, depth 7 and mode 0 are all
    // still there afterwards.
    m_Crawler->RefreshURI(KEY, u"http://127.0.0.1/queued", true, false, false);
    m_Crawler->RefreshURI(KEY, u"http://127.0.0.1/later", false, false, false);
    Tables([&](WebDBAlias&, WebDBInProcess&, WebDBNotIndexed&, WebDBToDownloadURIs& toDownload) {
        std::vector<WebDBToDownloadURIs::DocumentInfo> records;
        toDownload.GetURIs(KEY, 10, records);
        // Inside a lambda ASSERT_EQ leaves the lambda and not the test. It still protects the
        // indexing below from a short list.
        ASSERT_EQ(records.size(), 2u);
        // The records come back in address order and not in the order they were added, so "later"
        // stands before "queued".
        EXPECT_EQ(records[0].URI, u"http://127.0.0.1/later");
        EXPECT_EQ(records[0].RefreshMode, WebDocument::REFRESH_MODE_URI);
        EXPECT_EQ(records[1].URICaption, u"first");
        EXPECT_EQ(records[1].Depth, 7u);
        EXPECT_EQ(records[1].RefreshMode, 0);
    });
    EXPECT_EQ(Queued(), 0u);

    // One finished record of type 3, written once.
    const auto record = Record();
    ASSERT_FALSE(record.IsNull());
    EXPECT_EQ(record->GetRefreshType(), RefreshInfo::REFRESH_URI);
    EXPECT_EQ(record->GetStatus(), RefreshInfo::REFRESH_ENDED);
    // There is neither a 5 nor a 6 here, unlike a source refresh: the record of a single address
    // is finished as soon as the request is made, with no phase in which it runs or is suspended.
    EXPECT_EQ(Events(record), (std::vector<std::uint32_t>{1, 2, 8}));
    m_DB->LockDB();
    // Five accepted requests came before this, and the source still has one record, so
    // single-address refreshes do not pile up in the database.
    EXPECT_EQ(m_DB->GetSourceInfo(KEY)->NbRefreshInfoRecord(), 1u);
    m_DB->UnlockDB();
    // This is the object returned at registration. Refreshing single addresses left the source's
    // own state alone.
    EXPECT_EQ(info->state, ISInfo::Idle);

    // Outside the scope, without a host, with a query the source does not take.
    for (const std::u16string refused : {u"http://other.example/x", u"http:///no-host", u"http://127.0.0.1/q?x=1"})
        EXPECT_THROW(m_Crawler->RefreshURI(KEY, refused, false, false, true), URINotSupportedBySourceException);
    // An address without a scheme fails while it is parsed, before the source's rules are asked,
    // hence the different exception.
    EXPECT_THROW(m_Crawler->RefreshURI(KEY, u"no-scheme", false, false, true), VorskNetwork::NetworkInvalidURIException);
}

// Traces the cursor through 25 alias records taken in batches of 10, 10 and 5. Each batch must
// have its turns ended before the next one comes, so the cursor can be compared at a moment when
// it stands still.
TEST_F(RefreshTest, TheRevisitGoesOnWhereItStopped)
{
    MakeCrawler();
    Register();
    Tables([](WebDBAlias& alias, WebDBInProcess&, WebDBNotIndexed&, WebDBToDownloadURIs&) {
        for (int i = 0; i < 25; ++i) {
            // The zero padding makes text order equal number order: without it "10" would sort
            // before "2" and the batch limits checked below would shift.
            const std::string digits = (i < 10 ? "0" : "") + std::to_string(i);
            alias.Add(KEY, u"http://127.0.0.1/alias/" + std::u16string(digits.begin(), digits.end()),
                      WebDBAlias::DocumentInfo{"", 2, Vorsk::DateTime(1000), Vorsk::DateTime(1000)});
        }
    });
    m_Crawler->RefreshSource(KEY, false);
    // Before the first pass the cursor is already written, with no address and phase 0, meaning
    // the start of the alias records.
    EXPECT_EQ(CursorBytes(), Cursor(u"", 0));
    m_Crawler->Start(false);

    // Selections of 10: records 1-10, 11-20, then 21-25 and the phases end.
    ASSERT_TRUE(WaitUntil([&] { return Queued() == 10; }));
    // Records 00 to 09 are handed over, and the cursor names 10, the first one not yet taken. The
    // next batch starts at exactly that address.
    EXPECT_EQ(CursorBytes(), Cursor(u"http://127.0.0.1/alias/10", 0));
    WebDocumentVector batch = TakeQueued();
    EXPECT_EQ(batch.front()->URI(), u"http://127.0.0.1/alias/00");
    EXPECT_EQ(batch.back()->URI(), u"http://127.0.0.1/alias/09");
    EXPECT_EQ(batch.front()->Origin(), WebDocument::ORIGIN_ALIAS_TABLE);
    EXPECT_EQ(batch.front()->ModifiedDate(), Vorsk::DateTime(1000));
    // Ten documents in flight fill the source's quota. Ending their turns makes room, and the next
    // selection follows.
    EndTurns(batch);
    ASSERT_TRUE(WaitUntil([&] { return Queued() == 10; }));
    EXPECT_EQ(CursorBytes(), Cursor(u"http://127.0.0.1/alias/20", 0));
    batch = TakeQueued();
    EXPECT_EQ(batch.front()->URI(), u"http://127.0.0.1/alias/10");
    EndTurns(batch);
    ASSERT_TRUE(WaitUntil([&] { return Queued() == 5; }));
    // Five records were left, fewer than a full selection, so the same pass runs through the
    // remaining phases too. The cursor then has no address and phase 3, which leaves nothing to
    // revisit.
    EXPECT_EQ(CursorBytes(), Cursor(u"", 3));
    batch = TakeQueued();
    EXPECT_EQ(batch.back()->URI(), u"http://127.0.0.1/alias/24");
    EndTurns(batch);
    // Nothing left: the refresh ends, and its cursor is stored.
    ASSERT_TRUE(WaitUntil([&] { return m_Crawler->GetISInfo(KEY)->state == ISInfo::Idle; }));
    EXPECT_EQ(Record()->GetStatus(), RefreshInfo::REFRESH_ENDED);
    m_DB->LockDB();
    const SourceInfoDB::SourceInfoRecordPtr record = m_DB->GetSourceInfo(KEY);
    // Read from the database record, unlike CursorBytes, which reads the copy held by the source
    // in memory.
    VorskFile::MemoryBuffer& stored = record->CustomData();
    std::string bytes(stored.Size(), '\0');
    stored.Get(bytes.data(), stored.Size());
    m_DB->UnlockDB();
    EXPECT_EQ(bytes, Cursor(u"", 3));
}

// Four indexed documents meet four outcomes: one is queued, one is too deep (6 against a limit of
// 5), one is outside the allowed addresses, and one is listed by the index but cannot be
// described.
TEST_F(RefreshTest, TheRevisitOfIndexedDocuments)
{
    MakeCrawler();
    SourceSpec spec;
    spec.crawlingDepth = 5;
    spec.allowed = {u"http://127.0.0.1/*"};
    Register(spec);
    // The depth and the dates are set both on the document and on the entry around it. They are
    // kept equal so that the result does not depend on which of the two is read.
    const auto put = [&](const std::u16string& uri, std::uint32_t depth) {
        MemoryIndexDispatcher::Entry entry;
        entry.Doc = Vorsk::SmartPtr<Document>(new Document());
        entry.Doc->URI(uri);
        entry.Doc->Depth(depth);
        entry.Doc->CRC(99);
        entry.Doc->ETag("\"tag\"");
        entry.Doc->URICaption(u"caption");
        entry.Doc->ModifiedDate(Vorsk::DateTime(500));
        entry.Doc->RetrievedDate(Vorsk::DateTime(600));
        entry.Doc->IsReference(true);
        entry.Depth = depth;
        entry.RetrievedDate = Vorsk::DateTime(600);
        entry.ModifiedDate = Vorsk::DateTime(500);
        m_Dispatcher.Put(KEY, uri, entry);
    };
    put(u"http://127.0.0.1/a", 2);
    put(u"http://127.0.0.1/deep", 6);
    put(u"http://127.0.0.1/forgotten", 2);
    put(u"http://127.0.0.2/outside", 2);
    m_Crawler->RefreshSource(KEY, false);
    m_Crawler->Start(false);
    ASSERT_TRUE(WaitUntil([&] { return Queued() == 1; }));
    const WebDocumentVector batch = TakeQueued();
    EXPECT_EQ(batch[0]->URI(), u"http://127.0.0.1/a");
    EXPECT_EQ(batch[0]->Origin(), WebDocument::ORIGIN_INDEX);
    EXPECT_EQ(batch[0]->CRC(), 99u);
    EXPECT_EQ(batch[0]->ETag(), "\"tag\"");
    EXPECT_EQ(batch[0]->URICaption(), u"caption");
    EXPECT_EQ(batch[0]->ModifiedDate(), Vorsk::DateTime(500));
    // The indexed document was stored as a reference, and this is carried over as its previous
    // state.
    EXPECT_TRUE(batch[0]->PreviousIsReference());
    // Too deep, outside the scope: removed; one the index no longer
    // describes: passed over.
    EXPECT_EQ(CommandNames(), (std::vector<std::string>{"4 http://127.0.0.1/deep", "4 http://127.0.0.2/outside"}));
    EndTurns(batch);
    ASSERT_TRUE(WaitUntil([&] { return m_Crawler->GetISInfo(KEY)->state == ISInfo::Idle; }));
    // Still the two removals from before: the end of an unforced refresh sends no removal of older
    // documents, and the forgotten address got no command either.
    EXPECT_EQ(m_Dispatcher.Commands().size(), 2u);
}

// The cursor is damaged after the refresh was asked for and before the crawler starts, so the
// first pass is the one that reads it. The alias record must still be visited, from the beginning.
TEST_F(RefreshTest, AnUnreadableCursorRestartsTheRevisit)
{
    MakeCrawler();
    Register();
    Tables([](WebDBAlias& alias, WebDBInProcess&, WebDBNotIndexed&, WebDBToDownloadURIs&) {
        alias.Add(KEY, u"http://127.0.0.1/alias", WebDBAlias::DocumentInfo{"", 2, Vorsk::DateTime(1), Vorsk::DateTime(1)});
    });
    m_Crawler->RefreshSource(KEY, false);
    {
        // A count that claims far more than the data holds.
        const ISInfoPtr info = m_Crawler->GetISInfo(KEY);
        const ISInfoRefreshLocker refresher(info);
        VorskFile::MemoryBuffer damaged;
        // Eight bytes in all: behind the claimed length of 0x7FFFFFFF there is a single 16-bit
        // character. A reader has to check the length against what is left before it allocates or
        // copies.
        const std::string bytes = Vorsk::Testing::LittleEndianBytes().U16(0xFFFF).U32(0x7FFFFFFF).U16(u'h').Get();
        damaged.Put(bytes.data(), static_cast<unsigned int>(bytes.size()));
        // Moves the read position back to the start, where reading of the cursor has to begin.
        damaged.SeekG(0);
        info->source->GetSourceInfo()->SetCustomData(damaged);
    }
    m_Crawler->Start(false);
    ASSERT_TRUE(WaitUntil([&] { return Queued() == 1; }));
    EXPECT_EQ(m_Log->WithComment(u"refresh cursor of the source Site cannot be read").size(), 1u);
    // The damaged bytes have been replaced by a readable cursor, already at its end because the
    // only alias record was taken in this pass.
    EXPECT_EQ(CursorBytes(), Cursor(u"", 3));
}

// A forced refresh clears the source's tables and relies on the crawl to find everything again.
// The test fills the tables, checks that they were cleared, adds links as a crawl would, and then
// follows the refresh to its end.
TEST_F(RefreshTest, AFullRefreshFetchesEverythingAgainThroughTheCrawl)
{
    MakeCrawler();
    m_StartingURIs = {u"http://127.0.0.1/start"};
    Register();
    Tables([](WebDBAlias& alias, WebDBInProcess&, WebDBNotIndexed& notIndexed, WebDBToDownloadURIs& toDownload) {
        alias.Add(KEY, u"http://127.0.0.1/alias", WebDBAlias::DocumentInfo{"", 2, Vorsk::DateTime(1), Vorsk::DateTime(1)});
        notIndexed.Add(KEY, u"http://127.0.0.1/skipped", u"", 0, 2);
        toDownload.AddURI(KEY, {u"http://127.0.0.1/waiting", u"", 2, 0});
    });
    MemoryIndexDispatcher::Entry before;
    before.RetrievedDate = Vorsk::DateTime(1000);
    MemoryIndexDispatcher::Entry after;
    // A date ahead of the present is sure to lie after the start of the refresh, which is set
    // later in the test. This address therefore counts as already fetched by this refresh.
    after.RetrievedDate = Vorsk::DateTime::GetCurrentDateTime() + 3600;
    m_Dispatcher.Put(KEY, u"http://127.0.0.1/old", before);
    m_Dispatcher.Put(KEY, u"http://127.0.0.1/fresh", after);
    m_Crawler->RefreshSource(KEY, true);
    // The source's records are gone; only the starting address is in flight.
    const TableRecords emptied = ReadTables(*m_Crawler, KEY);
    EXPECT_TRUE(emptied.alias.empty());
    EXPECT_TRUE(emptied.notIndexed.empty());
    EXPECT_TRUE(emptied.toDownload.empty());
    EXPECT_EQ(emptied.inProcess, (std::vector<std::string>{"http://127.0.0.1/start"}));
    EXPECT_EQ(Record()->GetRefreshType(), RefreshInfo::REFRESH_SOURCE_FORCED);
    EXPECT_EQ(m_Crawler->GetISInfo(KEY)->state, ISInfo::FullRefreshing);

    // Links found by the crawl: an indexed address is fetched again only
    // when it was retrieved before the refresh began.
    Tables([](WebDBAlias& alias, WebDBInProcess&, WebDBNotIndexed&, WebDBToDownloadURIs& toDownload) {
        for (const char16_t* uri : {u"http://127.0.0.1/old", u"http://127.0.0.1/fresh", u"http://127.0.0.1/new"})
            toDownload.AddURI(KEY, {uri, u"", 2, 0});
        // Seen before the refresh: no revisit takes it.
        alias.Add(KEY, u"http://127.0.0.1/alias", WebDBAlias::DocumentInfo{"", 2, Vorsk::DateTime(1), Vorsk::DateTime(1)});
    });
    m_Crawler->Start(false);
    // The three are the starting address, "old" and "new". The following sleep gives "fresh" and
    // the alias record time to turn up if they were wrongly selected.
    ASSERT_TRUE(WaitUntil([&] { return Queued() == 3; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const WebDocumentVector taken = TakeQueued();
    std::set<std::u16string> uris;
    for (const WebDocumentPtr& document : taken)
        uris.insert(document->URI());
    // Compared as a set, since the order among pending and selected documents is not what matters
    // here.
    EXPECT_EQ(uris, (std::set<std::u16string>{u"http://127.0.0.1/start", u"http://127.0.0.1/old", u"http://127.0.0.1/new"}));
    EndTurns(taken);

    // Its end: one removal of what it did not fetch again, dated at its start.
    // The source shows idle a moment before the removal is handed over; the
    // record says ended only after it.
    ASSERT_TRUE(WaitUntil([&] {
        return m_Crawler->GetISInfo(KEY)->state == ISInfo::Idle && Record()->GetStatus() == RefreshInfo::REFRESH_ENDED;
    }));
    std::vector<CommandPtr> older;
    // Other commands may be in the list, so it is filtered by type. The same filter makes the cast
    // below valid.
    for (const CommandPtr& command : m_Dispatcher.Commands()) {
        if (command->GetType() == Command::REMOVE_OLDER_THAN)
            older.push_back(command);
    }
    ASSERT_EQ(older.size(), 1u);
    // The limit is the refresh's start and not its end: documents fetched while it ran carry later
    // dates and have to survive the removal.
    EXPECT_EQ(static_cast<const RemoveOlderThanCommand&>(*older[0]).GetOlderThan(),
              m_Crawler->GetISInfo(KEY)->source->RefreshStartDate());
    EXPECT_EQ(Record()->GetStatus(), RefreshInfo::REFRESH_ENDED);
    // Stored with it: the source's last refresh is this one from its end on.
    m_DB->LockDB();
    const RefreshInfo last = m_DB->GetSourceInfo(KEY)->GetLastRefreshInfo();
    m_DB->UnlockDB();
    EXPECT_EQ(last.GetStatus(), RefreshInfo::REFRESH_ENDED);
    EXPECT_EQ(last.GetRefreshType(), RefreshInfo::REFRESH_SOURCE_FORCED);
    EXPECT_NE(last.GetEndDate().UTCTime(), 0);
}

// Models a restart: the database and the to-download table already hold the state of a source that
// the running crawler has yet to be given. Registration has to pick up the refresh from there and
// wake the dispatcher itself.
TEST_F(RefreshTest, ASourceAddedWithARunningRefreshWakesTheDispatcher)
{
    MakeCrawler();
    Register();
    m_Crawler->Start(false);
    const SourceKey added(1, 1, 2);
    Tables([&](WebDBAlias&, WebDBInProcess&, WebDBNotIndexed&, WebDBToDownloadURIs& toDownload) {
        toDownload.AddURI(added, {u"http://127.0.0.1/queued-before-the-restart", u"", 2, 0});
    });
    // Its record shows the refresh running when the service stopped.
    {
        m_DB->LockDB();
        const SourceInfoDB::SourceInfoRecordPtr record = m_DB->CreateSourceInfo(added);
        RefreshInfo running;
        running.SetRefreshType(RefreshInfo::REFRESH_SOURCE);
        // Interrupted, and not ended or stopped, is the status that makes the registered source
        // come up as refreshing.
        running.SetStatus(RefreshInfo::REFRESH_INTERRUPTED);
        record->AddRefreshInfoRecord(running);
        WebRefreshInfo cursor;
        cursor.StartDate = Vorsk::DateTime(777);
        // With the revisit already done, the queued address is the one thing left to select, so a
        // single document in the queue is the exact result.
        cursor.Phase = WebRefreshInfo::PHASE_DONE;
        VorskFile::MemoryBuffer data;
        cursor.Write(data);
        data.SeekG(0);
        record->SetCustomData(data);
        record->Update(true);
        m_DB->UnlockDB();
    }
    // Lets the dispatcher finish its first pass and go back to waiting. Otherwise that pass might
    // still be under way at registration and serve the source without having been woken.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Register(SourceSpec(), added);
    EXPECT_EQ(m_Crawler->GetISInfo(added)->state, ISInfo::Refreshing);
    // The date 777 can come only from the stored cursor, which shows that the old refresh goes on
    // and no new one was begun.
    EXPECT_EQ(m_Crawler->GetISInfo(added)->source->RefreshStartDate(), Vorsk::DateTime(777));
    // Nothing else signals the dispatcher: its pass is the registration's.
    ASSERT_TRUE(WaitUntil([&] { return Queued() == 1; }));
    EXPECT_EQ(TakeQueued()[0]->URI(), u"http://127.0.0.1/queued-before-the-restart");
}

// The exception is thrown by the index lookup inside a dispatcher pass. It must end that pass
// alone and not the dispatcher's thread, so the test asks for another pass afterwards.
TEST_F(RefreshTest, AnErrorInAPassIsLoggedAndTheDispatcherGoesOn)
{
    MakeCrawler();
    Register();
    m_Crawler->RefreshSource(KEY, false);
    Tables([](WebDBAlias&, WebDBInProcess&, WebDBNotIndexed&, WebDBToDownloadURIs& toDownload) {
        toDownload.AddURI(KEY, {u"http://127.0.0.1/failing", u"", 2, 0});
    });
    m_Crawler->Start(false);
    ASSERT_TRUE(WaitUntil([&] { return !m_Log->WithComment(u"DocumentDispatcherFunc::Run() - the index failed").empty(); }));
    // The next signal gets a new pass.
    Tables([](WebDBAlias&, WebDBInProcess&, WebDBNotIndexed&, WebDBToDownloadURIs& toDownload) {
        toDownload.AddURI(KEY, {u"http://127.0.0.1/working", u"", 2, 0});
    });
    // The pair serves just as a signal: it leaves the source refreshing as before and wakes the
    // dispatcher.
    m_Crawler->PauseRefresh(KEY);
    m_Crawler->ResumeRefresh(KEY);
    ASSERT_TRUE(WaitUntil([&] { return Queued() == 1; }));
    EXPECT_EQ(TakeQueued()[0]->URI(), u"http://127.0.0.1/working");
}

// Calls the limit check directly with a source built from settings, so no crawler or fixture is
// needed.
TEST(ExceedsPathLimitsTest, DepthAndRepeatedSegments)
{
    WebSourceSettings settings;
    settings.MaxPathDepth = 3;
    settings.MaxPathRepetition = 1;
    const WebCrawlerInformationSourcePtr source(new WebCrawlerInformationSource(WebTestSource(), settings));
    // With a depth of 3, /a/b/c passes and /a/b/c/d does not, and a trailing slash adds no
    // segment. With one occurrence allowed, /a/a and /a/b/a both fail, so repeats need not be
    // neighbours. The comparison respects case, so /a/A passes, and the query is left out, so the
    // "/a" in "?x=/a" does not count.
    const struct {
        const char16_t* uri;
        bool exceeds;
    } cases[] = {
        {u"http://host/a/b", false},     {u"http://host/a/b/c/d", true}, {u"http://host/a/a", true},
        {u"http://host/a/A", false},     {u"http://host/a/b?x=/a", false}, {u"http://host/", false},
        {u"http://host", false},         {u"http://host/a/b/c", false},  {u"http://host/a/b/a", true},
        {u"http://host/a/b/c/", false},
    };
    for (const auto& each : cases)
        EXPECT_EQ(ExceedsPathLimits(source, each.uri), each.exceeds) << Vorsk::Testing::Utf8(each.uri);
    // Zero is a real limit and does not mean unlimited: one segment is already too many, while the
    // bare root still passes.
    settings.MaxPathDepth = 0;
    const WebCrawlerInformationSourcePtr flat(new WebCrawlerInformationSource(WebTestSource(), settings));
    EXPECT_TRUE(ExceedsPathLimits(flat, u"http://host/a"));
    EXPECT_FALSE(ExceedsPathLimits(flat, u"http://host/"));
}

} // namespace WebCrawlerRefreshTesting
} // namespace Tolvan
