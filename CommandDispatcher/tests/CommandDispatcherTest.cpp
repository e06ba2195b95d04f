// The command dispatcher over a real container: its document queries
// (pending commands first, the index second, with their folding rules),
// the delayed commit, crawlers released from their wait, the order in
// which indexing starts and stops, its part in the two-phase commit, and
// crawler threads at work beside conversion and indexing.

#include "ConversionTestSupport.h"
#include "PoolTestSupport.h"

#include <CommandDispatcher/CommandDispatcher.h>

#include <FileDocuments/FileDocuments.h>

#include <Converter/Converter.h>
#include <Converter/ConverterConfig.h>

#include <KeywordIndexEngine/KIECFileURIDocument.h>

#include <Tolvan/DocumentInformation.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace CommandDispatcherTesting {

using namespace Tolvan;
using namespace Tolvan::Testing;
using Clock = std::chrono::steady_clock;

// Gives the security tests distinct identities for their allowed and denied sets; the second part
// of the identity stays empty.
VorskSecurity::NetworkID Identity(VorskSecurity::SecurityID::WellKnownSID id)
{
    return VorskSecurity::NetworkID(VorskSecurity::SecurityIDCache::CreateSecurityID(id), u"");
}

// Each test starts with a dispatcher over an empty container of its own, not yet indexing, so
// added commands stay pending until the test calls StartIndexing. A test that needs another delay,
// maximum or fake converters calls Open again.
class DispatcherFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The conversion step runs in this process: text documents convert
        // in microseconds.
        ConversionFolder();
        // This setting is static and outlives the fixture, which is why TearDown has to put it
        // back.
        Converter::UseInProcessConversion(true);
        Open();
    }
    void TearDown() override
    {
        // The dispatcher goes first, so none of its converting threads is left when the setting
        // changes.
        Close();
        Converter::UseInProcessConversion(false);
    }

    // A new dispatcher over a new container. With `fake`, the converting
    // threads get fake converters (which leave documents unindexable).
    void Open(std::uint32_t commitDelay = 5000, std::uint32_t maximum = 16, bool fake = false)
    {
        // SetUp has already opened a default dispatcher by the time a test calls Open itself.
        Close();
        // The number is raised here and used again for the spool below: a test's first Open uses
        // index1 and spool1, a second one index2 and spool2, so nothing is read back from the
        // earlier pair.
        container = OpenContainer(scratch.File("index" + std::to_string(++opened)), indexLog, slice, commits);
        ConvertersConfig config;
        config.AddConverterConfig(CORE_KEY, ConverterConfigPtr(new ConverterConfig()));
        // Short texts tell no language: every one is accepted.
        config.SetLangToleranceSize(0xFFFFFFFF);
        const std::string spool = scratch.File("spool" + std::to_string(opened));
        std::filesystem::create_directory(spool);
        dispatcher = std::make_unique<CommandDispatcher>(spool, container,
                                                         config, documentsLog, systemLog, maximum, commitDelay);
        // Must come before StartIndexing or AddConverter, so that the pool's converters come from
        // the fake factory.
        if (fake)
            Pool().UseConverterFactory(fakes);
    }
    void Close()
    {
        // The dispatcher works on the container, so it is destroyed, with its threads and its
        // timer, before the container is stopped.
        dispatcher.reset();
        // The container is still null on the first Open.
        if (container && container->IsStarted())
            container->Stop(false);
        container = nullptr;
    }

    CommandSpooler& Spool() { return dispatcher->GetCore().GetSpooler(); }
    ConverterManager& Pool() { return dispatcher->GetCore().GetConverterManager(); }

    // A crawled text document of `uri`.
    static Vorsk::SmartPtr<Document> TextDocument(const std::u16string& uri, const std::string& text = "alpha beta")
    {
        // Every document is made under the same path; the address set below is what tells them
        // apart.
        const Vorsk::SmartPtr<Document> document = FileDocuments::MakeFileDocument(
            "/crawled/page.txt", KeywordIndexCorpus::PageKind::TEXT, text, 1000000, "", {CORE_KEY});
        document->URI(uri);
        return document;
    }
    // Spools an add the way a crawler does. The call blocks while all conversion places are taken,
    // so a test that fills the queue makes further calls from threads of their own.
    AddCommandPtr Add(const std::u16string& uri, bool isCaseSensitive = true,
                      const Vorsk::SmartPtr<Document>& document = {})
    {
        // Without a document given, a small text document is made for the same address.
        const AddCommandPtr add(new AddCommand(CORE_KEY, uri, isCaseSensitive, document ? document : TextDocument(uri),
                                               u"", 0, LogEntryPtr(new Vorsk::LogEntry(documentsLog))));
        dispatcher->AddCommand(CommandPtr(add));
        return add;
    }
    // Puts a document straight into the container, past the spool: the index knows it and no
    // command is ever pending for it.
    void Preindex(const std::u16string& uri)
    {
        container->AddDocument(uri, CORE_KEY, ConvertedDocument(scratch.Path(), uri, "delta epsilon"));
    }
    // Waits until no command is pending. On a timeout it reports the system log and each command
    // still pending with its log comment, so the failure shows what got stuck.
    bool Drained()
    {
        if (WaitFor([&] { return Spool().PendingCount() == 0; }))
            return true;
        for (const LineLog::Line& line : systemLog->Lines())
            ADD_FAILURE() << "system log: " << Vorsk::Testing::Utf8(line.text);
        for (const CommandPtr& command : Spool().GetContents().pending)
            ADD_FAILURE() << "pending: " << Vorsk::Testing::Utf8(command->GetURI()) << ": "
                          << Vorsk::Testing::Utf8(command->GetLogEntry()->GetComment());
        return false;
    }

    // Members are destroyed in reverse order, so the directory outlives the container and the
    // dispatcher that keep files in it.
    Vorsk::Testing::ScratchDirectory scratch;
    int opened = 0;
    Vorsk::SmartPtr<CountingLog> indexLog{new CountingLog()};
    Vorsk::SmartPtr<CountingLog> documentsLog{new CountingLog()};
    Vorsk::SmartPtr<LineLog> systemLog{new LineLog()};
    Vorsk::SmartPtr<CommitCounter> commitCounter{new CommitCounter()};
    // The same object as commitCounter, held by the type the container takes; the tests read the
    // count through the other pointer.
    Vorsk::SmartPtr<CommitWrapper> commits{commitCounter.Get()};
    Vorsk::SmartPtr<FakeConverterFactory> fakes{new FakeConverterFactory()};
    FailingSlice* slice = nullptr;
    Vorsk::SmartPtr<KeywordIndexEngineContainer> container;
    // Declared after the container, so that it is also destroyed before it.
    std::unique_ptr<CommandDispatcher> dispatcher;
};

