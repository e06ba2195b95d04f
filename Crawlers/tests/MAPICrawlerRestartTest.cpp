// The mail-store crawler's refresh records with the real source-information
// database: finished records erased by the next request, refreshes a
// stopped process left restarted by Start, records that cannot be restarted
// set finished, and the documents the dispatcher still held replayed from
// the store and committed.

#include "support/MAPIRefreshTestSupport.h"

#include <CommandDispatcher/AddAttachmentCommand.h>
#include <CommandDispatcher/AddCommand.h>
#include <CommandDispatcher/InternalAddCommand.h>
#include <Crawlers/MAPIRefreshCommand.h>

#include <PlatformMAPI/MAPICodes.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace Tolvan::MAPICrawlerRestartTests {
namespace {

namespace Mail = Platform::InMemoryMail;

// Starting addresses are given in this readable form, while the commands handed to the dispatcher
// carry the identifier form that IdsOf builds. Comparing the two forms directly fails;
// PrintableURI is what leads from a document back to the readable one.
const std::u16string INBOX = u"mapi://Mailbox/Inbox";
const std::u16string SENT = u"mapi://Mailbox/Sent";

// Each test first puts records or pending commands in place, as a stopped process would have left
// them, and only then calls Start, AddSource or AddRefreshInfo. Start(true) leaves the crawler
// paused, so rebuilt refreshes stay in the manager and can be looked at; Start(false) lets them
// run, and the test then has to wait with Drained.
class MAPICrawlerRestartTest : public MAPITesting::RefreshFixture {
protected:
    // Two starting addresses are set so that tests can tell a refresh's own address from the other
    // ones: a refresh of INBOX must list SENT as its other starting address, and the reverse.
    MAPICrawlerRestartTest()
    {
        sent = &store->Root().AddFolder(u"Sent", MAPITesting::LongTermID("sent"));
        MAPITesting::SourceOptions options;
        options.startingURIs = {INBOX, SENT};
        UseSource(MAPITesting::SelectingSource(options));
    }
    // The body of a derived destructor runs before the base fixture is torn down, so the crawler
    // is stopped while the store, the database and the dispatcher it works with still exist.
    ~MAPICrawlerRestartTest() override { crawler->Shutdown(); }

    using CustomData = MAPIRefreshCommand::RefreshCustomData;

    // The starting address stays empty for the source refreshes stored here. It is given for
    // address refreshes, whose address may lie below the starting address they belong to.
    static CustomData Data(const std::u16string& uri, const std::u16string& start = std::u16string())
    {
        CustomData data;
        data.URI = uri;
        data.StartingURI = start;
        return data;
    }

    // A stored record; its custom data cut to `keep` bytes when given.
    SourceInfoDB::RefreshInfoRecordPtr Stored(RefreshInfo::RefreshType type, RefreshInfo::RefreshStatus status,
                                              const CustomData* data = nullptr, std::size_t keep = std::string::npos)
    {
        // The lock is held from the adding of the record to its Update, so no other user of the
        // database lock meets a record whose custom data is not yet set.
        database->LockDB();
        RefreshInfo info;
        info.SetRefreshType(type);
        info.SetStatus(status);
        // The database numbers records from 0 in the order they are added. Tests build on this
        // when they foresee a number, so an extra call of Stored shifts the later ones.
        const SourceInfoDB::RefreshInfoRecordPtr stored = source->GetSourceInfo()->AddRefreshInfoRecord(info);
        // Without data the record is stored with no custom data at all, which is a case of its
        // own: Start then finds no address to rebuild the refresh from.
        if (data != nullptr) {
            VorskFile::MemoryBuffer full(1024);
            Vorsk::BinaryStream stream(full);
            data->Write(stream);
            std::string bytes;
            full.SeekG(0);
            full.Copy(bytes, full.Size());
            // The default for keep is the largest size_t, so min picks the real size and nothing
            // is cut. With keep = 5 only the first five bytes remain, and reading the custom data
            // back runs out early.
            bytes.resize(std::min(bytes.size(), keep));
            VorskFile::MemoryBuffer cut(1024);
            cut.Put(bytes.data(), static_cast<unsigned int>(bytes.size()));
            cut.SeekG(0);
            stored->SetCustomData(cut);
        }
        // Update comes last, since the type, the status and the custom data set above must all be
        // part of what is stored.
        stored->Update(true);
        database->UnlockDB();
        return stored;
    }

