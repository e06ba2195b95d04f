#pragma once
// Dates and times as the library shows them: a date-time is an automation
// date (days since 30 December 1899 in local time, the fraction the time of
// day; negative values count days backwards with a positive time of day),
// formatted with these letters (either letter case):
//   c        the short date, then a blank and the long time unless the time is 0
//   d dd     day of the month (dd with a leading zero); ddd dddd the short
//            and long day name; ddddd the short date; dddddd the long date
//   m mm     month (after an hour field: minutes); mmm mmmm the month's names
//   yy yyyy  year in two or four digits
//   h hh     hour (12-hour when an am/pm field follows); n nn minute; s ss
//            second; z zzz milliseconds
//   t tt     the short and the long time
//   am/pm a/p ampm   the 12-hour marker (ampm: the locale's strings)
//   /  :     the date and time separators
//   "..." '...'      literal text; any other character stands for itself.
// Names, formats and separators come from a TFormatSettings (the process's
// by default). The calendar arithmetic is TimeUtils.h's.

#include <Pavex/PavexFormatSettings.h>
#include <Pavex/TimeUtils.h>

#include <cstdint>
#include <string>

namespace Pavex {

PAVEX_EXPORT std::string FormatDateTime(const std::string& format, double dateTime);
PAVEX_EXPORT std::string FormatDateTime(const std::string& format, double dateTime, const TFormatSettings& settings);
// The shortest text of a float with 15 significant digits, in the
// settings' decimal separator ("0.5", "1E20", "-3.25").
PAVEX_EXPORT std::string FloatToStr(double value, const TFormatSettings& settings = FormatSettings());

} // namespace Pavex
