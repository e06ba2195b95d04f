/*
 * Checks the sinks that stand between a log entry and its final log, and the wrappers that stand
 * between a worker and an entry's progress. The dispatcher and filter tests attach RecordingLog
 * sinks, drive entries through their life and compare the recorded events. The filter tests share
 * a fixture with a WARNING threshold. The wrapper tests write progress through a wrapper and read
 * the result from the underlying entry, or the reverse.
 */
#include "RecordingLog.h"

#include <VorskCore/VorskLogDispatcher.h>
#include <VorskCore/VorskLogEntry.h>
#include <VorskCore/VorskLogFilter.h>
#include <VorskCore/VorskLogProgressWrappers.h>

#include <gtest/gtest.h>

namespace {

using namespace Vorsk;
using namespace Vorsk::Testing;

using Entry = SmartPtr<LogEntryCallInterface>;
using Sink = SmartPtr<LogCallInterface>;
using R = RecordingLog;

TEST(LogDispatcherTest, FansEveryEventOutInOrder)
{
    SmartPtr<RecordingLog> a(new RecordingLog);
    SmartPtr<RecordingLog> b(new RecordingLog);
    SmartPtr<LogDispatcher> dispatcher(new LogDispatcher);
    dispatcher->AddLog(Sink(a));
    dispatcher->AddLog(Sink(b));

    // One order for all sinks: record both into one list.
    struct Ordered : LogCallInterface {
        // Held by reference, so no event may reach this sink once the test's vector is gone.
        std::vector<std::string>& order;
        std::string name;
        Ordered(std::vector<std::string>& o, std::string n) : order(o), name(std::move(n)) {}
        void EntryAdded(Entry) override { order.push_back(name); }
        // The other events are ignored, so each sink adds its name once although three events are
        // sent.
        void EntryClosed(Entry) override {}
        void EntryCancelled(Entry) override {}
        void EntryChanged(Entry, EntryChanges) override {}
    };
    std::vector<std::string> order;
    dispatcher->AddLog(Sink(new Ordered(order, "first")));
    dispatcher->AddLog(Sink(new Ordered(order, "second")));

    // The sinks must be attached before this line, because the constructor already sends the Added
    // event.
    const Entry entry(new LogEntry(Sink(dispatcher), u"x"));
    entry->SetProgress(0.5);
    entry->Cancel();
    const std::vector expected{R::Added(entry.Get()), R::Changed(entry.Get(), LogCallInterface::CHANGE_PROGRESS),
                               R::Cancelled(entry.Get())};
    EXPECT_EQ(a->Events(), expected);
    EXPECT_EQ(b->Events(), expected);
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
}

TEST(LogDispatcherTest, RemovesTheFirstOccurrenceOnly)
{
    SmartPtr<RecordingLog> a(new RecordingLog);
    SmartPtr<RecordingLog> never(new RecordingLog);
    SmartPtr<LogDispatcher> dispatcher(new LogDispatcher);
    // No sinks: every event is accepted.
    dispatcher->AddEntry(u"nobody", LogEntryCallInterface::NORMAL);

    dispatcher->AddLog(Sink(a));
    dispatcher->AddLog(Sink(a));
    dispatcher->AddEntry(u"twice", LogEntryCallInterface::NORMAL);
    // One AddEntry gives two events and the sink is registered twice: 2 x 2 = 4.
    EXPECT_EQ(a->Count(), 4u);

    // Removing a sink that was not registered has no effect. The next call takes away one of the
    // two registrations, so one entry then gives 2 events.
    dispatcher->RemoveLog(Sink(never));
    dispatcher->RemoveLog(Sink(a));
    a->Clear();
    dispatcher->AddEntry(u"once", LogEntryCallInterface::NORMAL);
    EXPECT_EQ(a->Count(), 2u);
}

TEST(LogDispatcherTest, ThrowingSinkStopsTheFanOut)
{
    struct Throwing : RecordingLog {
        void EntryAdded(Entry) override { throw std::runtime_error("sink"); }
    };
    SmartPtr<RecordingLog> after(new RecordingLog);
    SmartPtr<LogDispatcher> dispatcher(new LogDispatcher);
    dispatcher->AddLog(Sink(new Throwing));
    dispatcher->AddLog(Sink(after));
    // The sink's exception travels through the dispatcher to the caller, and sinks registered
    // after it do not see the event.
    EXPECT_THROW(dispatcher->AddEntry(u"x", LogEntryCallInterface::NORMAL), std::runtime_error);
    EXPECT_EQ(after->Count(), 0u);
    // The lock was released: the dispatcher still works.
    dispatcher->RemoveLog(Sink(after));
}

class LogFilterTest : public ::testing::Test {
protected:
    // Must stay declared before m_Filter, whose initializer reads it; members are initialized in
    // declaration order.
    SmartPtr<RecordingLog> m_Wrapped{new RecordingLog};
    SmartPtr<LogFilter> m_Filter{new LogFilter(Sink(m_Wrapped), LogEntryCallInterface::WARNING)};