    // Fetches the record again by its number, so that a test compares what the database gives back
    // after the crawler's work and not the pointer it got from Stored. The result can be a null
    // pointer, so check it where the record might have been erased.
    SourceInfoDB::RefreshInfoRecordPtr Record(std::uint32_t number) const
    {
        database->LockDB();
        const SourceInfoDB::RefreshInfoRecordPtr found = source->GetSourceInfo()->GetRefreshInfoRecord(number);
        database->UnlockDB();
        return found;
    }

    // Waits until the refresh manager holds nothing (at most 30 s).
    bool Drained() const
    {
        // The steady clock does not jump when the system time is changed, so the limit holds. A
        // timeout gives false instead of failing here; callers wrap the call in ASSERT_TRUE so
        // that they do not go on to check half-finished work.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!crawler->GetRefreshManager().Empty()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    // Only the types are kept, in the order of the events, so a record's whole history can be
    // compared with one list. A missing, extra or misplaced event makes the comparison fail.
    static std::vector<CommandEventInfo::EventType> Events(const RefreshInfo& info)
    {
        std::vector<CommandEventInfo::EventType> types;
        for (const CommandEventInfo& event : info.GetEvents())
            types.push_back(event.Type);
        return types;
    }

    Mail::Folder* sent = nullptr;
};

// Erasing a finished record must not lose the facts of the last source refresh. Record 3 is gone
// from the list at the end, yet its start date is still given by GetLastRefreshInfo; the finished
// address refresh 4 does not take its place.
TEST_F(MAPICrawlerRestartTest, ANewRequestErasesTheFinishedRecordsAndKeepsTheLastSourceRefresh)
{
    // Records 0 to 2 make room for 3 (finished source refresh), 4 (finished
    // address refresh) and 5 (interrupted).
    for (int filler = 0; filler < 3; ++filler)
        Stored(RefreshInfo::REFRESH_SOURCE, RefreshInfo::REFRESH_PENDING);
    const auto three = Stored(RefreshInfo::REFRESH_SOURCE, RefreshInfo::REFRESH_ENDED);
    Stored(RefreshInfo::REFRESH_URI, RefreshInfo::REFRESH_ENDED);
    Stored(RefreshInfo::REFRESH_SOURCE, RefreshInfo::REFRESH_INTERRUPTED);
    database->LockDB();
    // The fillers go only after 3, 4 and 5 have their numbers. The freed numbers 0 to 2 are not
    // handed out again: the next record gets 6.
    for (std::uint32_t filler = 0; filler < 3; ++filler)
        source->GetSourceInfo()->RemoveRefreshInfoRecord(filler);
    // The date 333 is a mark by which record 3 is recognised after it has been erased. Stored has
    // already written the record, so the change needs an Update of its own.
    three->SetStartDate(Vorsk::DateTime(std::int32_t{333}));
    three->Update(true);
    database->UnlockDB();

    // The crawler is not started in this test, so the new record stays pending with its created
    // event alone, and both its dates are still 0.
    const auto six = crawler->AddRefreshInfo(*source, RefreshInfo::REFRESH_SOURCE);
    const SourceInfoDB::RefreshInfoRecords left = Records();
    // An assertion that ends the test is needed here, because the lines below index the first two
    // entries.
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0]->ID(), 5u);
    EXPECT_EQ(left[1]->ID(), 6u);
    EXPECT_EQ(six->ID(), 6u);
    EXPECT_EQ(left[1]->GetStatus(), RefreshInfo::REFRESH_PENDING);
    EXPECT_EQ(left[1]->GetRefreshType(), RefreshInfo::REFRESH_SOURCE);
    EXPECT_EQ(Events(*left[1]), std::vector<CommandEventInfo::EventType>{CommandEventInfo::EVENT_CREATED});
    EXPECT_EQ(left[1]->GetStartDate().UTCTime(), 0);
    EXPECT_EQ(left[1]->GetEndDate().UTCTime(), 0);
    EXPECT_TRUE(left[1]->GetLastRefreshedDocument().empty());
    EXPECT_EQ(source->GetSourceInfo()->GetLastRefreshInfo().GetStartDate().UTCTime(), 333);
}

