#include <Pavex/PavexClasses.h>
#include <Pavex/TimeUtils.h>

#include <langinfo.h>

#include <cmath>
#include <ctime>

namespace Pavex {

namespace TimeUtilsDetail {

// Bounds a chain of formats that name each other (a short date format that
// names the long date format that names the short one, ...): each
// expansion restarts the format, so without a bound such a chain never ends.
constexpr int MAX_EXPANSIONS = 32;

char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsLetterOrHigh(char c)
{
    const unsigned char u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u >= 128;
}

bool SameTextAt(std::string_view text, std::size_t position, std::string_view part)
{
    if (position > text.size() || text.size() - position < part.size())
        return false;
    for (std::size_t i = 0; i < part.size(); ++i)
        if (Lower(text[position + i]) != Lower(part[i]))
            return false;
    return true;
}

bool ContainsText(std::string_view text, std::string_view part)
{
    for (std::size_t i = 0; i + part.size() <= text.size(); ++i)
        if (SameTextAt(text, i, part))
            return true;
    return false;
}

bool ContainsExact(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

[[noreturn]] void Fail(const char* message)
{
    throw EConvertError(message);
}

bool IsLeapYear(std::int32_t year)
{
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

std::int32_t DaysInMonth(std::int32_t year, std::int32_t month)
{
    static const std::int32_t DAYS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : DAYS[month - 1];
}

// The day's number, 0001-01-01 being day 1.
std::int64_t DayNumber(std::int32_t year, std::int32_t month, std::int32_t day)
{
    const std::int64_t y = year - 1;
    std::int64_t days = y * 365 + y / 4 - y / 100 + y / 400;
    for (std::int32_t m = 1; m < month; ++m)
        days += DaysInMonth(year, m);
    return days + day;
}

// The number of 1899-12-30.
constexpr std::int64_t DELTA = 693594;

class Parser {
public:
    Parser(std::string_view value, std::string_view format, const std::vector<std::string>& monthNames,
           const std::vector<std::string>& designators, const TTimeLocaleSettings& locale)
        : m_Value(value), m_Format(format), m_MonthNames(monthNames), m_Locale(locale)
    {
        if (designators.size() == 2) {
            m_Morning = designators[0];
            m_Afternoon = designators[1];
        } else {
            m_Morning = locale.TimeAMString.empty() ? "AM" : locale.TimeAMString;
            m_Afternoon = locale.TimePMString.empty() ? "PM" : locale.TimePMString;
        }
    }

    TDateTime Run(bool convertGMT)
    {
        while (m_FormatPos < m_Format.size())
            Step();
        if (m_MinutePending)
            ReadNumber(m_Minute);
        return Complete(convertGMT);
    }

private:
    char FormatChar() const { return m_FormatPos < m_Format.size() ? Lower(m_Format[m_FormatPos]) : '\0'; }
    bool ValueEnd() const { return m_ValuePos >= m_Value.size(); }

    void ReadNumber(std::int32_t& field)
    {
        while (!ValueEnd() && !IsDigit(m_Value[m_ValuePos]))
            ++m_ValuePos;
        if (ValueEnd())
            return;
        std::int64_t number = 0;
        while (!ValueEnd() && IsDigit(m_Value[m_ValuePos])) {
            // Saturates: a field this large is out of range in any case.
            if (number < 1000000000)
                number = number * 10 + (m_Value[m_ValuePos] - '0');
            ++m_ValuePos;
        }
        field = static_cast<std::int32_t>(number);
    }

    void SkipSeparators()
    {
        while (!ValueEnd() && !IsDigit(m_Value[m_ValuePos]) && !IsLetterOrHigh(m_Value[m_ValuePos]))
            ++m_ValuePos;
    }

    void SkipLetters()
    {
        while (!ValueEnd() && IsLetterOrHigh(m_Value[m_ValuePos]))
            ++m_ValuePos;
    }

    std::string_view ReadWord()
    {
        SkipSeparators();
        const std::size_t start = m_ValuePos;
        SkipLetters();
        return m_Value.substr(start, m_ValuePos - start);
    }

    std::size_t CountRun(char letter)
    {
        std::size_t count = 0;
        while (FormatChar() == letter && m_FormatPos < m_Format.size()) {
            ++count;
            ++m_FormatPos;
        }
        return count;
    }

    // The format becomes `head` + " " + what follows the cursor, read from
    // its beginning.
    void Expand(const std::string& head)
    {
        if (++m_Expansions > MAX_EXPANSIONS)
            Fail("Date and time formats refer to each other without end");
        m_Format = head + " " + m_Format.substr(m_FormatPos);
        m_FormatPos = 0;
    }

    bool DesignatorAt(const std::string& designator)
    {
        if (designator.empty() || !SameTextAt(m_Value, m_ValuePos, designator))
            return false;
        m_ValuePos += designator.size();
        return true;
    }

    void Step()
    {
        const char c = FormatChar();
        if (c == 'c') {
            ++m_FormatPos;
            if (ContainsText(m_Locale.ShortDateFormat, "c"))
                Fail("ShortDateFormat refers to itself: \"C\" token found in format");
            if (ContainsText(m_Locale.LongTimeFormat, "c"))
                Fail("LongTimeFormat refers to itself: \"C\" token found in format");
            Expand(m_Locale.ShortDateFormat + " " + m_Locale.LongTimeFormat);
            m_AfterHour = false;
        } else if (c == 'd') {
            const std::size_t n = CountRun('d');
            if (n <= 2) {
                ReadNumber(m_Day);
            } else if (n <= 4) {
                SkipLetters();
            } else if (n == 5) {
                if (ContainsExact(m_Locale.ShortDateFormat, "DDDDD") || ContainsExact(m_Locale.ShortDateFormat, "ddddd"))
                    Fail("ShortDateFormat refers to itself: \"DDDDD\" token found in format");
                Expand(m_Locale.ShortDateFormat);
            } else if (n == 6) {
                if (ContainsExact(m_Locale.LongDateFormat, "DDDDDD") || ContainsExact(m_Locale.LongDateFormat, "dddddd"))
                    Fail("LongDateFormat refers to itself: \"DDDDDD\" token found in format");
                Expand(m_Locale.LongDateFormat);
            }
            m_AfterHour = false;
        } else if (c == 'm' && !m_MinutePending) {
            if (m_AfterHour) {
                m_MinutePending = true;
                CountRun('m');
            } else {
                const std::size_t n = CountRun('m');
                if (n <= 2) {
                    ReadNumber(m_Month);
                } else {
                    const std::string_view word = ReadWord();
                    for (std::size_t i = 0; i < m_MonthNames.size(); ++i)
                        if (m_MonthNames[i].size() == word.size() && SameTextAt(word, 0, m_MonthNames[i])) {
                            m_Month = static_cast<std::int32_t>(i + 1);
                            break;
                        }
                }
            }
            m_AfterHour = false;
        } else if (c == 'y') {
            const std::size_t n = CountRun('y');
            m_TwoDigitYear = n == 2;
            ReadNumber(m_Year);
            m_AfterHour = false;
        } else if (c == 'a') {
            if (SameTextAt(m_Format, m_FormatPos, "am/pm") || SameTextAt(m_Format, m_FormatPos, "ampm")) {
                m_FormatPos += SameTextAt(m_Format, m_FormatPos, "am/pm") ? 5 : 4;
                if (DesignatorAt(m_Morning))
                    m_MorningFound = true;
                else if (DesignatorAt(m_Afternoon))
                    m_AfternoonFound = true;
            } else if (SameTextAt(m_Format, m_FormatPos, "a/p")) {
                m_FormatPos += 3;
                if (!ValueEnd()) {
                    const char v = Lower(m_Value[m_ValuePos]);
                    if (v == 'a') {
                        m_MorningFound = true;
                        ++m_ValuePos;
                    } else if (v == 'p') {
                        m_AfternoonFound = true;
                        ++m_ValuePos;
                    }
                }
            } else {
                ++m_FormatPos;
            }
        } else if (c == 'h') {
            CountRun('h');
            ReadNumber(m_Hour);
            m_AfterHour = true;
        } else if (c == 'n' || m_MinutePending) {
            if (!m_MinutePending)
                CountRun('n');
            m_MinutePending = false;
            ReadNumber(m_Minute);
            m_AfterHour = false;
        } else if (c == 's') {
            CountRun('s');
            ReadNumber(m_Second);
            m_AfterHour = false;
        } else if (c == 'z') {
            CountRun('z');
            ReadNumber(m_Millisecond);
            m_AfterHour = false;
        } else if (c == 't') {
            const std::size_t n = CountRun('t');
            if (n == 1) {
                if (ContainsText(m_Locale.ShortTimeFormat, "t"))
                    Fail("ShortTimeFormat refers to itself: \"T\" token found in format");
                Expand(m_Locale.ShortTimeFormat);
            } else {
                if (ContainsText(m_Locale.LongTimeFormat, "t"))
                    Fail("LongTimeFormat refers to itself: \"TT\" token found in format");
                Expand(m_Locale.LongTimeFormat);
            }
            m_AfterHour = false;
        } else if (c == '\'' || c == '"') {
            // The literal from its opening quote on, against the value.
            const char quote = m_Format[m_FormatPos];
            do {
                if (!ValueEnd() && m_Value[m_ValuePos] == m_Format[m_FormatPos])
                    ++m_ValuePos;
                ++m_FormatPos;
            } while (m_FormatPos < m_Format.size() && m_Format[m_FormatPos] != quote);
            if (m_FormatPos < m_Format.size())
                ++m_FormatPos; // past the closing quote
        } else {
            ++m_FormatPos;
            SkipSeparators();
        }
    }

    TDateTime Complete(bool convertGMT)
    {
        if (m_Year < 0)
            m_Year = 1900;
        else if (m_TwoDigitYear && m_Year <= 99)
            m_Year += m_Year <= 50 ? 2000 : 1900;
        if (m_Month < 0)
            m_Month = 1;
        if (m_Day < 0)
            m_Day = 1;
        if (m_Hour < 0)
            m_Hour = 0;
        if (m_MorningFound && m_Hour >= 12)
            Fail("Hour value is higher than 12 and AM is found in time expression");
        if (m_AfternoonFound && m_Hour < 12)
            m_Hour += 12;
        if (m_MorningFound && m_AfternoonFound)
            Fail("Both AM and Pm seems to be found in expression");
        std::int32_t offset = 0;
        if (m_Hour == 24) {
            m_Hour = 0;
        } else if (m_Hour > 24) {
            m_Hour -= 24;
            offset -= 1440;
        }
        if (m_Minute < 0)
            m_Minute = 0;
        if (m_Second < 0)
            m_Second = 0;
        if (m_Millisecond < 0)
            m_Millisecond = 0;
        const TDateTime date = EncodeDate(m_Year, m_Month, m_Day);
        if (convertGMT && ContainsText(m_Value, "gmt")) {
            // The zone's base bias (UTC minus local time, in minutes) when it
            // has daylight rules; nothing for a zone without them.
            ::tzset();
            if (::daylight != 0)
                offset += static_cast<std::int32_t>(::timezone / 60);
        }
        const TDateTime time = EncodeTime(m_Hour, m_Minute, m_Second, m_Millisecond);
        if (date >= 0)
            return date + time - offset / 1440.0;
        return date - time + offset / 1440.0;
    }

    std::string_view m_Value;
    std::string m_Format;
    const std::vector<std::string>& m_MonthNames;
    const TTimeLocaleSettings& m_Locale;
    std::string m_Morning;
    std::string m_Afternoon;
    std::size_t m_FormatPos = 0;
    std::size_t m_ValuePos = 0;
    int m_Expansions = 0;
    std::int32_t m_Year = -1;
    std::int32_t m_Month = -1;
    std::int32_t m_Day = -1;
    std::int32_t m_Hour = -1;
    std::int32_t m_Minute = -1;
    std::int32_t m_Second = -1;
    std::int32_t m_Millisecond = -1;
    bool m_TwoDigitYear = false;
    bool m_MorningFound = false;
    bool m_AfternoonFound = false;
    bool m_AfterHour = false;
    bool m_MinutePending = false;
};

// The date part of a strftime date-and-time format: the time directives and
// what separates them dropped.
std::string DatePart(std::string_view format)
{
    std::string result;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size()) {
            std::size_t j = i + 1;
            if (format[j] == 'E' || format[j] == 'O')
                ++j;
            if (j < format.size() && std::string_view("HIMSTRrpPZzklsX").find(format[j]) != std::string_view::npos) {
                i = j;
                continue;
            }
            result.append(format.substr(i, j + 1 - i));
            i = j;
            continue;
        }
        result += format[i];
    }
    // The separators the dropped directives leave: a run of blanks and
    // colons holding a colon becomes one blank; then the ends are trimmed.
    std::string cleaned;
    for (std::size_t i = 0; i < result.size();) {
        if (result[i] != ' ' && result[i] != ':') {
            cleaned += result[i++];
            continue;
        }
        std::size_t end = i;
        while (end < result.size() && (result[end] == ' ' || result[end] == ':'))
            ++end;
        const std::string run = result.substr(i, end - i);
        cleaned += run.find(':') != std::string::npos ? std::string(" ") : run;
        i = end;
    }
    const std::size_t first = cleaned.find_first_not_of(" ,");
    const std::size_t last = cleaned.find_last_not_of(" ,");
    return first == std::string::npos ? std::string() : cleaned.substr(first, last - first + 1);
}

std::string WithoutSeconds(std::string format)
{
    for (const char* seconds : {":%S", ".%S"}) {
        const std::size_t at = format.find(seconds);
        if (at != std::string::npos)
            format.erase(at, 3);
    }
    const std::size_t t = format.find("%T");
    if (t != std::string::npos)
        format.replace(t, 2, "%H:%M");
    const std::size_t r = format.find("%r");
    if (r != std::string::npos)
        format.replace(r, 2, "%I:%M %p");
    return format;
}

} // namespace TimeUtilsDetail

std::string FormatFromStrftime(std::string_view format)
{
    std::string result;
    std::string literal;
    auto flush = [&] {
        if (literal.empty())
            return;
        bool plain = true;
        for (const char c : literal)
            if (TimeUtilsDetail::IsLetterOrHigh(c) || c == '\'' || c == '"')
                plain = false;
        if (plain) {
            result += literal;
        } else if (literal.find('\'') == std::string::npos) {
            result += "'" + literal + "'";
        } else {
            result += "\"" + literal + "\"";
        }
        literal.clear();
    };
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%' || i + 1 >= format.size()) {
            literal += format[i];
            continue;
        }
        char directive = format[++i];
        if ((directive == 'E' || directive == 'O') && i + 1 < format.size())
            directive = format[++i];
        const char* letters = nullptr;
        switch (directive) {
        case 'd': letters = "dd"; break;
        case 'e': letters = "d"; break;
        case 'm': letters = "mm"; break;
        case 'y': letters = "yy"; break;
        case 'Y': letters = "yyyy"; break;
        case 'a': letters = "ddd"; break;
        case 'A': letters = "dddd"; break;
        case 'b':
        case 'h': letters = "mmm"; break;
        case 'B': letters = "mmmm"; break;
        case 'H':
        case 'I':
        case 'k':
        case 'l': letters = "hh"; break;
        case 'M': letters = "nn"; break;
        case 'S': letters = "ss"; break;
        case 'p':
        case 'P': letters = "am/pm"; break;
        case 'D': letters = "mm/dd/yy"; break;
        case 'F': letters = "yyyy-mm-dd"; break;
        case 'T': letters = "hh:nn:ss"; break;
        case 'R': letters = "hh:nn"; break;
        case 'r': letters = "hh:nn:ss am/pm"; break;
        case 'n':
        case 't': literal += ' '; continue;
        case '%': literal += '%'; continue;
        default: continue; // zones, week numbers and the like: nothing to read
        }
        flush();
        result += letters;
    }
    flush();
    return result;
}

