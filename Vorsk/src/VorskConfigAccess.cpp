// Typed reads and writes of configuration values. Values are stored as
// UTF-16 text; narrow text is UTF-8.

#include <VorskCore/VorskConfig.h>
#include <VorskCore/VorskDateTime.h>

#include "VorskConfigErrors.h"
#include "VorskVariantText.h"

#include <Platform/Utf8.h>

#include <cerrno>
#include <cstdint>
#include <cwchar>
#include <limits>
#include <optional>

namespace Vorsk {

namespace {

// The C library's number readers work on wchar_t; every code unit is taken
// as the character of its value (digits, signs and blanks are ASCII, so a
// surrogate can only make the text invalid).
std::wstring ToWide(const std::u16string& text)
{
    return std::wstring(text.begin(), text.end());
}

// Runs `parse` (a wcsto* call) over the text; a value only when the text is
// not empty and the parse consumed all of it.
template <class Parse>
auto ParseWhole(const std::u16string& text, Parse parse) -> std::optional<decltype(parse(nullptr, nullptr))>
{
    if (text.empty())
        return std::nullopt;
    const std::wstring wide = ToWide(text);
    wchar_t* end = nullptr;
    errno = 0;
    const auto value = parse(wide.c_str(), &end);
    if (end != wide.c_str() + wide.size())
        return std::nullopt;
    return value;
}

std::optional<std::int32_t> ParseInt(const std::u16string& text)
{
    const auto value = ParseWhole(text, [](const wchar_t* begin, wchar_t** end) {
        return std::wcstol(begin, end, 10);
    });
    if (!value)
        return std::nullopt;
    // A 32-bit wcstol clamps to the 32-bit range.
    if (*value > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    if (*value < std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(*value);
}

// As a 32-bit wcstoul: a magnitude beyond 32 bits clamps to the maximum,
// a minus sign negates the magnitude modulo 2^32.
std::optional<std::uint32_t> ParseUInt(const std::u16string& text)
{
    bool negative = false;
    bool overflow = false;
    const auto value = ParseWhole(text, [&](const wchar_t* begin, wchar_t** end) {
        const unsigned long long parsed = std::wcstoull(begin, end, 10);
        overflow = errno == ERANGE;
        // The sign is the first character after the blanks wcstoull skipped.
        for (const wchar_t* c = begin; c != *end; ++c) {
            if (*c == L'-' || *c == L'+') {
                negative = *c == L'-';
                break;
            }
            if (*c >= L'0' && *c <= L'9')
                break;
        }
        return parsed;
    });
    if (!value)
        return std::nullopt;
    const unsigned long long magnitude = negative ? 0ULL - *value : *value;
    if (overflow || magnitude > std::numeric_limits<std::uint32_t>::max())
        return std::numeric_limits<std::uint32_t>::max();
    const auto low = static_cast<std::uint32_t>(magnitude);
    return negative ? static_cast<std::uint32_t>(0U - low) : low;
}

std::optional<double> ParseDouble(const std::u16string& text)
{
    return ParseWhole(text, [](const wchar_t* begin, wchar_t** end) { return std::wcstod(begin, end); });
}

template <class T>
std::u16string Decimal(T value)
{
    return VariantText::Decimal(value);
}

} // namespace

// ---- Reads --------------------------------------------------------------------

void Config::ConstValue::ThrowInvalidConversion() const
{
    ConfigErrors::ThrowInvalidConversion(m_Section, m_Name);
}

std::int32_t Config::ConstValue::AsInt() const
{
    const auto value = ParseInt(AsWString());
    if (!value)
        ThrowInvalidConversion();
    return *value;
}

std::uint32_t Config::ConstValue::AsUInt() const
{
    const auto value = ParseUInt(AsWString());
    if (!value)
        ThrowInvalidConversion();
    return *value;
}

std::uint16_t Config::ConstValue::AsUShort() const
{
    return static_cast<std::uint16_t>(AsUInt());
}

double Config::ConstValue::AsDouble() const
{
    const auto value = ParseDouble(AsWString());
    if (!value)
        ThrowInvalidConversion();
    return *value;
}

bool Config::ConstValue::AsBool() const
{
    const std::u16string& text = AsWString();
    if (const auto number = ParseUInt(text))
        return *number != 0;
    if (WNoCase::IsEqual(text, u"true"))
        return true;
    if (WNoCase::IsEqual(text, u"false"))
        return false;
    ThrowInvalidConversion();
}

DateTime Config::ConstValue::AsDateTime() const
{
    const std::string text = Platform::NarrowToUtf8(AsWString());
    try {
        return DateTime(text);
    } catch (const DateTimeException&) {
        ThrowInvalidConversion();
    }
}

std::string Config::ConstValue::AsString() const
{
    return Platform::NarrowToUtf8(AsWString());
}

// ---- Writes -------------------------------------------------------------------

const Config::Value& Config::Value::operator=(std::int32_t value) const
{
    return Store(Decimal(value));
}

const Config::Value& Config::Value::operator=(std::uint16_t value) const
{
    return Store(Decimal(static_cast<std::uint32_t>(value)));
}

const Config::Value& Config::Value::operator=(std::uint32_t value) const
{
    return Store(Decimal(value));
}

const Config::Value& Config::Value::operator=(double value) const
{
    return Store(Platform::WidenUtf8(VariantText::Floating(value)));
}

const Config::Value& Config::Value::operator=(bool value) const
{
    return Store(value ? u"true" : u"false");
}

const Config::Value& Config::Value::operator=(const DateTime& value) const
{
    // The flag is set before formatting, which may fail.
    MutableEntry().accessed = true;
    return Store(value.AsWStringLocal(DateTime::ms_DefaultWStringFormat));
}

const Config::Value& Config::Value::operator=(const std::string& value) const
{
    return Store(Platform::WidenUtf8(value));
}

const Config::Value& Config::Value::operator=(const char* value) const
{
    return Store(value != nullptr ? Platform::WidenUtf8(value) : std::u16string());
}

const Config::Value& Config::Value::operator=(const std::u16string& value) const
{
    return Store(value);
}

const Config::Value& Config::Value::operator=(const char16_t* value) const
{
    return Store(value != nullptr ? std::u16string(value) : std::u16string());
}

// ---- Typed creation -------------------------------------------------------------

void Config::Section::CreateValue(const std::u16string& name, std::int32_t value) const
{
    CreateValue(name) = value;
}

void Config::Section::CreateValue(const std::u16string& name, std::uint16_t value) const
{
    CreateValue(name) = value;
}

void Config::Section::CreateValue(const std::u16string& name, std::uint32_t value) const
{
    CreateValue(name) = value;
}

void Config::Section::CreateValue(const std::u16string& name, double value) const
{
    CreateValue(name) = value;
}

void Config::Section::CreateValue(const std::u16string& name, bool value) const
{
    CreateValue(name) = value;
}

void Config::Section::CreateValue(const std::u16string& name, const DateTime& value) const
{
    CreateValue(name) = value;
}

void Config::Section::CreateValue(const std::u16string& name, const std::string& value) const
{
    CreateValue(name) = value;
}

void Config::Section::CreateValue(const std::u16string& name, const char* value) const
{
    CreateValue(name) = value;
}

void Config::Section::CreateValue(const std::u16string& name, const std::u16string& value) const
{
    CreateValue(name) = value;
}

void Config::Section::CreateValue(const std::u16string& name, const char16_t* value) const
{
    CreateValue(name) = value;
}

} // namespace Vorsk