// Of the eight records, 3 (forced) and 7 (plain) are finished and the other six are paused. The
// request erases the two and adds its own, which gives 8 - 2 + 1 = 7 records.
TEST_F(MAPICrawlerRestartTest, OfTwoFinishedSourceRefreshesTheLaterIsKept)
{
    for (int number = 0; number <= 7; ++number) {
        const auto stored = Stored(number == 3 ? RefreshInfo::REFRESH_SOURCE_FORCED : RefreshInfo::REFRESH_SOURCE,
                                   number == 3 || number == 7 ? RefreshInfo::REFRESH_ENDED
                                                              : RefreshInfo::REFRESH_PAUSED);
        database->LockDB();
        // The start date names the record: 103 would mean that record 3 was kept as the last
        // refresh, 107 means record 7.
        stored->SetStartDate(Vorsk::DateTime(static_cast<std::int32_t>(100 + number)));
        stored->Update(true);
        database->UnlockDB();
    }
    // An address refresh is asked for here, which shows that the clean-up does not depend on the
    // type of the new request.
    crawler->AddRefreshInfo(*source, RefreshInfo::REFRESH_URI);
    EXPECT_EQ(source->GetSourceInfo()->GetLastRefreshInfo().GetStartDate().UTCTime(), 107);
    EXPECT_EQ(Records().size(), 7u);
}

// A record still marked running can only come from a process that stopped in the middle. It first
// gets an interrupted event and then goes on as a restarted refresh, under the same record number.
TEST_F(MAPICrawlerRestartTest, ARunningRecordIsInterruptedAndGoesOnFromTheStartOfItsAddress)
{
    Mail::Message& mail = AddMail(*inbox, "m1");
    const CustomData data = Data(INBOX);
    const auto running = Stored(RefreshInfo::REFRESH_SOURCE, RefreshInfo::REFRESH_RUNNING, &data);
    database->LockDB();
    // This address fits nothing in the store. Were the walk to look for it as the place to go on
    // from, m1 could be missed; instead m1 is added once and its address replaces this one.
    running->SetLastRefreshedDocument(u"mapi://left/behind");
    running->Update(true);
    database->UnlockDB();
    crawler->Start(false);
    ASSERT_TRUE(Drained());
    EXPECT_EQ(URIsOf(Command::ADD), std::vector<std::u16string>{IdsOf({inbox, &mail})});
    const auto after = Record(running->ID());
    ASSERT_FALSE(after.IsNull());
    // Interrupted (6), then continued (7), never started afresh (2), then finished (8).
    EXPECT_EQ(Events(*after),
              (std::vector<CommandEventInfo::EventType>{CommandEventInfo::EVENT_CREATED,
                                                        CommandEventInfo::EVENT_INTERRUPTED,
                                                        CommandEventInfo::EVENT_RESTARTED,
                                                        CommandEventInfo::EVENT_FINISHED}));
    EXPECT_EQ(after->GetStatus(), RefreshInfo::REFRESH_ENDED);
    EXPECT_EQ(after->GetLastRefreshedDocument(), IdsOf({inbox, &mail}));
}

