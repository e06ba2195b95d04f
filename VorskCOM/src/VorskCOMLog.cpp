#include <VorskCOM/VorskCOMLog.h>

#include <new>

namespace VorskCOM {

namespace LogDetail {

// A fresh BSTR of `text` (never null), freed at the end of the scope.
class TextArgument {
public:
    explicit TextArgument(const std::u16string& text)
        : m_Text(Platform::SysAllocStringLen(text.data(), static_cast<std::uint32_t>(text.size())))
    {
        if (m_Text == nullptr)
            throw std::bad_alloc();
    }
    ~TextArgument() { Platform::SysFreeString(m_Text); }
    TextArgument(const TextArgument&) = delete;
    TextArgument& operator=(const TextArgument&) = delete;
    Platform::BSTR Get() const noexcept { return m_Text; }

private:
    Platform::BSTR m_Text;
};

// Takes a BSTR handed out by a COM method (null reads as empty).
std::u16string TakeText(Platform::BSTR text)
{
    std::u16string value(text != nullptr ? text : u"", Platform::SysStringLen(text));
    Platform::SysFreeString(text);
    return value;
}

std::u16string ReadText(Platform::BSTR text)
{
    return std::u16string(text != nullptr ? text : u"", Platform::SysStringLen(text));
}

// A new BSTR for an out parameter.
Platform::BSTR GiveText(const std::u16string& text)
{
    Platform::BSTR copy = Platform::SysAllocStringLen(text.data(), static_cast<std::uint32_t>(text.size()));
    if (copy == nullptr)
        throw Exception(Platform::E_OUTOFMEMORY, nullptr);
    return copy;
}

} // namespace LogDetail

std::u16string JoinFieldNames(const std::vector<std::u16string>& names)
{
    std::u16string text;
    for (const std::u16string& name : names) {
        text += name;
        text += u'|';
    }
    if (!text.empty())
        text.pop_back();
    return text;
}

void SplitFieldNames(const std::u16string& text, std::vector<std::u16string>& names)
{
    names.clear();
    std::size_t start = 0;
    for (std::size_t at = text.find(u'|'); at != std::u16string::npos; at = text.find(u'|', start)) {
        if (at != start)
            names.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    if (start < text.size())
        names.push_back(text.substr(start));
}

Vorsk::SmartPtr<IVorskLogCallInterface> MakeCOMLog(const Vorsk::SmartPtr<Vorsk::LogCallInterface>& log)
{
    COMLogCallInterface* object = nullptr;
    Check(COMLogCallInterface::CreateInstance(&object));
    object->Initialize(log);
    return Vorsk::SmartPtr<IVorskLogCallInterface>(object, false);
}

Vorsk::SmartPtr<IVorskLogEntryCallInterface> MakeCOMLogEntry(const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& entry)
{
    COMLogEntryCallInterface* object = nullptr;
    Check(COMLogEntryCallInterface::CreateInstance(&object));
    object->Initialize(entry);
    return Vorsk::SmartPtr<IVorskLogEntryCallInterface>(object, false);
}

// Library entry over a COM entry.

LogEntryCallInterface::LogEntryCallInterface(const Vorsk::SmartPtr<IVorskLogEntryCallInterface>& entry)
    : m_Entry(entry)
{
}

LogEntryCallInterface::~LogEntryCallInterface() = default;

void LogEntryCallInterface::Close()
{
    m_Entry->Close();
}

void LogEntryCallInterface::Cancel()
{
    m_Entry->Cancel();
}

bool LogEntryCallInterface::IsClosed() const
{
    std::int16_t closed = 0;
    m_Entry->IsClosed(&closed);
    return closed != 0;
}

void LogEntryCallInterface::SetLog(Vorsk::SmartPtr<Vorsk::LogCallInterface> log)
{
    m_Entry->SetLog(MakeCOMLog(log).Get());
}

Vorsk::SmartPtr<Vorsk::LogCallInterface> LogEntryCallInterface::GetLog() const
{
    IVorskLogCallInterface* log = nullptr;
    m_Entry->GetLog(&log);
    if (log == nullptr)
        return {};
    Vorsk::SmartPtr<IVorskLogCallInterface> held(log, false);
    return Vorsk::SmartPtr<Vorsk::LogCallInterface>(new LogCallInterface(held));
}

void LogEntryCallInterface::SetField(const std::u16string& name, const std::u16string& value)
{
    LogDetail::TextArgument nameText(name);
    LogDetail::TextArgument valueText(value);
    m_Entry->SetField(nameText.Get(), valueText.Get());
}

const std::u16string& LogEntryCallInterface::GetField(const std::u16string& name) const
{
    LogDetail::TextArgument nameText(name);
    Platform::BSTR value = nullptr;
    m_Entry->GetField(nameText.Get(), &value);
    m_Field = LogDetail::TakeText(value);
    return m_Field;
}

void LogEntryCallInterface::SetSeverity(EntrySeverities severity)
{
    m_Entry->SetSeverity(severity);
}

Vorsk::LogEntryCallInterface::EntrySeverities LogEntryCallInterface::GetSeverity() const
{
    std::int32_t severity = 0;
    m_Entry->GetSeverity(&severity);
    return static_cast<EntrySeverities>(severity);
}

void LogEntryCallInterface::SetDateTime(Vorsk::DateTime dateTime)
{
    m_Entry->SetDateTime(dateTime.UTCTime());
}

const Vorsk::DateTime& LogEntryCallInterface::GetDateTime() const
{
    std::int32_t seconds = 0;
    m_Entry->GetDateTime(&seconds);
    m_DateTime = Vorsk::DateTime(seconds);
    return m_DateTime;
}

void LogEntryCallInterface::SetDuration(double duration)
{
    m_Entry->SetDuration(duration);
}

double LogEntryCallInterface::GetDuration() const
{
    double duration = 0.0;
    m_Entry->GetDuration(&duration);
    return duration;
}

void LogEntryCallInterface::SetProgress(double progress)
{
    m_Entry->SetProgress(progress);
}

double LogEntryCallInterface::GetProgress() const
{
    double progress = 0.0;
    m_Entry->GetProgress(&progress);
    return progress;
}

void LogEntryCallInterface::SetComment(const std::u16string& comment)
{
    LogDetail::TextArgument text(comment);
    m_Entry->SetComment(text.Get());
}

const std::u16string& LogEntryCallInterface::GetComment() const
{
    Platform::BSTR comment = nullptr;
    m_Entry->GetComment(&comment);
    m_Comment = LogDetail::TakeText(comment);
    return m_Comment;
}

void LogEntryCallInterface::EnumFields(std::vector<std::u16string>& names) const
{
    Platform::BSTR joined = nullptr;
    m_Entry->EnumFields(&joined);
    SplitFieldNames(LogDetail::TakeText(joined), names);
}

// Library log over a COM log.

LogCallInterface::LogCallInterface(const Vorsk::SmartPtr<IVorskLogCallInterface>& log) : m_Log(log) {}

LogCallInterface::~LogCallInterface() = default;

void LogCallInterface::EntryAdded(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry)
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    Vorsk::SmartPtr<IVorskLogEntryCallInterface> object = MakeCOMLogEntry(entry);
    m_Entries.emplace(entry.Get(), Row{entry, object});
    m_Log->EntryAdded(object.Get());
}

void LogCallInterface::Finish(const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& entry, bool closed)
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    const auto found = m_Entries.find(entry.Get());
    if (found == m_Entries.end())
        return;
    const Row row = found->second;
    if (closed)
        m_Log->EntryClosed(row.object.Get());
    else
        m_Log->EntryCancelled(row.object.Get());
    m_Entries.erase(entry.Get());
}

