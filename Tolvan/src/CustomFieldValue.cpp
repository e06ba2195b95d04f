#include <Tolvan/CustomFieldValue.h>

#include "TolvanStreamedSize.h"

#include <VorskCharset/VorskCharsetID.h>
#include <VorskCharset/VorskConvert.h>

#include <VorskBase/VorskBinaryStream.h>

#include <cmath>

namespace Tolvan {

CustomFieldValue::CustomFieldValue(const std::u16string& text) : m_Type(TYPE_STRING)
{
    SetText(text);
}

CustomFieldValue::~CustomFieldValue() = default;

void CustomFieldValue::SetText(const std::u16string& text)
{
    m_Text.clear();
    VorskCharset::Conv::Convert(Vorsk::CHARSET_UCS2LE, Vorsk::CHARSET_UTF8, text, m_Text);
}

void CustomFieldValue::GetValue(std::u16string& value) const
{
    value.clear();
    VorskCharset::Conv::Convert(Vorsk::CHARSET_UTF8, Vorsk::CHARSET_UCS2LE, m_Text, value);
}

bool CustomFieldValue::operator<(const CustomFieldValue& other) const
{
    if (m_Type != other.m_Type)
        return false;
    switch (m_Type) {
    case TYPE_STRING:
        // std::string compares its chars as unsigned bytes.
        return m_Text < other.m_Text;
    case TYPE_DOUBLE: {
        const double a = LoadPayload<double>();
        const double b = other.LoadPayload<double>();
        if (std::isnan(a))
            return false;
        return std::isnan(b) || a < b;
    }
    case TYPE_DATE:
    case TYPE_LONG:
        return LoadPayload<std::int32_t>() < other.LoadPayload<std::int32_t>();
    default:
        return false;
    }
}

bool CustomFieldValue::operator==(const CustomFieldValue& other) const
{
    if (m_Type != other.m_Type)
        return false;
    switch (m_Type) {
    case TYPE_STRING:
        return m_Text == other.m_Text;
    case TYPE_DOUBLE:
        return LoadPayload<double>() == other.LoadPayload<double>();
    case TYPE_DATE:
    case TYPE_LONG:
        return LoadPayload<std::int32_t>() == other.LoadPayload<std::int32_t>();
    default:
        return false;
    }
}

std::uint32_t CustomFieldValue::PayloadStreamedSize() const
{
    switch (m_Type) {
    case TYPE_STRING: return static_cast<std::uint32_t>(Detail::StreamedSize(m_Text));
    case TYPE_DOUBLE: return 8;
    case TYPE_DATE:
    case TYPE_LONG: return 4;
    default: return 0;
    }
}

std::uint32_t CustomFieldValue::StreamedSize() const
{
    return 1 + PayloadStreamedSize();
}

void CustomFieldValue::WritePayload(Vorsk::BinaryStream& stream) const
{
    switch (m_Type) {
    case TYPE_STRING: stream << m_Text; break;
    case TYPE_DOUBLE: stream.Write(m_Payload, 8); break;
    case TYPE_DATE:
    case TYPE_LONG: stream.Write(m_Payload, 4); break;
    default: break;
    }
}

void CustomFieldValue::ReadPayload(Vorsk::BinaryStream& stream)
{
    // A short read leaves the payload as it was: the bytes go through a
    // scratch area first.
    unsigned char bytes[8];
    switch (m_Type) {
    case TYPE_STRING: stream >> m_Text; break;
    case TYPE_DOUBLE:
        stream.Read(bytes, 8);
        std::memcpy(m_Payload, bytes, 8);
        break;
    case TYPE_DATE:
    case TYPE_LONG:
        stream.Read(bytes, 4);
        std::memcpy(m_Payload, bytes, 4);
        break;
    default: break;
    }
}

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const CustomFieldValue& value)
{
    stream << value.m_Type;
    value.WritePayload(stream);
    return stream;
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, CustomFieldValue& value)
{
    stream >> value.m_Type;
    value.ReadPayload(stream);
    return stream;
}

} // namespace Tolvan