// The stored status decides how a refresh comes back: a pending record gives a waiting command, a
// paused record gives a paused one. The type decides the kind of refresh, and the custom data
// gives its address.
TEST_F(MAPICrawlerRestartTest, RecordsAreRebuiltByTheirStateAndType)
{
    const CustomData waiting = Data(INBOX);
    const CustomData below = Data(SENT + u"/2024", SENT);
    const CustomData done = Data(INBOX);
    const auto first = Stored(RefreshInfo::REFRESH_SOURCE, RefreshInfo::REFRESH_PENDING, &waiting);
    const auto second = Stored(RefreshInfo::REFRESH_URI, RefreshInfo::REFRESH_PAUSED, &below);
    const auto finished = Stored(RefreshInfo::REFRESH_SOURCE_FORCED, RefreshInfo::REFRESH_ENDED, &done);
    crawler->Start(true);
    std::vector<MAPIRefreshCommandPtr> held = Held();
    ASSERT_EQ(held.size(), 2u);
    // The test does not rely on the order in which the manager gives its commands. Sorting by type
    // puts the source refresh at index 0 and the address refresh at index 1.
    std::sort(held.begin(), held.end(), [](const auto& a, const auto& b) { return a->Type() < b->Type(); });
    EXPECT_EQ(held[0]->Type(), RefreshCommand::SOURCE_REFRESH);
    EXPECT_EQ(held[0]->URI(), INBOX);
    EXPECT_EQ(held[0]->Depth(), 1u);
    EXPECT_EQ(held[0]->OtherStartingURIs(), std::vector<std::u16string>{SENT});
    EXPECT_EQ(held[0]->Status(), RefreshCommand::STATUS_WAITING);
    EXPECT_EQ(held[0]->Record()->ID(), first->ID());
    // An address one folder below a starting address: as deep as a walk of
    // the starting folder puts it, the other starting addresses around it.
    EXPECT_EQ(held[1]->Type(), RefreshCommand::URI_REFRESH);
    EXPECT_EQ(held[1]->URI(), SENT + u"/2024");
    // The starting folder itself has depth 1, as checked above for INBOX, so Sent/2024, one folder
    // below Sent, has depth 2.
    EXPECT_EQ(held[1]->Depth(), 2u);
    EXPECT_EQ(held[1]->OtherStartingURIs(), std::vector<std::u16string>{INBOX});
    EXPECT_EQ(held[1]->Status(), RefreshCommand::STATUS_PAUSED);
    EXPECT_TRUE(held[1]->CommitAfterRefresh());
    EXPECT_EQ(held[1]->Priority(), RefreshCommand::URI_REFRESH_PRIORITY);
    // A finished record is left as it was.
    const auto after = Record(finished->ID());
    // Start does not erase finished records; that is left to the next request for a refresh. Here
    // the record must also gain no second finished event.
    EXPECT_EQ(after->GetStatus(), RefreshInfo::REFRESH_ENDED);
    EXPECT_EQ(Events(*after), std::vector<CommandEventInfo::EventType>{CommandEventInfo::EVENT_CREATED});
}

