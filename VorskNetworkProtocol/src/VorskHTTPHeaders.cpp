#include <VorskNetworkProtocol/VorskHTTPHeaders.h>

#include <VorskCore/VorskCoreExceptions.h>

#include "VorskHTTPText.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <iterator>
#include <ostream>

namespace VorskNetwork {

HTTPGeneralHeader::HTTPGeneralHeader() : m_Date(Vorsk::DateTime::GetCurrentDateTime()) {}
HTTPGeneralHeader::~HTTPGeneralHeader() = default;

HTTPEntityHeader::HTTPEntityHeader() = default;
HTTPEntityHeader::~HTTPEntityHeader() = default;

HTTPRequestHeader::HTTPRequestHeader() : m_Accept("*/*") {}
HTTPRequestHeader::~HTTPRequestHeader() = default;

HTTPResponseHeader::HTTPResponseHeader() = default;
HTTPResponseHeader::~HTTPResponseHeader() = default;

namespace HTTPHeadersDetail {

// "Name: value" CR LF, with CR and LF of the value sent as blanks.
void AppendHeaderLine(std::string& text, std::string_view name, std::string_view value)
{
    text.append(name);
    text.append(": ");
    const std::size_t start = text.size();
    text.append(value);
    for (std::size_t i = start; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n')
            text[i] = ' ';
    }
    text.append("\r\n");
}

void AppendIfSet(std::string& text, std::string_view name, const std::string& value)
{
    if (!value.empty())
        AppendHeaderLine(text, name, value);
}

} // namespace HTTPHeadersDetail

void HTTPRequestHeader::AppendTo(std::string& text) const
{
    HTTPHeadersDetail::AppendIfSet(text, "Accept", m_Accept);
    HTTPHeadersDetail::AppendHeaderLine(text, "Connection", m_General.Connection().empty() ? "Close" : m_General.Connection());
    HTTPHeadersDetail::AppendIfSet(text, "Proxy-Connection", m_General.ProxyConnection());
    HTTPHeadersDetail::AppendHeaderLine(text, "Date", m_General.Date().AsStringLocal(Vorsk::DateTime::ms_DefaultStringFormat));
    HTTPHeadersDetail::AppendIfSet(text, "Authorization", m_Authorization);
    HTTPHeadersDetail::AppendIfSet(text, "Host", m_Host);
    HTTPHeadersDetail::AppendIfSet(text, "Proxy-Authorization", m_ProxyAuthorization);
    HTTPHeadersDetail::AppendIfSet(text, "User-Agent", m_UserAgent);
    if (m_IfModifiedSince != Vorsk::DateTime())
        HTTPHeadersDetail::AppendHeaderLine(text, "If-Modified-Since", FormatHTTPDate(m_IfModifiedSince));
    HTTPHeadersDetail::AppendIfSet(text, "If-None-Match", m_IfNoneMatch);
    text.append("\r\n");
}

std::string FormatHTTPDate(const Vorsk::DateTime& date)
{
    static const char* const DAYS[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Numbers only from the formatter: the names are English in every locale.
    const std::string day = date.AsStringUTC("%w");
    const std::string month = date.AsStringUTC("%m");
    if (day.size() != 1 || month.size() != 2)
        return std::string();
    const int weekDay = day[0] - '0';
    const int monthIndex = (month[0] - '0') * 10 + (month[1] - '0') - 1;
    if (weekDay < 0 || weekDay > 6 || monthIndex < 0 || monthIndex > 11)
        return std::string();
    return std::string(DAYS[weekDay]) + ", " + date.AsStringUTC("%d ") + MONTHS[monthIndex] +
           date.AsStringUTC(" %Y %H:%M:%S") + " GMT";
}

std::ostream& operator<<(std::ostream& stream, const HTTPRequestHeader& header)
{
    std::string text;
    header.AppendTo(text);
    return stream.write(text.data(), static_cast<std::streamsize>(text.size()));
}

namespace HTTPHeadersDetail {


// The leading decimal number of a Content-Length value: blanks and one
// sign may come first; no digits give 0. Anything that is not a length
// (negative, or beyond the 32 bits of the field, whose all-ones pattern
// already means "none") gives NO_CONTENT_LENGTH.
std::int32_t ParseContentLength(std::string_view value)
{
    std::size_t i = 0;
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t' || value[i] == '\v' || value[i] == '\f'))
        ++i;
    bool negative = false;
    if (i < value.size() && (value[i] == '+' || value[i] == '-'))
        negative = value[i++] == '-';
    std::uint64_t number = 0;
    bool any = false;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
        any = true;
        number = number * 10 + static_cast<std::uint64_t>(value[i] - '0');
        if (number >= 0xFFFFFFFFu)
            return HTTPEntityHeader::NO_CONTENT_LENGTH;
    }
    if (!any)
        return 0;
    if (negative && number != 0)
        return HTTPEntityHeader::NO_CONTENT_LENGTH;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(number));
}

// Two decimal digits at `text`, or -1.
int TwoDigits(const char* text)
{
    if (text[0] < '0' || text[0] > '9' || text[1] < '0' || text[1] > '9')
        return -1;
    return (text[0] - '0') * 10 + (text[1] - '0');
}

// The form every current server sends, "Sun, 06 Nov 1994 08:49:37 GMT",
// read without the general grammar: the same instant for every such text
// of the years 1970 to 2037. False for anything else.
bool ParseFixedDate(std::string_view value, Vorsk::DateTime& field)
{
    static constexpr std::string_view DAYS[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr std::string_view MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (value.size() != 29 || value.substr(3, 2) != ", " || value[7] != ' ' || value[11] != ' ' ||
        value[16] != ' ' || value[19] != ':' || value[22] != ':' || value.substr(25) != " GMT")
        return false;
    if (std::find(std::begin(DAYS), std::end(DAYS), value.substr(0, 3)) == std::end(DAYS))
        return false;
    const auto month = std::find(std::begin(MONTHS), std::end(MONTHS), value.substr(8, 3));
    const int day = TwoDigits(value.data() + 5);
    const int century = TwoDigits(value.data() + 12);
    const int years = TwoDigits(value.data() + 14);
    const int hour = TwoDigits(value.data() + 17);
    const int minute = TwoDigits(value.data() + 20);
    const int second = TwoDigits(value.data() + 23);
    if (month == std::end(MONTHS) || day < 1 || century < 0 || years < 0 || hour < 0 || hour > 23 ||
        minute < 0 || minute > 59 || second < 0 || second > 59)
        return false;
    const int year = century * 100 + years;
    if (year < 1970 || year > 2037)
        return false;
    static constexpr int DAYS_IN_MONTH[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int monthIndex = static_cast<int>(month - std::begin(MONTHS));
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    if (day > DAYS_IN_MONTH[monthIndex] || (monthIndex == 1 && day == 29 && !leap))
        return false;
    // Days from 1970-01-01 to the first of the month (civil calendar).
    const int y = monthIndex < 2 ? year - 1 : year;
    const int era = y / 400;
    const int yearOfEra = y - era * 400;
    const int dayOfYear = (153 * (monthIndex + (monthIndex < 2 ? 10 : -2)) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    const std::int64_t days = static_cast<std::int64_t>(era) * 146097 + dayOfEra - 719468;
    const std::int64_t seconds = days * 86400 + hour * 3600 + minute * 60 + second;
    if (seconds > INT32_MAX)
        return false;
    field = Vorsk::DateTime(static_cast<std::int32_t>(seconds));
    return true;
}

// A date of the free-form grammar; a rejected text leaves `field` alone.
void ParseDate(std::string_view value, Vorsk::DateTime& field)
{
    if (ParseFixedDate(value, field))
        return;
    try {
        field = Vorsk::DateTime(std::string(value), std::string());
    } catch (const Vorsk::DateTimeException&) {
    }
}

void AppendChallenge(std::string& field, std::string_view value)
{
    if (!field.empty())
        field.push_back(',');
    field.append(value);
}

void StoreField(std::string_view name, std::string_view value, HTTPResponseHeader& header)
{
    HTTPEntityHeader& entity = header.Entity();
    HTTPGeneralHeader& general = header.General();
    if (Detail::IsEqualNoCase(name, "Content-Length")) {
        entity.ContentLength(ParseContentLength(value));
    } else if (Detail::IsEqualNoCase(name, "Content-Location")) {
        entity.ContentLocation(std::string(value));
    } else if (Detail::IsEqualNoCase(name, "Content-Type")) {
        const std::size_t semicolon = value.find(';');
        entity.ContentType(std::string(value.substr(0, semicolon)));
        std::string parameters;
        if (semicolon != std::string_view::npos) {
            std::size_t start = semicolon + 1;
            while (start < value.size() && value[start] == ' ')
                ++start;
            parameters.assign(value.substr(start));
        }
        entity.ContentTypeInfo(parameters);
    } else if (Detail::IsEqualNoCase(name, "Expires")) {
        entity.Expires(std::string(value));
    } else if (Detail::IsEqualNoCase(name, "Last-Modified")) {
        Vorsk::DateTime date = entity.LastModified();
        ParseDate(value, date);
        entity.LastModified(date);
    } else if (Detail::IsEqualNoCase(name, "Connection")) {
        general.Connection(std::string(value));
    } else if (Detail::IsEqualNoCase(name, "Proxy-Connection")) {
        general.ProxyConnection(std::string(value));
    } else if (Detail::IsEqualNoCase(name, "Date")) {
        Vorsk::DateTime date = general.Date();
        ParseDate(value, date);
        general.Date(date);
    } else if (Detail::IsEqualNoCase(name, "Transfer-Encoding")) {
        general.TransferEncoding(std::string(value));
    } else if (Detail::IsEqualNoCase(name, "Location")) {
        header.Location(std::string(value));
    } else if (Detail::IsEqualNoCase(name, "Proxy-Authenticate")) {
        std::string joined = header.ProxyAuthenticate();
        AppendChallenge(joined, value);
        header.ProxyAuthenticate(joined);
    } else if (Detail::IsEqualNoCase(name, "Server")) {
        header.Server(std::string(value));
    } else if (Detail::IsEqualNoCase(name, "WWW-Authenticate")) {
        std::string joined = header.WWWAuthenticate();
        AppendChallenge(joined, value);
        header.WWWAuthenticate(joined);
    } else if (Detail::IsEqualNoCase(name, "ETag")) {
        header.ETag(std::string(value));
    }
}

} // namespace HTTPHeadersDetail

void ParseHeaderLines(std::string_view text, HTTPResponseHeader& header)
{
    std::size_t position = 0;
    while (position < text.size()) {
        std::size_t lineEnd = position;
        while (lineEnd < text.size() && !Detail::IsHTTPLineEnd(text[lineEnd]))
            ++lineEnd;
        const std::string_view line = text.substr(position, lineEnd - position);
        const std::size_t colon = line.find(':');
        if (colon != std::string_view::npos) {
            std::size_t valueStart = colon + 1;
            while (valueStart < line.size() && line[valueStart] == ' ')
                ++valueStart;
            // Blanks alone up to the end of the whole text change nothing.
            if (position + valueStart < text.size())
                HTTPHeadersDetail::StoreField(line.substr(0, colon), line.substr(valueStart), header);
        }
        position = lineEnd;
        while (position < text.size() && Detail::IsHTTPLineEnd(text[position]))
            ++position;
    }
}

const std::string& operator>>(const std::string& text, HTTPResponseHeader& header)
{
    ParseHeaderLines(text, header);
    return text;
}

} // namespace VorskNetwork
