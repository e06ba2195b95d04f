#pragma once
// DateTime: the one date-time type of the system.
//
// A count of seconds since 1970-01-01 00:00:00 UTC held in 32 bits, as every
// stored record and message carries it. A valid value lies in 0..2147483647
// (up to 2038-01-19 03:14:07 UTC); calendar conversions of anything else
// raise DateTimeInvalidException. Calendar fields come in UTC and local
// pairs; local time is the process's time zone (TZ) with the daylight-saving
// rules in force at the date concerned. Months count from 0, weekdays from
// Sunday = 0. Years before 1970 handed to the field constructor and the
// year setters are read as 1970. Every date the value can hold is itself,
// January 2038 up to 2038-01-19 03:14:07 UTC included: the field
// constructor clamps only a date past the largest value, to the largest
// value; a year setter keeps 2038 (or more) as 2038 where the date can be
// held in it and makes it 2037 where it cannot.
//
// Text: formatting uses strftime patterns. Parsing reads a text with an
// explicit format of the directives below, or, with an empty format, first
// derives the format from the text with the date text grammar:
//   %Y four-digit year        %y two-digit year (70..99 -> 19xx, else 20xx)
//   %m month number           %o three-letter English month name
//   %d day of month           %D one-digit day of month
//   %H hour                   %h one-digit hour
//   %M minutes                %S seconds
//   %p "am"/"pm": 12-hour clock (12am is midnight, 12pm noon)
//   %G zone name or +hhmm/-hhmm offset; the time is then in that zone,
//      else it is local time
//   %% and every character of the format outside a directive step over
//      one character of the text (separators are not matched); other
//      directives read nothing.
//
// Binary stream form: the seconds as 4 bytes, little-endian.

#include <VorskCore/VorskCoreExport.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskCore/VorskCoreExceptions.h>

#include <Platform/OleTime.h>

#include <cstdint>
#include <iosfwd>
#include <string>

namespace Vorsk {

// A date-time that cannot be built or converted. Parse failures of the
// fields carry message INVALID_DATE_TIME with the text; the others have no
// text.
VORSK_DECLARE_EXCEPTION(DateTimeInvalidException, DateTimeException);

class VORSKCORE_EXPORT DateTime {
public:
    // Units of AddDelta.
    enum DateModifier : std::int32_t { SECONDS = 0, MINUTES = 1, HOURS = 2, DAYS = 3, MONTHS = 4, YEARS = 5 };

    static const DateTime minimum; // 0: 1970-01-01 00:00:00 UTC
    static const DateTime maximum; // 2147397247: one day below the 32-bit limit
    static const std::string ms_DefaultStringFormat;     // "%Y/%m/%d %H:%M:%S"
    static const std::u16string ms_DefaultWStringFormat; // the same, wide

    constexpr DateTime() = default;
    // The given seconds, unchecked.
    constexpr DateTime(std::int32_t seconds) : m_Seconds(seconds) {}
    // From calendar fields, month 0..11, in UTC or in local time. Month,
    // day (1..31), hour, minute and second out of range, or a result
    // before 1970-01-01 00:00:00 UTC, raise DateTimeInvalidException; a
    // result past 2038-01-19 03:14:07 UTC is that largest value. The day is
    // not checked against its month: 31 April is 1 May.
    DateTime(int year, int month, int day, int hour, int minute, int second, bool isUTC);
    // The field constructor over the SYSTEMTIME fields (month 1..12);
    // milliseconds and day of week are ignored.
    DateTime(const Platform::SYSTEMTIME& time, bool isUTC);
    // The whole seconds of a FILETIME (see FileTimeToUnixTime).
    explicit DateTime(const Platform::FILETIME& time);
    // An OLE automation date taken as local time; a date that does not
    // convert gives 0.
    explicit DateTime(double oleDate);
    // Parses `text` with `format` (free-form through the date text grammar
    // when the format is empty). Raises DateTimeInvalidException.
    explicit DateTime(const std::string& text, const std::string& format = std::string());

    DateTime(const DateTime&) = default;
    DateTime& operator=(const DateTime&) = default;
    DateTime& operator=(std::int32_t seconds)
    {
        m_Seconds = seconds;
        return *this;
    }

    // The system clock, cut to 32 bits.
    static DateTime GetCurrentDateTime();

    // The seconds, unchecked.
    const std::int32_t& UTCTime() const { return m_Seconds; }
    void UTCTime(const std::int32_t& seconds) { m_Seconds = seconds; }

    // Calendar fields; each raises DateTimeInvalidException for an invalid value.
    int UTCYear() const;
    int UTCYearDay() const; // 0-based
    int UTCMonth() const;   // 0..11
    int UTCMonthDay() const;
    int UTCWeekDay() const; // 0 = Sunday
    int UTCHour() const;
    int UTCMin() const;
    int UTCSec() const;
    int UTCYearMonthDay() const; // e.g. 20041210
    int LocalYear() const;
    int LocalYearDay() const;
    int LocalMonth() const;
    int LocalMonthDay() const;
    int LocalWeekDay() const;
    int LocalHour() const;
    int LocalMin() const;
    int LocalSec() const;
    int LocalYearMonthDay() const;

