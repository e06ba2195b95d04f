/*
 * Passes on to the wrapped log only entries whose severity reaches m_Minimum. Severity can change
 * while an entry is open, so m_Passed remembers what was forwarded, and EntryChanged turns a
 * crossing of the minimum into an add or a cancel for the wrapped log. The lock covers the set and
 * the forwarded call together, which keeps their order the same.
 */
#include <VorskCore/VorskLogFilter.h>

namespace Vorsk {

using Lock = VorskThread::CriticalSectionLock;

LogFilter::LogFilter(SmartPtr<LogCallInterface> log, LogEntryCallInterface::EntrySeverities minimum)
    : BaseLogWrapper(std::move(log)), m_Minimum(minimum)
{
}

LogFilter::~LogFilter() = default;

bool LogFilter::Passes(const LogEntryCallInterface& entry) const
{
    return static_cast<std::int32_t>(entry.GetSeverity()) >= static_cast<std::int32_t>(m_Minimum);
}

void LogFilter::EntryAdded(SmartPtr<LogEntryCallInterface> entry)
{
    Lock lock(m_Lock);
    if (!Passes(*entry))
        return;
    // Inserted before the move below, which gives the pointer away.
    m_Passed.insert(entry);
    BaseLogWrapper::EntryAdded(std::move(entry));
}

// Takes the lock for both endings; EntryClosed and EntryCancelled hold none when they call it.
void LogFilter::Ended(const SmartPtr<LogEntryCallInterface>& entry, bool closed)
{
    Lock lock(m_Lock);
    if (!Passes(*entry))
        return;
    m_Passed.erase(entry);
    if (closed)
        BaseLogWrapper::EntryClosed(entry);
    else
        BaseLogWrapper::EntryCancelled(entry);
}

void LogFilter::EntryClosed(SmartPtr<LogEntryCallInterface> entry)
{
    Ended(entry, true);
}

void LogFilter::EntryCancelled(SmartPtr<LogEntryCallInterface> entry)
{
    Ended(entry, false);
}

void LogFilter::EntryChanged(SmartPtr<LogEntryCallInterface> entry, EntryChanges change)
{
    Lock lock(m_Lock);
    const auto known = m_Passed.find(entry);
    if (Passes(*entry)) {
        // First time at or above the minimum: the wrapped log has not seen this entry, so it gets
        // an add and `change` is dropped.
        if (known == m_Passed.end()) {
            m_Passed.insert(entry);
            BaseLogWrapper::EntryAdded(std::move(entry));
        } else {
            BaseLogWrapper::EntryChanged(std::move(entry), change);
        }
    } else if (known != m_Passed.end()) {
        // The entry fell below the minimum, so the wrapped log is told to cancel it.
        m_Passed.erase(known);
        BaseLogWrapper::EntryCancelled(std::move(entry));
    }
}

} // namespace Vorsk
