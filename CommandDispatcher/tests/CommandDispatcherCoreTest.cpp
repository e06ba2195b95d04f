// The dispatcher core: what CommandFailed does with each action, and the
// delayed commit (timer, remembered commit, stop and destruction).

#include "CoreTestSupport.h"

#include <CommandDispatcher/DeleteCommands.h>

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>

namespace {

using namespace Tolvan;
using namespace Tolvan::Testing;
using Clock = std::chrono::steady_clock;

// Lets `milliseconds` pass (the scenarios are about time going by).
void Pass(std::uint32_t milliseconds)
{
    VorskThread::EventSemaphore never(true, false);
    never.Wait(milliseconds);
}

using CoreActions = CoreFixture;

TEST_F(CoreActions, DropOrStopByAction)
{
    // From the indexing thread: 0 and 7 drop the command, 1 and 2 also stop
    // the converting threads. The entry is cancelled and the place given
    // back.
    for (const std::int32_t action : {0, 7, 1, 2}) {
        SCOPED_TRACE(action);
        Close();
        Open();
        const AddCommandPtr add = Add(u"file:///failed");
        Convert(0);
        // Converted by hand: the pool's channel finds nothing to convert.
        core->GetConverterManager().Start();
        ASSERT_EQ(Spool().GetNextCommandToIndex(stop), CommandPtr(add));
        core->CommandFailed(CommandPtr(add), action);
        EXPECT_FALSE(IsPending(add.Get()));
        EXPECT_EQ(documentsLog->Cancelled(), 1);
        EXPECT_EQ(Spool().ConversionPlaces().Holders(), 0);
        EXPECT_EQ(core->GetConverterManager().IsRunning(), action != 1 && action != 2);
    }
    // From a converting thread: 6 ends the conversion and drops the command.
    Close();
    Open();
    const AddCommandPtr add = Add(u"file:///unwanted");
    ASSERT_EQ(Spool().GetNextCommandToConvert(stop), add);
    core->CommandFailed(CommandPtr(add), CommandDispatcherCore::DROP_CONVERTED);
    EXPECT_EQ(Spool().PendingCount(), 0u);
    EXPECT_EQ(documentsLog->Cancelled(), 1);
    EXPECT_EQ(Spool().ConversionPlaces().Holders(), 0);
    EXPECT_EQ((Spool().GetPendingDocumentsStatistics()[{1, 2}]), PendingDocumentsCount());
}

TEST_F(CoreActions, RetriedConversionKeepsItsIDAndPlace)
{
    for (const std::int32_t action : {3, 5}) {
        SCOPED_TRACE(action);
        Close();
        Open();
        const AddCommandPtr add = Add(u"file:///again");
        const std::uint32_t id = add->GetID();
        ASSERT_EQ(Spool().GetNextCommandToConvert(stop), add);
        core->CommandFailed(CommandPtr(add), action);
        // The attempt's entry is cancelled; the command waits again.
        EXPECT_EQ(documentsLog->Cancelled(), 1);
        EXPECT_TRUE(IsPending(add.Get()));
        EXPECT_EQ(add->GetID(), id);
        EXPECT_TRUE(add->IsRestricted());
        EXPECT_EQ(Spool().GetNextCommandToConvert(stop), add);
    }
}

TEST_F(CoreActions, RemoveDocumentReplacesTheAdd)
{
    container->AddDocument(u"file:///broken", CORE_KEY, ConvertedDocument(scratch.Path(), u"file:///broken", "x y"));
    StartIndexingByHand();
    {
        const AddCommandPtr add = Add(u"file:///broken");
        ASSERT_EQ(Spool().GetNextCommandToConvert(stop), add);
        add->GetLogEntry()->SetComment(u"Cannot convert the document.");
        add->GetLogEntry()->SetSeverity(Vorsk::LogEntryCallInterface::WARNING);
        core->CommandFailed(CommandPtr(add), CommandDispatcherCore::REMOVE_DOCUMENT);
        EXPECT_FALSE(IsPending(add.Get()));
        ASSERT_TRUE(Drained());
    }
    // The delete was applied like any other; the add's own entry is logged
    // with the converter's words when the add goes.
    EXPECT_FALSE(Indexed(u"file:///broken"));
    EXPECT_EQ(documentsLog->Cancelled(), 0);
    const std::vector<std::u16string> closed = documentsLog->ClosedComments();
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0], u"Cannot convert the document.");
    EXPECT_EQ(Spool().ConversionPlaces().Holders(), 0);
}

