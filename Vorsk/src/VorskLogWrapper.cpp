/*
 * Forwards calls unchanged to a wrapped entry or a wrapped log, as bases for classes that alter
 * only some of them. A derived class overrides what it needs, as LogEntryProgressWrapper does with
 * the progress calls, and inherits the rest. LogFilter calls the base versions explicitly to hand
 * on what it lets through. The wrapped pointers are used without a null check, so they must be
 * set.
 */
#include <VorskCore/VorskLogWrapper.h>

namespace Vorsk {

BaseLogEntryWrapper::~BaseLogEntryWrapper() = default;

void BaseLogEntryWrapper::Close() { m_Entry->Close(); }
void BaseLogEntryWrapper::Cancel() { m_Entry->Cancel(); }
bool BaseLogEntryWrapper::IsClosed() const { return m_Entry->IsClosed(); }
// The log is handed to the wrapped entry, and GetLog asks that same entry for it.
void BaseLogEntryWrapper::SetLog(SmartPtr<LogCallInterface> log) { m_Entry->SetLog(std::move(log)); }
SmartPtr<LogCallInterface> BaseLogEntryWrapper::GetLog() const { return m_Entry->GetLog(); }

void BaseLogEntryWrapper::SetField(const std::u16string& name, const std::u16string& value)
{
    m_Entry->SetField(name, value);
}

// The reference comes straight from the wrapped entry, so it is valid only as long as that entry
// keeps the string.
const std::u16string& BaseLogEntryWrapper::GetField(const std::u16string& name) const
{
    return m_Entry->GetField(name);
}

void BaseLogEntryWrapper::SetSeverity(EntrySeverities severity) { m_Entry->SetSeverity(severity); }
LogEntryCallInterface::EntrySeverities BaseLogEntryWrapper::GetSeverity() const { return m_Entry->GetSeverity(); }
void BaseLogEntryWrapper::SetDateTime(DateTime dateTime) { m_Entry->SetDateTime(dateTime); }
const DateTime& BaseLogEntryWrapper::GetDateTime() const { return m_Entry->GetDateTime(); }
void BaseLogEntryWrapper::SetDuration(double duration) { m_Entry->SetDuration(duration); }
double BaseLogEntryWrapper::GetDuration() const { return m_Entry->GetDuration(); }
// Derived progress wrappers replace this pair; without an override the value passes through
// unscaled.
void BaseLogEntryWrapper::SetProgress(double progress) { m_Entry->SetProgress(progress); }
double BaseLogEntryWrapper::GetProgress() const { return m_Entry->GetProgress(); }
void BaseLogEntryWrapper::SetComment(const std::u16string& comment) { m_Entry->SetComment(comment); }
const std::u16string& BaseLogEntryWrapper::GetComment() const { return m_Entry->GetComment(); }

void BaseLogEntryWrapper::EnumFields(std::vector<std::u16string>& names) const
{
    m_Entry->EnumFields(names);
}

BaseLogWrapper::~BaseLogWrapper() = default;

// The wrapped log receives the same entry object that came in, not a wrapper around it, so entries
// can be matched by pointer across calls.
void BaseLogWrapper::EntryAdded(SmartPtr<LogEntryCallInterface> entry) { m_Log->EntryAdded(std::move(entry)); }
void BaseLogWrapper::EntryClosed(SmartPtr<LogEntryCallInterface> entry) { m_Log->EntryClosed(std::move(entry)); }

void BaseLogWrapper::EntryCancelled(SmartPtr<LogEntryCallInterface> entry)
{
    m_Log->EntryCancelled(std::move(entry));
}

void BaseLogWrapper::EntryChanged(SmartPtr<LogEntryCallInterface> entry, EntryChanges change)
{
    m_Log->EntryChanged(std::move(entry), change);
}

} // namespace Vorsk
