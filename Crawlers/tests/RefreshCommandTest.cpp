// Refresh commands: their records, write intervals, state changes, keys and
// execution order.

#include "RefreshTestSupport.h"

#include <Crawlers/CommandKey.h>
#include <Crawlers/ExecuteOrderComparator.h>
#include <Crawlers/RefreshCommand.h>

#include <VorskFile/VorskMemoryBuffer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace Tolvan::Testing {
namespace {

const SourceKey COMMAND_SOURCE(1, 2, 3);

class RefreshCommandTest : public ::testing::Test {
protected:
    // Each call takes a new record from the store, so commands made in one test share no stored
    // state. The status of the record decides the one the command starts with, and the two
    // intervals are in seconds.
    Vorsk::SmartPtr<ScriptedCommand> Make(const std::u16string& uri = u"/data",
                                          RefreshInfo::RefreshStatus status = RefreshInfo::REFRESH_PENDING,
                                          std::int32_t lastDocumentInterval = 5, std::int32_t customDataInterval = 5)
    {
        return Vorsk::SmartPtr<ScriptedCommand>(new ScriptedCommand(
            m_Script, RefreshCommand::SOURCE_REFRESH, COMMAND_SOURCE, uri, 4, m_Store.NewRecord(COMMAND_SOURCE, status),
            &m_Dispatcher, true, false, lastDocumentInterval, customDataInterval));
    }

