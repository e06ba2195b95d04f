#include <VorskCore/VorskCoreMessageIds.h>
#include <VorskCore/VorskDateTime.h>

#include "VorskDateTimeFormat.h"
#include "VorskTimeZone.h"

#include <Platform/Utf8.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <istream>
#include <iterator>
#include <limits>
#include <ostream>
#include <string_view>

namespace Vorsk {

VORSK_DEFINE_EXCEPTION(DateTimeInvalidException)

const std::string DateTime::ms_DefaultStringFormat = "%Y/%m/%d %H:%M:%S";
const std::u16string DateTime::ms_DefaultWStringFormat = u"%Y/%m/%d %H:%M:%S";

namespace {

constexpr std::int64_t MAX_SECONDS = std::numeric_limits<std::int32_t>::max();
constexpr int MIN_YEAR = 1970;
// The last year of the 32-bit range: only its first 19 days (up to
// 2038-01-19 03:14:07 UTC) can be held.
constexpr int LAST_YEAR = 2038;
// The last year every day of which can be held.
constexpr int LAST_WHOLE_YEAR = 2037;
// Every instant of this year, in any zone, lies past the 32-bit range:
// larger years are read as it, so that no field computation overflows.
constexpr int BEYOND_YEAR = 2039;

[[noreturn]] void ThrowInvalidDate()
{
    throw DateTimeInvalidException();
}

bool InRange(std::int64_t seconds)
{
    return seconds >= 0 && seconds <= MAX_SECONDS;
}

// The calendar fields of a valid value. Linux's time_t is 64-bit, so the
// designed 32-bit range is enforced here rather than by the C library.
std::tm Fields(std::int32_t seconds, bool utc)
{
    if (seconds < 0)
        ThrowInvalidDate();
    const std::time_t time = seconds;
    std::tm fields{};
    if (utc) {
        if (gmtime_r(&time, &fields) == nullptr)
            ThrowInvalidDate();
    } else {
        // localtime_r need not look at TZ again: keep it current.
        RefreshTimeZone();
        if (localtime_r(&time, &fields) == nullptr)
            ThrowInvalidDate();
    }
    return fields;
}

// The instant of local fields, daylight saving as in force at that date,
// in 64 bits: it may lie outside the valid range (-1 also when mktime
// refuses the fields).
std::int64_t LocalInstant(std::tm fields)
{
    fields.tm_isdst = -1;
    return std::int64_t(std::mktime(&fields));
}

// The instant of local fields; -1 when it falls outside the valid range.
std::int32_t FromLocalFields(const std::tm& fields)
{
    const std::int64_t time = LocalInstant(fields);
    return InRange(time) ? static_cast<std::int32_t>(time) : -1;
}

// The local fields with the year a year setter asks for. Years below 1970
// become 1970. Later years are kept as far as the value can hold the date:
// 2038 (or more) stays 2038 while the date lies in its first days, up to
// 2038-01-19 03:14:07 UTC, and becomes 2037 when it lies past them.
std::tm WithClampedYear(std::tm fields, int year)
{
    fields.tm_year = std::clamp(year, MIN_YEAR, LAST_YEAR) - 1900;
    if (fields.tm_year + 1900 == LAST_YEAR && LocalInstant(fields) > MAX_SECONDS)
        fields.tm_year = LAST_WHOLE_YEAR - 1900;
    return fields;
}

// field + delta, or nothing when the sum leaves int.
bool AddToField(int& field, std::int64_t delta)
{
    const std::int64_t sum = std::int64_t(field) + delta;
    if (sum < std::numeric_limits<int>::min() || sum > std::numeric_limits<int>::max())
        return false;
    field = static_cast<int>(sum);
    return true;
}

std::int32_t FromFields(int year, int month, int day, int hour, int minute, int second, bool isUTC)
{
    if (month < 0 || month >= 12 || day < 1 || day >= 32 || hour < 0 || hour >= 24 || minute < 0 || minute >= 60 ||
        second < 0 || second >= 60)
        ThrowInvalidDate();
    std::tm fields{};
    // Years before 1970 are read as 1970; every date the value can hold is
    // itself, January 2038 up to the 19th included.
    fields.tm_year = std::clamp(year, MIN_YEAR, BEYOND_YEAR) - 1900;
    fields.tm_mon = month;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    fields.tm_isdst = -1;
    // UTC fields are read as UTC directly: converting them as local time and
    // shifting by the zone's offset would use the offset of the wrong date.
    std::int64_t value = isUTC ? std::int64_t(timegm(&fields)) : LocalInstant(fields);
    // Only a date past the largest value is clamped, to the largest value.
    if (value > MAX_SECONDS)
        value = MAX_SECONDS;
    if (!InRange(value))
        ThrowInvalidDate();
    return static_cast<std::int32_t>(value);
}

Platform::SYSTEMTIME ToSystemTime(const std::tm& fields)
{
    Platform::SYSTEMTIME time{};
    time.wYear = static_cast<std::uint16_t>(fields.tm_year + 1900);
    time.wMonth = static_cast<std::uint16_t>(fields.tm_mon + 1);
    time.wDayOfWeek = static_cast<std::uint16_t>(fields.tm_wday);
    time.wDay = static_cast<std::uint16_t>(fields.tm_mday);
    time.wHour = static_cast<std::uint16_t>(fields.tm_hour);
    time.wMinute = static_cast<std::uint16_t>(fields.tm_min);
    time.wSecond = static_cast<std::uint16_t>(fields.tm_sec);
    return time;
}

Platform::FILETIME ToFileTime(const std::tm& fields)
{
    const Platform::SYSTEMTIME time = ToSystemTime(fields);
    Platform::FILETIME result{};
    if (!Platform::SystemTimeToFileTime(&time, &result))
        ThrowInvalidDate();
    return result;
}

double ToVariantTime(const std::tm& fields)
{
    const Platform::SYSTEMTIME time = ToSystemTime(fields);
    double result = 0.0;
    if (!Platform::SystemTimeToVariantTime(&time, &result))
        return 0.0;
    return result;
}

// strftime into 128 characters; empty when the result does not fit.
std::string Format(const std::tm& fields, const std::string& format)
{
    char buffer[128];
    const std::size_t length = format.empty() ? 0 : std::strftime(buffer, sizeof buffer, format.c_str(), &fields);
    return std::string(buffer, length);
}

// The wide form keeps the same limit of 127 characters, counted in UTF-16
// units; the narrow buffer leaves room for multi-byte characters.
std::u16string WFormat(const std::tm& fields, const std::u16string& format)
{
    if (format.empty())
        return std::u16string();
    const std::string narrowFormat = Platform::NarrowToUtf8(format);
    char buffer[128 * 4];
    const std::size_t length = std::strftime(buffer, sizeof buffer, narrowFormat.c_str(), &fields);
    std::u16string result = Platform::WidenUtf8(std::string_view(buffer, length));
    if (result.size() > 127)
        result.clear();
    return result;
}

// ---- The zone table ----------------------------------------------------------

struct Zone {
    std::string_view name;
    float hours;
};

// Zone names (case-sensitive) and their offsets east of UTC.
constexpr Zone ZONES[] = {
    {"+1300", 13}, {"NZDT", 13},
    {"+1200", 12}, {"M", 12}, {"IDLE", 12}, {"NZST", 12}, {"NZT", 12},
    {"+1100", 11}, {"L", 11}, {"AESST", 11},
    {"ACSST", 10.5f}, {"CADT", 10.5f}, {"SADT", 10.5f},
    {"+1000", 10}, {"K", 10}, {"AEST", 10}, {"EAST", 10}, {"LIGT", 10},
    {"ACST", 9.5f}, {"CAST", 9.5f}, {"SAT", 9.5f},
    {"+0900", 9}, {"I", 9}, {"AWSST", 9}, {"JST", 9}, {"KST", 9}, {"WDT", 9},
    {"MT", 8.5f},
    {"+0800", 8}, {"H", 8}, {"AWST", 8}, {"CCT", 8}, {"WADT", 8}, {"WST", 8},
    {"JT", 7.5f},
    {"+0700", 7}, {"G", 7}, {"WAST", 7},
    {"+0600", 6}, {"F", 6},
    {"+0500", 5}, {"E", 5},
    {"+0400", 4}, {"D", 4},
    {"IT", 3.5f},
    {"+0300", 3}, {"C", 3}, {"BT", 3}, {"EETDST", 3}, {"GST", 3},
    {"+0200", 2}, {"B", 2}, {"CETDST", 2}, {"EET", 2}, {"FWT", 2}, {"IST", 2}, {"MEST", 2}, {"METDST", 2},
    {"SST", 2},
    {"+0100", 1}, {"A", 1}, {"BST", 1}, {"CET", 1}, {"DNT", 1}, {"DST", 1}, {"FST", 1}, {"MET", 1}, {"MEWT", 1},
    {"MEZ", 1}, {"NOR", 1}, {"SET", 1}, {"SWT", 1}, {"WETDST", 1},
    {"+0000", 0}, {"Z", 0}, {"UT", 0}, {"UTC", 0}, {"GMT", 0}, {"WET", 0},
    {"-0100", -1}, {"N", -1}, {"WAT", -1},
    {"-0200", -2}, {"O", -2},
    {"NDT", -2.5f},
    {"-0300", -3}, {"P", -3}, {"ADT", -3},
    {"NFT", -3.5f}, {"NST", -3.5f},
    {"-0400", -4}, {"Q", -4}, {"AST", -4}, {"EDT", -4}, {"ZP4", -4},
    {"-0500", -5}, {"R", -5}, {"CDT", -5}, {"EST", -5}, {"ZP5", -5},
    {"-0600", -6}, {"S", -6}, {"CST", -6}, {"MDT", -6}, {"ZP6", -6},
    {"-0700", -7}, {"T", -7}, {"MST", -7}, {"PDT", -7},
    {"-0800", -8}, {"U", -8}, {"PST", -8}, {"YDT", -8},
    {"-0900", -9}, {"V", -9}, {"HDT", -9}, {"YST", -9},
    {"-1000", -10}, {"W", -10}, {"HST", -10}, {"BDT", -10}, {"AHST", -10}, {"CAT", -10},
    {"-1100", -11}, {"X", -11}, {"NT", -11},
    {"-1200", -12}, {"Y", -12}, {"IDLW", -12},
};

static_assert(std::size(ZONES) == 129);

const Zone* FindZone(std::string_view name)
{
    for (const Zone& zone : ZONES)
        if (zone.name == name)
            return &zone;
    return nullptr;
}

// ---- Reading fields ------------------------------------------------------------

// sscanf's reading of a decimal number of at most `width` digits: leading
// white space and a sign accepted. False when no number stands there.
bool ScanNumber(const char* at, int width, int& value)
{
    switch (width) {
    case 1:
        return std::sscanf(at, "%1d", &value) == 1;
    case 2:
        return std::sscanf(at, "%2d", &value) == 1;
    default:
        return std::sscanf(at, "%4d", &value) == 1;
    }
}

constexpr std::string_view MONTH_NAMES[12] = {"jan", "feb", "mar", "apr", "may", "jun",
                                              "jul", "aug", "sep", "oct", "nov", "dec"};

char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsBlank(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

} // namespace

// ---- Construction ------------------------------------------------------------------

DateTime::DateTime(int year, int month, int day, int hour, int minute, int second, bool isUTC)
    : m_Seconds(FromFields(year, month, day, hour, minute, second, isUTC))
{
}

DateTime::DateTime(const Platform::SYSTEMTIME& time, bool isUTC)
    : DateTime(time.wYear, time.wMonth - 1, time.wDay, time.wHour, time.wMinute, time.wSecond, isUTC)
{
}

DateTime::DateTime(const Platform::FILETIME& time)
{
    FileTimeToUnixTime(time, &m_Seconds);
}

DateTime::DateTime(double oleDate)
{
    Platform::SYSTEMTIME time;
    if (Platform::VariantTimeToSystemTime(oleDate, &time))
        m_Seconds = FromFields(time.wYear, time.wMonth - 1, time.wDay, time.wHour, time.wMinute, time.wSecond, false);
}

DateTime::DateTime(const std::string& text, const std::string& format) : m_Seconds(-1)
{
    if (!format.empty()) {
        Parse(text, format);
        return;
    }
    std::string derived;
    if (!DateTimeGrammar::DeriveFormat(text, derived))
        ThrowInvalidDate();
    Parse(text, derived);
}

DateTime DateTime::GetCurrentDateTime()
{
    return DateTime(static_cast<std::int32_t>(std::time(nullptr)));
}

void FileTimeToUnixTime(const Platform::FILETIME& time, std::int32_t* seconds)
{
    const std::uint64_t units = (std::uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    *seconds = static_cast<std::int32_t>(static_cast<std::uint32_t>((units - Platform::FILETIME_UNIX_EPOCH) / 10000000ULL));
}

// ---- Parsing ------------------------------------------------------------------------

void DateTime::Parse(const std::string& text, const std::string& format)
{
    std::tm fields{};
    fields.tm_mday = 1;
    fields.tm_isdst = -1;
    float zoneHours = 0.0f;
    bool zoneSeen = false;
    enum class Marker { NONE, AM, PM } marker = Marker::NONE;

    // Only blanks (32) are skipped; a text of blanks only is read from its start.
    std::size_t position = text.find_first_not_of(' ');
    if (position == std::string::npos)
        position = 0;
    const auto advance = [&](std::size_t count) { position = std::min(position + count, text.size()); };
    // 2 when the second character is a digit, else 1.
    const auto numberWidth = [&]() -> std::size_t {
        return position + 1 < text.size() && IsDigit(text[position + 1]) ? 2 : 1;
    };

    std::size_t i = 0;
    while (i < format.size() && position < text.size()) {
        if (format[i] != '%' || i + 1 >= format.size()) {
            // Separators are stepped over, not matched.
            advance(1);
            ++i;
            continue;
        }
        const char directive = format[i + 1];
        i += 2;
        const char* at = text.c_str() + position;
        int n;
        switch (directive) {
        case '%':
            advance(1);
            break;
        case 'Y':
            if (ScanNumber(at, 4, n))
                fields.tm_year = n - 1900;
            advance(4);
            break;
        case 'y':
            if (ScanNumber(at, 2, n))
                fields.tm_year = n < 70 ? n + 100 : n;
            advance(2);
            break;
        case 'm': {
            const std::size_t width = numberWidth();
            if (ScanNumber(at, 2, n))
                fields.tm_mon = n - 1;
            advance(width);
            break;
        }
        case 'o': {
            if (text.size() - position < 3)
                ThrowInvalidDate();
            std::string name(at, 3);
            std::transform(name.begin(), name.end(), name.begin(), LowerAscii);
            const auto* found = std::find(std::begin(MONTH_NAMES), std::end(MONTH_NAMES), name);
            if (found == std::end(MONTH_NAMES))
                ThrowInvalidDate();
            fields.tm_mon = static_cast<int>(found - std::begin(MONTH_NAMES));
            advance(3);
            break;
        }
        case 'd': {
            const std::size_t width = numberWidth();
            if (ScanNumber(at, 2, n))
                fields.tm_mday = n;
            advance(width);
            break;
        }
        case 'D':
            if (ScanNumber(at, 1, n))
                fields.tm_mday = n;
            advance(1);
            break;
        case 'H': {
            const std::size_t width = numberWidth();
            if (ScanNumber(at, 2, n))
                fields.tm_hour = n;
            advance(width);
            break;
        }
        case 'h':
            if (ScanNumber(at, 1, n))
                fields.tm_hour = n;
            advance(1);
            break;
        case 'M':
            if (ScanNumber(at, 2, n))
                fields.tm_min = n;
            advance(2);
            break;
        case 'S':
            if (ScanNumber(at, 2, n))
                fields.tm_sec = n;
            advance(2);
            break;
        case 'p':
            if (text.size() - position >= 2) {
                const std::string marked{LowerAscii(at[0]), LowerAscii(at[1])};
                if (marked == "am" || marked == "pm") {
                    marker = marked == "am" ? Marker::AM : Marker::PM;
                    advance(2);
                }
            }
            break;
        case 'G': {
            std::size_t start = position;
            while (start < text.size() && IsBlank(text[start]))
                ++start;
            std::size_t end = start;
            while (end < text.size() && !IsBlank(text[end]))
                ++end;
            if (const Zone* zone = FindZone(std::string_view(text).substr(start, end - start))) {
                zoneHours += zone->hours;
                zoneSeen = true;
                advance(end - start);
            }
            break;
        }
        default:
            break;
        }
    }

    // The 12-hour clock: 12am is midnight, 12pm noon, pm adds 12 hours to 1..11.
    if (marker == Marker::PM && fields.tm_hour >= 1 && fields.tm_hour <= 11)
        fields.tm_hour += 12;
    else if (marker == Marker::AM && fields.tm_hour == 12)
        fields.tm_hour = 0;

    // A time with a zone is an instant in that zone; one without is local
    // time, with the daylight saving in force at that date.
    std::int64_t value;
    if (zoneSeen)
        value = std::int64_t(timegm(&fields)) - static_cast<std::int64_t>(zoneHours * 3600.0f);
    else
        value = FromLocalFields(fields);
    if (!InRange(value))
        throw DateTimeInvalidException(VORSK_MESSAGE(CoreMessages::MODULE, CoreMessages::INVALID_DATE_TIME, text));
    m_Seconds = static_cast<std::int32_t>(value);
}

// ---- Fields --------------------------------------------------------------------------

int DateTime::UTCYear() const { return Fields(m_Seconds, true).tm_year + 1900; }
int DateTime::UTCYearDay() const { return Fields(m_Seconds, true).tm_yday; }
int DateTime::UTCMonth() const { return Fields(m_Seconds, true).tm_mon; }
int DateTime::UTCMonthDay() const { return Fields(m_Seconds, true).tm_mday; }
int DateTime::UTCWeekDay() const { return Fields(m_Seconds, true).tm_wday; }
int DateTime::UTCHour() const { return Fields(m_Seconds, true).tm_hour; }
int DateTime::UTCMin() const { return Fields(m_Seconds, true).tm_min; }
int DateTime::UTCSec() const { return Fields(m_Seconds, true).tm_sec; }
int DateTime::LocalYear() const { return Fields(m_Seconds, false).tm_year + 1900; }
int DateTime::LocalYearDay() const { return Fields(m_Seconds, false).tm_yday; }
int DateTime::LocalMonth() const { return Fields(m_Seconds, false).tm_mon; }
int DateTime::LocalMonthDay() const { return Fields(m_Seconds, false).tm_mday; }
int DateTime::LocalWeekDay() const { return Fields(m_Seconds, false).tm_wday; }
int DateTime::LocalHour() const { return Fields(m_Seconds, false).tm_hour; }
int DateTime::LocalMin() const { return Fields(m_Seconds, false).tm_min; }
int DateTime::LocalSec() const { return Fields(m_Seconds, false).tm_sec; }

int DateTime::UTCYearMonthDay() const
{
    const std::tm fields = Fields(m_Seconds, true);
    return (fields.tm_year + 1900) * 10000 + (fields.tm_mon + 1) * 100 + fields.tm_mday;
}

int DateTime::LocalYearMonthDay() const
{
    const std::tm fields = Fields(m_Seconds, false);
    return (fields.tm_year + 1900) * 10000 + (fields.tm_mon + 1) * 100 + fields.tm_mday;
}

bool DateTime::IsValid() const
{
    return m_Seconds >= 0;
}

bool DateTime::IsDST() const
{
    return Fields(m_Seconds, false).tm_isdst == 1;
}

// ---- Local setters ---------------------------------------------------------------------

void DateTime::LocalYear(int year)
{
    m_Seconds = FromLocalFields(WithClampedYear(Fields(m_Seconds, false), year));
}

void DateTime::LocalYearDay(int yearDay)
{
    std::tm fields = Fields(m_Seconds, false);
    m_Seconds = AddToField(fields.tm_mday, std::int64_t(yearDay) - fields.tm_yday) ? FromLocalFields(fields) : -1;
}

void DateTime::LocalMonth(int month)
{
    std::tm fields = Fields(m_Seconds, false);
    fields.tm_mon = month;
    m_Seconds = FromLocalFields(fields);
}

void DateTime::LocalMonthDay(int day)
{
    std::tm fields = Fields(m_Seconds, false);
    fields.tm_mday = day;
    m_Seconds = FromLocalFields(fields);
}

void DateTime::LocalHour(int hour)
{
    std::tm fields = Fields(m_Seconds, false);
    fields.tm_hour = hour;
    m_Seconds = FromLocalFields(fields);
}

void DateTime::LocalMin(int minute)
{
    std::tm fields = Fields(m_Seconds, false);
    fields.tm_min = minute;
    m_Seconds = FromLocalFields(fields);
}

void DateTime::LocalSec(int second)
{
    std::tm fields = Fields(m_Seconds, false);
    fields.tm_sec = second;
    m_Seconds = FromLocalFields(fields);
}

void DateTime::SetLocalDate(int year, int month, int day)
{
    std::tm fields = Fields(m_Seconds, false);
    fields.tm_mon = month;
    fields.tm_mday = day;
    m_Seconds = FromLocalFields(WithClampedYear(fields, year));
}

void DateTime::SetLocalTime(int hour, int minute, int second)
{
    std::tm fields = Fields(m_Seconds, false);
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    m_Seconds = FromLocalFields(fields);
}

void DateTime::LocalWeekDay(int weekDay)
{
    *this += static_cast<std::int32_t>((std::int64_t(weekDay) - LocalWeekDay()) * 86400);
}

// ---- Conversions out -----------------------------------------------------------------------

std::string DateTime::AsStringUTC(const std::string& format) const
{
    return Format(Fields(m_Seconds, true), format);
}

std::string DateTime::AsStringLocal(const std::string& format) const
{
    return Format(Fields(m_Seconds, false), format);
}

std::u16string DateTime::AsWStringUTC(const std::u16string& format) const
{
    return WFormat(Fields(m_Seconds, true), format);
}

std::u16string DateTime::AsWStringLocal(const std::u16string& format) const
{
    return WFormat(Fields(m_Seconds, false), format);
}

Platform::FILETIME DateTime::AsFileTimeUTC() const
{
    return ToFileTime(Fields(m_Seconds, true));
}

Platform::FILETIME DateTime::AsFileTimeLocal() const
{
    return ToFileTime(Fields(m_Seconds, false));
}

Platform::SYSTEMTIME DateTime::AsSystemTimeUTC() const
{
    return ToSystemTime(Fields(m_Seconds, true));
}

Platform::SYSTEMTIME DateTime::AsSystemTimeLocal() const
{
    return ToSystemTime(Fields(m_Seconds, false));
}

double DateTime::AsVariantTimeUTC() const
{
    return ToVariantTime(Fields(m_Seconds, true));
}

double DateTime::AsVariantTimeLocal() const
{
    return ToVariantTime(Fields(m_Seconds, false));
}

// ---- Calendar arithmetic ----------------------------------------------------------------------

void DateTime::AddDelta(int amount, DateModifier unit)
{
    std::tm fields = Fields(m_Seconds, false);
    int* field = nullptr;
    switch (unit) {
    case SECONDS: field = &fields.tm_sec; break;
    case MINUTES: field = &fields.tm_min; break;
    case HOURS: field = &fields.tm_hour; break;
    case DAYS: field = &fields.tm_mday; break;
    case MONTHS: field = &fields.tm_mon; break;
    case YEARS: field = &fields.tm_year; break;
    }
    if (field == nullptr)
        return;
    m_Seconds = AddToField(*field, amount) ? FromLocalFields(fields) : -1;
    if (m_Seconds < 0)
        ThrowInvalidDate();
}

DateTime DateTime::GetLastMonthDay(const DateTime& date)
{
    std::tm fields = Fields(date.m_Seconds, false);
    // Day 0 of the next month is the last day of this one; normalising the
    // fields, rather than stepping back 86400 seconds, keeps the local time
    // of day across a change of daylight saving. December 2037 ends on its
    // 31st: January 2038 is reached through its day 0, which the value holds.
    ++fields.tm_mon;
    fields.tm_mday = 0;
    const std::int32_t value = FromLocalFields(fields);
    if (value < 0)
        ThrowInvalidDate();
    return DateTime(value);
}

// ---- Streams ------------------------------------------------------------------------------------

std::ostream& operator<<(std::ostream& stream, const DateTime& date)
{
    return stream << date.UTCTime();
}

std::wostream& operator<<(std::wostream& stream, const DateTime& date)
{
    return stream << date.UTCTime();
}

namespace {

template <class Stream>
Stream& ReadSeconds(Stream& stream, DateTime& date)
{
    long long seconds;
    if (stream >> seconds) {
        if (seconds < std::numeric_limits<std::int32_t>::min() || seconds > std::numeric_limits<std::int32_t>::max())
            stream.setstate(std::ios::failbit);
        else
            date.UTCTime(static_cast<std::int32_t>(seconds));
    }
    return stream;
}

} // namespace

std::istream& operator>>(std::istream& stream, DateTime& date)
{
    return ReadSeconds(stream, date);
}

std::wistream& operator>>(std::wistream& stream, DateTime& date)
{
    return ReadSeconds(stream, date);
}

BinaryStream& operator<<(BinaryStream& stream, const DateTime& date)
{
    return stream << date.UTCTime();
}

BinaryStream& operator>>(BinaryStream& stream, DateTime& date)
{
    std::int32_t seconds;
    stream >> seconds;
    date.UTCTime(seconds);
    return stream;
}

} // namespace Vorsk