// The cases are, in order: no custom data, custom data cut short, an address that is no starting
// address, a starting address the source does not have, an unknown refresh type and, stored later,
// an address too deep for the source. Setting such a record finished keeps it from being tried
// again at each start.
TEST_F(MAPICrawlerRestartTest, RecordsThatCannotBeRebuiltAreSetFinishedAndTheCrawlerStarts)
{
    const CustomData whole = Data(INBOX);
    const CustomData vanished = Data(u"mapi://Mailbox/Drafts");
    const CustomData outside = Data(u"mapi://Mailbox/Other/A", u"mapi://Mailbox/Other");
    const CustomData beyond = Data(INBOX + u"/A/B", INBOX);
    const std::vector<SourceInfoDB::RefreshInfoRecordPtr> bad{
        Stored(RefreshInfo::REFRESH_SOURCE, RefreshInfo::REFRESH_PENDING),
        Stored(RefreshInfo::REFRESH_SOURCE, RefreshInfo::REFRESH_INTERRUPTED, &whole, 5),
        Stored(RefreshInfo::REFRESH_SOURCE, RefreshInfo::REFRESH_PAUSED, &vanished),
        Stored(RefreshInfo::REFRESH_URI, RefreshInfo::REFRESH_RUNNING, &outside),
        Stored(static_cast<RefreshInfo::RefreshType>(9), RefreshInfo::REFRESH_PENDING, &whole),
    };
    MAPITesting::SourceOptions options;
    options.startingURIs = {INBOX, SENT};
    options.recursive = false;
    // The source is replaced after the first five records are stored. The loop below looks up all
    // six through the new source, so the earlier records must still be found there by number.
    UseSource(MAPITesting::SelectingSource(options));
    // Not recursive any more: an address two folders below is out of reach.
    const auto tooDeep = Stored(RefreshInfo::REFRESH_URI, RefreshInfo::REFRESH_PENDING, &beyond);
    // One bad record must not keep the crawler from starting. The paused state checked next shows
    // that Start went through to its end.
    EXPECT_NO_THROW(crawler->Start(true));
    EXPECT_EQ(crawler->GetRefreshManager().GetState(), RefreshManager::STATE_PAUSED);
    EXPECT_TRUE(Held().empty());
    for (const auto& record : {bad[0], bad[1], bad[2], bad[3], bad[4], tooDeep}) {
        // The record number is added to a failure message, since the same checks run for six
        // records.
        SCOPED_TRACE(record->ID());
        const auto after = Record(record->ID());
        EXPECT_EQ(after->GetStatus(), RefreshInfo::REFRESH_ENDED);
        // Only the last event is compared, because the records begin in different statuses and may
        // have gained different events before it.
        EXPECT_EQ(Events(*after).back(), CommandEventInfo::EVENT_FINISHED);
    }
    // The next request erases them.
    crawler->AddRefreshInfo(*source, RefreshInfo::REFRESH_SOURCE);
    // Six finished records are erased and one is added, so exactly the new one is left.
    EXPECT_EQ(Records().size(), 1u);
}

// A refresh asked while another of the same address ran, both left by a
// stop of the service (the one running, the other pending): after the
// restart the pending one waits for its rebuilt twin, its record pending,
// and runs once the twin ends. It is not taken as done by the twin, whose
// settings may differ (here: forced).
TEST_F(MAPICrawlerRestartTest, APendingTwinOfARebuiltRefreshWaitsForItAndThenRuns)
{
    const CustomData data = Data(INBOX);
    const auto first = Stored(RefreshInfo::REFRESH_SOURCE, RefreshInfo::REFRESH_RUNNING, &data);
    CustomData forced = data;
    // The flag in the custom data goes with the forced type of the record below. It makes the twin
    // differ from the first refresh although both have the same address.
    forced.ForceRefresh = true;
    const auto twin = Stored(RefreshInfo::REFRESH_SOURCE_FORCED, RefreshInfo::REFRESH_PENDING, &forced);
    crawler->Start(true);
    EXPECT_EQ(Held().size(), 1u);
    // The twin is counted among the waiting commands of the snapshot and not among the held ones,
    // so a check of Held alone would miss it.
    EXPECT_EQ(crawler->GetRefreshManager().TakeSnapshot().WaitingCommands.size(), 1u);
    EXPECT_TRUE(ClosedTexts().empty());
    EXPECT_EQ(Record(twin->ID())->GetStatus(), RefreshInfo::REFRESH_PENDING);
    crawler->Resume();
    ASSERT_TRUE(Drained());
    EXPECT_EQ(Record(first->ID())->GetStatus(), RefreshInfo::REFRESH_ENDED);
    EXPECT_EQ(Record(twin->ID())->GetStatus(), RefreshInfo::REFRESH_ENDED);
    // The twin never ran before the stop, so its history has a started event, with neither an
    // interrupted nor a restarted one.
    EXPECT_EQ(Events(*Record(twin->ID())),
              (std::vector<CommandEventInfo::EventType>{CommandEventInfo::EVENT_CREATED, CommandEventInfo::EVENT_STARTED,
                                                        CommandEventInfo::EVENT_FINISHED}));
    // The twin finishes after the first refresh, so the last refresh of the source is the forced
    // one. This would show the plain type if the twin had been dropped or had run first.
    EXPECT_EQ(source->GetSourceInfo()->GetLastRefreshInfo().GetRefreshType(), RefreshInfo::REFRESH_SOURCE_FORCED);
}

