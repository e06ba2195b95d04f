#include <VorskCore/VorskLogFileReader.h>

#include <VorskBase/VorskHandle.h>
#include <VorskCharset/VorskConvert.h>
#include <VorskCore/VorskBaseLog.h>
#include <VorskCore/VorskLogEntry.h>

#include <Platform/Utf8.h>

#include <dirent.h>

#include <algorithm>
#include <charconv>
#include <limits>

namespace Vorsk {

namespace {

// The invented date that lets a time column be read as a date-time; only
// its time of day reaches the entry.
const char TIME_BASE_DATE[] = "1980-03-11 ";
// " G" steps over two characters without reading them, so the time-zone
// text appended to a column never changes the result.
const char DATE_COLUMN_FORMAT[] = "%Y-%m-%d G";
const char TIME_COLUMN_FORMAT[] = "%Y:%m:%d %H:%M:%S G";
const char DAY_FILE_FORMAT[] = "%Y-%m-%d";

bool StartsWith(const std::u16string& text, const std::u16string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The local day of a date as yyyymmdd; a date before 1970 gives a day
// before every other.
std::int32_t LocalDay(const DateTime& date)
{
    if (!date.IsValid())
        return std::numeric_limits<std::int32_t>::min();
    return date.LocalYearMonthDay();
}

std::u16string Unescaped(std::u16string value)
{
    std::replace(value.begin(), value.end(), BaseLog::FIELD_REPLACEMENT[0], BaseLog::FIELD_SEPARATOR[0]);
    return value;
}

// As the C library's atof reads a number, in the C locale whatever the
// process's locale: leading blanks and a '+' are skipped, trailing text is
// ignored, and no number gives 0.
double ReadDouble(const std::string& text)
{
    std::size_t start = text.find_first_not_of(" \t\n\v\f\r");
    if (start == std::string::npos)
        return 0.0;
    if (text[start] == '+')
        ++start;
    double value = 0.0;
    const auto result = std::from_chars(text.data() + start, text.data() + text.size(), value);
    return result.ec == std::errc() ? value : 0.0;
}

} // namespace

LogFileReader::LogFileReader(const std::string& fileName, const DateTime& from, const DateTime& to, bool dated)
    : m_From(from), m_To(to)
{
    if (dated)
        QueueDatedFiles(fileName);
    m_Files.push_back(fileName);
    m_Next = ReadNextEntry();
}

LogFileReader::~LogFileReader() = default;

void LogFileReader::QueueDatedFiles(const std::string& fileName)
{
    const std::size_t slash = fileName.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    std::size_t dot = fileName.rfind('.');
    if (dot == std::string::npos || dot < nameStart)
        dot = fileName.size();
    const std::string folder = fileName.substr(0, nameStart);
    const std::string prefix = fileName.substr(nameStart, dot - nameStart) + '_';
    const std::string extension = fileName.substr(dot);

    const FindHandle listing(::opendir(folder.empty() ? "." : folder.c_str()));
    if (!listing.IsValid())
        return;
    const std::int32_t fromDay = LocalDay(m_From);
    const std::int32_t toDay = LocalDay(m_To);
    std::vector<std::string> names;
    while (const dirent* found = ::readdir(listing.Get())) {
        const std::string name = found->d_name;
        if (name.size() < prefix.size() + extension.size() || name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - extension.size(), extension.size(), extension) != 0)
            continue;
        const std::string dateText = name.substr(prefix.size(), name.size() - prefix.size() - extension.size());
        std::int32_t day;
        try {
            day = DateTime(dateText, DAY_FILE_FORMAT).LocalYearMonthDay();
        } catch (const DateTimeInvalidException&) {
            // Not a day file of this log ("Queries_old.log"): not ours to read.
            continue;
        }
        if (day >= fromDay && day <= toDay)
            names.push_back(folder + name);
    }
    // The names share their beginning, so byte order is date order.
    std::sort(names.begin(), names.end());
    m_Files.insert(m_Files.end(), names.begin(), names.end());
}

SmartPtr<LogEntryCallInterface> LogFileReader::ReadNext()
{
    SmartPtr<LogEntryCallInterface> next = m_Next;
    // When reading ahead throws, m_Next still holds this call's entry.
    m_Next = ReadNextEntry();
    return next;
}

SmartPtr<LogEntryCallInterface> LogFileReader::ReadNextEntry()
{
    std::string bytes;
    std::u16string line;
    for (;;) {
        if (!m_Input.is_open()) {
            if (m_Files.empty())
                return SmartPtr<LogEntryCallInterface>();
            m_Input.clear();
            m_Input.open(m_Files.front(), std::ios::in | std::ios::binary);
            m_Files.pop_front();
            if (!m_Input.is_open())
                continue;
        }
        if (!std::getline(m_Input, bytes)) {
            m_Input.close();
            continue;
        }
        if (m_Input.eof()) {
            // A last line without a line feed still counts.
            m_Input.close();
        } else if (!bytes.empty() && bytes.back() == '\r') {
            bytes.pop_back();
        }
        line.clear();
        VorskCharset::Conv::ConvertToWide(CHARSET_CP1252, bytes, line);

        if (StartsWith(line, BaseLog::HEADER_TIMEZONE)) {
            m_TimeZone = line.substr(BaseLog::HEADER_TIMEZONE.size());
            const std::size_t colon = m_TimeZone.find(u':');
            if (colon != std::u16string::npos)
                m_TimeZone.erase(colon, 1);
        } else if (StartsWith(line, BaseLog::HEADER_FIELDS)) {
            m_FieldNames.clear();
            std::u16string piece;
            for (std::size_t i = BaseLog::HEADER_FIELDS.size(); i <= line.size(); ++i) {
                if (i == line.size() || line[i] == BaseLog::FIELD_SEPARATOR[0] || line[i] == u' ') {
                    if (!piece.empty())
                        m_FieldNames.push_back(std::move(piece));
                    piece.clear();
                } else {
                    piece += line[i];
                }
            }
        } else if (!line.empty() && line[0] != BaseLog::HEADER_PREFIX) {
            SmartPtr<LogEntryCallInterface> entry = ParseEntryLine(line);
            const DateTime date = entry->GetDateTime();
            if (m_From <= date && date <= m_To)
                return entry;
        }
    }
}

SmartPtr<LogEntryCallInterface> LogFileReader::ParseEntryLine(const std::u16string& line)
{
    std::vector<std::u16string> pieces;
    std::size_t start = 0;
    for (std::size_t bar = line.find(BaseLog::FIELD_SEPARATOR[0]); bar != std::u16string::npos;
         bar = line.find(BaseLog::FIELD_SEPARATOR[0], start)) {
        pieces.push_back(line.substr(start, bar - start));
        start = bar + 1;
    }
    if (start < line.size())
        pieces.push_back(line.substr(start));

    SmartPtr<LogEntryCallInterface> entry(new LogEntry());
    const std::size_t count = std::min(pieces.size(), m_FieldNames.size());
    for (std::size_t i = 0; i < count; ++i) {
        const std::u16string& name = m_FieldNames[i];
        const std::u16string& value = pieces[i];
        if (name == LogEntryCallInterface::FIELD_SEVERITY) {
            entry->SetSeverity(StringToSeverity(value));
        } else if (name == LogEntryCallInterface::FIELD_DATE) {
            const DateTime read(Platform::NarrowToUtf8(value + m_TimeZone), DATE_COLUMN_FORMAT);
            DateTime date = entry->GetDateTime();
            date.SetLocalDate(read.LocalYear(), read.LocalMonth(), read.LocalMonthDay());
            entry->SetDateTime(date);
        } else if (name == LogEntryCallInterface::FIELD_TIME) {
            const DateTime read(TIME_BASE_DATE + Platform::NarrowToUtf8(value + m_TimeZone), TIME_COLUMN_FORMAT);
            DateTime date = entry->GetDateTime();
            date.SetLocalTime(read.LocalHour(), read.LocalMin(), read.LocalSec());
            entry->SetDateTime(date);
        } else if (name == LogEntryCallInterface::FIELD_DURATION) {
            entry->SetDuration(ReadDouble(Platform::NarrowToUtf8(value)));
        } else if (name == LogEntryCallInterface::FIELD_COMMENT) {
            entry->SetComment(Unescaped(value));
        } else {
            entry->SetField(name, Unescaped(value));
        }
    }
    return entry;
}

LogEntryCallInterface::EntrySeverities LogFileReader::StringToSeverity(const std::u16string& text)
{
    static const std::u16string* const NAMES[] = {
        &LogEntryCallInterface::NAME_NORMAL,  &LogEntryCallInterface::NAME_IMPORTANT, &LogEntryCallInterface::NAME_WARNING,
        &LogEntryCallInterface::NAME_AN_ERROR, &LogEntryCallInterface::NAME_FATAL,
    };
    for (std::size_t i = 0; i < std::size(NAMES); ++i) {
        if (text == *NAMES[i])
            return static_cast<LogEntryCallInterface::EntrySeverities>(i);
    }
    return static_cast<LogEntryCallInterface::EntrySeverities>(std::size(NAMES));
}

} // namespace Vorsk
