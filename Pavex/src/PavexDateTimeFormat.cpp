/*
 * Turns a date-time number into text by walking a pattern string, and a plain double into text
 * with a chosen decimal separator. FormatDateTime builds a short-lived TFormatter, which decodes
 * the value once into calendar fields; Append then reads the pattern from left to right and adds
 * to one shared output string that Result returns. Patterns held in the settings are expanded by
 * Append calling itself, so nested text lands in the same output in order. FloatToStr stands apart
 * and reworks the output of snprintf.
 */
#include <Pavex/PavexDateTimeFormat.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace Pavex {

namespace {

// 0 Sunday to 6 Saturday; 30 December 1899 was a Saturday.
std::int32_t DayOfWeek(const TDateTimeFields& fields)
{
    // The day the fields name (a time rounded up to midnight is the next).
    const std::int64_t whole = static_cast<std::int64_t>(EncodeDate(fields.Year, fields.Month, fields.Day));
    // Day 0 gives 6, day 1 gives 0. The second step keeps days before 1899 in range, since %
    // follows the sign of its left side: day -8 gives -2, then 5, a Friday.
    return static_cast<std::int32_t>((((whole + 6) % 7) + 7) % 7);
}

// The fields of a value in the calendar's range, else those of day 0.
TDateTimeFields Decode(double dateTime)
{
    // Finiteness is tested first because a NaN would pass the comparison. The limit is the last
    // moment of day 2958465, 31 December 9999.
    if (!std::isfinite(dateTime) || std::fabs(dateTime) > 2958465.99999999)
        return TDateTimeFields{1899, 12, 30, 0, 0, 0, 0};
    return DecodeDateTime(dateTime);
}

// The digits argument is a minimum width: 7 with 2 gives "07", while 12 with 1 still gives "12".
std::string Number(std::int32_t value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%0*d", digits, value);
    return text;
}

// Only the text is lowered, so the prefix must be passed in lower case.
bool StartsWithNoCase(const std::string& text, std::size_t at, const char* prefix)
{
    const std::size_t length = std::strlen(prefix);
    if (at + length > text.size())
        return false;
    for (std::size_t i = 0; i < length; ++i)
        if (std::tolower(static_cast<unsigned char>(text[at + i])) != prefix[i])
            return false;
    return true;
}

class TFormatter {
public:
    // The weekday is worked out from m_Parts, so m_Parts must stay declared before m_DayOfWeek.
    // Milliseconds alone do not count as a time, so "c" shows just the date for them.
    TFormatter(double value, const TFormatSettings& settings)
        : m_Parts(Decode(value)), m_DayOfWeek(DayOfWeek(m_Parts)), m_Settings(settings),
          m_HasTime(m_Parts.Hour != 0 || m_Parts.Minute != 0 || m_Parts.Second != 0)
    {
    }

    // Depths 0 to 2 are expanded and deeper calls add nothing, which ends the recursion when a
    // settings pattern refers to itself.
    void Append(const std::string& format, int depth)
    {
        // Formats within formats (c, ddddd, t...) nest only a few levels.
        if (depth > 2)
            return;
        // True from an hour field until the next other date or time field, so that "m" can mean
        // minutes. Quoted text, separators and am/pm fields leave it alone, which is why "h:mm"
        // works. Each nested pattern starts with its own false value.
        bool afterHour = false;
        std::size_t i = 0;
        while (i < format.size()) {
            const char c = format[i];
            const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (c == '"' || c == '\'') {
                const std::size_t end = format.find(c, i + 1);
                // Quoted text is copied without its quotes; with no closing quote, the rest of the
                // pattern is literal.
                m_Out += format.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
                i = end == std::string::npos ? format.size() : end + 1;
                continue;
            }
            if (lower == 'a') {
                // AmPm moves i past the field itself on success; otherwise the "a" is copied as an
                // ordinary character.
                if (AmPm(format, i))
                    continue;
                m_Out += c;
                ++i;
                continue;
            }
            // A run of one field letter in either case is a single field, so "Dd" has count 2.
            // Other characters are taken one at a time.
            std::size_t count = 1;
            while (i + count < format.size() &&
                   std::tolower(static_cast<unsigned char>(format[i + count])) == lower && IsLetter(lower))
                ++count;
            switch (lower) {
            case 'c':
                Append(m_Settings.ShortDateFormat, depth + 1);
                if (m_HasTime) {
                    m_Out += ' ';
                    Append(m_Settings.LongTimeFormat, depth + 1);
                }
                afterHour = false;
                break;
            case 'd':
                if (count <= 2)
                    m_Out += Number(m_Parts.Day, static_cast<int>(count));
                else if (count == 3)
                    m_Out += m_Settings.ShortDayNames[m_DayOfWeek];
                else if (count == 4)
                    m_Out += m_Settings.LongDayNames[m_DayOfWeek];
                else if (count == 5)
                    Append(m_Settings.ShortDateFormat, depth + 1);
                else
                    Append(m_Settings.LongDateFormat, depth + 1);
                afterHour = false;
                break;
            case 'm':
                // In "hh:mm" this is the minute, in "dd/mm" the month. Three or more letters give
                // a month name even after an hour.
                if (afterHour && count <= 2)
                    m_Out += Number(m_Parts.Minute, static_cast<int>(count));
                else if (count <= 2)
                    m_Out += Number(m_Parts.Month, static_cast<int>(count));
                else if (count == 3)
                    m_Out += m_Settings.ShortMonthNames[m_Parts.Month - 1];
                else
                    m_Out += m_Settings.LongMonthNames[m_Parts.Month - 1];
                afterHour = false;
                break;
            case 'y':
                // The double remainder keeps negative years within 0 to 99: 1905 gives "05" and -1
                // gives "99".
                if (count <= 2)
                    m_Out += Number(((m_Parts.Year % 100) + 100) % 100, 2);
                else
                    m_Out += Number(m_Parts.Year, 4);
                afterHour = false;
                break;
            case 'h': {
                std::int32_t hour = m_Parts.Hour;
                // The search starts after this run of "h", as TwelveHour stops at the next one. On
                // the twelve-hour clock 0 and 12 both show as 12, and 13 as 1.
                if (TwelveHour(format, i + count)) {
                    hour %= 12;
                    if (hour == 0)
                        hour = 12;
                }
                m_Out += Number(hour, count >= 2 ? 2 : 1);
                afterHour = true;
                break;
            }
            case 'n':
                m_Out += Number(m_Parts.Minute, count >= 2 ? 2 : 1);
                afterHour = false;
                break;
            case 's':
                m_Out += Number(m_Parts.Second, count >= 2 ? 2 : 1);
                afterHour = false;
                break;
            case 'z':
                // This is a count of milliseconds, not a decimal fraction: 5 gives "5" for "z" and
                // "005" for "zzz".
                m_Out += Number(m_Parts.Millisecond, count >= 3 ? 3 : 1);
                afterHour = false;
                break;
            case 't':
                Append(count == 1 ? m_Settings.ShortTimeFormat : m_Settings.LongTimeFormat, depth + 1);
                afterHour = false;
                break;
            case '/':
                m_Out += m_Settings.DateSeparator;
                break;
            case ':':
                m_Out += m_Settings.TimeSeparator;
                break;
            default:
                m_Out.append(format, i, count);
                break;
            }
            i += count;
        }
    }

