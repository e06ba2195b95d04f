// Typed reads and writes of configuration values. Values are stored as
// UTF-16 text; narrow text is UTF-8.

#include <VorskCore/VorskConfig.h>
#include <VorskCore/VorskDateTime.h>
#include <VorskCore/VorskNumberText.h>

#include "VorskConfigErrors.h"

#include <Platform/Utf8.h>

#include <cstdint>

namespace Vorsk {

// ---- Reads --------------------------------------------------------------------

void Config::ConstValue::ThrowInvalidConversion() const
{
    ConfigErrors::ThrowInvalidConversion(m_Section, m_Name);
}

std::int32_t Config::ConstValue::AsInt() const
{
    const auto value = NumberText::ParseInt32(AsWString());
    if (!value)
        ThrowInvalidConversion();
    return *value;
}

std::uint32_t Config::ConstValue::AsUInt() const
{
    const auto value = NumberText::ParseUInt32(AsWString());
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
    const auto value = NumberText::ParseDouble(AsWString());
    if (!value)
        ThrowInvalidConversion();
    return *value;
}

bool Config::ConstValue::AsBool() const
{
    const std::u16string& text = AsWString();
    if (const auto number = NumberText::ParseUInt32(text))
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
    return Store(NumberText::Decimal(value));
}

const Config::Value& Config::Value::operator=(std::uint16_t value) const
{
    return Store(NumberText::Decimal(static_cast<std::uint32_t>(value)));
}

const Config::Value& Config::Value::operator=(std::uint32_t value) const
{
    return Store(NumberText::Decimal(value));
}

const Config::Value& Config::Value::operator=(double value) const
{
    return Store(NumberText::FormatDouble(value));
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
