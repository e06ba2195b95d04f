#include "XlsNumberFormat.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace ZorvoConvertersNS {

namespace {

constexpr const char* XLS_MONTH_NAMES[] = {"January", "February", "March",     "April",   "May",      "June",
                                           "July",    "August",   "September", "October", "November", "December"};
constexpr const char* XLS_DAY_NAMES[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// The last serial a date may have: 9999-12-31.
constexpr double XLS_LAST_SERIAL = 2958465.0;

char16_t XlsLower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

bool XlsStartsWithNoCase(std::u16string_view text, std::size_t at, std::u16string_view prefix)
{
    if (text.size() - at < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (XlsLower(text[at + i]) != prefix[i])
            return false;
    }
    return true;
}

// The first section of a format: up to the first ";" outside quotes,
// escapes and brackets.
std::u16string_view XlsFirstSection(std::u16string_view code)
{
    bool quoted = false;
    bool bracket = false;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char16_t c = code[i];
        if (quoted) {
            quoted = c != u'"';
        } else if (bracket) {
            bracket = c != u']';
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u'[') {
            bracket = true;
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            ++i;
        } else if (c == u';') {
            return code.substr(0, i);
        }
    }
    return code;
}

void XlsAppendAscii(std::u16string& target, std::string_view text)
{
    target.append(text.begin(), text.end());
}

void XlsAppendNumber(std::u16string& target, long long value, int width)
{
    char digits[32];
    const int written = std::snprintf(digits, sizeof digits, "%0*lld", width, value);
    XlsAppendAscii(target, std::string_view(digits, static_cast<std::size_t>(written)));
}

// Days from 1970-01-01 to a civil date, and back (proleptic Gregorian).
void XlsCivilFromDays(long long days, long long& year, unsigned& month, unsigned& day)
{
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned shifted = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * shifted + 2) / 5 + 1;
    month = shifted < 10 ? shifted + 3 : shifted - 9;
    year = static_cast<long long>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
}

// 1899-12-30 and 1904-01-01, in days from 1970-01-01.
constexpr long long XLS_EPOCH_1900 = -25569;
constexpr long long XLS_EPOCH_1904 = -24107;

} // namespace

XlsNumberFormat::XlsNumberFormat(std::u16string_view code)
{
    const std::u16string_view section = XlsFirstSection(code);
    m_Section.assign(section);
    if (XlsStartsWithNoCase(section, 0, u"general"))
        return;
    bool date = false;
    bool percent = false;
    bool decimals = false;
    for (std::size_t i = 0; i < section.size(); ++i) {
        const char16_t c = XlsLower(section[i]);
        if (c == u'"') {
            const std::size_t close = section.find(u'"', i + 1);
            i = close == std::u16string_view::npos ? section.size() : close;
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            ++i;
        } else if (c == u'[') {
            const std::size_t close = section.find(u']', i + 1);
            const std::u16string_view inside =
                section.substr(i + 1, (close == std::u16string_view::npos ? section.size() : close) - i - 1);
            // Elapsed hours, minutes or seconds.
            if (!inside.empty() && (XlsLower(inside[0]) == u'h' || XlsLower(inside[0]) == u'm' ||
                                    XlsLower(inside[0]) == u's')) {
                bool elapsed = true;
                for (const char16_t part : inside)
                    elapsed = elapsed && XlsLower(part) == XlsLower(inside[0]);
                date = date || elapsed;
            }
            i = close == std::u16string_view::npos ? section.size() : close;
        } else if (c == u'y' || c == u'd' || c == u'm' || c == u'h' || c == u's') {
            date = true;
        } else if (c == u'%') {
            percent = true;
        } else if (c == u'.') {
            decimals = true;
        } else if (c == u'0' && decimals) {
            ++m_Decimals;
        }
    }
    if (date)
        m_Kind = Kind::DATE;
    else if (percent)
        m_Kind = Kind::PERCENTAGE;
}

std::optional<std::u16string> XlsNumberFormat::Text(double value, bool system1904) const
{
    if (!std::isfinite(value))
        return std::nullopt;
    switch (m_Kind) {
    case Kind::DATE:
        if (value < 0 || value > XLS_LAST_SERIAL)
            return std::nullopt;
        return DateText(value, system1904);
    case Kind::PERCENTAGE:
        return PercentageText(value);
    case Kind::NUMBER:
        break;
    }
    return std::nullopt;
}