    std::string Result() const { return m_Out; }

private:
    static bool IsLetter(char lower)
    {
        return std::strchr("cdmyhnszt", lower) != nullptr;
    }

    // An am/pm field at `at`: appended and skipped.
    bool AmPm(const std::string& format, std::size_t& at)
    {
        const bool pm = m_Parts.Hour >= 12;
        if (StartsWithNoCase(format, at, "am/pm")) {
            // The text comes from the pattern, so its case is kept: "AM/PM" gives "PM" in the
            // afternoon. Only the "ampm" form uses the settings' strings.
            const std::string field = format.substr(at + (pm ? 3 : 0), 2);
            m_Out += field;
            at += 5;
            return true;
        }
        if (StartsWithNoCase(format, at, "a/p")) {
            m_Out += format[at + (pm ? 2 : 0)];
            at += 3;
            return true;
        }
        if (StartsWithNoCase(format, at, "ampm")) {
            m_Out += pm ? m_Settings.TimePMString : m_Settings.TimeAMString;
            at += 4;
            return true;
        }
        return false;
    }

    // Whether an am/pm field follows (outside quotes) in the rest.
    static bool TwelveHour(const std::string& format, std::size_t from)
    {
        char quote = 0;
        for (std::size_t i = from; i < format.size(); ++i) {
            const char c = format[i];
            if (quote != 0) {
                if (c == quote)
                    quote = 0;
                continue;
            }
            if (c == '"' || c == '\'') {
                quote = c;
                continue;
            }
            if (StartsWithNoCase(format, i, "am/pm") || StartsWithNoCase(format, i, "a/p") ||
                StartsWithNoCase(format, i, "ampm"))
                return true;
            // An am/pm field belongs to the nearest hour before it, so in "h h am/pm" only the
            // second hour is twelve-hour.
            if (std::tolower(static_cast<unsigned char>(c)) == 'h')
                return false;
        }
        return false;
    }

    TDateTimeFields m_Parts;
    std::int32_t m_DayOfWeek;
    // Held by reference, so the settings must outlive the formatter.
    const TFormatSettings& m_Settings;
    bool m_HasTime;
    std::string m_Out;
};

} // namespace

std::string FormatDateTime(const std::string& format, double dateTime)
{
    return FormatDateTime(format, dateTime, FormatSettings());
}

std::string FormatDateTime(const std::string& format, double dateTime, const TFormatSettings& settings)
{
    TFormatter formatter(dateTime, settings);
    formatter.Append(format.empty() ? std::string("c") : format, 0);
    return formatter.Result();
}

std::string FloatToStr(double value, const TFormatSettings& settings)
{
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value > 0 ? "INF" : "-INF";
    char text[64];
    // Fifteen significant digits hide binary rounding, so 0.1 + 0.2 prints as 0.3. The G form
    // drops trailing zeros and switches to an exponent from 1E15 upwards or below 0.0001.
    std::snprintf(text, sizeof(text), "%.15G", value);
    std::string result = text;
    // "1E+20" as "1E20"; "1E-05" as "1E-5".
    const std::size_t exponent = result.find('E');
    std::string mantissa = result.substr(0, exponent);
    std::string tail;
    if (exponent != std::string::npos) {
        std::string digits = result.substr(exponent + 1);
        const bool negative = !digits.empty() && digits[0] == '-';
        if (!digits.empty() && (digits[0] == '+' || digits[0] == '-'))
            digits.erase(0, 1);
        // At least one digit is kept.
        while (digits.size() > 1 && digits[0] == '0')
            digits.erase(0, 1);
        tail = std::string("E") + (negative ? "-" : "") + digits;
    }
    // The separator is swapped in the mantissa alone, then the exponent is put back: 0.000015 with
    // a comma becomes "1,5E-5".
    const std::size_t point = mantissa.find('.');
    if (point != std::string::npos)
        mantissa.replace(point, 1, settings.DecimalSeparator);
    return mantissa + tail;
}

} // namespace Pavex