TEST_F(CoreActions, UnknownActionsDoNothing)
{
    const AddCommandPtr add = Add(u"file:///kept");
    for (const std::int32_t action : {-1, 8, 1000})
        core->CommandFailed(CommandPtr(add), action);
    EXPECT_TRUE(IsPending(add.Get()));
    EXPECT_EQ(documentsLog->Cancelled(), 0);
}

class CommitTimer : public CoreFixture {
protected:
    // Each test opens its core with its own delay.
    void SetUp() override {}
};

TEST_F(CommitTimer, OneRequestCommitsAfterTheDelayFromTheTimerThread)
{
    Open(300);
    StartIndexingByHand();
    const AddCommandPtr add = Add(u"file:///committed");
    Convert(0);
    ASSERT_TRUE(Drained());
    const int before = commitCounter->commits;

    const auto requested = Clock::now();
    core->CommitCurrentTransaction();
    EXPECT_TRUE(core->IsCommitTimerArmed());
    ASSERT_TRUE(core->WaitForCommits(1, 30000));
    EXPECT_GE(Clock::now() - requested, std::chrono::milliseconds(300));
    EXPECT_EQ(core->CommitThreads(), std::set<std::string>{"CommandDispatch"});
    EXPECT_FALSE(core->IsCommitTimerArmed());
    // The container really commits the transaction.
    EXPECT_TRUE(Eventually([&] { return commitCounter->commits > before; }));
}

TEST_F(CommitTimer, EachRequestRestartsTheDelay)
{
    Open(1000);
    core->StartIndexing();
    core->CommitCurrentTransaction();
    Pass(500);
    const auto second = Clock::now();
    core->CommitCurrentTransaction();
    // One commit, a whole delay after the second request.
    ASSERT_TRUE(core->WaitForCommits(1, 30000));
    EXPECT_GE(core->LastCommit() - second, std::chrono::milliseconds(1000));
    Pass(1200);
    EXPECT_EQ(core->Commits(), 1);
}

TEST_F(CommitTimer, WithCommandsPendingTheLastAppliedCommandCommits)
{
    Open(100);
    StartIndexingByHand();
    const AddCommandPtr dropped = Add(u"file:///dropped");
    core->CommitCurrentTransaction();
    ASSERT_TRUE(Eventually([&] { return core->IsCommitRequested(); }));
    EXPECT_EQ(core->Commits(), 0);

    // A dropped command leaves nothing pending, but commits nothing.
    ASSERT_EQ(Spool().GetNextCommandToConvert(stop), dropped);
    core->CommandFailed(CommandPtr(dropped), CommandDispatcherCore::DROP);
    EXPECT_EQ(Spool().PendingCount(), 0u);
    EXPECT_EQ(core->Commits(), 0);
    EXPECT_TRUE(core->IsCommitRequested());

    // Two more: the commit waits for the second one to be applied.
    const AddCommandPtr first = Add(u"file:///first");
    const AddCommandPtr second = Add(u"file:///second");
    Convert(0);
    ASSERT_TRUE(Eventually([&] { return !IsPending(first.Get()); }));
    EXPECT_EQ(core->Commits(), 0);
    Convert(0);
    ASSERT_TRUE(core->WaitForCommits(1, 30000));
    ASSERT_TRUE(Drained());
    EXPECT_EQ(core->Commits(), 1);
    EXPECT_FALSE(core->IsCommitRequested());
    EXPECT_TRUE(Indexed(u"file:///second"));
    EXPECT_EQ(core->CommitThreads(), std::set<std::string>{"IndexerManager:"});
}