TTimeLocaleSettings TTimeLocaleSettings::FromProcessLocale()
{
    TTimeLocaleSettings settings;
    const std::string dateFormat = ::nl_langinfo(D_FMT);
    const std::string dateTimeFormat = ::nl_langinfo(D_T_FMT);
    const std::string timeFormat = ::nl_langinfo(T_FMT);
    settings.ShortDateFormat = FormatFromStrftime(dateFormat);
    const std::string longDate = TimeUtilsDetail::DatePart(dateTimeFormat);
    settings.LongDateFormat = FormatFromStrftime(longDate.empty() ? dateFormat : longDate);
    settings.LongTimeFormat = FormatFromStrftime(timeFormat);
    settings.ShortTimeFormat = FormatFromStrftime(TimeUtilsDetail::WithoutSeconds(timeFormat));
    settings.TimeAMString = ::nl_langinfo(AM_STR);
    settings.TimePMString = ::nl_langinfo(PM_STR);
    return settings;
}

TDateTime ParseTimeExpression(std::string_view value, std::string_view format,
                              const std::vector<std::string>& monthNames, const std::vector<std::string>& designators,
                              bool convertGMT, const TTimeLocaleSettings& locale)
{
    TimeUtilsDetail::Parser parser(value, format, monthNames, designators, locale);
    return parser.Run(convertGMT);
}

