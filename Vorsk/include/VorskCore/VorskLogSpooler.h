#pragma once
// LogSpooler: a sink that queues every event as a LogNotification for one
// consumer thread, and posts an event object (when it has one) once per
// queued notification. Any number of threads may report to it. The
// consumer checks IsEmpty, then takes Front and Pops it; each takes the
// lock on its own, so the reference Front returns stays valid only because
// no other thread pops. A spooler destroyed with notifications queued
// discards them (releasing their entries) without replaying them.

#include <VorskCore/VorskCoreExport.h>
#include <VorskCore/VorskLogNotification.h>
#include <VorskMem/VorskCriticalSection.h>

#include <deque>

namespace VorskThread {
class EventSemaphore;
}

namespace Vorsk {

class VORSKCORE_EXPORT LogSpooler : public LogCallInterface {
public:
    // The event is not owned and may be null; a failed post throws the
    // thread library's ThreadException after the notification was queued.
    explicit LogSpooler(VorskThread::EventSemaphore* event = nullptr);
    ~LogSpooler() override;

    void EntryAdded(SmartPtr<LogEntryCallInterface> entry) override;
    void EntryClosed(SmartPtr<LogEntryCallInterface> entry) override;
    void EntryCancelled(SmartPtr<LogEntryCallInterface> entry) override;
    void EntryChanged(SmartPtr<LogEntryCallInterface> entry, EntryChanges change) override;

    bool IsEmpty() const;
    // The oldest notification; the queue must not be empty.
    const LogNotification& Front() const;
    // Removes the oldest notification; the queue must not be empty.
    void Pop();

private:
    void Queue(LogNotification&& notification);

    std::deque<LogNotification> m_Queue;
    VorskThread::EventSemaphore* m_Event;
    mutable VorskThread::CriticalSection m_Lock{4000};
};

} // namespace Vorsk