    // Whether the value lies in the valid range.
    bool IsValid() const;
    // Whether daylight-saving time is in force locally at this instant.
    bool IsDST() const;

    // Local setters: change local fields and recompute the instant, with
    // daylight saving as in force at the new date; fields out of range
    // normalise into the neighbouring units. The current value must be
    // valid (else DateTimeInvalidException); a result outside the valid
    // range leaves -1, an invalid value.
    void LocalYear(int year); // clamped to 1970..2038, 2037 where 2038 cannot hold the date
    void LocalYearDay(int yearDay);
    void LocalMonth(int month);
    void LocalMonthDay(int day);
    void LocalHour(int hour);
    void LocalMin(int minute);
    void LocalSec(int second);
    void SetLocalDate(int year, int month, int day); // year clamped as LocalYear's
    void SetLocalTime(int hour, int minute, int second);
    // Moves by whole days of 86400 seconds to the given weekday of the same week.
    void LocalWeekDay(int weekDay);

    // strftime over the UTC or local fields. An empty format, or a result
    // longer than 127 characters, gives an empty string.
    std::string AsStringUTC(const std::string& format) const;
    std::string AsStringLocal(const std::string& format) const;
    std::u16string AsWStringUTC(const std::u16string& format) const;
    std::u16string AsWStringLocal(const std::u16string& format) const;

    // The UTC fields, or the local wall-clock fields, as platform time
    // structures (milliseconds 0). The OLE forms give 0.0 when the fields
    // do not convert.
    Platform::FILETIME AsFileTimeUTC() const;
    Platform::FILETIME AsFileTimeLocal() const;
    Platform::SYSTEMTIME AsSystemTimeUTC() const;
    Platform::SYSTEMTIME AsSystemTimeLocal() const;
    double AsVariantTimeUTC() const;
    double AsVariantTimeLocal() const;

    // Calendar arithmetic on the local fields: adds `amount` of `unit`
    // (other units change nothing) and normalises, so 31 January + 1 month
    // is 3 March (2 March in a leap year). Raises DateTimeInvalidException
    // for an invalid value or result (the value is then -1).
    void AddDelta(int amount, DateModifier unit);
    // The last day of the month of `date`, at its local time of day
    // (31 December 2037 for December 2037). January 2038 ends past the
    // valid range: DateTimeInvalidException.
    static DateTime GetLastMonthDay(const DateTime& date);

    // Second arithmetic, unchecked.
    DateTime& operator+=(const std::int32_t& seconds)
    {
        m_Seconds = Wrap(std::int64_t(m_Seconds) + seconds);
        return *this;
    }
    DateTime& operator-=(const std::int32_t& seconds)
    {
        m_Seconds = Wrap(std::int64_t(m_Seconds) - seconds);
        return *this;
    }

    friend DateTime operator+(DateTime date, std::int32_t seconds) { return date += seconds; }
    friend DateTime operator-(DateTime date, std::int32_t seconds) { return date -= seconds; }
    friend std::int32_t operator-(const DateTime& a, const DateTime& b)
    {
        return Wrap(std::int64_t(a.m_Seconds) - b.m_Seconds);
    }
    friend bool operator==(const DateTime& a, const DateTime& b) { return a.m_Seconds == b.m_Seconds; }
    friend bool operator!=(const DateTime& a, const DateTime& b) { return a.m_Seconds != b.m_Seconds; }
    friend bool operator<(const DateTime& a, const DateTime& b) { return a.m_Seconds < b.m_Seconds; }
    friend bool operator>(const DateTime& a, const DateTime& b) { return a.m_Seconds > b.m_Seconds; }
    friend bool operator<=(const DateTime& a, const DateTime& b) { return a.m_Seconds <= b.m_Seconds; }
    friend bool operator>=(const DateTime& a, const DateTime& b) { return a.m_Seconds >= b.m_Seconds; }

private:
    // Unchecked arithmetic wraps around 32 bits, as the stored form does.
    static constexpr std::int32_t Wrap(std::int64_t seconds) { return static_cast<std::int32_t>(seconds); }

    void Parse(const std::string& text, const std::string& format);

    std::int32_t m_Seconds = 0;
};

inline constexpr DateTime DateTime::minimum{0};
inline constexpr DateTime DateTime::maximum{2147397247};

// The whole seconds since 1970 of a FILETIME, in unsigned 64-bit arithmetic
// cut to 32 bits (a time before 1970 gives no meaningful value).
VORSKCORE_EXPORT void FileTimeToUnixTime(const Platform::FILETIME& time, std::int32_t* seconds);

// Text streams: the seconds as a signed decimal number. A failed read
// leaves the value unchanged.
VORSKCORE_EXPORT std::ostream& operator<<(std::ostream& stream, const DateTime& date);
VORSKCORE_EXPORT std::wostream& operator<<(std::wostream& stream, const DateTime& date);
VORSKCORE_EXPORT std::istream& operator>>(std::istream& stream, DateTime& date);
VORSKCORE_EXPORT std::wistream& operator>>(std::wistream& stream, DateTime& date);

VORSKCORE_EXPORT BinaryStream& operator<<(BinaryStream& stream, const DateTime& date);
VORSKCORE_EXPORT BinaryStream& operator>>(BinaryStream& stream, DateTime& date);

} // namespace Vorsk