TDateTime ParseTimeExpression(std::string_view value, std::string_view format,
                              const std::vector<std::string>& monthNames, const std::vector<std::string>& designators,
                              bool convertGMT)
{
    return ParseTimeExpression(value, format, monthNames, designators, convertGMT,
                               TTimeLocaleSettings::FromProcessLocale());
}

TDateTime EncodeDate(std::int32_t year, std::int32_t month, std::int32_t day)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > TimeUtilsDetail::DaysInMonth(year, month))
        throw EConvertError("Invalid argument to date encode");
    return static_cast<TDateTime>(TimeUtilsDetail::DayNumber(year, month, day) - TimeUtilsDetail::DELTA);
}

TDateTime EncodeTime(std::int32_t hour, std::int32_t minute, std::int32_t second, std::int32_t millisecond)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || millisecond < 0 ||
        millisecond > 999)
        throw EConvertError("Invalid argument to time encode");
    return (((hour * 60 + minute) * 60 + second) * 1000 + millisecond) / 86400000.0;
}

TDateTimeFields DecodeDateTime(TDateTime value)
{
    double days = std::trunc(value);
    double fraction = std::fabs(value - days);
    std::int64_t ms = std::llround(fraction * 86400000.0);
    if (ms >= 86400000) {
        ms -= 86400000;
        days += value < 0 ? -1 : 1;
    }
    // Civil date of a day count from 0001-01-01.
    std::int64_t n = static_cast<std::int64_t>(days) + TimeUtilsDetail::DELTA - 1;
    std::int32_t year = 1;
    const std::int64_t cycles400 = n / 146097;
    n %= 146097;
    year += static_cast<std::int32_t>(cycles400 * 400);
    std::int64_t cycles100 = n / 36524;
    if (cycles100 == 4)
        cycles100 = 3;
    n -= cycles100 * 36524;
    year += static_cast<std::int32_t>(cycles100 * 100);
    const std::int64_t cycles4 = n / 1461;
    n %= 1461;
    year += static_cast<std::int32_t>(cycles4 * 4);
    std::int64_t years = n / 365;
    if (years == 4)
        years = 3;
    n -= years * 365;
    year += static_cast<std::int32_t>(years);
    std::int32_t month = 1;
    while (n >= TimeUtilsDetail::DaysInMonth(year, month)) {
        n -= TimeUtilsDetail::DaysInMonth(year, month);
        ++month;
    }
    TDateTimeFields fields{};
    fields.Year = year;
    fields.Month = month;
    fields.Day = static_cast<std::int32_t>(n + 1);
    fields.Hour = static_cast<std::int32_t>(ms / 3600000);
    fields.Minute = static_cast<std::int32_t>(ms / 60000 % 60);
    fields.Second = static_cast<std::int32_t>(ms / 1000 % 60);
    fields.Millisecond = static_cast<std::int32_t>(ms % 1000);
    return fields;
}

TDateTime UnixToDateTime(std::int64_t seconds)
{
    // 1970-01-01 is day 25569.
    return 25569.0 + static_cast<double>(seconds) / 86400.0;
}

std::int64_t DateTimeToUnix(TDateTime value)
{
    return std::llround((value - 25569.0) * 86400.0);
}

} // namespace Pavex
