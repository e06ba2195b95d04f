/*
 * Turns log calls into notifications and queues them, so that a consumer can replay them later in
 * arrival order. Producers go through Queue, which also posts the optional event; the consumer
 * checks IsEmpty, executes Front, then calls Pop. Each of these locks separately, so that sequence
 * counts on a single consumer.
 */
#include <VorskCore/VorskLogSpooler.h>

#include <VorskThread/VorskEventSemaphore.h>

namespace Vorsk {

using Lock = VorskThread::CriticalSectionLock;

LogSpooler::LogSpooler(VorskThread::EventSemaphore* event) : m_Event(event) {}

LogSpooler::~LogSpooler() = default;

void LogSpooler::Queue(LogNotification&& notification)
{
    Lock lock(m_Lock);
    m_Queue.push_back(std::move(notification));
    // Posted after the push, so a woken consumer finds the notification. The event may be null;
    // otherwise it must outlive its use here.
    if (m_Event != nullptr)
        m_Event->Post();
}

void LogSpooler::EntryAdded(SmartPtr<LogEntryCallInterface> entry)
{
    Queue(LogNotification(LogNotification::NOTIFY_ADDED, std::move(entry)));
}

void LogSpooler::EntryClosed(SmartPtr<LogEntryCallInterface> entry)
{
    Queue(LogNotification(LogNotification::NOTIFY_CLOSED, std::move(entry)));
}

void LogSpooler::EntryCancelled(SmartPtr<LogEntryCallInterface> entry)
{
    Queue(LogNotification(LogNotification::NOTIFY_CANCELLED, std::move(entry)));
}

void LogSpooler::EntryChanged(SmartPtr<LogEntryCallInterface> entry, EntryChanges change)
{
    Queue(LogNotification(std::move(entry), change));
}

bool LogSpooler::IsEmpty() const
{
    Lock lock(m_Lock);
    return m_Queue.empty();
}

// The queue must not be empty. The reference is used after the lock is released and ends with Pop.
const LogNotification& LogSpooler::Front() const
{
    Lock lock(m_Lock);
    return m_Queue.front();
}

void LogSpooler::Pop()
{
    Lock lock(m_Lock);
    m_Queue.pop_front();
}

} // namespace Vorsk
