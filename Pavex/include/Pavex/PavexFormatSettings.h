#pragma once
// The locale's formats of dates, times and numbers, in the letters of the
// library's date-time formatter (PavexDateTimeFormat.h): "dd/mm/yyyy",
// "hh:nn:ss"; "/" and ":" in a format stand for DateSeparator and
// TimeSeparator.
//
// FromLocale reads the process's locale (LC_TIME and LC_NUMERIC, through
// nl_langinfo) and converts its strftime formats to these letters: %d dd,
// %e d, %m mm, %y yy, %Y yyyy, %H hh, %I hh with am/pm, %M nn, %S ss, %p
// am/pm, %b mmm, %B mmmm, %a ddd, %A dddd, %D, %F, %T, %R and %r by their
// parts; other text is kept as literal text. The first separator between
// the date's fields becomes DateSeparator, the time's TimeSeparator.
// ShortTimeFormat is the long one without its seconds. The C locale gives
// "mm/dd/yy" and "hh:nn:ss".
//
// FormatSettings() is the process's settings, read from the locale on first
// use; SetFormatSettings replaces them (tests pin one).

#include <Pavex/PavexExport.h>

#include <array>
#include <string>

namespace Pavex {

struct PAVEX_EXPORT TFormatSettings {
    std::string ShortDateFormat = "mm/dd/yy";
    std::string LongDateFormat = "dddd, mmmm d, yyyy";
    std::string ShortTimeFormat = "hh:nn";
    std::string LongTimeFormat = "hh:nn:ss";
    std::string DateSeparator = "/";
    std::string TimeSeparator = ":";
    std::string TimeAMString = "AM";
    std::string TimePMString = "PM";
    std::string DecimalSeparator = ".";
    // January first; Sunday first.
    std::array<std::string, 12> ShortMonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::array<std::string, 12> LongMonthNames{"January", "February", "March",     "April",   "May",      "June",
                                               "July",    "August",   "September", "October", "November", "December"};
    std::array<std::string, 7> ShortDayNames{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    std::array<std::string, 7> LongDayNames{"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

    // The settings of the process's current locale.
    static TFormatSettings FromLocale();
    // A strftime date or time format in the formatter's letters; the first
    // separator between fields goes to `separator` (left alone when none).
    static std::string ConvertStrftimeFormat(const std::string& format, std::string* separator,
                                             char separatorLetter);
};

PAVEX_EXPORT const TFormatSettings& FormatSettings();
PAVEX_EXPORT void SetFormatSettings(const TFormatSettings& settings);

} // namespace Pavex