using Dispatcher = DispatcherFixture;

// Asks the same questions twice, first with the add only pending and then with it only in the
// index, and expects the same answers.
TEST_F(Dispatcher, TheDocumentTypeOfAnAddressWithOneTrailingSlashRemoved)
{
    Add(u"file:///tree/a/b.txt");
    const auto type = [&](const std::u16string& uri) {
        return static_cast<int>(dispatcher->GetIndexedDocumentType(CORE_KEY, uri, true));
    };
    // Nothing was added for the folder itself; it counts as a directory because a pending address
    // lies below it.
    EXPECT_EQ(type(u"file:///tree/a"), INDEXED_DIRECTORY);
    EXPECT_EQ(type(u"file:///tree/a/"), INDEXED_DIRECTORY);
    EXPECT_EQ(type(u"file:///tree/a/b.txt"), INDEXED_FILE);
    EXPECT_EQ(type(u"file:///tree/a/b.txt/"), INDEXED_FILE);
    // Only one: "file:///tree/a/" is neither pending nor indexed.
    EXPECT_EQ(type(u"file:///tree/a//"), NOT_INDEXED);
    // An empty address stays empty ("/" becomes it): the index answers.
    const int empty = static_cast<int>(container->GetIndexedDocumentType(u"", CORE_KEY));
    EXPECT_EQ(type(u""), empty);
    EXPECT_EQ(type(u"/"), empty);

    // Once the pending command is applied, the index gives the same answers.
    dispatcher->StartIndexing();
    ASSERT_TRUE(Drained());
    // With nothing pending and the document in the container, the answers below can only come from
    // the index. The container takes the address before the key, the dispatcher the key first.
    ASSERT_TRUE(container->DocumentIsIndexed(u"file:///tree/a/b.txt", CORE_KEY));
    EXPECT_EQ(type(u"file:///tree/a/"), INDEXED_DIRECTORY);
    EXPECT_EQ(type(u"file:///tree/a/b.txt/"), INDEXED_FILE);
}

