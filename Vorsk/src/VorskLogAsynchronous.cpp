#include <VorskCore/VorskLogAsynchronous.h>

#include <VorskBase/VorskException.h>
#include <VorskBase/VorskGlobalNotifications.h>
#include <VorskBase/VorskNotificationContext.h>
#include <VorskThread/VorskThread.h>

#include <cxxabi.h>

#include <exception>

namespace Vorsk {

const char* const LogAsynchronous::THREAD_NAME = "LogAsynchronous::NotificationThread";

namespace {

// Hands a failure of the target to the process's notification interface.
// Reporting must not end the replay, so whatever the report throws is
// dropped.
void ReportFailure(const BaseException* exception, const std::exception* stdException) noexcept
{
    try {
        const NotificationContext context(LogAsynchronous::THREAD_NAME, exception, stdException, nullptr);
        GlobalNotifications::GetNotificationInterface()->UnhandledException(context);
    } catch (...) {
    }
}

} // namespace

LogAsynchronous::LogAsynchronous(SmartPtr<LogCallInterface> target)
    : m_Target(std::move(target)), m_Event(false, false), m_Spooler(new LogSpooler(&m_Event))
{
    m_Thread = RefCount<VorskThread::Thread>(
        new VorskThread::Thread(THREAD_NAME, VorskThread::MakeFunction(this, &LogAsynchronous::NotificationThread)));
    m_Thread->Run();
}

LogAsynchronous::~LogAsynchronous()
{
    m_Stopping = true;
    try {
        m_Event.Post();
    } catch (...) {
        // The event was made by this object and is still open: a post
        // cannot fail. Were it to, the thread's own wait would not end.
    }
    // The thread object's destructor waits for the replay to finish.
    m_Thread = RefCount<VorskThread::Thread>();
}

void LogAsynchronous::EntryAdded(SmartPtr<LogEntryCallInterface> entry) { m_Spooler->EntryAdded(std::move(entry)); }

void LogAsynchronous::EntryClosed(SmartPtr<LogEntryCallInterface> entry)
{
    m_Spooler->EntryClosed(std::move(entry));
}

void LogAsynchronous::EntryCancelled(SmartPtr<LogEntryCallInterface> entry)
{
    m_Spooler->EntryCancelled(std::move(entry));
}

void LogAsynchronous::EntryChanged(SmartPtr<LogEntryCallInterface> entry, EntryChanges change)
{
    m_Spooler->EntryChanged(std::move(entry), change);
}

bool LogAsynchronous::Replay(bool report)
{
    try {
        m_Spooler->Front().Execute(*m_Target);
        return true;
    } catch (const abi::__forced_unwind&) {
        throw;
    } catch (const BaseException& exception) {
        if (report)
            ReportFailure(&exception, nullptr);
    } catch (const std::exception& exception) {
        if (report)
            ReportFailure(nullptr, &exception);
    } catch (...) {
        if (report)
            ReportFailure(nullptr, nullptr);
    }
    return false;
}

void* LogAsynchronous::NotificationThread(void*)
{
    bool failing = false;
    while (!m_Stopping || !m_Spooler->IsEmpty()) {
        // Without a time limit the wait ends signalled; a failure throws
        // and ends the thread through the thread wrapper's report.
        m_Event.Wait(VorskThread::INFINITE);
        // The event is posted once per notification and resets itself, so
        // one wake-up may drain several notifications and a later one may
        // find the queue empty.
        while (!m_Spooler->IsEmpty()) {
            failing = !Replay(!failing);
            m_Spooler->Pop();
        }
    }
    return nullptr;
}

} // namespace Vorsk
