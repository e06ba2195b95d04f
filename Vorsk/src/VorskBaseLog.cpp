/*
 * Turns log-entry events into text lines built from a configurable list of fields and hands them
 * to vOutputLine. A callback that has something to write takes the lock and calls OutputEntry,
 * which first sends the '#' header block through OutputHeader if it is pending, then the entry's
 * own line. The flag given at construction decides whether an entry is written when added and
 * changed, or once when closed. One lock guards both settings and output; nested calls take it
 * again on the same thread, so it must be re-entrant.
 */
#include <VorskCore/VorskBaseLog.h>

#include "VorskTimeZone.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace Vorsk {

using Lock = VorskThread::CriticalSectionLock;

const char16_t BaseLog::HEADER_PREFIX = u'#';
const std::u16string BaseLog::HEADER_VERSION = HEADER_PREFIX + std::u16string(u"Version: ");
const std::u16string BaseLog::HEADER_SERVER = HEADER_PREFIX + std::u16string(u"Server: ");
const std::u16string BaseLog::HEADER_LOGTYPE = HEADER_PREFIX + std::u16string(u"LogType: ");
const std::u16string BaseLog::HEADER_TIMEZONE = HEADER_PREFIX + std::u16string(u"TimeZone: ");
const std::u16string BaseLog::HEADER_DATE = HEADER_PREFIX + std::u16string(u"Date: ");
const std::u16string BaseLog::HEADER_FIELDS = HEADER_PREFIX + std::u16string(u"Fields: ");
// AppendValue compares only the first character of the separator, so it has to stay one character
// long. The replacement must not contain it, or a value could split a column again.
const std::u16string BaseLog::FIELD_SEPARATOR = u"|";
const std::u16string BaseLog::FIELD_REPLACEMENT = u"!";
const std::u16string BaseLog::DATE_FORMAT = u"%Y-%m-%d";
const std::u16string BaseLog::TIME_FORMAT = u"%H:%M:%S";

