#pragma once
// LogAsynchronous: a sink that takes log events off the reporting thread.
// Events are queued in a LogSpooler and replayed on a target sink, in the
// order reported, by the log's own thread "LogAsynchronous::NotificationThread";
// the reporting call returns at once.
//
// The target reads each entry as it is at replay time: a replayed
// EntryAdded may find the entry already closed.
//
// A target that throws does not stop the log: the failure is reported to
// the process's GlobalNotifications (UnhandledException, with the thread's
// name and the exception), that event is dropped, and later events are
// replayed. Only the first failure of a run of consecutive failures is
// reported, so a target that fails at every line (a full disk) reports
// once until it succeeds again.
//
// The destructor replays every event reported before it began, then stops
// the thread. The last reference must not be released on the log's own
// thread (by its target, say): the destructor waits for that thread.

#include <VorskCore/VorskCoreExport.h>

#include <VorskBase/VorskRefCount.h>
#include <VorskCore/VorskLogSpooler.h>
#include <VorskThread/VorskEventSemaphore.h>

#include <atomic>

namespace VorskThread {
class Thread;
}

namespace Vorsk {

class VORSKCORE_EXPORT LogAsynchronous : public LogCallInterface {
public:
    // Starts the thread; throws ThreadException when the system refuses the
    // event or the thread.
    explicit LogAsynchronous(SmartPtr<LogCallInterface> target);
    ~LogAsynchronous() override;

    LogAsynchronous(const LogAsynchronous&) = delete;
    LogAsynchronous& operator=(const LogAsynchronous&) = delete;

    void EntryAdded(SmartPtr<LogEntryCallInterface> entry) override;
    void EntryClosed(SmartPtr<LogEntryCallInterface> entry) override;
    void EntryCancelled(SmartPtr<LogEntryCallInterface> entry) override;
    void EntryChanged(SmartPtr<LogEntryCallInterface> entry, EntryChanges change) override;

    static const char* const THREAD_NAME; // "LogAsynchronous::NotificationThread"

private:
    void* NotificationThread(void* argument);
    // Replays the front notification on the target; false when it threw.
    bool Replay(bool report);

    SmartPtr<LogCallInterface> m_Target;
    VorskThread::EventSemaphore m_Event;
    std::atomic<bool> m_Stopping{false};
    SmartPtr<LogSpooler> m_Spooler;
    RefCount<VorskThread::Thread> m_Thread;
};

} // namespace Vorsk