std::u16string XlsNumberFormat::PercentageText(double value) const
{
    const int decimals = m_Decimals > 15 ? 15 : m_Decimals;
    char digits[400];
    const int written = std::snprintf(digits, sizeof digits, "%.*f%%", decimals, value * 100);
    std::u16string text;
    if (written > 0)
        XlsAppendAscii(text, std::string_view(digits, static_cast<std::size_t>(std::min<int>(written, sizeof digits - 1))));
    if (text.size() > 1 && text[0] == u'-' && text.find_first_not_of(u"-0.%") == std::u16string::npos)
        text.erase(0, 1); // no "-0.0%"
    return text;
}

std::u16string XlsNumberFormat::DateText(double value, bool system1904) const
{
    const std::u16string_view section = m_Section;
    // The fraction of a second the format shows decides the rounding.
    int fraction = 0;
    for (std::size_t i = 0; i + 1 < section.size(); ++i) {
        if (XlsLower(section[i]) == u's' && section[i + 1] == u'.') {
            std::size_t j = i + 2;
            while (j < section.size() && section[j] == u'0' && fraction < 3) {
                ++fraction;
                ++j;
            }
        }
    }
    const double scale = std::pow(10.0, fraction);
    // Whole units of the smallest part shown.
    const auto ticks = static_cast<long long>(std::llround(value * 86400.0 * scale));
    const long long perDay = 86400LL * static_cast<long long>(scale);
    const long long serial = ticks / perDay;
    const long long inDay = ticks % perDay;
    const long long seconds = inDay / static_cast<long long>(scale);
    const long long partOfSecond = inDay % static_cast<long long>(scale);
    const long long hour = seconds / 3600;
    const long long minute = seconds / 60 % 60;
    const long long second = seconds % 60;
    const double totalSeconds = static_cast<double>(ticks) / scale;

    long long year = 1900;
    unsigned month = 1;
    unsigned day = 0;
    long long weekDay = 0;
    if (system1904) {
        XlsCivilFromDays(XLS_EPOCH_1904 + serial, year, month, day);
        weekDay = ((XLS_EPOCH_1904 + serial) % 7 + 11) % 7;
    } else if (serial == 60) {
        // The day the spreadsheet counts that the calendar does not.
        month = 2;
        day = 29;
        weekDay = 3;
    } else if (serial == 0) {
        // Serial 0 reads as the day before the first.
        year = 1900;
        month = 1;
        day = 0;
        weekDay = 6;
    } else {
        const long long days = XLS_EPOCH_1900 + serial + (serial < 60 ? 1 : 0);
        XlsCivilFromDays(days, year, month, day);
        weekDay = (days % 7 + 11) % 7;
    }

    bool twelveHours = false;
    for (std::size_t i = 0; i < section.size(); ++i) {
        if (XlsStartsWithNoCase(section, i, u"am/pm") || XlsStartsWithNoCase(section, i, u"a/p"))
            twelveHours = true;
    }

    std::u16string text;
    bool afterHour = false;
    for (std::size_t i = 0; i < section.size();) {
        const char16_t c = section[i];
        const char16_t lower = XlsLower(c);
        std::size_t run = 1;
        while (i + run < section.size() && XlsLower(section[i + run]) == lower)
            ++run;
        if (c == u'"') {
            const std::size_t close = section.find(u'"', i + 1);
            const std::size_t end = close == std::u16string_view::npos ? section.size() : close;
            text.append(section.substr(i + 1, end - i - 1));
            i = end + 1;
            continue;
        }
        if (c == u'\\') {
            if (i + 1 < section.size())
                text += section[i + 1];
            i += 2;
            continue;
        }
        if (c == u'_') {
            text += u' ';
            i += 2;
            continue;
        }
        if (c == u'*') {
            i += 2;
            continue;
        }
        if (c == u'[') {
            const std::size_t close = section.find(u']', i + 1);
            const std::size_t end = close == std::u16string_view::npos ? section.size() : close;
            const std::u16string_view inside = section.substr(i + 1, end - i - 1);
            if (!inside.empty() && inside[0] == u'$') {
                // A currency or locale tag: its symbol, before the "-".
                text.append(inside.substr(1, inside.find(u'-') == std::u16string_view::npos ? std::u16string_view::npos
                                                                                           : inside.find(u'-') - 1));
            } else if (!inside.empty()) {
                const char16_t unit = XlsLower(inside[0]);
                const auto width = static_cast<int>(inside.size());
                if (unit == u'h')
                    XlsAppendNumber(text, static_cast<long long>(totalSeconds / 3600), width);
                else if (unit == u'm')
                    XlsAppendNumber(text, static_cast<long long>(totalSeconds / 60), width);
                else if (unit == u's')
                    XlsAppendNumber(text, static_cast<long long>(totalSeconds), width);
                afterHour = unit == u'h';
            }
            i = end + 1;
            continue;
        }
        if (XlsStartsWithNoCase(section, i, u"am/pm")) {
            XlsAppendAscii(text, hour < 12 ? "AM" : "PM");
            i += 5;
            continue;
        }
        if (XlsStartsWithNoCase(section, i, u"a/p")) {
            // "a/p" shows the letter in the case written.
            const bool lowerCase = section[i] == u'a';
            XlsAppendAscii(text, hour < 12 ? (lowerCase ? "a" : "A") : (lowerCase ? "p" : "P"));
            i += 3;
            continue;
        }
        switch (lower) {
        case u'y':
            if (run <= 2)
                XlsAppendNumber(text, year % 100, 2);
            else
                XlsAppendNumber(text, year, 4);
            break;
        case u'd':
            if (run == 1)
                XlsAppendNumber(text, day, 1);
            else if (run == 2)
                XlsAppendNumber(text, day, 2);
            else if (run == 3)
                XlsAppendAscii(text, std::string_view(XLS_DAY_NAMES[weekDay]).substr(0, 3));
            else
                XlsAppendAscii(text, XLS_DAY_NAMES[weekDay]);
            break;
        case u'h': {
            long long shown = hour;
            if (twelveHours) {
                shown = hour % 12;
                if (shown == 0)
                    shown = 12;
            }
            XlsAppendNumber(text, shown, run >= 2 ? 2 : 1);
            afterHour = true;
            break;
        }
        case u'm': {
            // Minutes after an hour or before seconds; a month otherwise.
            bool minutes = afterHour && run <= 2;
            if (!minutes && run <= 2) {
                for (std::size_t j = i + run; j < section.size(); ++j) {
                    const char16_t next = XlsLower(section[j]);
                    if (next == u's' || (next == u'[' && j + 1 < section.size() && XlsLower(section[j + 1]) == u's')) {
                        minutes = true;
                        break;
                    }
                    if (next == u'y' || next == u'd' || next == u'h' || next == u'm')
                        break;
                }
            }
            if (minutes) {
                XlsAppendNumber(text, minute, run == 2 ? 2 : 1);
            } else if (run == 1) {
                XlsAppendNumber(text, month, 1);
            } else if (run == 2) {
                XlsAppendNumber(text, month, 2);
            } else if (run == 3) {
                XlsAppendAscii(text, std::string_view(XLS_MONTH_NAMES[month - 1]).substr(0, 3));
            } else if (run == 5) {
                XlsAppendAscii(text, std::string_view(XLS_MONTH_NAMES[month - 1]).substr(0, 1));
            } else {
                XlsAppendAscii(text, XLS_MONTH_NAMES[month - 1]);
            }
            afterHour = false;
            break;
        }
        case u's':
            XlsAppendNumber(text, second, run >= 2 ? 2 : 1);
            if (i + run < section.size() && section[i + run] == u'.' && fraction > 0) {
                std::size_t zeros = 0;
                while (i + run + 1 + zeros < section.size() && section[i + run + 1 + zeros] == u'0')
                    ++zeros;
                if (zeros > 0) {
                    text += u'.';
                    XlsAppendNumber(text, partOfSecond, fraction);
                    run += 1 + zeros;
                }
            }
            afterHour = false;
            break;
        case u'e':
            XlsAppendNumber(text, year, 1);
            break;
        case u'g':
        case u'b':
            break; // eras and Buddhist years: not shown
        default:
            text.append(section.substr(i, run));
            break;
        }
        i += run;
    }
    return text;
}

std::optional<std::u16string_view> XlsNumberFormat::BuiltIn(std::uint16_t index)
{
    switch (index) {
    case 9:
        return u"0%";
    case 10:
        return u"0.00%";
    case 14:
        return u"m/d/yyyy";
    case 15:
        return u"d-mmm-yy";
    case 16:
        return u"d-mmm";
    case 17:
        return u"mmm-yy";
    case 18:
        return u"h:mm AM/PM";
    case 19:
        return u"h:mm:ss AM/PM";
    case 20:
        return u"h:mm";
    case 21:
        return u"h:mm:ss";
    case 22:
        return u"m/d/yyyy h:mm";
    case 45:
        return u"mm:ss";
    case 46:
        return u"[h]:mm:ss";
    case 47:
        return u"mm:ss.0";
    default:
        return std::nullopt;
    }
}

} // namespace ZorvoConvertersNS