void LogCallInterface::EntryClosed(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry)
{
    Finish(entry, true);
}

void LogCallInterface::EntryCancelled(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry)
{
    Finish(entry, false);
}

void LogCallInterface::EntryChanged(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry, EntryChanges change)
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    const auto found = m_Entries.find(entry.Get());
    if (found != m_Entries.end())
        m_Log->EntryChanged(found->second.object.Get(), change);
}

// COM entry over a library entry.

void COMLogEntryCallInterface::Initialize(const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& entry)
{
    std::lock_guard<std::recursive_mutex> lock(ObjectLock());
    m_Entry = entry;
}

template <class Body>
Platform::HRESULT COMLogEntryCallInterface::Forward(Body&& body)
{
    return UnlockedGuard([&] {
        Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry;
        {
            std::lock_guard<std::recursive_mutex> lock(ObjectLock());
            entry = m_Entry;
        }
        if (entry.IsNull())
            return Platform::E_UNEXPECTED;
        body(*entry);
        return Platform::S_OK;
    });
}

Platform::HRESULT COMLogEntryCallInterface::Close()
{
    return Forward([](Vorsk::LogEntryCallInterface& entry) { entry.Close(); });
}

Platform::HRESULT COMLogEntryCallInterface::Cancel()
{
    return Forward([](Vorsk::LogEntryCallInterface& entry) { entry.Cancel(); });
}