    // The commands refer to the dispatcher by plain pointer. They are locals of the test bodies
    // and so are gone before these members are destroyed.
    Script m_Script;
    RecordStore m_Store;
    MemoryIndexDispatcher m_Dispatcher;
};

TEST_F(RefreshCommandTest, StatusAndLastDocumentComeFromTheRecord)
{
    struct Case {
        RefreshInfo::RefreshStatus Record;
        RefreshCommand::CommandStatus Command;
    };
    // Pending and paused records keep their meaning. The other four, even an ended one, load as
    // interrupted. The record's status is printed on failure to tell which row it was.
    for (const Case& test : {Case{RefreshInfo::REFRESH_PENDING, RefreshCommand::STATUS_WAITING},
                             Case{RefreshInfo::REFRESH_RUNNING, RefreshCommand::STATUS_INTERRUPTED},
                             Case{RefreshInfo::REFRESH_PAUSED, RefreshCommand::STATUS_PAUSED},
                             Case{RefreshInfo::REFRESH_INTERRUPTED, RefreshCommand::STATUS_INTERRUPTED},
                             Case{RefreshInfo::REFRESH_STOPPED, RefreshCommand::STATUS_INTERRUPTED},
                             Case{RefreshInfo::REFRESH_ENDED, RefreshCommand::STATUS_INTERRUPTED}})
        EXPECT_EQ(Make(u"/data", test.Record)->Status(), test.Command) << test.Record;

    SourceInfoDB::RefreshInfoRecordPtr record = m_Store.NewRecord(COMMAND_SOURCE, RefreshInfo::REFRESH_INTERRUPTED);
    // Set before the command is built, since the constructor is what takes the position over from
    // the record.
    record->SetLastRefreshedDocument(u"/data/b");
    ScriptedCommand command(m_Script, RefreshCommand::URI_REFRESH, COMMAND_SOURCE, u"/data", 32, record, &m_Dispatcher);
    EXPECT_EQ(command.LastRefreshedDocument(), u"/data/b");
    EXPECT_EQ(command.OrderID(), 0u);
    EXPECT_FALSE(command.StopRequested());
}

TEST_F(RefreshCommandTest, StatusEventsAndDatesAreStoredAtOnce)
{
    auto command = Make();
    command->Status(RefreshCommand::STATUS_RUNNING);
    command->AddEvent(CommandEventInfo{CommandEventInfo::EVENT_STARTED, Vorsk::DateTime(100)});
    command->StartDate(Vorsk::DateTime(100));
    command->EndDate(Vorsk::DateTime(150));
    // Read back from the store and not from the command, so a change kept in memory alone would
    // fail here.
    RefreshInfo stored = m_Store.Stored(command->Record());
    EXPECT_EQ(stored.GetStatus(), RefreshInfo::REFRESH_RUNNING);
    EXPECT_EQ(EventKinds(stored), (std::vector<std::uint32_t>{CommandEventInfo::EVENT_STARTED}));
    EXPECT_EQ(stored.GetStartDate(), Vorsk::DateTime(100));
    EXPECT_EQ(stored.GetEndDate(), Vorsk::DateTime(150));

    // Finished is stored as ended. The way back differs: a command built on an ended record starts
    // as interrupted, as the first test shows.
    command->Status(RefreshCommand::STATUS_FINISHED);
    EXPECT_EQ(m_Store.Stored(command->Record()).GetStatus(), RefreshInfo::REFRESH_ENDED);
}

TEST_F(RefreshCommandTest, LastRefreshedDocumentIsStoredOncePerInterval)
{
    auto command = Make(u"/data", RefreshInfo::REFRESH_PENDING, 5);
    // Now is the command's clock, set by hand so that the test needs no sleeping. The first write
    // has none before it and goes through at once.
    command->Now = 1000;
    command->LastRefreshedDocument(u"/data/a");
    EXPECT_EQ(m_Store.Stored(command->Record()).GetLastRefreshedDocument(), u"/data/a");
    command->Now = 1002;
    command->LastRefreshedDocument(u"/data/b");
    // Both in memory, the first only in the store.
    EXPECT_EQ(command->LastRefreshedDocument(), u"/data/b");
    // At 1002 just two of the five seconds have passed, so the store is left behind while the
    // command and its record object move on. After a crash the refresh would go on from the older
    // document.
    EXPECT_EQ(command->Record()->GetLastRefreshedDocument(), u"/data/b");
    EXPECT_EQ(m_Store.Stored(command->Record()).GetLastRefreshedDocument(), u"/data/a");
    // Five seconds after the first write the next one goes through.
    command->Now = 1005;
    // The interval runs from the last write that reached the store: 1005 - 1000 = 5 is enough,
    // while counting from the held-back call at 1002 would give 3 and fail.
    command->LastRefreshedDocument(u"/data/c");
    EXPECT_EQ(m_Store.Stored(command->Record()).GetLastRefreshedDocument(), u"/data/c");
}

TEST_F(RefreshCommandTest, CustomDataIntervalZeroStoresEveryTime)
{
    auto command = Make(u"/data", RefreshInfo::REFRESH_PENDING, 5, 0);
    // The clock stands still for all three rounds, so with an interval above zero the second and
    // third texts would be held back.
    command->Now = 1000;
    for (const std::string text : {"one", "two", "three"}) {
        VorskFile::MemoryBuffer buffer;
        buffer.Put(text.data(), static_cast<unsigned int>(text.size()));
        buffer.SeekG(0);
        command->SetCustomData(buffer);
        CustomDataRecord<RefreshInfo> stored = m_Store.Stored(command->Record());
        VorskFile::MemoryBuffer out;
        stored.GetCustomData(out);
        // Sized before the read, because Get writes straight into the string's own storage.
        std::string bytes(out.Size(), '\0');
        // Goes back to the start, since filling the buffer may have left the position elsewhere.
        out.SeekG(0);
        out.Get(bytes.data(), out.Size());
        EXPECT_EQ(bytes, text);
        VorskFile::MemoryBuffer copy;
        // The command must also hand back the data it was given, not just pass it to the store.
        command->GetCustomData(copy);
        EXPECT_EQ(copy.Size(), text.size());
    }
}

TEST_F(RefreshCommandTest, InterruptPauseAndCancel)
{
    // A waiting command: stop raised, status and events unchanged.
    auto waiting = Make();
    waiting->Interrupt();
    EXPECT_TRUE(waiting->StopRequested());
    EXPECT_EQ(waiting->Status(), RefreshCommand::STATUS_WAITING);
    EXPECT_TRUE(EventKinds(m_Store.Stored(waiting->Record())).empty());
    // Initialize clears the stop request, so a command interrupted while waiting can still be run
    // later.
    waiting->Initialize();
    EXPECT_FALSE(waiting->StopRequested());

    // A running command interrupted.
    auto running = Make(u"/other");
    // The running status is what makes the difference: the same Interrupt now changes the status
    // and stores an event, which it did not do for the waiting command.
    running->Status(RefreshCommand::STATUS_RUNNING);
    running->Interrupt();
    EXPECT_EQ(running->Status(), RefreshCommand::STATUS_INTERRUPTED);
    EXPECT_EQ(EventKinds(m_Store.Stored(running->Record())),
              (std::vector<std::uint32_t>{CommandEventInfo::EVENT_INTERRUPTED}));

    // Cancel keeps the status.
    auto cancelled = Make(u"/third");
    cancelled->Status(RefreshCommand::STATUS_RUNNING);
    cancelled->Cancel();
    EXPECT_TRUE(cancelled->StopRequested());
    EXPECT_EQ(cancelled->Status(), RefreshCommand::STATUS_RUNNING);
    EXPECT_EQ(EventKinds(m_Store.Stored(cancelled->Record())),
              (std::vector<std::uint32_t>{CommandEventInfo::EVENT_CANCELLED}));

    // This command is still waiting. Unlike Interrupt, Pause changes the status and stores its
    // event even then.
    auto paused = Make(u"/fourth");
    paused->Pause();
    EXPECT_TRUE(paused->StopRequested());
    RefreshInfo stored = m_Store.Stored(paused->Record());
    EXPECT_EQ(stored.GetStatus(), RefreshInfo::REFRESH_PAUSED);
    EXPECT_EQ(EventKinds(stored), (std::vector<std::uint32_t>{CommandEventInfo::EVENT_PAUSED}));
}

TEST_F(RefreshCommandTest, RemoveDocumentAndIndexedFoldersGoThroughTheDispatcher)
{
    // The using declarations make the two RefreshCommand methods public here, so the test can call
    // them on the object directly.
    class Probe : public ScriptedCommand {
    public:
        using ScriptedCommand::ScriptedCommand;
        using RefreshCommand::GetIndexedFolders;
        using RefreshCommand::RemoveDocument;
    };
    Probe probe(m_Script, RefreshCommand::SOURCE_REFRESH, COMMAND_SOURCE, u"/data", 4, m_Store.NewRecord(COMMAND_SOURCE),
                &m_Dispatcher);
    MemoryIndexDispatcher::Entry entry;
    // Put fills the index without leaving a command behind; the count of one command further down
    // relies on that.
    for (const std::u16string uri : {u"/data/a", u"/data/sub/b", u"/data/sub/deeper/c", u"/data/two/d"})
        m_Dispatcher.Put(COMMAND_SOURCE, uri, entry);
    std::atomic<bool> stop{false};
    std::vector<std::u16string> folders;
    // Gives the direct subfolders: /data/sub once for its two documents, without /data/sub/deeper,
    // and nothing for the file /data/a.
    probe.GetIndexedFolders(u"/data", COMMAND_SOURCE, stop, folders);
    EXPECT_EQ(folders, (std::vector<std::u16string>{u"/data/sub", u"/data/two"}));

    probe.RemoveDocument(u"/data/a", COMMAND_SOURCE);
    // An assertion that ends the test, because the next line indexes the list.
    ASSERT_EQ(m_Dispatcher.Commands().size(), 1u);
    EXPECT_EQ(m_Dispatcher.Commands()[0]->GetType(), Command::REMOVE_DOCUMENT);
    EXPECT_FALSE(m_Dispatcher.Holds(COMMAND_SOURCE, u"/data/a"));
    EXPECT_TRUE(m_Dispatcher.Holds(COMMAND_SOURCE, u"/data/sub/b"));
}

TEST(CommandKeyTest, OrderTypeBeforeURIPrefixFirstCodeUnits)
{
    // Differs from COMMAND_SOURCE in the last number alone, which is enough to sort its keys after
    // all of that source's.
    const SourceKey other(1, 2, 4);
    std::vector<CommandKey> keys{
        CommandKey(other, u"/a", RefreshCommand::SOURCE_REFRESH),
        CommandKey(COMMAND_SOURCE, u"/a", RefreshCommand::URI_REFRESH),
        CommandKey(COMMAND_SOURCE, u"/b", RefreshCommand::SOURCE_REFRESH),
        CommandKey(COMMAND_SOURCE, u"/ab", RefreshCommand::SOURCE_REFRESH),
        CommandKey(COMMAND_SOURCE, u"/a", RefreshCommand::SOURCE_REFRESH),
        CommandKey(COMMAND_SOURCE, u"/A", RefreshCommand::SOURCE_REFRESH),
        CommandKey(COMMAND_SOURCE, u"/\u00e9", RefreshCommand::SOURCE_REFRESH),
    };
    std::sort(keys.begin(), keys.end());
    const std::vector<CommandKey> expected{
        CommandKey(COMMAND_SOURCE, u"/A", RefreshCommand::SOURCE_REFRESH),
        CommandKey(COMMAND_SOURCE, u"/a", RefreshCommand::SOURCE_REFRESH),
        CommandKey(COMMAND_SOURCE, u"/ab", RefreshCommand::SOURCE_REFRESH),
        CommandKey(COMMAND_SOURCE, u"/b", RefreshCommand::SOURCE_REFRESH),
        CommandKey(COMMAND_SOURCE, u"/\u00e9", RefreshCommand::SOURCE_REFRESH),
        CommandKey(COMMAND_SOURCE, u"/a", RefreshCommand::URI_REFRESH),
        CommandKey(other, u"/a", RefreshCommand::SOURCE_REFRESH),
    };
    EXPECT_EQ(keys, expected);
    // FirstOf must sort strictly before the smallest real key of the source, so that a search
    // starting from it misses none of them.
    EXPECT_TRUE(CommandKey::FirstOf(COMMAND_SOURCE) < keys.front());
    EXPECT_FALSE(keys.front() < CommandKey::FirstOf(COMMAND_SOURCE));
}

TEST_F(RefreshCommandTest, ExecutionOrder)
{
    // The order numbers are chosen against the expected result: the interrupted command has a
    // higher one than the waiting and paused commands it must precede.
    auto interrupted = Make(u"/i", RefreshInfo::REFRESH_INTERRUPTED);
    interrupted->OrderID(9);
    auto waiting = Make(u"/w");
    waiting->OrderID(3);
    auto paused = Make(u"/p", RefreshInfo::REFRESH_PAUSED);
    paused->OrderID(1);
    auto later = Make(u"/l");
    later->OrderID(4);
    auto urgent = Make(u"/u");
    urgent->OrderID(20);
    // The others keep the priority 4 given by Make. This one goes first despite the highest order
    // number, 20.
    urgent->Priority(32);

    ExecuteOrderComparator before;
    EXPECT_TRUE(before(RefreshCommandPtr(interrupted), RefreshCommandPtr(waiting)));
    // The reverse must be false: std::sort needs a strict ordering.
    EXPECT_FALSE(before(RefreshCommandPtr(waiting), RefreshCommandPtr(interrupted)));
    std::vector<RefreshCommandPtr> queue{later, paused, waiting, interrupted, urgent};
    std::sort(queue.begin(), queue.end(), before);
    std::vector<std::u16string> order;
    for (const RefreshCommandPtr& command : queue)
        order.push_back(command->URI());
    // Priority puts /u first, then the interrupted /i goes ahead of the rest. The remaining three
    // follow their order numbers 1, 3 and 4, and being paused gives /p no place of its own.
    EXPECT_EQ(order, (std::vector<std::u16string>{u"/u", u"/i", u"/p", u"/w", u"/l"}));
}

} // namespace
} // namespace Tolvan::Testing
