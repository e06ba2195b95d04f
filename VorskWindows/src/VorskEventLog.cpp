/*
 * Sends each log entry to the system log under the source name given at construction. The message
 * is the entry's own comment; the formatted line passed in is ignored.
 */
#include <VorskWindows/VorskEventLog.h>

#include <Platform/SystemLog.h>
#include <Platform/Utf8.h>

namespace VorskWindows {

EventLog::EventLog(const std::u16string& sourceName)
    : Vorsk::BaseLog(false),
      m_SourceName(sourceName),
      m_Log(std::make_unique<Platform::SystemLog>(Platform::NarrowToUtf8(sourceName)))
{
}

EventLog::~EventLog() = default;

void EventLog::vOutputLine(const std::u16string&, const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& entry)
{
    if (!entry)
        return;
    Platform::SyslogSeverity severity;
    // FATAL shares the error level. A severity not listed goes out as a notice, which syslog ranks
    // above informational.
    switch (entry->GetSeverity()) {
    case Vorsk::LogEntryCallInterface::WARNING: severity = Platform::SYSLOG_WARNING; break;
    case Vorsk::LogEntryCallInterface::ERROR:
    case Vorsk::LogEntryCallInterface::FATAL: severity = Platform::SYSLOG_ERROR; break;
    case Vorsk::LogEntryCallInterface::NORMAL:
    case Vorsk::LogEntryCallInterface::IMPORTANT: severity = Platform::SYSLOG_INFORMATIONAL; break;
    default: severity = Platform::SYSLOG_NOTICE; break;
    }
    m_Log->Send(severity, Platform::NarrowToUtf8(entry->GetComment()));
}

} // namespace VorskWindows