// A source taken up once the crawler has started (as the replay of the
// configuration's changes adds one at start) has its unfinished refreshes
// rebuilt as Start rebuilds them: a refresh the source-information
// database gave back is queued.
TEST_F(MAPICrawlerRestartTest, ASourceTakenUpAfterStartHasItsUnfinishedRefreshRebuilt)
{
    crawler->Start(true);
    EXPECT_TRUE(Held().empty());
    MAPITesting::SourceOptions options;
    // The identifier gives the source a key of its own, apart from that of the source the fixture
    // already uses.
    options.id = 8;
    source = MAPITesting::SelectingSource(options);
    // The source information has to be attached before Stored, which adds the record through it,
    // and before AddSource, which looks there for unfinished refreshes.
    source->SetSourceInfo(database->CreateSourceInfo(source->GetSourceKey()));
    const CustomData data = Data(INBOX);
    const auto pending = Stored(RefreshInfo::REFRESH_SOURCE, RefreshInfo::REFRESH_PENDING, &data);
    crawler->AddSource(InformationSourcePtr(source));
    const std::vector<MAPIRefreshCommandPtr> held = Held();
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0]->GetSourceKey(), source->GetSourceKey());
    EXPECT_EQ(held[0]->Record()->ID(), pending->ID());
    EXPECT_EQ(held[0]->Status(), RefreshCommand::STATUS_WAITING);
}

TEST_F(MAPICrawlerRestartTest, APendingAttachmentCommandReplaysItsMessageWithEveryAttachment)
{
    Mail::Message& mail = AddMail(*inbox, "m1");
    AddFile(mail, '\x01', u"a.txt", "data");
    // Both attachments have the same name and content and differ only in their identifier byte, so
    // the replay cannot tell them apart by name.
    AddFile(mail, '\x02', u"a.txt", "data");
    const std::u16string uri = IdsOf({inbox, &mail});
    // Indexed before, unchanged: a refresh would leave it alone.
    Indexed(uri);
    // The pending command names only attachment 02. The replay goes back to the message: the one
    // add command has the address without the suffix, and its document carries both attachments.
    const AddCommand parent(source->GetSourceKey(), uri + u"?02", true, DocumentPtr(), u"", 0, LogEntryPtr());
    dispatcher.AddPending(CommandPtr(new AddAttachmentCommand(parent, u"Mails")));
    crawler->Start(true);
    // The crawler is paused, yet the add command is already with the dispatcher: the replay takes
    // place inside Start and needs no running refresh.
    const auto adds = dispatcher.CrawlerCommands(Command::ADD);
    ASSERT_EQ(adds.size(), 1u);
    EXPECT_EQ(adds[0]->GetURI(), uri);
    DocumentPtr document = static_cast<AddCommand&>(*adds[0]).GetDocument();
    EXPECT_EQ(MAPITesting::AttachedDocuments(*document).size(), 2u);
    EXPECT_EQ(document->PrintableURI(), INBOX + u"/m1");
    // The folders met on the way are cached.
    std::u16string cached;
    // The cache is asked by the folder's entry identifier in hexadecimal text and gives the
    // folder's address in identifier form.
    crawler->GetCachedURI(source->GetSourceKey(), MAPITesting::HexText(inbox->EntryID()), cached);
    EXPECT_EQ(cached, IdsOf({inbox}));
}