// The add and the queries all pass false for case sensitivity, so both sides are folded before
// they are compared.
TEST_F(Dispatcher, UpperAndLowerCaseMeetForASourceThatIsNotCaseSensitive)
{
    Add(u"File:///Docs/Mixed.TXT", false);
    // Upper case, lower case and the spelling that was added must all find the one pending
    // command.
    for (const char16_t* uri : {u"FILE:///DOCS/MIXED.TXT", u"file:///docs/mixed.txt", u"File:///Docs/Mixed.TXT"}) {
        SCOPED_TRACE(Vorsk::Testing::Utf8(uri));
        EXPECT_TRUE(dispatcher->DocumentIsIndexed(CORE_KEY, uri, false));
        DocumentInformation information;
        EXPECT_TRUE(dispatcher->GetDocumentInformation(CORE_KEY, uri, false, false, information));
    }
    EXPECT_TRUE(dispatcher->HasChildren(CORE_KEY, u"FILE:///DOCS/", false, false));
    EXPECT_EQ(dispatcher->GetIndexedDocumentType(CORE_KEY, u"FILE:///DOCS/", false), INDEXED_DIRECTORY);
    // Asked as case sensitive, the upper-case address is another one.
    EXPECT_FALSE(dispatcher->DocumentIsIndexed(CORE_KEY, u"FILE:///DOCS/MIXED.TXT", true));

    dispatcher->StartIndexing();
    ASSERT_TRUE(Drained());
    // The index holds the folded address, not the spelling the crawler gave.
    EXPECT_TRUE(container->DocumentIsIndexed(u"file:///docs/mixed.txt", CORE_KEY));
    EXPECT_TRUE(dispatcher->DocumentIsIndexed(CORE_KEY, u"FILE:///DOCS/MIXED.TXT", false));
    std::vector<std::u16string> files;
    std::u16string next;
    // Never set, so the listings below run to their end.
    const std::atomic<bool> stop{false};
    // The start address is folded here too: the upper-case folder finds the lower-case file.
    dispatcher->GetChildFilesFromURI(CORE_KEY, u"", false, false, stop, 0, u"FILE:///DOCS/", next, files);
    EXPECT_EQ(files, std::vector<std::u16string>{u"file:///docs/mixed.txt"});
    // Listing a source folds nothing: an upper-case start lies before every
    // lower-case address, its folded form after this one.
    std::vector<std::u16string> after;
    // The start differs from the indexed address in its last letter only, and "u" sorts after "t",
    // so nothing follows it.
    dispatcher->GetURIsFromSource(CORE_KEY, u"file:///docs/mixed.txu", false, stop, 0, next, after);
    EXPECT_TRUE(after.empty());
    std::vector<std::u16string> unfolded;
    // "F" sorts before "f", so the indexed address still follows this start. Were the start
    // folded, the result would be empty as above.
    dispatcher->GetURIsFromSource(CORE_KEY, u"FILE:///DOCS/MIXED.TXU", false, stop, 0, next, unfolded);
    EXPECT_EQ(unfolded, std::vector<std::u16string>{u"file:///docs/mixed.txt"});
}

