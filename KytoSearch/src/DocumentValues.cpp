/*
 * Turns the raw values of a stored document into what clients are shown: addresses, dates, the
 * unique id and custom fields. ClickableText runs EscapedURI and then OutlookForm, which expects
 * text that is already escaped. LookUpField fills the caller's table on first need and sends date
 * fields through ShiftedDate and AutomationDate. No function locks the table, so callers that
 * share one between threads must do so.
 */
#include "DocumentValues.h"

#include "SearchValues.h"

#include <VorskNetworkHelper/VorskNetworkExceptions.h>
#include <VorskNetworkHelper/VorskURI.h>

#include <VorskCharset/VorskCharsetID.h>

#include <VorskBase/VorskString.h>

#include <Platform/Utf8.h>

#include <algorithm>
#include <ctime>
#include <limits>

namespace KytoSearch {

std::u16string EscapedURI(const std::string& address)
{
    return VorskNetwork::URI(address, Vorsk::CHARSET_UTF8, true, true).GetEscapedURI();
}

std::u16string OutlookForm(const std::u16string& escaped)
{
    static const std::u16string MAPI = u"mapi://";
    // The match is case-sensitive, and a text shorter than the prefix also compares as different.
    if (escaped.compare(0, MAPI.size(), MAPI) != 0)
        return escaped;
    std::size_t end = escaped.find(u'?');
    if (end == std::u16string::npos)
        end = escaped.size();
    // A "/" that ends the address closes no segment.
    if (end > 0 && escaped[end - 1] == u'/')
        --end;
    const std::size_t slash = end > 0 ? escaped.rfind(u'/', end - 1) : std::u16string::npos;
    const std::size_t first = slash == std::u16string::npos ? 0 : slash + 1;
    return u"outlook:" + escaped.substr(first, end - std::min(first, end));
}

std::u16string ClickableText(const std::string& clickable, const std::string& address)
{
    std::u16string escaped;
    bool parsed = false;
    if (!clickable.empty()) {
        // A bad clickable address only causes the fallback; the same exception from the stored
        // address below is not caught, since there is nothing left to try.
        try {
            escaped = EscapedURI(clickable);
            parsed = true;
        } catch (const VorskNetwork::NetworkInvalidURIException&) {
        }
    }
    if (!parsed)
        escaped = EscapedURI(address);
    return OutlookForm(escaped);
}

Vorsk::DateTime ShiftedDate(const Vorsk::DateTime& date, std::int32_t offsetMinutes)
{
    // Widened before the multiplication, as offsetMinutes * 60 can overflow 32 bits. A time of
    // 3600 with an offset of -120 gives 3600 - 7200 = -3600, which the clamp turns into 0.
    const std::int64_t moved = static_cast<std::int64_t>(date.UTCTime()) + static_cast<std::int64_t>(offsetMinutes) * 60;
    const std::int64_t clamped = std::clamp<std::int64_t>(moved, 0, std::numeric_limits<std::int32_t>::max());
    return Vorsk::DateTime(static_cast<std::int32_t>(clamped));
}

Platform::DATE AutomationDate(const Vorsk::DateTime& date)
{
    const std::time_t seconds = date.UTCTime();
    std::tm fields{};
    if (::gmtime_r(&seconds, &fields) == nullptr)
        return 0.0;
    Platform::SYSTEMTIME time{};
    // The tm fields count years from 1900 and months from 0, while SYSTEMTIME takes the full year
    // and months from 1: 70 and 0 become 1970 and 1.
    time.wYear = static_cast<std::uint16_t>(fields.tm_year + 1900);
    time.wMonth = static_cast<std::uint16_t>(fields.tm_mon + 1);
    time.wDayOfWeek = static_cast<std::uint16_t>(fields.tm_wday);
    time.wDay = static_cast<std::uint16_t>(fields.tm_mday);
    time.wHour = static_cast<std::uint16_t>(fields.tm_hour);
    time.wMinute = static_cast<std::uint16_t>(fields.tm_min);
    time.wSecond = static_cast<std::uint16_t>(fields.tm_sec);
    time.wMilliseconds = 0;
    Platform::DATE value = 0.0;
    if (!Platform::SystemTimeToVariantTime(&time, &value))
        return 0.0;
    return value;
}

std::u16string UniqueIDText(const Tolvan::IndexedDocument& document)
{
    const std::string text = std::to_string(document.GetPhysicalID()) + "." + std::to_string(document.GetMirrorID()) +
                             "." + std::to_string(document.GetSliceID()) + "." +
                             std::to_string(document.GetDocumentID());
    return Platform::WidenUtf8(text);
}

void FillFieldTable(const Tolvan::IndexedDocument& document, FieldTable& table)
{
    // System fields go first and try_emplace does not overwrite, so a user field with the index
    // name of a system field is left out.
    for (const Tolvan::IndexedFieldSet* fields : {&document.GetSystemFieldsS(), &document.GetUserFieldsS()})
        for (const Tolvan::CustomField& field : *fields)
            table.try_emplace(Platform::WidenUtf8(field.GetIdxFieldName()), field);
}

void LookUpField(const Tolvan::IndexedDocument& document, FieldTable& table, const std::u16string& name,
                 std::int32_t offsetMinutes, Platform::VARIANT& value)
{
    if (table.empty())
        FillFieldTable(document, table);
    std::u16string key = name;
    Vorsk::StripLeadingBlanks(key);
    Vorsk::StripTrailingBlanks(key);
    for (char16_t& unit : key)
        unit = Vorsk::ToLower(unit);
    const auto found = table.find(key);
    if (found == table.end()) {
        // The text is made before the type is set, so if NewText throws, this code has not marked
        // the VARIANT as holding a string.
        value.bstrVal = NewText(std::u16string());
        value.vt = Platform::VT_BSTR;
        return;
    }
    const Tolvan::CustomField& field = found->second;
    switch (field.GetType()) {
    case Tolvan::CustomFieldValue::TYPE_STRING: {
        std::u16string text;
        field.GetValue(text);
        value.bstrVal = NewText(text);
        value.vt = Platform::VT_BSTR;
        break;
    }
    case Tolvan::CustomFieldValue::TYPE_DOUBLE: {
        double number = 0;
        field.GetValue(number);
        value.vt = Platform::VT_R8;
        value.dblVal = number;
        break;
    }
    case Tolvan::CustomFieldValue::TYPE_DATE: {
        Vorsk::DateTime date;
        field.GetValue(date);
        value.vt = Platform::VT_DATE;
        // The table keeps the date as stored; the offset is applied to this result alone, so
        // repeated look-ups do not add up.
        value.date = AutomationDate(ShiftedDate(date, offsetMinutes));
        break;
    }
    case Tolvan::CustomFieldValue::TYPE_LONG: {
        std::int32_t number = 0;
        field.GetValue(number);
        value.vt = Platform::VT_I4;
        value.lVal = number;
        break;
    }
    default:
        // The document id field (its value does not travel) and undefined
        // values: the caller's VARIANT stays as it was.
        break;
    }
}

} // namespace KytoSearch
