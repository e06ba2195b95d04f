// The refresh manager: queueing, preemption, twins, pause, resume, stop,
// pool changes, and the records of a real source-information database.

#include "RefreshTestSupport.h"

#include <Crawlers/CommandKey.h>
#include <Crawlers/RefreshManager.h>
#include <Crawlers/RefreshManagerException.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace Tolvan::Testing {
namespace {

// Drives a real refresh manager and its threads with scripted commands whose work blocks until the
// test lets go. A test starts the manager with a chosen thread count, adds commands and waits for
// their works to begin. It then looks at snapshots while those works are held, which keeps
// running, queued and paused sets steady enough to compare. Releasing the script lets works
// return, and the test polls until the manager is empty. What happened is then read from two
// traces: the script's list of calls, and the events stored in each command's database record.
const SourceKey MANAGER_SOURCE(1, 1, 1);
// Differs from the first key in the third number alone, so a command can share type and URI with
// another and still belong to a different source.
const SourceKey MANAGER_OTHER_SOURCE(1, 1, 2);

// Polls `condition` until it holds; false after 10 s.
bool Eventually(const std::function<bool()>& condition)
{
    // The steady clock keeps the limit right when the system time is changed. Polling is needed
    // because the script signals when works start and return, not when the manager has finished
    // its own bookkeeping afterwards.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        // Checked only after the condition has failed, so a condition that already holds succeeds
        // without a sleep.
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool Contains(const std::vector<CommandKey>& keys, const CommandKey& key)
{
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// Fixture owning what a command refers to: the script it obeys, the store holding its record and
// the dispatcher it is given. No manager exists until a test calls StartManager, because the
// thread count decides which commands can run side by side.
class RefreshManagerTest : public ::testing::Test {
protected:
    void StartManager(std::uint32_t threads)
    {
        m_Manager = std::make_unique<RefreshManager>(VorskThread::ThreadPriority::NORMAL, threads);
        m_Manager->Start(false);
    }

    void TearDown() override
    {
        // Released before the manager goes, so that a test which failed half-way leaves no work
        // blocked on the script while the manager is being destroyed.
        m_Script.Release();
        m_Manager.reset();
    }

    // Adds a new record to the store on each call, so two commands for one URI share a key but
    // never a record. The status given is what a reloaded command would find: a pending one begins
    // with Restart, while an interrupted or paused one goes on with Execute.
    Vorsk::SmartPtr<ScriptedCommand> Make(const std::u16string& uri, RefreshCommand::CommandPriority priority = 1,
                                          RefreshCommand::CommandType type = RefreshCommand::SOURCE_REFRESH,
                                          RefreshInfo::RefreshStatus status = RefreshInfo::REFRESH_PENDING,
                                          const SourceKey& key = MANAGER_SOURCE, bool recursive = true, bool force = false)
    {
        // The command keeps a reference to the script and is handed a plain pointer to the
        // dispatcher, so both must outlive it.
        return Vorsk::SmartPtr<ScriptedCommand>(new ScriptedCommand(
            m_Script, type, key, uri, priority, m_Store.NewRecord(key, status), &m_Dispatcher, recursive, force));
    }

    // Source, type and URI tell keys apart in these tests. Twins therefore give equal keys, and
    // the snapshot helpers below cannot say which of two twins they found.
    static CommandKey KeyOf(const Vorsk::SmartPtr<ScriptedCommand>& command)
    {
        return CommandKey(RefreshCommandPtr(command));
    }

    // Takes a snapshot of its own, as do the two helpers after it. Successive checks thus see
    // successive moments, and agree only while the script holds the works or the manager is
    // paused.
    bool IsRunning(const Vorsk::SmartPtr<ScriptedCommand>& command)
    {
        return Contains(m_Manager->TakeSnapshot().Running, KeyOf(command));
    }
    bool IsQueued(const Vorsk::SmartPtr<ScriptedCommand>& command)
    {
        return Contains(m_Manager->TakeSnapshot().Queued, KeyOf(command));
    }
    bool IsPaused(const Vorsk::SmartPtr<ScriptedCommand>& command)
    {
        return Contains(m_Manager->TakeSnapshot().Paused, KeyOf(command));
    }
    // Reads the database rather than the command object, so an expected list also proves that the
    // transitions were stored. The creation event is left out.
    std::vector<std::uint32_t> Events(const Vorsk::SmartPtr<ScriptedCommand>& command)
    {
        return EventKinds(m_Store.Stored(command->Record()));
    }

    // Members are destroyed in reverse order, so the manager, declared last, goes before the
    // script, store and dispatcher that its commands use.
    Script m_Script;
    RecordStore m_Store;
    MemoryIndexDispatcher m_Dispatcher;
    std::unique_ptr<RefreshManager> m_Manager;
};

using EventList = std::vector<std::uint32_t>;
// Typed as the elements of EventKinds are, so that a braced EventList can be compared with its
// result directly.
constexpr std::uint32_t STARTED = CommandEventInfo::EVENT_STARTED;
constexpr std::uint32_t CANCELLED = CommandEventInfo::EVENT_CANCELLED;
constexpr std::uint32_t PAUSED = CommandEventInfo::EVENT_PAUSED;
constexpr std::uint32_t RESUMED = CommandEventInfo::EVENT_RESUMED;
constexpr std::uint32_t INTERRUPTED = CommandEventInfo::EVENT_INTERRUPTED;
constexpr std::uint32_t RESTARTED = CommandEventInfo::EVENT_RESTARTED;
constexpr std::uint32_t FINISHED = CommandEventInfo::EVENT_FINISHED;

TEST_F(RefreshManagerTest, RunsACommandToItsEndAndStoresEachTransition)
{
    StartManager(2);
    auto command = Make(u"/data");
    // Set before the command is added, since the start date is taken from this clock. Left at 0,
    // the clock would read 1000.
    command->Now = 5000;
    m_Manager->AddCommand(command, false);
    EXPECT_EQ(command->OrderID(), 1u);
    ASSERT_TRUE(m_Script.WaitForCalls(1));
    EXPECT_EQ(m_Script.CallsSoFar()[0], "Restart /data");
    // The work is still blocked here, so the running state is stored by the time work begins, not
    // only when it ends.
    EXPECT_EQ(m_Store.Stored(command->Record()).GetStatus(), RefreshInfo::REFRESH_RUNNING);
    EXPECT_TRUE(m_Manager->SourceExists(MANAGER_SOURCE));
    EXPECT_FALSE(m_Manager->SourceExists(MANAGER_OTHER_SOURCE));

    // Moved on while the work is held, so the start keeps 5000 and only the end can read 5007.
    command->Now = 5007;
    m_Script.Release();
    ASSERT_TRUE(Eventually([&] { return m_Manager->Empty(); }));
    EXPECT_EQ(command->Status(), RefreshCommand::STATUS_FINISHED);
    const RefreshInfo stored = m_Store.Stored(command->Record());
    EXPECT_EQ(stored.GetStatus(), RefreshInfo::REFRESH_ENDED);
    EXPECT_EQ(EventKinds(stored), (EventList{STARTED, FINISHED}));
    EXPECT_EQ(stored.GetStartDate(), Vorsk::DateTime(5000));
    EXPECT_EQ(stored.GetEndDate(), Vorsk::DateTime(5007));
    // With an end date stored, the date passed in plays no part: 5007 - 5000 = 7, where counting
    // up to 9999 would give 4999.
    EXPECT_EQ(stored.GetDuration(Vorsk::DateTime(9999)), 7u);
    // A source exists for the manager only as long as it holds a command of that source.
    EXPECT_FALSE(m_Manager->SourceExists(MANAGER_SOURCE));
}

TEST_F(RefreshManagerTest, HigherPriorityTakesThePlaceOfTheFirstRunningCommandInKeyOrder)
{
    StartManager(2);
    auto first = Make(u"/a");
    auto second = Make(u"/b");
    // Added in the reverse of key order, so that the choice below can be told from one by age: /a
    // gives way although /b has been there longer.
    m_Manager->AddCommand(second, false);
    m_Manager->AddCommand(first, false);
    ASSERT_TRUE(m_Script.WaitForCalls(2));

    // Priority 5 against two running commands of priority 1, with both threads taken.
    auto urgent = Make(u"/c", 5);
    m_Manager->AddCommand(urgent, false);
    ASSERT_TRUE(m_Script.WaitForCalls(3));
    EXPECT_EQ(m_Script.CallsSoFar()[2], "Restart /c");
    EXPECT_TRUE(IsRunning(urgent));
    EXPECT_TRUE(IsRunning(second));
    EXPECT_TRUE(IsQueued(first));
    EXPECT_EQ(first->Status(), RefreshCommand::STATUS_INTERRUPTED);

    // The interrupted command continues once a place is free.
    m_Script.Release();
    ASSERT_TRUE(Eventually([&] { return m_Manager->Empty(); }));
    // The interrupted command had already begun, so it comes back through Execute. A second
    // "Restart /a" would mean that its progress was thrown away.
    EXPECT_EQ(m_Script.CallsSoFar().back(), "Execute /a");
    EXPECT_EQ(Events(first), (EventList{STARTED, INTERRUPTED, RESTARTED, FINISHED}));
    EXPECT_EQ(Events(urgent), (EventList{STARTED, FINISHED}));
}

TEST_F(RefreshManagerTest, EqualPriorityWaitsInTheQueue)
{
    StartManager(2);
    auto first = Make(u"/a");
    auto second = Make(u"/b");
    m_Manager->AddCommand(first, false);
    m_Manager->AddCommand(second, false);
    ASSERT_TRUE(m_Script.WaitForCalls(2));
    // Priority 1 meets two running commands of priority 1. Only a strictly higher priority
    // interrupts, otherwise equals could keep displacing each other.
    auto third = Make(u"/c", 1);
    m_Manager->AddCommand(third, false);
    // Nothing of lower priority runs that it could take the place of.
    EXPECT_TRUE(IsQueued(third));
    EXPECT_TRUE(IsRunning(first));
    EXPECT_TRUE(IsRunning(second));
    EXPECT_EQ(first->Status(), RefreshCommand::STATUS_RUNNING);
    m_Script.Release();
    ASSERT_TRUE(Eventually([&] { return m_Manager->Empty(); }));
    EXPECT_EQ(Events(third), (EventList{STARTED, FINISHED}));
}

TEST_F(RefreshManagerTest, ATwinWaitsForTheFirstAndIsStoppedWithIt)
{
    StartManager(2);
    auto first = Make(u"/a");
    m_Manager->AddCommand(first, false);
    ASSERT_TRUE(m_Script.WaitForCalls(1));
    auto twin = Make(u"/a");
    // With false as the second argument a key already held is refused by exception; with true the
    // same command is accepted into the waiting list.
    EXPECT_THROW(m_Manager->AddCommand(twin, false), RefreshCommandAlreadyExistsException);
    m_Manager->AddCommand(twin, true);
    EXPECT_EQ(m_Manager->TakeSnapshot().Waiting.size(), 1u);
    m_Script.Release();
    ASSERT_TRUE(Eventually([&] { return m_Manager->Empty(); }));
    // Released stays set after Release, so the twin's work returns as soon as it begins. Both
    // entries are Restart because the twin is a fresh command, not a continuation of the first.
    EXPECT_EQ(m_Script.CallsSoFar(), (std::vector<std::string>{"Restart /a", "Restart /a"}));
    EXPECT_EQ(twin->Status(), RefreshCommand::STATUS_FINISHED);

    // Stopped instead of finishing: the twins, a fresh one and one rebuilt
    // mid-way, end with it as stopped, so that no start after this rebuilds
    // them from their records and runs them.
    {
        // Blocks works again for the second half; the manager is empty, so none is under way. The
        // scope must close before WaitForCalls, which locks the same non-recursive mutex.
        std::lock_guard<std::mutex> lock(m_Script.Lock);
        m_Script.Released = false;
    }
    auto third = Make(u"/a");
    // Make leaves Source null. It is set here so that the run can be noted as the source's last
    // refresh, which the end of the test compares.
    third->Source = m_Store.Source(MANAGER_SOURCE);
    m_Manager->AddCommand(third, false);
    // Calls are counted over the whole test: two from the first half and this one.
    ASSERT_TRUE(m_Script.WaitForCalls(3));
    auto fresh = Make(u"/a");
    auto rebuilt = Make(u"/a", 1, RefreshCommand::SOURCE_REFRESH, RefreshInfo::REFRESH_INTERRUPTED);
    for (const auto& twin : {fresh, rebuilt}) {
        twin->Source = m_Store.Source(MANAGER_SOURCE);
        m_Manager->AddCommand(twin, true);
    }
    ASSERT_EQ(m_Manager->TakeSnapshot().Waiting.size(), 2u);
    // The stop request ends the blocked work without a Release. The next line checks for emptiness
    // without polling, so StopCommand must not return before the command has left the manager.
    m_Manager->StopCommand(KeyOf(third));
    EXPECT_TRUE(m_Manager->Empty());
    EXPECT_TRUE(m_Manager->TakeSnapshot().Waiting.empty());
    EXPECT_EQ(Events(third), (EventList{STARTED, CANCELLED, FINISHED}));
    for (const auto& twin : {fresh, rebuilt}) {
        EXPECT_EQ(twin->Status(), RefreshCommand::STATUS_FINISHED);
        const CustomDataRecord<RefreshInfo> stored = m_Store.Stored(twin->Record());
        EXPECT_EQ(stored.GetStatus(), RefreshInfo::REFRESH_ENDED);
        // No STARTED event, unlike the stopped run itself: the twins were cancelled while waiting.
        EXPECT_EQ(EventKinds(stored), (EventList{CANCELLED, FINISHED}));
        EXPECT_NE(stored.GetEndDate(), Vorsk::DateTime());
    }
    // The source's last refresh is the run that was stopped, not a twin
    // that never ran.
    EXPECT_EQ(m_Store.Source(MANAGER_SOURCE)->GetLastRefreshInfo().GetStartDate(),
              m_Store.Stored(third->Record()).GetStartDate());
    // Keeps the comparison above from passing merely because both dates are empty.
    EXPECT_NE(m_Store.Source(MANAGER_SOURCE)->GetLastRefreshInfo().GetStartDate(), Vorsk::DateTime());
    // Still the count from before the stop, so neither twin was started by it.
    EXPECT_EQ(m_Script.CallsSoFar().size(), 3u);
}

TEST_F(RefreshManagerTest, WaitingListReplacement)
{
    StartManager(1);
    // Each command reaches its source's status record, as a crawler's does,
    // so that a dropped one can take its record away.
    const auto make = [&](bool recursive, bool force) {
        auto command = Make(u"/a", 1, RefreshCommand::SOURCE_REFRESH, RefreshInfo::REFRESH_PENDING, MANAGER_SOURCE,
                            recursive, force);
        command->Source = m_Store.Source(MANAGER_SOURCE);
        return command;
    };
    // Occupies the key and the only thread, so the commands added after it meet in the waiting
    // list instead of running.
    auto first = make(true, false);
    m_Manager->AddCommand(first, false);
    ASSERT_TRUE(m_Script.WaitForCalls(1));
    // Not recursive, not forced.
    auto plain = make(false, false);
    m_Manager->AddCommand(plain, true);
    // Same recursive flag, forced: replaces it.
    auto forced = make(false, true);
    m_Manager->AddCommand(forced, true);
    auto snapshot = m_Manager->TakeSnapshot();
    ASSERT_EQ(snapshot.Waiting.size(), 1u);
    // Replaced before it ran: its record is gone, neither pending (to be
    // rebuilt at the next start) nor ended (as a run that never started).
    EXPECT_FALSE(m_Store.IsStored(plain->Record()));
    // Recursive and not forced: differs from the forced entry in both
    // flags, so it is appended beside it.
    auto recursive = make(true, false);
    m_Manager->AddCommand(recursive, true);
    EXPECT_EQ(m_Manager->TakeSnapshot().Waiting.size(), 2u);
    // Not forced and not recursive again: the walk ends at the forced entry
    // (same recursive flag), which it does not better; it is dropped with
    // its record.
    auto again = make(false, false);
    m_Manager->AddCommand(again, true);
    EXPECT_EQ(m_Manager->TakeSnapshot().Waiting.size(), 2u);
    EXPECT_FALSE(m_Store.IsStored(again->Record()));

    m_Script.Release();
    ASSERT_TRUE(Eventually([&] { return m_Manager->Empty(); }));
    EXPECT_EQ(forced->Status(), RefreshCommand::STATUS_FINISHED);
    EXPECT_EQ(recursive->Status(), RefreshCommand::STATUS_FINISHED);
    // A dropped command is never taken through the finishing steps; its status stays as it was
    // built.
    EXPECT_EQ(plain->Status(), RefreshCommand::STATUS_WAITING);
    EXPECT_EQ(again->Status(), RefreshCommand::STATUS_WAITING);
    // The runs kept their records, ended; none is left pending.
    for (const auto& ran : {first, forced, recursive}) {
        ASSERT_TRUE(m_Store.IsStored(ran->Record()));
        EXPECT_EQ(m_Store.Stored(ran->Record()).GetStatus(), RefreshInfo::REFRESH_ENDED);
    }
}

TEST_F(RefreshManagerTest, ACommandRebuiltMidWayNeitherCoversNorIsCoveredByAFreshTwin)
{
    StartManager(1);
    // Same flags throughout, as at a restart that rebuilds an interrupted
    // refresh of a key beside pending ones of the same key.
    const auto make = [&](RefreshInfo::RefreshStatus status) {
        auto command = Make(u"/a", 1, RefreshCommand::SOURCE_REFRESH, status);
        command->Source = m_Store.Source(MANAGER_SOURCE);
        return command;
    };
    auto first = make(RefreshInfo::REFRESH_PENDING);
    m_Manager->AddCommand(first, false);
    ASSERT_TRUE(m_Script.WaitForCalls(1));
    // Goes on after its last refreshed document: it does not do all that
    // the fresh one after it asks for, ...
    auto rebuilt = make(RefreshInfo::REFRESH_INTERRUPTED);
    ASSERT_EQ(rebuilt->Status(), RefreshCommand::STATUS_INTERRUPTED);
    m_Manager->AddCommand(rebuilt, true);
    auto fresh = make(RefreshInfo::REFRESH_PENDING);
    m_Manager->AddCommand(fresh, true);
    // ... and a fresh waiting twin does not take the place of a run under
    // way, whose record holds it.
    auto another = make(RefreshInfo::REFRESH_INTERRUPTED);
    m_Manager->AddCommand(another, true);
    // None replaced another: rebuilt, fresh and another all wait behind the first.
    EXPECT_EQ(m_Manager->TakeSnapshot().Waiting.size(), 3u);
    for (const auto& kept : {rebuilt, fresh, another})
        EXPECT_TRUE(m_Store.IsStored(kept->Record()));

    m_Script.Release();
    ASSERT_TRUE(Eventually([&] { return m_Manager->Empty(); }));
    // Twins run one at a time in the order they were added. The kind of call follows the record:
    // pending gives Restart, interrupted gives Execute.
    EXPECT_EQ(m_Script.CallsSoFar(),
              (std::vector<std::string>{"Restart /a", "Execute /a", "Restart /a", "Execute /a"}));
    for (const auto& ran : {first, rebuilt, fresh, another}) {
        ASSERT_TRUE(m_Store.IsStored(ran->Record()));
        EXPECT_EQ(m_Store.Stored(ran->Record()).GetStatus(), RefreshInfo::REFRESH_ENDED);
    }
}

TEST_F(RefreshManagerTest, ACommandRecordedAsPausedRunsOnlyAfterResume)
{
    StartManager(2);
    auto paused = Make(u"/p", 1, RefreshCommand::SOURCE_REFRESH, RefreshInfo::REFRESH_PAUSED);
    auto other = Make(u"/q");
    m_Manager->AddCommand(paused, false);
    m_Manager->AddCommand(other, false);
    // Two threads are free for two commands, yet one work starts. The paused command is held back
    // by its recorded state, not by lack of room.
    ASSERT_TRUE(m_Script.WaitForCalls(1));
    EXPECT_TRUE(IsPaused(paused));
    m_Manager->ResumeCommand(KeyOf(paused));
    ASSERT_TRUE(m_Script.WaitForCalls(2));
    EXPECT_EQ(m_Script.CallsSoFar()[1], "Execute /p");
    m_Script.Release();
    ASSERT_TRUE(Eventually([&] { return m_Manager->Empty(); }));
    // The record was created as paused, so no STARTED or PAUSED event precedes. Going on after a
    // pause is stored as RESTARTED.
    EXPECT_EQ(Events(paused), (EventList{RESTARTED, FINISHED}));
}

TEST_F(RefreshManagerTest, PauseCommandAndResumeCommand)
{
    StartManager(1);
    auto running = Make(u"/a");
    auto queued = Make(u"/b");
    m_Manager->AddCommand(running, false);
    ASSERT_TRUE(m_Script.WaitForCalls(1));
    m_Manager->AddCommand(queued, false);
    // Paused before the running one; otherwise the queued command could take the single thread as
    // soon as the pause below freed it.
    m_Manager->PauseCommand(KeyOf(queued));
    EXPECT_TRUE(IsPaused(queued));
    m_Manager->PauseCommand(KeyOf(running));
    EXPECT_TRUE(IsPaused(running));
    EXPECT_EQ(Events(running), (EventList{STARTED, PAUSED}));
    EXPECT_EQ(m_Store.Stored(running->Record()).GetStatus(), RefreshInfo::REFRESH_PAUSED);

    m_Manager->ResumeCommand(KeyOf(running));
    ASSERT_TRUE(m_Script.WaitForCalls(2));
    EXPECT_EQ(m_Script.CallsSoFar()[1], "Execute /a");
    m_Script.Release();
    // Waiting for Empty would time out here, since a paused command still counts as held. One held
    // command is the paused one, left after the other has finished.
    ASSERT_TRUE(Eventually([&] { return IsPaused(queued) && m_Manager->TakeSnapshot().Held.size() == 1; }));
    EXPECT_EQ(Events(running), (EventList{STARTED, PAUSED, RESTARTED, FINISHED}));
    m_Manager->StopCommand(KeyOf(queued));
    EXPECT_TRUE(m_Manager->Empty());
    EXPECT_EQ(Events(queued), (EventList{PAUSED, CANCELLED, FINISHED}));
}

TEST_F(RefreshManagerTest, PauseAndResumeTheManager)
{
    StartManager(2);
    auto first = Make(u"/a");
    auto second = Make(u"/b");
    m_Manager->AddCommand(first, false);
    m_Manager->AddCommand(second, false);
    ASSERT_TRUE(m_Script.WaitForCalls(2));
    m_Manager->Pause();
    EXPECT_EQ(m_Manager->GetState(), RefreshManager::STATE_PAUSED);
    EXPECT_TRUE(IsQueued(first));
    EXPECT_TRUE(IsQueued(second));
    // Neither a high priority nor the third thread given below may start anything while the
    // manager is paused; the call count stays at 2.
    auto added = Make(u"/c", 9);
    m_Manager->AddCommand(added, false);
    m_Manager->ConfigChanged(VorskThread::ThreadPriority::NORMAL, 3);
    EXPECT_EQ(m_Script.CallsSoFar().size(), 2u);
    EXPECT_TRUE(m_Manager->TakeSnapshot().Running.empty());

    // Released before resuming, so the three works return as soon as they begin. The total is then
    // 2 earlier calls + 3 = 5.
    m_Script.Release();
    m_Manager->Resume();
    ASSERT_TRUE(Eventually([&] { return m_Manager->Empty(); }));
    const auto calls = m_Script.CallsSoFar();
    ASSERT_EQ(calls.size(), 5u);
    // Three threads take the three commands at once: the order in which
    // their works begin is the threads' own. The added one starts, the
    // interrupted ones go on.
    std::vector<std::string> resumed(calls.begin() + 2, calls.end());
    std::sort(resumed.begin(), resumed.end());
    EXPECT_EQ(resumed, (std::vector<std::string>{"Execute /a", "Execute /b", "Restart /c"}));
    EXPECT_EQ(Events(first), (EventList{STARTED, INTERRUPTED, RESTARTED, FINISHED}));
}

TEST_F(RefreshManagerTest, FewerThreadsInterruptTheCommandsLastInExecutionOrder)
{
    StartManager(4);
    auto high = Make(u"/a", 3);
    auto middle = Make(u"/b", 2);
    auto low = Make(u"/c", 1);
    for (const auto& command : {high, middle, low})
        m_Manager->AddCommand(command, false);
    ASSERT_TRUE(m_Script.WaitForCalls(3));
    ASSERT_TRUE(Eventually([&] { return m_Manager->TakeSnapshot().Running.size() == 3; }));
    // Going from 4 threads to 1 leaves room for one of three running commands: priority 3 stays,
    // priorities 2 and 1 return to the queue.
    m_Manager->ConfigChanged(VorskThread::ThreadPriority::BELOW_NORMAL, 1);
    EXPECT_TRUE(IsRunning(high));
    EXPECT_TRUE(IsQueued(middle));
    EXPECT_TRUE(IsQueued(low));
    // Read without polling, so the interruption is already stored when ConfigChanged returns.
    EXPECT_EQ(Events(low), (EventList{STARTED, INTERRUPTED}));
    m_Script.Release();
    ASSERT_TRUE(Eventually([&] { return m_Manager->Empty(); }));
}

TEST_F(RefreshManagerTest, ACommandNotReadyStaysQueuedWhileTheOnesBehindStart)
{
    StartManager(2);
    auto blocked = Make(u"/a", 5);
    // Has the higher priority, 5 against 1, and would start first if it were ready.
    blocked->Ready = false;
    auto behind = Make(u"/b", 1);
    m_Manager->AddCommand(blocked, false);
    m_Manager->AddCommand(behind, false);
    ASSERT_TRUE(m_Script.WaitForCalls(1));
    EXPECT_EQ(m_Script.CallsSoFar()[0], "Restart /b");
    EXPECT_TRUE(IsQueued(blocked));
    // Setting the flag notifies nobody. The configuration change that follows is what makes the
    // manager look at its queue again.
    blocked->Ready = true;
    m_Manager->ConfigChanged(VorskThread::ThreadPriority::NORMAL, 3);
    ASSERT_TRUE(m_Script.WaitForCalls(2));
    m_Script.Release();
    ASSERT_TRUE(Eventually([&] { return m_Manager->Empty(); }));
}

TEST_F(RefreshManagerTest, SourceAndURIRefreshOfOneURIAreTwoKeys)
{
    StartManager(1);
    // Priority 40 on the only thread outranks 4 and 32, so both commands added next stay queued
    // instead of interrupting it.
    auto running = Make(u"/busy", 40);
    m_Manager->AddCommand(running, false);
    ASSERT_TRUE(m_Script.WaitForCalls(1));
    auto source = Make(u"/data", 4, RefreshCommand::SOURCE_REFRESH);
    auto uri = Make(u"/data", 32, RefreshCommand::URI_REFRESH);
    // Passing false would throw if the two shared a key, so acceptance already shows that the type
    // is part of it.
    m_Manager->AddCommand(source, false);
    m_Manager->AddCommand(uri, false);
    EXPECT_EQ(m_Manager->TakeSnapshot().Held.size(), 3u);
    m_Manager->PauseCommand(KeyOf(uri));
    EXPECT_TRUE(IsPaused(uri));
    EXPECT_TRUE(IsQueued(source));

    // Reaches the source's commands in all three states at once: one running, one queued and one
    // paused. Their event lists differ only in what came before CANCELLED.
    m_Manager->StopSource(MANAGER_SOURCE);
    EXPECT_TRUE(m_Manager->Empty());
    EXPECT_EQ(Events(uri), (EventList{PAUSED, CANCELLED, FINISHED}));
    EXPECT_EQ(Events(source), (EventList{CANCELLED, FINISHED}));
    EXPECT_EQ(Events(running), (EventList{STARTED, CANCELLED, FINISHED}));
}

TEST_F(RefreshManagerTest, PauseSourceAndResumeSourceLeaveOtherSourcesAlone)
{
    StartManager(2);
    auto mine = Make(u"/a");
    // Same type and URI as the other command, but a different source, so it is no twin and runs
    // beside it.
    auto theirs = Make(u"/a", 1, RefreshCommand::SOURCE_REFRESH, RefreshInfo::REFRESH_PENDING, MANAGER_OTHER_SOURCE);
    m_Manager->AddCommand(mine, false);
    m_Manager->AddCommand(theirs, false);
    ASSERT_TRUE(m_Script.WaitForCalls(2));
    m_Manager->PauseSource(MANAGER_SOURCE);
    EXPECT_TRUE(IsPaused(mine));
    EXPECT_TRUE(IsRunning(theirs));
    m_Manager->UpdateSource(MANAGER_SOURCE);
    EXPECT_EQ(mine->Updates, 1u);
    EXPECT_EQ(theirs->Updates, 0u);
    m_Manager->ResumeSource(MANAGER_SOURCE);
    ASSERT_TRUE(m_Script.WaitForCalls(3));
    // The first two calls both read "Restart /a", one for each source. Only the resumed command
    // can add an Execute.
    EXPECT_EQ(m_Script.CallsSoFar()[2], "Execute /a");
    m_Script.Release();
    ASSERT_TRUE(Eventually([&] { return m_Manager->Empty(); }));
}

TEST_F(RefreshManagerTest, AnEscapingErrorFinishesTheCommandAndReleasesItsKey)
{
    StartManager(1);
    {
        std::lock_guard<std::mutex> lock(m_Script.Lock);
        // The work clears this flag as it throws, so exactly one work fails and the twin after it
        // runs normally.
        m_Script.Fail = true;
    }
    auto failing = Make(u"/a");
    m_Manager->AddCommand(failing, false);
    ASSERT_TRUE(m_Script.WaitForCalls(1));
    auto twin = Make(u"/a");
    // The failing command may or may not have finished by now. Passing true covers both cases: the
    // twin waits if the key is still held and is queued normally if not.
    m_Manager->AddCommand(twin, true);
    // The twin can start only once the failed command has given up its key and the single thread.
    ASSERT_TRUE(m_Script.WaitForCalls(2));
    EXPECT_EQ(failing->Status(), RefreshCommand::STATUS_FINISHED);
    EXPECT_TRUE(failing->Failure != nullptr);
    // A failure is stored like a normal end, with no CANCELLED event; the error itself reaches the
    // command through WorkFailed.
    EXPECT_EQ(Events(failing), (EventList{STARTED, FINISHED}));
    EXPECT_NE(m_Store.Stored(failing->Record()).GetEndDate(), Vorsk::DateTime());
    m_Script.Release();
    ASSERT_TRUE(Eventually([&] { return m_Manager->Empty(); }));
    EXPECT_TRUE(twin->Failure == nullptr);
}

TEST_F(RefreshManagerTest, ShutDownInterruptsAndAStartedManagerContinues)
{
    StartManager(2);
    auto command = Make(u"/a");
    m_Manager->AddCommand(command, false);
    ASSERT_TRUE(m_Script.WaitForCalls(1));
    m_Manager->ShutDown();
    EXPECT_EQ(m_Manager->GetState(), RefreshManager::STATE_STOPPED);
    // Shutting down interrupts but does not finish: the command stays in the queue, and its record
    // says that it can be continued.
    EXPECT_TRUE(IsQueued(command));
    EXPECT_EQ(m_Store.Stored(command->Record()).GetStatus(), RefreshInfo::REFRESH_INTERRUPTED);

    // After a restart of the service: a new command from the stored record.
    auto reloaded = Vorsk::SmartPtr<ScriptedCommand>(new ScriptedCommand(
        m_Script, RefreshCommand::SOURCE_REFRESH, MANAGER_SOURCE, u"/a", 1, command->Record(), &m_Dispatcher));
    EXPECT_EQ(reloaded->Status(), RefreshCommand::STATUS_INTERRUPTED);
    // The new manager is built before the assignment destroys the old one, which has already been
    // shut down.
    m_Manager = std::make_unique<RefreshManager>(VorskThread::ThreadPriority::NORMAL, 1);
    // Started with true where the fixture passes false; Resume is called before the test waits for
    // work.
    m_Manager->Start(true);
    m_Manager->AddCommand(reloaded, false);
    m_Manager->Resume();
    ASSERT_TRUE(m_Script.WaitForCalls(2));
    EXPECT_EQ(m_Script.CallsSoFar()[1], "Execute /a");
    m_Script.Release();
    ASSERT_TRUE(Eventually([&] { return m_Manager->Empty(); }));
    // The reloaded command shares the first one's record, so its events continue the same list:
    // two from before the shutdown, two from after.
    EXPECT_EQ(Events(reloaded), (EventList{STARTED, INTERRUPTED, RESTARTED, FINISHED}));
}

} // namespace
} // namespace Tolvan::Testing