// The document gets a distinct value in each field, so an answer that mixed up two fields or left
// one out would show.
TEST_F(Dispatcher, APendingDocumentAnswersWithItsOwnDatesAndFlagsThenTheIndexDoes)
{
    const std::u16string uri = u"file:///pending/report.txt";
    const Vorsk::SmartPtr<Document> document = TextDocument(uri);
    document->ModifiedDate(Vorsk::DateTime(123456));
    document->IsReference(true);
    document->ConversionFailed(true);
    document->DeleteCount(3);
    document->Depth(2);
    document->CRC(0xC0FFEE);
    document->ETag("tag-1");
    document->URICaption(u"The report");
    SecurityAccess rights;
    rights.Allowed.insert(Identity(VorskSecurity::SecurityID::World));
    rights.Denied.insert(Identity(VorskSecurity::SecurityID::Anonymous));
    document->DocumentSecurity(rights);
    Add(uri, true, document);

    EXPECT_TRUE(dispatcher->DocumentIsIndexed(CORE_KEY, uri, true));
    // The container does not know the address yet, so the information below must come from the
    // pending command.
    EXPECT_FALSE(container->DocumentIsIndexed(uri, CORE_KEY));
    DocumentInformation information;
    // Set beforehand to show that an answer from a pending command leaves this field alone.
    information.SetOriginalCasingURI(u"kept");
    ASSERT_TRUE(dispatcher->GetDocumentInformation(CORE_KEY, uri, true, true, information));
    EXPECT_EQ(information.GetModifiedDate(), Vorsk::DateTime(123456));
    // The test sets no retrieved date, so the document's own value is the one to compare with.
    EXPECT_EQ(information.GetRetrievedDate(), document->RetrievedDate());
    EXPECT_TRUE(information.GetIsReference());
    EXPECT_TRUE(information.GetConversionFailed());
    EXPECT_EQ(information.GetDeleteCount(), 3u);
    EXPECT_EQ(information.GetDepth(), 2u);
    EXPECT_EQ(information.GetCRC(), 0xC0FFEEu);
    EXPECT_EQ(information.GetETag(), "tag-1");
    EXPECT_EQ(information.GetURICaption(), u"The report");
    EXPECT_EQ(information.GetSecurityAccess(), rights);
    EXPECT_EQ(information.GetOriginalCasingURI(), u"kept");

    // Without security the identity sets are left as they were.
    DocumentInformation without;
    // A set that differs from the document's rights: both filling it in and clearing it would be
    // noticed.
    SecurityAccess before;
    before.Allowed.insert(Identity(VorskSecurity::SecurityID::Anonymous));
    without.SetSecurityAccess(before);
    ASSERT_TRUE(dispatcher->GetDocumentInformation(CORE_KEY, uri, true, false, without));
    EXPECT_EQ(without.GetSecurityAccess(), before);
    // Only the rights are left out; the other fields are still filled in.
    EXPECT_EQ(without.GetCRC(), 0xC0FFEEu);

    // Applied: the index answers (a document indexed by reference).
    dispatcher->StartIndexing();
    ASSERT_TRUE(Drained());
    EXPECT_TRUE(container->DocumentIsIndexed(uri, CORE_KEY));
    EXPECT_TRUE(dispatcher->DocumentIsIndexed(CORE_KEY, uri, true));
    DocumentInformation indexed;
    ASSERT_TRUE(dispatcher->GetDocumentInformation(CORE_KEY, uri, true, false, indexed));
    EXPECT_EQ(indexed.GetModifiedDate(), Vorsk::DateTime(123456));
    EXPECT_EQ(indexed.GetETag(), "tag-1");
    // An address neither pending nor indexed gives false.
    EXPECT_FALSE(dispatcher->GetDocumentInformation(CORE_KEY, u"file:///pending/none.txt", true, false, indexed));
}