namespace {

const std::u16string HEADER_DATE_FORMAT = u"%Y-%m-%d %H:%M:%S";

// Characters that would break a line or a header in a reader or a
// terminal: the C0 controls (CR, LF and tab among them), DEL, the C1
// controls and the Unicode line and paragraph separators.
bool IsLineBreaking(char16_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

// `text` with every line-breaking character as a space and, with
// `escapeSeparator`, every field separator as its replacement. Appends to
// `line`.
void AppendValue(std::u16string& line, const std::u16string& text, bool escapeSeparator)
{
    // With escapeSeparator, "a|b\r\nc" becomes "a!b  c": CR and LF give one space each, so the
    // value keeps its length.
    for (const char16_t c : text) {
        if (IsLineBreaking(c))
            line += u' ';
        else if (escapeSeparator && c == BaseLog::FIELD_SEPARATOR[0])
            line += BaseLog::FIELD_REPLACEMENT;
        else
            line += c;
    }
}

// Leaves separators alone, for texts where '|' is either the wanted delimiter (the joined field
// list) or plain text.
std::u16string Clean(const std::u16string& text)
{
    std::u16string clean;
    clean.reserve(text.size());
    AppendValue(clean, text, false);
    return clean;
}

std::u16string SeverityText(LogEntryCallInterface::EntrySeverities severity)
{
    switch (severity) {
    case LogEntryCallInterface::NORMAL:
        return LogEntryCallInterface::NAME_NORMAL;
    case LogEntryCallInterface::IMPORTANT:
        return LogEntryCallInterface::NAME_IMPORTANT;
    case LogEntryCallInterface::WARNING:
        return LogEntryCallInterface::NAME_WARNING;
    case LogEntryCallInterface::ERROR:
        return LogEntryCallInterface::NAME_AN_ERROR;
    case LogEntryCallInterface::FATAL:
        return LogEntryCallInterface::NAME_FATAL;
    }
    // A severity outside the cases gives an empty column, not a missing one: OutputEntry adds the
    // separator anyway.
    return std::u16string();
}

// As a text stream with default settings writes a double.
void AppendDouble(std::u16string& line, double value)
{
    char buffer[32];
    // Six significant digits, independent of the locale: 0.5 gives "0.5" and 1234567 gives
    // "1.23457e+06". Even "-1.23457e-308" is far shorter than the buffer, so the error code is not
    // looked at.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    line.append(buffer, result.ptr);
}

// The time-zone text of the header: the standard-time bias in minutes (UTC
// minus local standard time; the C library's `timezone`, seconds west of
// UTC) as "+hh:mm", the hours signed and truncated toward zero, the
// minutes unsigned. Daylight saving is not included.
std::u16string TimeZoneText(bool gmt)
{
    if (gmt)
        return u"+00:00";
    RefreshTimeZone();
    // West of UTC is positive: 18000 seconds give 300 minutes and "+05:00". For -19800 the bias is
    // -330, which divides into -5 and -30; labs drops the second minus sign, giving "-05:30".
    const long bias = timezone / 60;
    char buffer[24];
    const int length = std::snprintf(buffer, sizeof buffer, "%+03ld:%02ld", bias / 60, std::labs(bias % 60));
    // snprintf reports failure with a negative length, which becomes an empty text here.
    return std::u16string(buffer, buffer + std::max(length, 0));
}

} // namespace

BaseLog::BaseLog(bool everyChange) : m_EveryChange(everyChange) {}

BaseLog::~BaseLog() = default;

const std::u16string& BaseLog::GetVersion() const
{
    Lock lock(m_Lock);
    return m_Version;
}

void BaseLog::SetVersion(const std::u16string& version)
{
    Lock lock(m_Lock);
    m_Version = version;
    // Nothing is written yet: OutputEntry puts a fresh header before the next entry, so several
    // settings changed in a row cost one header.
    m_HeaderPending = true;
}

const std::u16string& BaseLog::GetServer() const
{
    Lock lock(m_Lock);
    return m_Server;
}

void BaseLog::SetServer(const std::u16string& server)
{
    Lock lock(m_Lock);
    m_Server = server;
    m_HeaderPending = true;
}

const std::u16string& BaseLog::GetLogType() const
{
    Lock lock(m_Lock);
    return m_LogType;
}

void BaseLog::SetLogType(const std::u16string& logType)
{
    Lock lock(m_Lock);
    m_LogType = logType;
    m_HeaderPending = true;
}

bool BaseLog::GetGMT() const
{
    Lock lock(m_Lock);
    return m_GMT;
}

void BaseLog::SetGMT(bool gmt)
{
    Lock lock(m_Lock);
    m_GMT = gmt;
    m_HeaderPending = true;
}

bool BaseLog::HasField(const std::u16string& name) const
{
    Lock lock(m_Lock);
    return std::find(m_Fields.begin(), m_Fields.end(), name) != m_Fields.end();
}

void BaseLog::AddField(const std::u16string& name)
{
    Lock lock(m_Lock);
    // Duplicates are kept: a name added twice gives two columns. The order of adding is the order
    // of the columns.
    m_Fields.push_back(name);
    m_HeaderPending = true;
}

void BaseLog::RemoveField(const std::u16string& name)
{
    Lock lock(m_Lock);
    // Finds the first match only, so a name added twice keeps its later column. The header becomes
    // pending even if nothing is removed.
    const auto found = std::find(m_Fields.begin(), m_Fields.end(), name);
    if (found != m_Fields.end())
        m_Fields.erase(found);
    m_HeaderPending = true;
}

void BaseLog::RemoveAllFields()
{
    Lock lock(m_Lock);
    m_Fields.clear();
    m_HeaderPending = true;
}

std::vector<std::u16string> BaseLog::GetFields() const
{
    Lock lock(m_Lock);
    // A copy made under the lock, so the caller can walk it while other threads change the fields.
    return m_Fields;
}

// m_EveryChange is fixed at construction: a change the log does not write
// takes no lock (every thread of the server changes its entries).
void BaseLog::EntryAdded(SmartPtr<LogEntryCallInterface> entry)
{
    if (!m_EveryChange)
        return;
    Lock lock(m_Lock);
    OutputEntry(entry);
}

// The opposite test to EntryAdded: for a given log only one of the two callbacks writes.
void BaseLog::EntryClosed(SmartPtr<LogEntryCallInterface> entry)
{
    if (m_EveryChange)
        return;
    Lock lock(m_Lock);
    OutputEntry(entry);
}

void BaseLog::EntryCancelled(SmartPtr<LogEntryCallInterface>)
{
    // A cancelled entry is to be treated as never written.
}

void BaseLog::EntryChanged(SmartPtr<LogEntryCallInterface> entry, EntryChanges change)
{
    if (!m_EveryChange || (change != CHANGE_ALL && change != CHANGE_FIELD))
        return;
    Lock lock(m_Lock);
    OutputEntry(entry);
}

void BaseLog::OutputHeader()
{
    Lock lock(m_Lock);
    const DateTime now = DateTime::GetCurrentDateTime();
    const std::u16string date = m_GMT ? now.AsWStringUTC(HEADER_DATE_FORMAT) : now.AsWStringLocal(HEADER_DATE_FORMAT);
    std::u16string fields;
    // Joined without a trailing separator, unlike the entry lines.
    for (std::size_t i = 0; i < m_Fields.size(); ++i) {
        if (i > 0)
            fields += FIELD_SEPARATOR;
        fields += m_Fields[i];
    }
    // Header lines belong to no entry, so vOutputLine has to accept a null entry.
    const SmartPtr<LogEntryCallInterface> none;
    vOutputLine(HEADER_VERSION + Clean(m_Version), none);
    vOutputLine(HEADER_SERVER + Clean(m_Server), none);
    vOutputLine(HEADER_LOGTYPE + Clean(m_LogType), none);
    vOutputLine(HEADER_TIMEZONE + TimeZoneText(m_GMT), none);
    vOutputLine(HEADER_DATE + date, none);
    vOutputLine(HEADER_FIELDS + Clean(fields), none);
}

void BaseLog::OutputEntry(const SmartPtr<LogEntryCallInterface>& entry)
{
    Lock lock(m_Lock);
    if (m_HeaderPending) {
        OutputHeader();
        // Cleared only after the header is out: if OutputHeader throws, the next entry tries
        // again.
        m_HeaderPending = false;
    }

    std::u16string line;
    // Each column ends with a separator, the last one too: a severity and the comment "a|b" give
    // the severity's name followed by "|a!b|". An empty value still leaves its separator, so later
    // columns keep their places.
    for (const std::u16string& name : m_Fields) {
        if (name == LogEntryCallInterface::FIELD_SEVERITY) {
            line += SeverityText(entry->GetSeverity());
        } else if (name == LogEntryCallInterface::FIELD_DATE) {
            const DateTime date = entry->GetDateTime();
            line += m_GMT ? date.AsWStringUTC(DATE_FORMAT) : date.AsWStringLocal(DATE_FORMAT);
        } else if (name == LogEntryCallInterface::FIELD_TIME) {
            const DateTime date = entry->GetDateTime();
            line += m_GMT ? date.AsWStringUTC(TIME_FORMAT) : date.AsWStringLocal(TIME_FORMAT);
        } else if (name == LogEntryCallInterface::FIELD_DURATION) {
            AppendDouble(line, entry->GetDuration());
        } else if (name == LogEntryCallInterface::FIELD_COMMENT) {
            AppendValue(line, entry->GetComment(), true);
        } else {
            AppendValue(line, entry->GetField(name), true);
        }
        line += FIELD_SEPARATOR;
    }
    // Empty only when no fields are set, since each field adds at least a separator. The comment
    // is then the whole line.
    if (line.empty())
        line = Clean(entry->GetComment());
    vOutputLine(line, entry);
}

} // namespace Vorsk
