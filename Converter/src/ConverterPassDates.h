#pragma once
// The date rule of the pass's steps: a date the conversion reports (a
// document's, an attached document's) replaces the one the document has
// only when it names a time the C library can show as local time.

#include <VorskCore/VorskDateTime.h>

#include <ctime>

namespace Tolvan::ConverterPassDates {

inline bool IsKnownDate(const Vorsk::DateTime& date)
{
    if (date == Vorsk::DateTime::minimum)
        return false;
    const std::time_t seconds = date.UTCTime();
    std::tm local{};
    return ::localtime_r(&seconds, &local) != nullptr;
}

} // namespace Tolvan::ConverterPassDates