// One tree exists only in the index and the other only in the spool, so each answer shows which of
// the two gave it.
TEST_F(Dispatcher, PendingChildrenAreFoundBeforeTheIndexs)
{
    Preindex(u"file:///indexed/a.txt");
    Add(u"file:///pending/deep/b.txt");
    EXPECT_TRUE(dispatcher->HasChildren(CORE_KEY, u"file:///pending/", true, true));
    EXPECT_FALSE(dispatcher->HasChildren(CORE_KEY, u"file:///pending/", true, false));
    EXPECT_TRUE(dispatcher->HasChildren(CORE_KEY, u"file:///pending/deep/", true, false));
    EXPECT_TRUE(dispatcher->HasChildren(CORE_KEY, u"file:///indexed/", true, false));
    EXPECT_FALSE(dispatcher->HasChildren(CORE_KEY, u"file:///nowhere/", true, true));
    EXPECT_EQ(dispatcher->GetIndexedDocumentType(CORE_KEY, u"file:///pending/deep", true), INDEXED_DIRECTORY);
    EXPECT_EQ(dispatcher->GetIndexedDocumentType(CORE_KEY, u"file:///indexed", true), INDEXED_DIRECTORY);
    EXPECT_EQ(dispatcher->GetIndexedDocumentType(CORE_KEY, u"file:///indexed/a.txt", true), INDEXED_FILE);
}

TEST_F(Dispatcher, TwoCommitRequestsApartGiveOneCommitAfterTheSecond)
{
    // The core's delay, shortened: 1000 ms, requests 600 ms apart.
    Open(1000);
    dispatcher->StartIndexing();
    // Gives the open transaction something to commit.
    Preindex(u"file:///committed/a.txt");
    // Read after the document is added, so that only commits from here on are counted.
    const int before = commitCounter->commits;
    dispatcher->CommitCurrentTransaction();
    // Shorter than the delay, so the first timer is still running at the second request. Left
    // alone it would fire 400 ms after that request, and the check for 1000 ms would fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    // Taken before the request, so the measured time cannot come out shorter than the delay.
    const auto second = Clock::now();
    dispatcher->CommitCurrentTransaction();
    ASSERT_TRUE(WaitFor([&] { return commitCounter->commits > before; }));
    EXPECT_GE(Clock::now() - second, std::chrono::milliseconds(1000));
    // Longer than a whole delay: a second commit from a leftover timer would have come by then.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(commitCounter->commits, before + 1);
}

TEST_F(Dispatcher, ATimerArmedBeforeStopIndexingNeverCommits)
{
    Open(300);
    dispatcher->StartIndexing();
    Preindex(u"file:///uncommitted/a.txt");
    const int before = commitCounter->commits;
    dispatcher->CommitCurrentTransaction();
    dispatcher->StopIndexing();
    // Four times the delay, so a timer that survived the stop would have fired.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    EXPECT_EQ(commitCounter->commits, before);
}

// Indexing is never started, so nothing frees a conversion place: the first two adds take both,
// and each further add has to wait.
TEST_F(Dispatcher, ReleasedCrawlersReturnWithTheirCommandsSpooled)
{
    Open(5000, 2, true);
    Add(u"file:///wait/1.txt");
    Add(u"file:///wait/2.txt");
    std::vector<std::thread> crawlers;
    std::atomic<int> returned{0};
    for (int crawler = 0; crawler < 2; ++crawler)
        crawlers.emplace_back([&, crawler] {
            Add(u"file:///wait/c" + std::u16string(1, static_cast<char16_t>(u'0' + crawler)) + u".txt");
            // Counted only once the add has returned, so a count of 0 below means that both
            // threads are still held inside it.
            ++returned;
        });
    // Releasing before both threads wait would not show that a waiting crawler is let go.
    ASSERT_TRUE(WaitFor([&] { return Spool().WaitingCrawlers() == 2; }));
    EXPECT_EQ(returned, 0);
    dispatcher->ReleaseCrawlers();
    for (std::thread& crawler : crawlers)
        crawler.join();
    EXPECT_EQ(returned, 2);
    // Two more than the maximum: a released crawler's command is kept, not refused.
    EXPECT_EQ(Spool().PendingCount(), 4u);
    EXPECT_TRUE(Spool().IsStopped());
}

