/*
 * Holds one configuration value as text and converts it to and from typed data. Typed reads mark
 * the value as accessed, and the numeric, boolean and date ones throw InvalidConversionException
 * when the text does not parse. Typed assignments turn their argument into text and pass it to
 * Assign, which checks it against the rule, records the old state with the owning section and only
 * then replaces the text. The section is reached through a link that copies of a value share.
 */
#include <VorskConfig/VorskXMLConfig.h>

#include "VorskSectionOwnerLink.h"

#include <VorskConfig/VorskConfigMessageIds.h>

#include <VorskCharset/VorskConvert.h>

#include <VorskCore/VorskCoreExceptions.h>
#include <VorskCore/VorskDateTime.h>
#include <VorskCore/VorskNumberText.h>

#include <VorskBase/VorskString.h>

namespace VorskConfig {

using Rule = VorskXML::XMLValidationRule;

XMLConfig::Value::Value(const std::u16string& name, const std::u16string& path, const std::u16string& text,
                        Section* owner)
    : m_Name(name), m_Path(path), m_Text(text), m_Owner(owner != nullptr ? owner->m_OwnerLink : nullptr)
{
}

XMLConfig::Value::Value(const Value& other)
    : Vorsk::RefCounted(other), m_Name(other.m_Name), m_Path(other.m_Path), m_Text(other.m_Text),
      m_Accessed(other.m_Accessed), m_ValidationRule(other.m_ValidationRule), m_Owner(other.m_Owner),
      m_ExtendedAttributes(other.m_ExtendedAttributes)
{
}

// Copies the state as it is, without going through Assign: no rule is checked, no modification is
// recorded and the owner's internal ID stays the same. The RefCounted base is not assigned.
XMLConfig::Value& XMLConfig::Value::operator=(const Value& other)
{
    if (this != &other) {
        m_Name = other.m_Name;
        m_Path = other.m_Path;
        m_Text = other.m_Text;
        m_Accessed = other.m_Accessed;
        m_ValidationRule = other.m_ValidationRule;
        m_Owner = other.m_Owner;
        m_ExtendedAttributes = other.m_ExtendedAttributes;
    }
    return *this;
}

XMLConfig::Value::~Value() = default;

// Null both for a value without a link and for one whose link no longer points to a section, so
// callers must test the result.
XMLConfig::Section* XMLConfig::Value::Owner() const { return m_Owner ? m_Owner->section : nullptr; }

void XMLConfig::Value::Detach() { m_Owner.Reset(); }

// Asking whether the text is empty counts as an access, just like a typed read.
bool XMLConfig::Value::IsEmpty() const
{
    m_Accessed = true;
    return m_Text.empty();
}

bool XMLConfig::Value::GetExtendedAttribute(const std::u16string& name, std::u16string& text) const
{
    const auto found = m_ExtendedAttributes.find(name);
    if (found == m_ExtendedAttributes.end())
        return false;
    text = found->second;
    return true;
}

// Rule, attributes, owner and accessed flag do not take part in the comparison.
bool XMLConfig::Value::operator==(const Value& other) const
{
    return m_Name == other.m_Name && m_Path == other.m_Path && m_Text == other.m_Text;
}

// ---- Typed reads --------------------------------------------------------------------

void XMLConfig::Value::ThrowInvalidConversion() const
{
    // The text is path, name, two colons and the stored text, for example "/X/S/n::abc" for the
    // value n in /X/S/.
    throw InvalidConversionException(m_Path + m_Name + u"::" + m_Text);
}

std::int32_t XMLConfig::Value::AsInt() const
{
    m_Accessed = true;
    const auto number = Vorsk::NumberText::ParseInt32(m_Text);
    if (!number)
        ThrowInvalidConversion();
    return *number;
}

std::uint32_t XMLConfig::Value::AsUInt() const
{
    m_Accessed = true;
    const auto number = Vorsk::NumberText::ParseUInt32(m_Text);
    if (!number)
        ThrowInvalidConversion();
    return *number;
}

std::uint16_t XMLConfig::Value::AsUShort() const { return static_cast<std::uint16_t>(AsUInt()); }

double XMLConfig::Value::AsDouble() const
{
    m_Accessed = true;
    const auto number = Vorsk::NumberText::ParseDouble(m_Text);
    if (!number)
        ThrowInvalidConversion();
    return *number;
}

bool XMLConfig::Value::AsBool() const
{
    m_Accessed = true;
    // Numbers are tried before words, so "0" is false and "2" is true. The words match in any
    // letter case, and a text such as "maybe" throws.
    if (const auto number = Vorsk::NumberText::ParseUInt32(m_Text))
        return *number != 0;
    if (Vorsk::WNoCase::IsEqual(m_Text, u"true"))
        return true;
    if (Vorsk::WNoCase::IsEqual(m_Text, u"false"))
        return false;
    ThrowInvalidConversion();
}

Vorsk::DateTime XMLConfig::Value::AsDateTime(const std::string& format) const
{
    m_Accessed = true;
    try {
        return Vorsk::DateTime(AsString(), format);
    } catch (const Vorsk::DateTimeException&) {
        ThrowInvalidConversion();
    }
}

std::string XMLConfig::Value::AsString() const
{
    m_Accessed = true;
    std::string text;
    VorskCharset::Conv::ConvertFromWide(Vorsk::CHARSET_UTF8, m_Text, text);
    return text;
}

std::u16string XMLConfig::Value::AsWString() const
{
    m_Accessed = true;
    return m_Text;
}

// ---- Typed assignments --------------------------------------------------------------

XMLConfig::Value& XMLConfig::Value::Assign(std::u16string text, bool numeric)
{
    if (m_ValidationRule) {
        // Normalising comes before the check, and the normalised text is also what gets stored. A
        // refusal throws before anything is changed, so the old text stays.
        m_ValidationRule->NormalizeData(text);
        if (!m_ValidationRule->IsDataValid(text)) {
            const std::u16string type = m_ValidationRule->DataType();
            // A numeric argument or a numeric rule type gives the range message with the text
            // alone; other types give the message that names type and text.
            if (numeric || type == Rule::STRING_TYPE_FLOAT || type == Rule::STRING_TYPE_INT ||
                type == Rule::STRING_TYPE_UINT)
                throw InvalidValueException(Vorsk::MakeMessage(
                    ConfigMessages::MODULE, ConfigMessages::VALUE_OUT_OF_RANGE, "VorskXMLConfigValue", __LINE__, text));
            throw InvalidValueException(Vorsk::MakeMessage(ConfigMessages::MODULE, ConfigMessages::VALUE_INVALID,
                                                           "VorskXMLConfigValue", __LINE__, type, text));
        }
    }
    if (Section* owner = Owner()) {
        // A section still marked as new gets no update record, but its internal ID rises all the
        // same. Assigning the text already held is treated as a change too.
        if (!owner->m_IsNew) {
            // The state before the change, rule and attributes included, so
            // that a rolled-back value is still checked.
            ValuePtr snapshot(new Value(*this));
            snapshot->m_Accessed = false;
            owner->AddRecord(VALUE_UPDATED, m_Name, m_Path, SectionPtr(), snapshot);
        }
        ++owner->m_InternalID;
    }
    // Must stay after the snapshot, which copies the current text; otherwise the record would hold
    // the new value.
    m_Text = std::move(text);
    return *this;
}

XMLConfig::Value& XMLConfig::Value::operator=(std::int32_t value)
{
    return Assign(Vorsk::NumberText::Decimal(value), true);
}

XMLConfig::Value& XMLConfig::Value::operator=(std::uint32_t value)
{
    return Assign(Vorsk::NumberText::Decimal(value), true);
}

XMLConfig::Value& XMLConfig::Value::operator=(std::uint16_t value)
{
    return Assign(Vorsk::NumberText::Decimal(value), true);
}

XMLConfig::Value& XMLConfig::Value::operator=(double value)
{
    return Assign(Vorsk::NumberText::FormatDouble(value), true);
}

XMLConfig::Value& XMLConfig::Value::operator=(bool value) { return Assign(value ? u"true" : u"false", false); }

// Stored as local time in the default format, so AsDateTime needs a matching format to read it
// back.
XMLConfig::Value& XMLConfig::Value::operator=(const Vorsk::DateTime& value)
{
    return Assign(value.AsWStringLocal(Vorsk::DateTime::ms_DefaultWStringFormat), false);
}

XMLConfig::Value& XMLConfig::Value::operator=(const std::u16string& value) { return Assign(value, false); }

// Without this overload a char16_t literal would pick the bool one, because pointer to bool is a
// standard conversion and beats the one to std::u16string. Null gives an empty text.
XMLConfig::Value& XMLConfig::Value::operator=(const char16_t* value)
{
    return Assign(value != nullptr ? std::u16string(value) : std::u16string(), false);
}

XMLConfig::Value& XMLConfig::Value::operator=(const std::string& value)
{
    std::u16string text;
    VorskCharset::Conv::ConvertToWide(Vorsk::CHARSET_UTF8, value, text);
    return Assign(std::move(text), false);
}

// Bytes are taken as code page 1252 here but as UTF-8 in the std::string overload, so the same
// non-ASCII bytes give different texts. Null gives an empty text.
XMLConfig::Value& XMLConfig::Value::operator=(const char* value)
{
    std::u16string text;
    if (value != nullptr)
        VorskCharset::Conv::ConvertToWide(Vorsk::CHARSET_CP1252, value, text);
    return Assign(std::move(text), false);
}

} // namespace VorskConfig