Platform::HRESULT COMLogEntryCallInterface::IsClosed(std::int16_t* closed)
{
    if (closed == nullptr)
        return Platform::E_POINTER;
    return Forward([&](Vorsk::LogEntryCallInterface& entry) {
        *closed = entry.IsClosed() ? Platform::VARIANT_TRUE : Platform::VARIANT_FALSE;
    });
}

Platform::HRESULT COMLogEntryCallInterface::SetLog(IVorskLogCallInterface* log)
{
    if (log == nullptr)
        return Platform::E_POINTER;
    return Forward([&](Vorsk::LogEntryCallInterface& entry) {
        entry.SetLog(Vorsk::SmartPtr<Vorsk::LogCallInterface>(
            new LogCallInterface(Vorsk::SmartPtr<IVorskLogCallInterface>(log))));
    });
}

Platform::HRESULT COMLogEntryCallInterface::GetLog(IVorskLogCallInterface** log)
{
    if (log == nullptr)
        return Platform::E_POINTER;
    return Forward([&](Vorsk::LogEntryCallInterface& entry) {
        *log = nullptr;
        // An entry without a log gives none: a log object that fails every
        // call would only hide that.
        const Vorsk::SmartPtr<Vorsk::LogCallInterface> current = entry.GetLog();
        if (current.IsNull())
            return;
        Vorsk::SmartPtr<IVorskLogCallInterface> made = MakeCOMLog(current);
        made->AddRef();
        *log = made.Get();
    });
}

Platform::HRESULT COMLogEntryCallInterface::SetField(Platform::BSTR name, Platform::BSTR value)
{
    if (name == nullptr || value == nullptr)
        return Platform::E_POINTER;
    return Forward([&](Vorsk::LogEntryCallInterface& entry) {
        entry.SetField(LogDetail::ReadText(name), LogDetail::ReadText(value));
    });
}

Platform::HRESULT COMLogEntryCallInterface::GetField(Platform::BSTR name, Platform::BSTR* value)
{
    if (name == nullptr || value == nullptr)
        return Platform::E_POINTER;
    return Forward([&](Vorsk::LogEntryCallInterface& entry) {
        *value = LogDetail::GiveText(entry.GetField(LogDetail::ReadText(name)));
    });
}

Platform::HRESULT COMLogEntryCallInterface::SetSeverity(std::int32_t severity)
{
    return Forward([&](Vorsk::LogEntryCallInterface& entry) {
        entry.SetSeverity(static_cast<Vorsk::LogEntryCallInterface::EntrySeverities>(severity));
    });
}

Platform::HRESULT COMLogEntryCallInterface::GetSeverity(std::int32_t* severity)
{
    if (severity == nullptr)
        return Platform::E_POINTER;
    return Forward([&](Vorsk::LogEntryCallInterface& entry) { *severity = entry.GetSeverity(); });
}

Platform::HRESULT COMLogEntryCallInterface::SetDateTime(std::int32_t dateTime)
{
    return Forward([&](Vorsk::LogEntryCallInterface& entry) { entry.SetDateTime(Vorsk::DateTime(dateTime)); });
}

Platform::HRESULT COMLogEntryCallInterface::GetDateTime(std::int32_t* dateTime)
{
    if (dateTime == nullptr)
        return Platform::E_POINTER;
    return Forward([&](Vorsk::LogEntryCallInterface& entry) {
        *dateTime = entry.GetDateTime().UTCTime();
    });
}

Platform::HRESULT COMLogEntryCallInterface::SetDuration(double duration)
{
    return Forward([&](Vorsk::LogEntryCallInterface& entry) { entry.SetDuration(duration); });
}

