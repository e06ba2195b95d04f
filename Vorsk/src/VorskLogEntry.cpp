#include <VorskCore/VorskLogEntry.h>

#include "VorskTickCount.h"

#include <VorskBase/VorskBinaryStream.h>
#include <VorskCore/VorskCoreMessageIds.h>

#include <Platform/Utf8.h>

#include <cmath>
#include <string>
#include <utility>

namespace Vorsk {

namespace {

using Lock = VorskThread::CriticalSectionLock;

const std::u16string EMPTY_FIELD;

// How close to 0 or 1 a progress value must come to be reported anyway.
constexpr double PROGRESS_END_TOLERANCE = 0.0001;
// The smallest rise of progress worth reporting.
constexpr double PROGRESS_STEP = 0.05;

} // namespace

LogEntry::LogEntry(SmartPtr<LogCallInterface> log, const std::u16string& comment, EntrySeverities severity)
    : m_Log(std::move(log)), m_Severity(severity), m_DateTime(DateTime::GetCurrentDateTime()),
      m_StartTick(Detail::TickCount())
{
    Init(comment);
}

LogEntry::LogEntry(SmartPtr<LogCallInterface> log, const SmartPtr<MessageInfo>& message, EntrySeverities severity)
    : m_Log(std::move(log)), m_Severity(severity), m_DateTime(DateTime::GetCurrentDateTime()),
      m_StartTick(Detail::TickCount())
{
    Init(message->GetMsg(false));
}

void LogEntry::Init(const std::u16string& comment)
{
    m_Fields.emplace(FIELD_COMMENT, comment);
    const SmartPtr<LogCallInterface> log = m_Log;
    if (log.IsNull())
        return;
    // The entry lends itself to the sink before any holder has it: one
    // reference of its own keeps a sink that takes and drops a reference
    // from freeing it, and is taken back without freeing afterwards.
    AddRef();
    try {
        log->EntryAdded(SmartPtr<LogEntryCallInterface>(this));
    } catch (...) {
        ReleaseWithoutDelete();
        throw;
    }
    ReleaseWithoutDelete();
}

LogEntry::~LogEntry() = default;

void LogEntry::Changed(const SmartPtr<LogCallInterface>& log, LogCallInterface::EntryChanges change)
{
    if (!log.IsNull())
        log->EntryChanged(SmartPtr<LogEntryCallInterface>(this), change);
}

void LogEntry::Close()
{
    SmartPtr<LogCallInterface> log;
    {
        Lock lock(m_Lock);
        log = std::exchange(m_Log, SmartPtr<LogCallInterface>());
        m_Duration = GetDuration();
    }
    if (!log.IsNull())
        log->EntryClosed(SmartPtr<LogEntryCallInterface>(this));
}

void LogEntry::Cancel()
{
    SmartPtr<LogCallInterface> log;
    {
        Lock lock(m_Lock);
        log = std::exchange(m_Log, SmartPtr<LogCallInterface>());
    }
    if (!log.IsNull())
        log->EntryCancelled(SmartPtr<LogEntryCallInterface>(this));
}

bool LogEntry::IsClosed() const
{
    Lock lock(m_Lock);
    return m_Log.IsNull();
}

void LogEntry::SetLog(SmartPtr<LogCallInterface> log)
{
    SmartPtr<LogCallInterface> old;
    {
        Lock lock(m_Lock);
        old = std::exchange(m_Log, log);
    }
    const SmartPtr<LogEntryCallInterface> self(this);
    if (!old.IsNull())
        old->EntryCancelled(self);
    if (!log.IsNull())
        log->EntryAdded(self);
}

SmartPtr<LogCallInterface> LogEntry::GetLog() const
{
    Lock lock(m_Lock);
    return m_Log;
}

void LogEntry::SetField(const std::u16string& name, const std::u16string& value)
{
    SmartPtr<LogCallInterface> log;
    {
        Lock lock(m_Lock);
        m_Fields[name] = value;
        m_ExpandedComment.clear();
        log = m_Log;
    }
    Changed(log, LogCallInterface::CHANGE_FIELD);
}

const std::u16string& LogEntry::GetField(const std::u16string& name) const
{
    Lock lock(m_Lock);
    const auto found = m_Fields.find(name);
    return found != m_Fields.end() ? found->second : EMPTY_FIELD;
}

std::u16string LogEntry::CopyField(const std::u16string& name) const
{
    Lock lock(m_Lock);
    return GetField(name);
}

std::u16string LogEntry::CopyComment() const
{
    Lock lock(m_Lock);
    return GetComment();
}

DateTime LogEntry::CopyDateTime() const
{
    Lock lock(m_Lock);
    return m_DateTime;
}

void LogEntry::SetSeverity(EntrySeverities severity)
{
    SmartPtr<LogCallInterface> log;
    {
        Lock lock(m_Lock);
        m_Severity = severity;
        log = m_Log;
    }
    Changed(log, LogCallInterface::CHANGE_SEVERITY);
}

LogEntryCallInterface::EntrySeverities LogEntry::GetSeverity() const
{
    Lock lock(m_Lock);
    return m_Severity;
}

void LogEntry::SetDateTime(DateTime dateTime)
{
    SmartPtr<LogCallInterface> log;
    {
        Lock lock(m_Lock);
        m_DateTime = dateTime;
        log = m_Log;
    }
    Changed(log, LogCallInterface::CHANGE_DATETIME);
}

const DateTime& LogEntry::GetDateTime() const
{
    Lock lock(m_Lock);
    return m_DateTime;
}

void LogEntry::SetDuration(double duration)
{
    SmartPtr<LogCallInterface> log;
    {
        Lock lock(m_Lock);
        m_Duration = duration;
        log = m_Log;
    }
    Changed(log, LogCallInterface::CHANGE_DURATION);
}

double LogEntry::GetDuration() const
{
    Lock lock(m_Lock);
    return Duration();
}

double LogEntry::Duration() const
{
    if (m_Duration >= 0.0)
        return m_Duration;
    // A start ahead of the clock (an entry dated after this machine's now)
    // has been open no time yet.
    const std::int64_t open = Detail::TickCount() - m_StartTick;
    return open > 0 ? static_cast<double>(open) / 1000.0 : 0.0;
}

void LogEntry::SetProgress(double progress)
{
    SmartPtr<LogCallInterface> log;
    bool report = false;
    {
        Lock lock(m_Lock);
        m_Progress = progress;
        if (progress != m_ReportedProgress) {
            const double step = progress - m_ReportedProgress;
            report = step < 0.0 || step >= PROGRESS_STEP || std::fabs(progress) <= PROGRESS_END_TOLERANCE ||
                     std::fabs(progress - 1.0) <= PROGRESS_END_TOLERANCE;
            if (report)
                m_ReportedProgress = progress;
        }
        log = m_Log;
    }
    if (report)
        Changed(log, LogCallInterface::CHANGE_PROGRESS);
}

double LogEntry::GetProgress() const
{
    Lock lock(m_Lock);
    return m_Progress;
}

void LogEntry::SetComment(const std::u16string& comment)
{
    SetField(FIELD_COMMENT, comment);
}

const std::u16string& LogEntry::GetComment() const
{
    Lock lock(m_Lock);
    if (!m_ExpandedComment.empty())
        return m_ExpandedComment;

    const std::u16string& text = GetField(FIELD_COMMENT);
    std::u16string expanded;
    std::size_t literal = 0; // start of the literal text not yet copied
    std::size_t search = 0;  // where the next '%' is looked for
    for (;;) {
        const std::size_t open = text.find(u'%', search);
        if (open == std::u16string::npos)
            break;
        expanded.append(text, literal, open - literal);
        const std::size_t close = text.find_first_of(u"% ", open + 1);
        if (close == std::u16string::npos) {
            // No closing '%': the '%' and the rest are literal.
            literal = open;
            break;
        }
        if (text[close] == u' ') {
            // A space ends the would-be name: the '%' is literal text.
            literal = open;
            search = close + 1;
            continue;
        }
        expanded += GetField(text.substr(open + 1, close - open - 1));
        literal = close + 1;
        search = close + 1;
    }
    expanded.append(text, literal);
    m_ExpandedComment = std::move(expanded);
    return m_ExpandedComment;
}

void LogEntry::EnumFields(std::vector<std::u16string>& names) const
{
    Lock lock(m_Lock);
    names.clear();
    names.reserve(m_Fields.size());
    for (const auto& field : m_Fields)
        names.push_back(field.first);
}

BinaryStream& operator<<(BinaryStream& stream, const LogEntry& entry)
{
    Lock lock(entry.m_Lock);
    stream << static_cast<std::uint32_t>(entry.m_Fields.size());
    for (const auto& [name, value] : entry.m_Fields)
        stream << name << value;
    stream << static_cast<std::uint32_t>(entry.m_Severity) << entry.m_DateTime << entry.m_Duration
           << entry.m_Progress;
    return stream;
}

BinaryStream& operator>>(BinaryStream& stream, LogEntry& entry)
{
    // The record is read whole before the entry changes: a record that ends
    // early or holds a severity no entry can have leaves the entry as it was.
    std::map<std::u16string, std::u16string> fields;
    std::uint32_t count = 0;
    stream >> count;
    // Each pair is read before it is stored, so a count the data does not
    // back ends in BinaryStreamGetEOFException, not in allocation.
    for (std::uint32_t i = 0; i < count; ++i) {
        std::u16string name;
        std::u16string value;
        stream >> name >> value;
        fields.emplace(std::move(name), std::move(value));
    }
    std::uint32_t severity = 0;
    DateTime dateTime;
    double duration = 0;
    double progress = 0;
    stream >> severity >> dateTime >> duration >> progress;
    if (severity > static_cast<std::uint32_t>(LogEntryCallInterface::FATAL))
        throw BinaryStreamException(VORSK_MESSAGE(CoreMessages::MODULE, CoreMessages::LOG_ENTRY_SEVERITY_DAMAGED,
                                                  Platform::WidenUtf8(std::to_string(severity))));

    SmartPtr<LogCallInterface> log;
    {
        Lock lock(entry.m_Lock);
        log = entry.m_Log;
        entry.m_Fields = std::move(fields);
        entry.m_Severity = static_cast<LogEntryCallInterface::EntrySeverities>(severity);
        entry.m_DateTime = dateTime;
        entry.m_Duration = duration;
        entry.m_Progress = progress;
        entry.m_ExpandedComment.clear();
        // An open entry goes on measuring its duration from its creation
        // time: its age is a signed difference (an entry dated after now,
        // from a clock set back, is younger than no time at all).
        const std::int64_t age = static_cast<std::int64_t>(DateTime::GetCurrentDateTime().UTCTime()) -
                                 static_cast<std::int64_t>(dateTime.UTCTime());
        entry.m_StartTick = Detail::TickCount() - age * 1000;
    }
    entry.Changed(log, LogCallInterface::CHANGE_ALL);
    return stream;
}

LogEntryCloser::~LogEntryCloser()
{
    try {
        Drop();
    } catch (...) {
        // A destructor may run during unwinding: it must not throw.
    }
}

void LogEntryCloser::Drop()
{
    const SmartPtr<LogEntryCallInterface> entry = std::exchange(m_Entry, SmartPtr<LogEntryCallInterface>());
    if (entry.IsNull() || entry->IsClosed())
        return;
    if (m_Cancel)
        entry->Cancel();
    else
        entry->Close();
}

SmartPtr<LogEntryCallInterface> LogEntryCloser::Release()
{
    return std::exchange(m_Entry, SmartPtr<LogEntryCallInterface>());
}

LogEntryCloser& LogEntryCloser::operator=(const SmartPtr<LogEntryCallInterface>& entry)
{
    const SmartPtr<LogEntryCallInterface> next = entry;
    Drop();
    m_Entry = next;
    return *this;
}

} // namespace Vorsk
