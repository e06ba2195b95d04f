/*
 * Checks how log events are queued and replayed later: one event as an object, a spooler that
 * stores such objects, and an asynchronous log that delivers them on its own thread. A new
 * LogEntry reports to its sink from its constructor, so the sink has to exist first. The
 * asynchronous tests put the log in an inner block and read the target after it, because the log's
 * destructor delivers what is still queued. Failures and NotificationsInstalled capture what that
 * thread reports when the target throws.
 */
#include "RecordingLog.h"

#include <VorskBase/VorskGlobalNotifications.h>
#include <VorskBase/VorskNotificationContext.h>
#include <VorskCore/VorskLogAsynchronous.h>
#include <VorskCore/VorskLogEntry.h>
#include <VorskCore/VorskLogSpooler.h>
#include <VorskThread/VorskEventSemaphore.h>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

namespace {

using namespace Vorsk;
using namespace Vorsk::Testing;

using Entry = SmartPtr<LogEntryCallInterface>;
using Sink = SmartPtr<LogCallInterface>;
using R = RecordingLog;

TEST(LogNotificationTest, ReplaysItsEventOnAnySink)
{
    SmartPtr<RecordingLog> log(new RecordingLog);
    const Entry entry(new LogEntry());
    LogNotification().Execute(*log);
    LogNotification(LogNotification::NOTIFY_ADDED, entry).Execute(*log);
    const LogNotification change(entry, LogCallInterface::CHANGE_DURATION);
    const LogNotification copy(change);
    EXPECT_EQ(copy.GetChange(), LogCallInterface::CHANGE_DURATION);
    EXPECT_EQ(copy.NbRef(), 0);
    copy.Execute(*log);
    LogNotification(LogNotification::NOTIFY_CLOSED, entry).Execute(*log);
    LogNotification(LogNotification::NOTIFY_CANCELLED, entry).Execute(*log);
    LogNotification(static_cast<LogNotification::NotificationTypes>(17), entry).Execute(*log);
    // Six Execute calls leave four events: the default-constructed notification and the one with
    // the unknown type 17 do nothing.
    EXPECT_EQ(log->Events(), (std::vector{R::Added(entry.Get()),
                                          R::Changed(entry.Get(), LogCallInterface::CHANGE_DURATION),
                                          R::Closed(entry.Get()), R::Cancelled(entry.Get())}));
    EXPECT_EQ(LogNotification(LogNotification::NOTIFY_ADDED, entry).GetChange(), LogCallInterface::CHANGE_UNSPECIFIED);
}

TEST(LogSpoolerTest, QueuesEveryEventInOrderAndSignalsEachOne)
{
    VorskThread::EventSemaphore event(true, false);
    SmartPtr<LogSpooler> spooler(new LogSpooler(&event));
    EXPECT_TRUE(spooler->IsEmpty());
    const Entry entry(new LogEntry(Sink(spooler), u"x"));
    // Constructing the entry has already queued its ADDED notification, which posts the event.
    EXPECT_TRUE(event.Posted());
    entry->SetSeverity(LogEntryCallInterface::ERROR);
    entry->Close();

    SmartPtr<RecordingLog> log(new RecordingLog);
    const LogNotification::NotificationTypes types[] = {LogNotification::NOTIFY_ADDED, LogNotification::NOTIFY_CHANGED,
                                                        LogNotification::NOTIFY_CLOSED};
    for (const auto type : types) {
        // Front needs a non-empty queue, so a missing notification has to end the test here.
        ASSERT_FALSE(spooler->IsEmpty());
        EXPECT_EQ(spooler->Front().GetNotification(), type);
        EXPECT_EQ(spooler->Front().GetEntry().Get(), entry.Get());
        spooler->Front().Execute(*log);
        spooler->Pop();
    }
    EXPECT_TRUE(spooler->IsEmpty());
    // The loop compared only notification types; index 1 is the CHANGED event, whose detail must
    // survive the queue as well.
    EXPECT_EQ(log->Events()[1], R::Changed(entry.Get(), LogCallInterface::CHANGE_SEVERITY));
}

TEST(LogSpoolerTest, WithoutEventQueuesAndDiscardsOnDestruction)
{
    SmartPtr<LogSpooler> spooler(new LogSpooler);
    LogEntry* raw = new LogEntry(Sink(spooler), u"x");
    const Entry entry(raw);
    entry->Close();
    EXPECT_FALSE(spooler->IsEmpty());
    // The queue holds the entry: 2 notifications plus our holder.
    EXPECT_EQ(entry->NbRef(), 3);
    // Dropping the spooler destroys its two queued notifications, so the count falls from 3 to 1.
    // This works only because the closed entry does not keep its sink alive.
    spooler = SmartPtr<LogSpooler>();
    EXPECT_EQ(entry->NbRef(), 1);
}

// Records the failures the asynchronous log reports.
struct Failures : GlobalNotifications {
    std::atomic<int> count{0};
    std::string thread;
    std::string text;
    void UnhandledException(const NotificationContext& context) override
    {
        // Only the first report stores its details; later ones raise the count without overwriting
        // them.
        if (++count == 1) {
            thread = context.ThreadName();
            if (context.StdException() != nullptr)
                text = context.StdException()->what();
        }
    }
};

// Swaps in a notification handler for one scope. Declare it before the log under test, so that the
// log's thread finishes while the handler is still installed.
class NotificationsInstalled {
public:
    explicit NotificationsInstalled(SmartPtr<GlobalNotifications> notifications)
        : m_Previous(GlobalNotifications::SetNotificationInterface(notifications))
    {
    }
    ~NotificationsInstalled() { GlobalNotifications::SetNotificationInterface(m_Previous); }

private:
    SmartPtr<GlobalNotifications> m_Previous;
};

TEST(LogAsynchronousTest, ReplaysOnItsOwnThreadInOrder)
{
    SmartPtr<RecordingLog> target(new RecordingLog);
    Entry entry;
    {
        SmartPtr<LogAsynchronous> log(new LogAsynchronous(Sink(target)));
        entry = Entry(new LogEntry(Sink(log), u"x"));
        entry->SetProgress(0.5);
        entry->Close();
    }
    const auto events = target->Events();
    ASSERT_EQ(events, (std::vector{R::Added(entry.Get()), R::Changed(entry.Get(), LogCallInterface::CHANGE_PROGRESS),
                                   R::Closed(entry.Get())}));
    // Event equality ignores the thread name, so it is checked separately.
    for (const auto& event : events)
        EXPECT_EQ(event.thread, LogAsynchronous::THREAD_NAME);
}

TEST(LogAsynchronousTest, DestructorDeliversEveryEventReportedBefore)
{
    SmartPtr<RecordingLog> target(new RecordingLog);
    {
        SmartPtr<LogAsynchronous> log(new LogAsynchronous(Sink(target)));
        for (int i = 0; i < 500; ++i)
            log->AddEntry(u"line", LogEntryCallInterface::NORMAL);
    }
    // Each AddEntry call reports two events, so 500 calls give 1000.
    EXPECT_EQ(target->Count(), 1000u);
}

TEST(LogAsynchronousTest, SurvivesAThrowingTarget)
{
    // Fails on its first three events, then records.
    struct Flaky : RecordingLog {
        std::atomic<int> calls{0};
        void EntryAdded(Entry entry) override
        {
            // Calls 1 to 3 throw before anything is recorded; calls 4 and 5 reach the base class.
            if (++calls <= 3)
                throw std::runtime_error("disk full");
            RecordingLog::EntryAdded(entry);
        }
    };
    SmartPtr<Failures> failures(new Failures);
    NotificationsInstalled installed{SmartPtr<GlobalNotifications>(failures)};
    SmartPtr<Flaky> target(new Flaky);
    {
        SmartPtr<LogAsynchronous> log(new LogAsynchronous(Sink(target)));
        for (int i = 0; i < 5; ++i)
            log->EntryAdded(Entry(new LogEntry()));
    }
    // The two events after the failures were replayed.
    EXPECT_EQ(target->Count(), 2u);
    // One report for the run of three failures, naming the thread and the error.
    EXPECT_EQ(failures->count, 1);
    // The failure is reported from the log's own thread, not from the caller that queued the
    // event.
    EXPECT_EQ(failures->thread, LogAsynchronous::THREAD_NAME);
    EXPECT_EQ(failures->text, "disk full");
}

} // namespace