    // The new entry reports itself to the filter at once, so the filter sees its Added event
    // before the test holds it.
    Entry NewEntry(LogEntryCallInterface::EntrySeverities severity)
    {
        return Entry(new LogEntry(Sink(m_Filter), u"x", severity));
    }
};

TEST_F(LogFilterTest, PassesOnlyEntriesOfTheMinimumSeverity)
{
    const Entry normal = NewEntry(LogEntryCallInterface::NORMAL);
    normal->SetField(u"a", u"b");
    normal->Close();
    EXPECT_EQ(m_Wrapped->Count(), 0u);

    // The threshold is inclusive: WARNING equals the minimum and all three events pass.
    const Entry warning = NewEntry(LogEntryCallInterface::WARNING);
    warning->SetField(u"a", u"b");
    warning->Close();
    EXPECT_EQ(m_Wrapped->Events(), (std::vector{R::Added(warning.Get()),
                                                R::Changed(warning.Get(), LogCallInterface::CHANGE_FIELD),
                                                R::Closed(warning.Get())}));
}

TEST_F(LogFilterTest, SeverityChangesAddAndWithdrawEntries)
{
    const Entry entry = NewEntry(LogEntryCallInterface::NORMAL);
    entry->SetSeverity(LogEntryCallInterface::ERROR);
    // Rising from NORMAL to ERROR crosses the threshold, so the wrapped log sees a new entry
    // instead of a severity change.
    EXPECT_EQ(m_Wrapped->Events(), std::vector{R::Added(entry.Get())});

    entry->SetSeverity(LogEntryCallInterface::FATAL);
    // ERROR to FATAL stays above the threshold and is passed on as a change. Falling to NORMAL
    // withdraws the entry as Cancelled, and the later Close is then dropped.
    entry->SetSeverity(LogEntryCallInterface::NORMAL);
    entry->Close();
    EXPECT_EQ(m_Wrapped->Events(),
              (std::vector{R::Added(entry.Get()), R::Changed(entry.Get(), LogCallInterface::CHANGE_SEVERITY),
                           R::Cancelled(entry.Get())}));

    // Cancelled entries of a passing severity are forwarded too.
    m_Wrapped->Clear();
    const Entry cancelled = NewEntry(LogEntryCallInterface::FATAL);
    cancelled->Cancel();
    EXPECT_EQ(m_Wrapped->Events(), (std::vector{R::Added(cancelled.Get()), R::Cancelled(cancelled.Get())}));
}

TEST_F(LogFilterTest, FirstChangeOfAnEntryUnknownToTheFilterArrivesAsAdded)
{
    SmartPtr<RecordingLog> wrapped(new RecordingLog);
    SmartPtr<RecordingLog> before(new RecordingLog);
    // The entry reports to another sink, so the filter has no record of it when the first change
    // arrives.
    const Entry entry(new LogEntry(Sink(before), u"x"));
    SmartPtr<LogFilter> all(new LogFilter(Sink(wrapped), LogEntryCallInterface::NORMAL));
    // Moved to the filter without EntryAdded reaching it: a raw change.
    all->EntryChanged(entry, LogCallInterface::CHANGE_FIELD);
    // The filter knows the entry by now, so the same call is forwarded as a plain change.
    all->EntryChanged(entry, LogCallInterface::CHANGE_FIELD);
    all->EntryClosed(entry);
    EXPECT_EQ(wrapped->Events(), (std::vector{R::Added(entry.Get()),
                                              R::Changed(entry.Get(), LogCallInterface::CHANGE_FIELD),
                                              R::Closed(entry.Get())}));
}

// ---- Progress wrappers --------------------------------------------------------

TEST(LogProgressWrapperTest, MapsItsProgressOntoASlice)
{
    const Entry entry(new LogEntry());
    const SmartPtr<LogEntryProgressWrapper> slice(new LogEntryProgressWrapper(entry, 0.5, 0.25));
    // The slice starts at 0.5 and spans 0.25, so 0.4 becomes 0.5 + 0.4 x 0.25 = 0.6.
    slice->SetProgress(0.4);
    EXPECT_DOUBLE_EQ(entry->GetProgress(), 0.6);
    EXPECT_DOUBLE_EQ(slice->GetProgress(), 0.4);
    entry->SetProgress(0.2);
    // Reading back is clamped to 0 to 1: (0.2 - 0.5) / 0.25 = -1.2 reads as 0, and an entry at 1.0
    // gives 2, which reads as 1.
    EXPECT_EQ(slice->GetProgress(), 0.0);
    entry->SetProgress(1.0);
    EXPECT_EQ(slice->GetProgress(), 1.0);
    // Nothing is clamped on the way in.
    slice->SetProgress(2.0);
    EXPECT_DOUBLE_EQ(entry->GetProgress(), 1.0);
    slice->SetProgress(4.0);
    EXPECT_DOUBLE_EQ(entry->GetProgress(), 1.5);
    // A zero span gives no number: read as 0.
    const SmartPtr<LogEntryProgressWrapper> empty(new LogEntryProgressWrapper(entry, 1.5, 0.0));
    // The start equals the entry's current 1.5, so the plain formula would compute 0 / 0.
    EXPECT_EQ(empty->GetProgress(), 0.0);
}

TEST(LogProgressWrapperTest, AverageOfParticipants)
{
    const Entry entry(new LogEntry());
    const SmartPtr<LogEntryAverageProgressWrapper> average(new LogEntryAverageProgressWrapper(entry, 4));
    average->SetProgressForID(0, 1.0);
    EXPECT_DOUBLE_EQ(entry->GetProgress(), 0.25);
    average->SetProgressForID(2, 0.5);
    EXPECT_DOUBLE_EQ(entry->GetProgress(), 0.375);
    // A new value replaces the participant's old one: the sum goes from 1.5 to 1.0, and 1.0 / 4 =
    // 0.25.
    average->SetProgressForID(0, 0.5);
    EXPECT_DOUBLE_EQ(entry->GetProgress(), 0.25);
    // An id beyond the count adds to the sum.
    average->SetProgressForID(9, 1.0);
    // The divisor stays 4: (0.5 + 0.5 + 1.0) / 4 = 0.5.
    EXPECT_DOUBLE_EQ(entry->GetProgress(), 0.5);
}

TEST(LogProgressWrapperTest, DistinctParticipantsShareOneEntry)
{
    SmartPtr<RecordingLog> log(new RecordingLog);
    const Entry entry(new LogEntry(Sink(log)));
    const SmartPtr<LogEntryAverageProgressWrapper> average(new LogEntryAverageProgressWrapper(entry, 2));
    const SmartPtr<LogEntryDistinctProgressWrapper> first(new LogEntryDistinctProgressWrapper(average, 1));
    // Ids have to be distinct but need not lie below the count: 2 is accepted with two
    // participants.
    const SmartPtr<LogEntryDistinctProgressWrapper> second(new LogEntryDistinctProgressWrapper(average, 2));
    first->SetProgress(1.0);
    EXPECT_DOUBLE_EQ(entry->GetProgress(), 0.5);
    EXPECT_EQ(first->GetProgress(), 1.0);
    EXPECT_EQ(second->GetProgress(), 0.0);
    // Closing through one participant closes the shared entry, so the other sees it closed too.
    second->Close();
    EXPECT_TRUE(entry->IsClosed());
    EXPECT_TRUE(first->IsClosed());
    EXPECT_EQ(log->Events().back(), R::Closed(entry.Get()));
}

} // namespace