// Pending commands are not merged by message. The plain add and the internal add for part 01 both
// lead to the same message, so its address is handed over twice.
TEST_F(MAPICrawlerRestartTest, AMessageWithTwoPendingCommandsIsIndexedTwice)
{
    Mail::Message& mail = AddMail(*inbox, "m1");
    const std::u16string uri = IdsOf({inbox, &mail});
    dispatcher.AddPending(
        CommandPtr(new AddCommand(source->GetSourceKey(), uri, true, DocumentPtr(), u"", 0, LogEntryPtr())));
    dispatcher.AddPending(CommandPtr(new InternalAddCommand(source->GetSourceKey(), uri + u"?01", true,
                                                            DocumentPtr(), u"", 0, uri, u"", nullptr, LogEntryPtr())));
    // Not a document: nothing to replay.
    dispatcher.AddPending(CommandPtr(new RemoveDocumentCommand(source->GetSourceKey(), uri, true, LogEntryPtr())));
    // A message that is gone, and an address of no message: dropped silently.
    dispatcher.AddPending(CommandPtr(new AddCommand(source->GetSourceKey(), IdsOf({inbox}) + u"/00000000dead", true,
                                                    DocumentPtr(), u"", 0, LogEntryPtr())));
    dispatcher.AddPending(CommandPtr(
        new AddCommand(source->GetSourceKey(), u"mapi://xyz/q", true, DocumentPtr(), u"", 0, LogEntryPtr())));
    crawler->Start(true);
    EXPECT_EQ(URIsOf(Command::ADD), (std::vector<std::u16string>{uri, uri}));
    EXPECT_TRUE(log->Closed().empty());
    // Committed once all of it is handed over, though no refresh runs.
    EXPECT_EQ(dispatcher.CommitRequests(), 1u);
    // The number of commands at the time of the commit request equals the final number, so the
    // commit came after the last replayed document.
    EXPECT_EQ(dispatcher.CommandsAtLastCommitRequest(), dispatcher.Commands().size());
}

// The dispatcher is still asked once for what it held. Only when it gives something back is a mail
// session worth opening or a commit worth requesting.
TEST_F(MAPICrawlerRestartTest, NoPendingCommandOpensNoSession)
{
    // Calls made while the fixture was set up are dropped, so that the count below covers Start
    // alone.
    world->ClearCalls();
    crawler->Start(true);
    EXPECT_EQ(world->CallCount("MAPILogonEx"), 0u);
    EXPECT_EQ(dispatcher.PendingQueries(), 1u);
    EXPECT_EQ(dispatcher.CommitRequests(), 0u);
}

// A failed logon does not come out of Start as an exception. It is logged as one error, and no
// document is handed over, because reading the message needs the session.
TEST_F(MAPICrawlerRestartTest, ASessionThatCannotBeOpenedEndsTheReplayWithOneEntry)
{
    Mail::Message& mail = AddMail(*inbox, "m1");
    dispatcher.AddPending(CommandPtr(
        new AddCommand(source->GetSourceKey(), IdsOf({inbox, &mail}), true, DocumentPtr(), u"", 0, LogEntryPtr())));
    world->Fail({"MAPILogonEx", Platform::MAPI_E_LOGON_FAILED, 0, -1, nullptr});
    crawler->Start(true);
    EXPECT_EQ(ClosedTexts(), std::vector<std::u16string>{
                                 u"MAPICrawler::ExecutePendingDocumentCommands: Cannot log on to the MAPI session."});
    EXPECT_EQ(log->Closed()[0]->GetSeverity(), Vorsk::LogEntryCallInterface::ERROR);
    EXPECT_TRUE(dispatcher.CrawlerCommands().empty());
}

} // namespace
} // namespace Tolvan::MAPICrawlerRestartTests
