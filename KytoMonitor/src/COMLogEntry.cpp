#include "COMLogEntry.h"

#include <VorskCore/VorskLogEntry.h>

#include <Platform/ComString.h>

namespace KytoMonitor {

namespace LogEntryDetail {

// A new BSTR of `text` for the caller.
Platform::BSTR NewText(const std::u16string& text)
{
    const Platform::BSTR copy = Platform::SysAllocStringLen(text.data(), static_cast<std::uint32_t>(text.size()));
    if (copy == nullptr)
        throw VorskCOM::Exception(Platform::E_OUTOFMEMORY, nullptr);
    return copy;
}

// The entry's values copied under its own lock: the listen thread may be
// changing it meanwhile, and the getters' references point into it.
std::u16string Field(const Vorsk::LogEntryCallInterface& entry, const std::u16string& name)
{
    if (const auto* local = dynamic_cast<const Vorsk::LogEntry*>(&entry))
        return local->CopyField(name);
    return entry.GetField(name);
}

std::u16string Comment(const Vorsk::LogEntryCallInterface& entry)
{
    if (const auto* local = dynamic_cast<const Vorsk::LogEntry*>(&entry))
        return local->CopyComment();
    return entry.GetComment();
}

Vorsk::DateTime DateTime(const Vorsk::LogEntryCallInterface& entry)
{
    if (const auto* local = dynamic_cast<const Vorsk::LogEntry*>(&entry))
        return local->CopyDateTime();
    return entry.GetDateTime();
}

} // namespace LogEntryDetail

const VorskCOM::DispatchTable& COMLogEntry::Table()
{
    using VorskCOM::DispatchGet;
    static const VorskCOM::DispatchTable table{
        DispatchGet<&ILogEntry::get_Closed>(u"Closed", 1).Returns(Platform::VT_BOOL),
        DispatchGet<&ILogEntry::get_Field>(u"Field", 2),
        DispatchGet<&ILogEntry::get_Severity>(u"Severity", 3),
        DispatchGet<&ILogEntry::get_DateTime>(u"DateTime", 4).Returns(Platform::VT_DATE),
        DispatchGet<&ILogEntry::get_Duration>(u"Duration", 5),
        DispatchGet<&ILogEntry::get_Progress>(u"Progress", 6),
        DispatchGet<&ILogEntry::get_Comment>(u"Comment", 7),
    };
    return table;
}

COMLogEntry::COMLogEntry() = default;

COMLogEntry::~COMLogEntry() = default;

void COMLogEntry::SetEntry(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry)
{
    std::lock_guard<std::recursive_mutex> lock(ObjectLock());
    m_Entry = std::move(entry);
}

std::int32_t COMLogEntry::SeverityOf(std::int32_t logSeverity) noexcept
{
    using Severities = Vorsk::LogEntryCallInterface::EntrySeverities;
    switch (logSeverity) {
    case Severities::IMPORTANT: return 2;
    case Severities::WARNING: return 1;
    default: return logSeverity;
    }
}

const Vorsk::LogEntryCallInterface& COMLogEntry::Entry() const
{
    if (!m_Entry)
        throw VorskCOM::Exception(Platform::E_UNEXPECTED, nullptr);
    return *m_Entry;
}

Platform::HRESULT COMLogEntry::get_Closed(Platform::VARIANT_BOOL* closed)
{
    return Guard([&] {
        VorskCOM::CheckPointer(closed);
        *closed = Entry().IsClosed() ? Platform::VARIANT_TRUE : Platform::VARIANT_FALSE;
        return Platform::S_OK;
    });
}

Platform::HRESULT COMLogEntry::get_Field(Platform::BSTR name, Platform::BSTR* value)
{
    return Guard([&] {
        VorskCOM::CheckPointer(value);
        // A null name is the empty text, as every BSTR reader takes it.
        const std::u16string wanted(name != nullptr ? name : u"", Platform::SysStringLen(name));
        *value = LogEntryDetail::NewText(LogEntryDetail::Field(Entry(), wanted));
        return Platform::S_OK;
    });
}

Platform::HRESULT COMLogEntry::get_Severity(std::int32_t* severity)
{
    return Guard([&] {
        VorskCOM::CheckPointer(severity);
        *severity = SeverityOf(Entry().GetSeverity());
        return Platform::S_OK;
    });
}

Platform::HRESULT COMLogEntry::get_DateTime(Platform::DATE* dateTime)
{
    return Guard([&] {
        VorskCOM::CheckPointer(dateTime);
        *dateTime = LogEntryDetail::DateTime(Entry()).AsVariantTimeLocal();
        return Platform::S_OK;
    });
}

Platform::HRESULT COMLogEntry::get_Duration(double* duration)
{
    return Guard([&] {
        VorskCOM::CheckPointer(duration);
        *duration = Entry().GetDuration();
        return Platform::S_OK;
    });
}

Platform::HRESULT COMLogEntry::get_Progress(double* progress)
{
    return Guard([&] {
        VorskCOM::CheckPointer(progress);
        *progress = Entry().GetProgress();
        return Platform::S_OK;
    });
}

Platform::HRESULT COMLogEntry::get_Comment(Platform::BSTR* comment)
{
    return Guard([&] {
        VorskCOM::CheckPointer(comment);
        *comment = LogEntryDetail::NewText(LogEntryDetail::Comment(Entry()));
        return Platform::S_OK;
    });
}

} // namespace KytoMonitor