// The only place is taken and nothing converts, so raising the maximum is the only thing that can
// let the second add return.
TEST_F(Dispatcher, ALargerMaximumLetsWaitingCrawlersGoAtOnce)
{
    Open(5000, 1, true);
    Add(u"file:///wait/1.txt");
    std::thread crawler([&] { Add(u"file:///wait/2.txt"); });
    ASSERT_TRUE(WaitFor([&] { return Spool().WaitingCrawlers() == 1; }));
    dispatcher->SetMaximumQueuedDocumentsToConvert(3);
    // Would hang if the new maximum did not wake the waiting thread.
    crawler.join();
    EXPECT_EQ(Spool().PendingCount(), 2u);
    EXPECT_EQ(Spool().GetMaximumQueuedDocuments(), 3u);
    // Room for one more without waiting.
    Add(u"file:///wait/3.txt");
    // Added on the test's own thread, which would block here if the place had not been counted:
    // three pending commands fill the three places.
    EXPECT_EQ(Spool().PendingCount(), 3u);
}

TEST_F(Dispatcher, StartsAndStopsTheSpoolThenTheConvertersThenTheIndexingThread)
{
    Open(5000, 16, true);
    // One full round before the hooks are set, so that they watch a restart from the stopped
    // state.
    dispatcher->StartIndexing();
    dispatcher->StopIndexing();
    // Starting: the spool runs before the converters, the indexing thread
    // after them.
    std::atomic<bool> spoolRan{false};
    // Each flag starts with the value that fails its check, so a hook that never ran cannot pass.
    // They are atomic because a hook may run on a converting thread.
    std::atomic<bool> indexingRan{true};
    fakes->onCreate = [&] {
        spoolRan = !Spool().IsStopped();
        indexingRan = dispatcher->GetCore().GetIndexerManager().IsIndexing();
    };
    // Stopping: the spool is stopped before the converters, the indexing
    // thread after them.
    std::atomic<bool> spoolStopped{false};
    std::atomic<bool> stillIndexing{false};
    std::atomic<int> stops{0};
    fakes->onStop = [&] {
        spoolStopped = Spool().IsStopped();
        stillIndexing = dispatcher->GetCore().GetIndexerManager().IsIndexing();
        ++stops;
    };
    dispatcher->StartIndexing();
    EXPECT_TRUE(spoolRan);
    EXPECT_FALSE(indexingRan);
    EXPECT_TRUE(Pool().IsRunning());
    EXPECT_TRUE(dispatcher->GetCore().GetIndexerManager().IsIndexing());
    dispatcher->StopIndexing();
    // At least one: the order matters here, not how many converters are stopped.
    EXPECT_GE(stops, 1);
    EXPECT_TRUE(spoolStopped);
    EXPECT_TRUE(stillIndexing);
    EXPECT_FALSE(Pool().IsRunning());
    EXPECT_FALSE(dispatcher->GetCore().GetIndexerManager().IsIndexing());
    // The hooks hold references to this test's local variables, while the factory lives on into
    // TearDown, where the dispatcher is closed. They have to be gone before the test returns.
    fakes->onCreate = nullptr;
    fakes->onStop = nullptr;
}