Platform::HRESULT COMLogEntryCallInterface::GetDuration(double* duration)
{
    if (duration == nullptr)
        return Platform::E_POINTER;
    return Forward([&](Vorsk::LogEntryCallInterface& entry) { *duration = entry.GetDuration(); });
}

Platform::HRESULT COMLogEntryCallInterface::SetProgress(double progress)
{
    return Forward([&](Vorsk::LogEntryCallInterface& entry) { entry.SetProgress(progress); });
}

Platform::HRESULT COMLogEntryCallInterface::GetProgress(double* progress)
{
    if (progress == nullptr)
        return Platform::E_POINTER;
    return Forward([&](Vorsk::LogEntryCallInterface& entry) { *progress = entry.GetProgress(); });
}

Platform::HRESULT COMLogEntryCallInterface::SetComment(Platform::BSTR comment)
{
    if (comment == nullptr)
        return Platform::E_POINTER;
    return Forward([&](Vorsk::LogEntryCallInterface& entry) { entry.SetComment(LogDetail::ReadText(comment)); });
}

Platform::HRESULT COMLogEntryCallInterface::GetComment(Platform::BSTR* comment)
{
    if (comment == nullptr)
        return Platform::E_POINTER;
    return Forward([&](Vorsk::LogEntryCallInterface& entry) { *comment = LogDetail::GiveText(entry.GetComment()); });
}

Platform::HRESULT COMLogEntryCallInterface::EnumFields(Platform::BSTR* names)
{
    if (names == nullptr)
        return Platform::E_POINTER;
    return Forward([&](Vorsk::LogEntryCallInterface& entry) {
        std::vector<std::u16string> list;
        entry.EnumFields(list);
        *names = LogDetail::GiveText(JoinFieldNames(list));
    });
}

// COM log over a library log.

COMLogCallInterface::~COMLogCallInterface() = default;

void COMLogCallInterface::Initialize(const Vorsk::SmartPtr<Vorsk::LogCallInterface>& log)
{
    std::lock_guard<std::recursive_mutex> lock(ObjectLock());
    m_Log = log;
}

Platform::HRESULT COMLogCallInterface::EntryAdded(IVorskLogEntryCallInterface* entry)
{
    if (entry == nullptr)
        return Platform::E_POINTER;
    return Guard([&] {
        if (m_Log.IsNull())
            return Platform::E_UNEXPECTED;
        Vorsk::SmartPtr<LogEntryCallInterface> wrapper(
            new LogEntryCallInterface(Vorsk::SmartPtr<IVorskLogEntryCallInterface>(entry)));
        m_Entries.emplace(entry, Row{Vorsk::SmartPtr<IVorskLogEntryCallInterface>(entry), wrapper});
        m_Log->EntryAdded(wrapper);
        return Platform::S_OK;
    });
}

Platform::HRESULT COMLogCallInterface::Finish(IVorskLogEntryCallInterface* entry, bool closed)
{
    if (entry == nullptr)
        return Platform::E_POINTER;
    return Guard([&] {
        if (m_Log.IsNull())
            return Platform::E_UNEXPECTED;
        const auto found = m_Entries.find(entry);
        if (found == m_Entries.end())
            return Platform::E_INVALIDARG;
        const Row row = found->second;
        if (closed)
            m_Log->EntryClosed(row.wrapper);
        else
            m_Log->EntryCancelled(row.wrapper);
        m_Entries.erase(entry);
        return Platform::S_OK;
    });
}

Platform::HRESULT COMLogCallInterface::EntryClosed(IVorskLogEntryCallInterface* entry)
{
    return Finish(entry, true);
}

Platform::HRESULT COMLogCallInterface::EntryCancelled(IVorskLogEntryCallInterface* entry)
{
    return Finish(entry, false);
}

Platform::HRESULT COMLogCallInterface::EntryChanged(IVorskLogEntryCallInterface* entry, std::int32_t change)
{
    if (entry == nullptr)
        return Platform::E_POINTER;
    return Guard([&] {
        if (m_Log.IsNull())
            return Platform::E_UNEXPECTED;
        const auto found = m_Entries.find(entry);
        if (found == m_Entries.end())
            return Platform::E_INVALIDARG;
        m_Log->EntryChanged(found->second.wrapper, static_cast<Vorsk::LogCallInterface::EntryChanges>(change));
        return Platform::S_OK;
    });
}

} // namespace VorskCOM
