#include <VorskCore/VorskLogToDatedFile.h>

#include <VorskCore/VorskCoreExceptions.h>
#include <VorskCore/VorskLogToFile.h>
#include <VorskCore/VorskUtilities.h>

#include <Platform/Utf8.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace Vorsk {

namespace {

using Lock = VorskThread::CriticalSectionLock;

const char DAY_FORMAT[] = "_%Y-%m-%d";
const char PROBE_SUFFIX[] = ".tmp";

} // namespace

LogToDatedFile::LogToDatedFile(const std::string& fileName, bool everyChange)
    : BaseLog(everyChange), m_FileName(fileName)
{
    // Probe the folder with a file of today's name: a log that cannot
    // create its files fails now, not at its first entry. The probe is a
    // plain file of our own, so a link planted under its name is refused.
    const std::string probe = MakeFileNameAccordingToDate(DateTime::GetCurrentDateTime()) + PROBE_SUFFIX;
    const int file = ::open(probe.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (file < 0)
        throw LogException(Platform::WidenUtf8(probe) + u" : " + GetLastErrorMessage(errno));
    ::close(file);
    ::unlink(probe.c_str());
}

LogToDatedFile::~LogToDatedFile() = default;

std::string LogToDatedFile::MakeFileNameAccordingToDate(const DateTime& date) const
{
    // The extension is the last '.' of the last path component and what follows.
    const std::size_t slash = m_FileName.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    std::size_t dot = m_FileName.rfind('.');
    if (dot == std::string::npos || dot < nameStart)
        dot = m_FileName.size();
    return m_FileName.substr(0, dot) + date.AsStringLocal(DAY_FORMAT) + m_FileName.substr(dot);
}

std::int32_t LogToDatedFile::DayKey(const DateTime& date)
{
    return date.LocalYearMonthDay();
}

void LogToDatedFile::vOutputLine(const std::u16string&, const SmartPtr<LogEntryCallInterface>&) {}

LogToDatedFile::DayLog& LogToDatedFile::OpenDay(std::int32_t day, const DateTime& date)
{
    const auto found = m_DayLogs.find(day);
    if (found != m_DayLogs.end())
        return found->second;

    SmartPtr<LogToFile> log(new LogToFile(MakeFileNameAccordingToDate(date), GetEveryChange()));
    log->SetVersion(GetVersion());
    log->SetServer(GetServer());
    log->SetLogType(GetLogType());
    log->SetGMT(GetGMT());
    for (const std::u16string& field : GetFields())
        log->AddField(field);
    DayLog& record = m_DayLogs[day];
    record.log = std::move(log);
    return record;
}

void LogToDatedFile::EntryAdded(SmartPtr<LogEntryCallInterface> entry)
{
    Lock lock(GetLock());
    const auto known = m_OpenEntries.find(entry.Get());
    // An entry already open here stays with its day.
    const DateTime date = entry->GetDateTime();
    const std::int32_t day = known != m_OpenEntries.end() ? known->second.day : DayKey(date);

    if (day > DayKey(m_CurrentDate)) {
        // A newer day: the older days without open entries are done.
        m_CurrentDate = date;
        for (auto it = m_DayLogs.begin(); it != m_DayLogs.end() && it->first < day;) {
            if (it->second.openEntries == 0)
                it = m_DayLogs.erase(it);
            else
                ++it;
        }
    }

    DayLog& record = OpenDay(day, date);
    ++record.openEntries;
    OpenEntry& open = m_OpenEntries[entry.Get()];
    open.entry = entry;
    open.day = day;
    ++open.added;
    record.log->EntryAdded(std::move(entry));
}

void LogToDatedFile::Ended(const SmartPtr<LogEntryCallInterface>& entry, bool closed)
{
    Lock lock(GetLock());
    const auto known = m_OpenEntries.find(entry.Get());
    if (known == m_OpenEntries.end())
        return;
    const std::int32_t day = known->second.day;
    if (--known->second.added == 0)
        m_OpenEntries.erase(known);

    const auto found = m_DayLogs.find(day);
    if (found == m_DayLogs.end())
        return;
    DayLog& record = found->second;
    --record.openEntries;
    // The day log stays referenced while it writes, even if it is removed below.
    const SmartPtr<LogToFile> log = record.log;
    if (closed)
        log->EntryClosed(entry);
    else
        log->EntryCancelled(entry);
    if (record.openEntries == 0 && day != DayKey(m_CurrentDate))
        m_DayLogs.erase(found);
}

void LogToDatedFile::EntryClosed(SmartPtr<LogEntryCallInterface> entry)
{
    Ended(entry, true);
}

void LogToDatedFile::EntryCancelled(SmartPtr<LogEntryCallInterface> entry)
{
    Ended(entry, false);
}

void LogToDatedFile::EntryChanged(SmartPtr<LogEntryCallInterface> entry, EntryChanges change)
{
    Lock lock(GetLock());
    const auto known = m_OpenEntries.find(entry.Get());
    if (known == m_OpenEntries.end())
        return;
    const auto found = m_DayLogs.find(known->second.day);
    if (found != m_DayLogs.end())
        found->second.log->EntryChanged(std::move(entry), change);
}

} // namespace Vorsk