// While a remembered request waits for pending commands, the indexing
// thread commits what it has applied once it has applied enough commands
// since its last commit and the readers have applied every earlier
// transaction; the last command applied commits as before.
TEST_F(CommitTimer, WhileCommandsArePendingTheReadersTakeInWhatIsApplied)
{
    const std::uint32_t enough = CommandDispatcherCore::BUSY_COMMIT_DOCUMENTS;
    Open(100, 2 * enough + 8);
    StartIndexingByHand();
    std::vector<AddCommandPtr> adds;
    for (std::uint32_t at = 0; at < 2 * enough + 2; ++at) {
        const std::string number = std::to_string(at);
        adds.push_back(Add(u"file:///doc" + std::u16string(number.begin(), number.end())));
    }
    // The container sums its slices' counts.
    slice->ReportPendingTransactions(2);
    EXPECT_EQ(container->GetUnappliedTransactions(), 2u);
    slice->ReportPendingTransactions(1);
    core->CommitCurrentTransaction();
    ASSERT_TRUE(Eventually([&] { return core->IsCommitRequested(); }));
    std::size_t next = 0;
    auto apply = [&](std::uint32_t count) {
        for (std::uint32_t at = 0; at < count; ++at) {
            const AddCommandPtr command = Convert(0);
            ASSERT_EQ(command, adds[next]);
            ++next;
            ASSERT_TRUE(Eventually([&] { return !IsPending(command.Get()); }));
        }
    };

    // Enough applied, the readers busy: nothing early. Idle: the next
    // applied command commits, on the indexing thread.
    apply(enough);
    slice->ReportPendingTransactions(0);
    apply(1);
    ASSERT_TRUE(core->WaitForCommits(1, 30000));
    EXPECT_EQ(core->Commits(), 1);
    EXPECT_EQ(core->CommitThreads(), std::set<std::string>{"IndexerManager:"});
    EXPECT_TRUE(core->IsCommitRequested());
    EXPECT_TRUE(Indexed(adds[enough]->GetURI()));

    // The readers idle from now on: the next early commit comes after
    // `enough` more commands, not before.
    apply(enough - 1);
    apply(1);
    ASSERT_TRUE(core->WaitForCommits(2, 30000));
    EXPECT_EQ(core->Commits(), 2);

    // The last command commits.
    apply(1);
    ASSERT_TRUE(core->WaitForCommits(3, 30000));
    ASSERT_TRUE(Drained());
    EXPECT_EQ(core->Commits(), 3);
    EXPECT_FALSE(core->IsCommitRequested());
}

TEST_F(CommitTimer, ANewRequestForgetsARememberedOne)
{
    Open(1000);
    StartIndexingByHand();
    const AddCommandPtr add = Add(u"file:///remembered");
    core->CommitCurrentTransaction();
    ASSERT_TRUE(Eventually([&] { return core->IsCommitRequested(); }));
    core->CommitCurrentTransaction();
    EXPECT_FALSE(core->IsCommitRequested());
    // Applying the command does not commit; the new delay ends with
    // nothing pending and the timer commits.
    Convert(0);
    ASSERT_TRUE(Drained());
    ASSERT_TRUE(core->WaitForCommits(1, 30000));
    EXPECT_EQ(core->CommitThreads(), std::set<std::string>{"CommandDispatch"});
}

TEST_F(CommitTimer, StoppingDisablesAnArmedTimer)
{
    Open(200);
    core->StartIndexing();
    core->CommitCurrentTransaction();
    core->StopIndexing();
    EXPECT_FALSE(core->IsCommitTimerArmed());
    Pass(600);
    EXPECT_EQ(core->Commits(), 0);

    // A request after the stop arms the timer again; destroying the core
    // then cancels it cleanly.
    core->CommitCurrentTransaction();
    EXPECT_TRUE(core->IsCommitTimerArmed());
    core.reset();
}

// Without a configured delay a request waits for nothing but the pending
// commands: nothing pending, the timer's thread commits at once; commands
// pending, the indexing thread commits as it applies the last of them.
TEST_F(CommitTimer, WithoutADelayARequestWaitsOnlyForThePendingCommands)
{
    Open();
    StartIndexingByHand();
    const auto requested = Clock::now();
    core->CommitCurrentTransaction();
    ASSERT_TRUE(core->WaitForCommits(1, 30000));
    EXPECT_EQ(core->CommitThreads(), std::set<std::string>{"CommandDispatch"});
    // Far below the old five seconds, even on a loaded machine.
    EXPECT_LT(Clock::now() - requested, std::chrono::milliseconds(2500));

    const AddCommandPtr add = Add(u"file:///pending");
    core->CommitCurrentTransaction();
    ASSERT_TRUE(Eventually([&] { return core->IsCommitRequested(); }));
    EXPECT_EQ(core->Commits(), 1);
    Convert(0);
    ASSERT_TRUE(core->WaitForCommits(2, 30000));
    EXPECT_TRUE(Indexed(u"file:///pending"));
}

TEST_F(CommitTimer, DestructionWaitsForARunningCallback)
{
    // Destroyed at every point of the callback's life: armed, firing,
    // committing.
    for (std::uint32_t delay : {0u, 1u, 2u, 5u}) {
        Open(delay);
        core->CommitCurrentTransaction();
        std::this_thread::yield();
        Close();
    }
}

} // namespace
