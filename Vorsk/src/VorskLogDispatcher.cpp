#include <VorskCore/VorskLogDispatcher.h>

#include <algorithm>

namespace Vorsk {

using Lock = VorskThread::CriticalSectionLock;

LogDispatcher::LogDispatcher() = default;
LogDispatcher::~LogDispatcher() = default;

void LogDispatcher::AddLog(SmartPtr<LogCallInterface> log)
{
    Lock lock(m_Lock);
    m_Logs.push_back(std::move(log));
}

void LogDispatcher::RemoveLog(const SmartPtr<LogCallInterface>& log)
{
    Lock lock(m_Lock);
    const auto found = std::find(m_Logs.begin(), m_Logs.end(), log);
    if (found != m_Logs.end())
        m_Logs.erase(found);
}

void LogDispatcher::EntryAdded(SmartPtr<LogEntryCallInterface> entry)
{
    Lock lock(m_Lock);
    for (const auto& log : m_Logs)
        log->EntryAdded(entry);
}

void LogDispatcher::EntryClosed(SmartPtr<LogEntryCallInterface> entry)
{
    Lock lock(m_Lock);
    for (const auto& log : m_Logs)
        log->EntryClosed(entry);
}

void LogDispatcher::EntryCancelled(SmartPtr<LogEntryCallInterface> entry)
{
    Lock lock(m_Lock);
    for (const auto& log : m_Logs)
        log->EntryCancelled(entry);
}

void LogDispatcher::EntryChanged(SmartPtr<LogEntryCallInterface> entry, EntryChanges change)
{
    Lock lock(m_Lock);
    for (const auto& log : m_Logs)
        log->EntryChanged(entry, change);
}

} // namespace Vorsk