// Follows the spool file through both outcomes: Precommit writes the .new file, Commit turns it
// into the .lst file, and Rollback removes it.
TEST_F(Dispatcher, TakesPartInTheTwoPhaseCommitThroughItsSpoolFile)
{
    Open(5000, 16, true);
    Add(u"file:///spooled/a.txt");
    const std::string spool = scratch.File("spool" + std::to_string(opened));
    // Lock and Unlock do nothing: crawlers go on meanwhile.
    dispatcher->Lock();
    // Made between Lock and Unlock on the same thread, so a Lock that held the spool would hang
    // the test here.
    Add(u"file:///spooled/b.txt");
    dispatcher->Precommit();
    EXPECT_TRUE(std::filesystem::exists(spool + "/CDSpooledCommands.new"));
    dispatcher->Commit();
    dispatcher->Unlock();
    EXPECT_FALSE(std::filesystem::exists(spool + "/CDSpooledCommands.new"));
    EXPECT_TRUE(std::filesystem::exists(spool + "/CDSpooledCommands.lst"));
    dispatcher->Precommit();
    dispatcher->Rollback();
    EXPECT_FALSE(std::filesystem::exists(spool + "/CDSpooledCommands.new"));
    // Neither outcome touches the commands in memory; both adds are still pending.
    EXPECT_EQ(Spool().PendingCount(), 2u);
}

// Indexing is not started: the calls are checked by what they leave in the pool and the spool.
TEST_F(Dispatcher, PassesConvertersAndStatisticsOn)
{
    Open(5000, 16, true);
    dispatcher->AddConverter(4, u"localhost", "", 2, VorskThread::ThreadPriority::NORMAL);
    // One channel for each of the two threads asked for.
    EXPECT_EQ(Pool().Channels(4).size(), 2u);
    dispatcher->SetConverterPriority(4, VorskThread::ThreadPriority::LOWEST);
    EXPECT_EQ(Pool().Channels(4)[0]->Priority(), VorskThread::ThreadPriority::LOWEST);
    ConvertersConfig config;
    config.SetTemporaryPath("/elsewhere");
    dispatcher->UpdateConvertersConfig(config);
    EXPECT_EQ(Pool().GetConvertersConfig().GetTemporaryPath(), "/elsewhere");
    dispatcher->RemoveConverter(4);
    EXPECT_TRUE(Pool().Channels(4).empty());

    Add(u"file:///counted/a.txt");
    const PendingDocumentsStatistics statistics = dispatcher->GetPendingDocumentsStatistics();
    // The statistics are keyed by physical index and collection together. The entry is checked
    // first because at() throws for a missing key.
    ASSERT_EQ(statistics.count({CORE_KEY.GetPhysicalIndexID(), CORE_KEY.GetCollectionID()}), 1u);
    EXPECT_EQ(statistics.at({CORE_KEY.GetPhysicalIndexID(), CORE_KEY.GetCollectionID()}).waitingForConversion, 1u);
}


