#pragma once
// The time-expression parser: reads a date-time text by following a format
// written in the platform's date-time letters, the reverse of formatting.
//
// Format letters (any case): d, dd day; ddd, dddd a day name (skipped);
// ddddd the short date format, dddddd the long date format; m, mm month
// (minutes right after an hour); mmm, mmmm a month name matched against the
// caller's list; yy, yyyy year; h, hh hour; n, nn minute; s, ss second; z
// millisecond; am/pm, ampm, a/p the designators; c the short date and long
// time formats; t the short time format, tt the long time format; '...' and
// "..." literals; anything else skips separators in the value.
//
// The parser is tolerant: separators in the value are skipped, not matched;
// missing fields take defaults (1900-01-01 00:00:00.000); two-digit years
// 0-50 are 2000-2050 and 51-99 are 1951-1999. With `convertGMT` and a value
// that holds "GMT" (any case), the local zone's standard offset (glibc's
// `timezone`, without daylight adjustment) is applied when the zone has
// daylight rules, as the platform's time-zone query reports.
//
// Failures raise EConvertError with the parser's messages, or "Invalid
// argument to date encode" / "Invalid argument to time encode" for
// fields out of range.

#include <Pavex/PavexExport.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Pavex {

// Days since 1899-12-30; the fraction is the time of day (subtracted from
// the day number for days before 1899-12-30).
using TDateTime = double;

// The locale's date and time formats in the platform's letters, and its
// designators for times before and after noon.
struct PAVEX_EXPORT TTimeLocaleSettings {
    std::string ShortDateFormat;
    std::string LongDateFormat;
    std::string ShortTimeFormat;
    std::string LongTimeFormat;
    std::string TimeAMString;
    std::string TimePMString;

    // The process's LC_TIME locale (nl_langinfo), its strftime directives
    // turned into the platform's letters.
    static TTimeLocaleSettings FromProcessLocale();
};

// A strftime format ("%m/%d/%y") in the platform's letters ("mm/dd/yy");
// other text is kept as a quoted literal.
PAVEX_EXPORT std::string FormatFromStrftime(std::string_view format);

// The value read by the format. `monthNames` are matched in order, the first
// being January, ignoring case; `designators` are used when they are exactly
// two (morning, afternoon), else the locale's (an empty one reads as "AM" or
// "PM").
PAVEX_EXPORT TDateTime ParseTimeExpression(std::string_view value, std::string_view format,
                                           const std::vector<std::string>& monthNames,
                                           const std::vector<std::string>& designators, bool convertGMT,
                                           const TTimeLocaleSettings& locale);
// The same with the process's locale.
PAVEX_EXPORT TDateTime ParseTimeExpression(std::string_view value, std::string_view format,
                                           const std::vector<std::string>& monthNames,
                                           const std::vector<std::string>& designators, bool convertGMT);

// Calendar helpers (proleptic Gregorian, years 1-9999), raising EConvertError
// for fields out of range.
PAVEX_EXPORT TDateTime EncodeDate(std::int32_t year, std::int32_t month, std::int32_t day);
PAVEX_EXPORT TDateTime EncodeTime(std::int32_t hour, std::int32_t minute, std::int32_t second,
                                  std::int32_t millisecond);
// The fields of a date-time, rounded to the millisecond.
struct TDateTimeFields {
    std::int32_t Year, Month, Day, Hour, Minute, Second, Millisecond;
};
PAVEX_EXPORT TDateTimeFields DecodeDateTime(TDateTime value);
// Seconds since 1970-01-01 00:00:00 as a date-time, and back.
PAVEX_EXPORT TDateTime UnixToDateTime(std::int64_t seconds);
PAVEX_EXPORT std::int64_t DateTimeToUnix(TDateTime value);

} // namespace Pavex