TEST_F(Dispatcher, CountsTheIndexedDocumentsFromTheStartOfIndexingDownToZero)
{
    for (const char16_t* uri : {u"file:///count/a.txt", u"file:///count/b.txt", u"file:///count/c.txt"})
        Preindex(uri);
    // Three documents are in the index already, but the count is read only when indexing starts.
    EXPECT_EQ(dispatcher->GetDocumentsInIndexValue(), 0u);
    dispatcher->StartIndexing();
    EXPECT_EQ(dispatcher->GetDocumentsInIndexValue(), 3u);
    dispatcher->DecrementDocumentsInIndexValue(2);
    EXPECT_EQ(dispatcher->GetDocumentsInIndexValue(), 1u);
    // More than the count (documents indexed since the start) stops at 0.
    dispatcher->DecrementDocumentsInIndexValue(5);
    // 1 less 5 gives 0, not a number wrapped round below zero.
    EXPECT_EQ(dispatcher->GetDocumentsInIndexValue(), 0u);
    // Indexing started again reads the index again.
    dispatcher->StopIndexing();
    dispatcher->StartIndexing();
    // Three again: the decrements changed the count only, not the index.
    EXPECT_EQ(dispatcher->GetDocumentsInIndexValue(), 3u);
}
// Checks few results of single calls, as the threads interleave differently on each run. What has
// to hold is that no call throws, the spool drains, no error is logged and each crawler's folder
// has documents in the index.
TEST_F(Dispatcher, CrawlersAddQueryAndStopSourcesBesideConversionAndIndexing)
{
    // Several sources of one collection, one crawler thread each, with
    // few conversion places: crawlers wait, convert, query, delete and stop
    // their sources while three converting threads and the indexing thread
    // work. Run under ThreadSanitizer.
    Open(200, 4);
    dispatcher->AddConverter(1, u"localhost", "", 3, VorskThread::ThreadPriority::NORMAL);
    dispatcher->StartIndexing();
    // 160 adds in all against four conversion places, so the crawlers do get to wait.
    constexpr int CRAWLERS = 4;
    constexpr int DOCUMENTS = 40;
    std::vector<std::thread> crawlers;
    std::atomic<int> failures{0};
    for (int crawler = 0; crawler < CRAWLERS; ++crawler)
        crawlers.emplace_back([&, crawler] {
            const std::u16string root = u"file:///crawler" + std::u16string(1, static_cast<char16_t>(u'0' + crawler));
            const std::atomic<bool> stop{false};
            try {
                for (int document = 0; document < DOCUMENTS; ++document) {
                    // Two letters number the document, the units first: 0 gives "daa", 25 "dza",
                    // 26 "dab" and 39 "dnb". The addresses are all lower case, so the changing
                    // case sensitivity below does not alter them.
                    const std::u16string uri = root + u"/d" + std::u16string(1, static_cast<char16_t>(u'a' + document % 26)) +
                                               std::u16string(1, static_cast<char16_t>(u'a' + document / 26)) + u".txt";
                    Add(uri, document % 2 == 0);
                    DocumentInformation information;
                    // The result is ignored here and in the queries below: the command may be
                    // pending, applied or dropped by a stop at this moment.
                    dispatcher->GetDocumentInformation(CORE_KEY, uri, document % 2 == 0, true, information);
                    dispatcher->DocumentIsIndexed(CORE_KEY, uri, true);
                    dispatcher->HasChildren(CORE_KEY, root + u"/", true, false);
                    dispatcher->GetIndexedDocumentType(CORE_KEY, root, true);
                    std::vector<std::u16string> uris;
                    std::u16string next;
                    dispatcher->GetChildFilesFromURI(CORE_KEY, u"", true, false, stop, 10, root + u"/", next, uris);
                    // Deletes the address just added, for documents 9, 19, 29 and 39, so the
                    // delete can meet its own add still in the queue or in conversion. It has no
                    // log entry.
                    if (document % 10 == 9)
                        dispatcher->AddCommand(CommandPtr(new DeleteURICommand(CORE_KEY, uri, true, false, LogEntryPtr())));
                    // At documents 14 and 29. All crawlers use the same key, so a stop by one
                    // falls among the others' adds.
                    if (document % 15 == 14) {
                        dispatcher->StopSource(CORE_KEY);
                        dispatcher->SourceIsStopped(CORE_KEY);
                    }
                    if (document == DOCUMENTS / 2)
                        dispatcher->CommitCurrentTransaction();
                }
            } catch (...) {
                // An exception leaving a thread's function would end the whole process; counted
                // here, it fails the test instead.
                ++failures;
            }
        });
    for (std::thread& crawler : crawlers)
        crawler.join();
    EXPECT_EQ(failures, 0);
    ASSERT_TRUE(Drained());
    // Stopped before the log is read, so the converting and indexing threads are no longer at work
    // behind the checks.
    dispatcher->StopIndexing();
    for (const LineLog::Line& line : systemLog->Lines())
        EXPECT_NE(line.severity, Vorsk::LogEntryCallInterface::ERROR) << Vorsk::Testing::Utf8(line.text);
    // Every document added and not deleted is indexed.
    for (int crawler = 0; crawler < CRAWLERS; ++crawler)
        EXPECT_TRUE(dispatcher->HasChildren(
            CORE_KEY, u"file:///crawler" + std::u16string(1, static_cast<char16_t>(u'0' + crawler)) + u"/", true, false));
}

} // namespace CommandDispatcherTesting
