#include <Tolvan/CustomField.h>

#include "SystemFieldTable.h"
#include "TolvanStreamedSize.h"

#include <VorskBase/VorskBinaryStream.h>

namespace Tolvan {

CustomField::CustomField(SYSTEM_FIELD_ID id, std::uint8_t type, const std::string& dateFormat)
    : CustomField(GetCustomFieldName(id), GetCustomFieldName(id), type, dateFormat)
{
}

CustomField::CustomField(SYSTEM_FIELD_ID id, const std::string& value) : CustomField(GetCustomFieldName(id), GetCustomFieldName(id), value)
{
}

CustomField::CustomField(SYSTEM_FIELD_ID id, const std::u16string& value)
    : CustomField(GetCustomFieldName(id), GetCustomFieldName(id), value)
{
}

CustomField::CustomField(SYSTEM_FIELD_ID id, double value) : CustomField(GetCustomFieldName(id), GetCustomFieldName(id), value) {}

CustomField::CustomField(SYSTEM_FIELD_ID id, const Vorsk::DateTime& value, const std::string& dateFormat)
    : CustomField(GetCustomFieldName(id), GetCustomFieldName(id), value, dateFormat)
{
}

CustomField::CustomField(SYSTEM_FIELD_ID id, std::int32_t value) : CustomField(GetCustomFieldName(id), GetCustomFieldName(id), value) {}

CustomField::CustomField(const std::string& name, const std::string& idxName, std::uint8_t type,
                         const std::string& dateFormat)
    : CustomFieldValue(type), m_FieldName(name), m_IdxFieldName(idxName), m_DateFormat(dateFormat),
      m_State(STATE_IS_EMPTY)
{
}

CustomField::CustomField(const std::string& name, const std::string& idxName, const std::string& value)
    : CustomFieldValue(value), m_FieldName(name), m_IdxFieldName(idxName)
{
}

CustomField::CustomField(const std::string& name, const std::string& idxName, const std::u16string& value)
    : CustomFieldValue(value), m_FieldName(name), m_IdxFieldName(idxName)
{
}

CustomField::CustomField(const std::string& name, const std::string& idxName, double value)
    : CustomFieldValue(value), m_FieldName(name), m_IdxFieldName(idxName)
{
}

CustomField::CustomField(const std::string& name, const std::string& idxName, const Vorsk::DateTime& value,
                         const std::string& dateFormat)
    : CustomFieldValue(value), m_FieldName(name), m_IdxFieldName(idxName), m_DateFormat(dateFormat)
{
}

CustomField::CustomField(const std::string& name, const std::string& idxName, std::int32_t value)
    : CustomFieldValue(value), m_FieldName(name), m_IdxFieldName(idxName)
{
}

CustomField::CustomField(const std::string& name, const std::string& idxName, const CustomFieldValue& value,
                         const std::string& dateFormat)
    : CustomFieldValue(value), m_FieldName(name), m_IdxFieldName(idxName), m_DateFormat(dateFormat)
{
}

CustomField::~CustomField() = default;

void CustomField::SetValue(const std::string& value)
{
    SetText(value);
    IsEmpty(false);
}

void CustomField::SetValue(const std::u16string& value)
{
    SetText(value);
    IsEmpty(false);
}

void CustomField::SetValue(double value)
{
    StorePayload(value);
    IsEmpty(false);
}

void CustomField::SetValue(const Vorsk::DateTime& value)
{
    StorePayload(value.UTCTime());
    IsEmpty(false);
}

void CustomField::SetValue(std::uint32_t value)
{
    StorePayload(value);
    IsEmpty(false);
}

void CustomField::SetValue(std::int32_t value)
{
    StorePayload(value);
    IsEmpty(false);
}

void CustomField::SetState(std::uint8_t state)
{
    m_State = state;
    ValidateState();
}

void CustomField::ValidateState()
{
    if (!GetCanIncludeInResults(m_FieldName))
        m_State = static_cast<std::uint8_t>(m_State & ~STATE_INCLUDE_IN_RESULTS);
}

void CustomField::IncludeInResults(bool value)
{
    SetFlag(STATE_INCLUDE_IN_RESULTS, value && GetCanIncludeInResults(m_FieldName));
}

bool CustomField::CanBeMergedWithLexicon() const
{
    return GetType() == TYPE_STRING && GetCanBeMergedWithLexicon(m_FieldName);
}

bool CustomField::operator<(const CustomField& other) const
{
    // Names compare as zero-terminated byte strings: bytes after an
    // embedded NUL take no part.
    const int order = std::strcmp(m_FieldName.c_str(), other.m_FieldName.c_str());
    if (order != 0)
        return order < 0;
    return CustomFieldValue::operator<(other);
}

bool CustomField::operator==(const CustomField& other) const
{
    return m_FieldName == other.m_FieldName && CustomFieldValue::operator==(other);
}

std::uint32_t CustomField::StreamedSize() const
{
    return static_cast<std::uint32_t>(Detail::StreamedSize(m_FieldName) + Detail::StreamedSize(m_IdxFieldName) +
                                      Detail::StreamedSize(m_DateFormat) + 1 + CustomFieldValue::StreamedSize());
}

const std::string& CustomField::GetCustomFieldName(SYSTEM_FIELD_ID id)
{
    static const std::string none;
    const Detail::SystemFieldEntry* entry = Detail::SystemFieldTable::Get().Find(id);
    return entry != nullptr ? entry->name : none;
}

CustomField::SYSTEM_FIELD_ID CustomField::GetCustomFieldID(const std::string& name)
{
    const Detail::SystemFieldEntry* entry = Detail::SystemFieldTable::Get().Find(name);
    return entry != nullptr ? entry->id : NOT_A_SYSTEM_FIELD;
}

std::uint8_t CustomField::GetCustomFieldType(const std::string& name)
{
    const Detail::SystemFieldEntry* entry = Detail::SystemFieldTable::Get().Find(name);
    return entry != nullptr ? entry->type : std::uint8_t{TYPE_STRING};
}

bool CustomField::GetIsSystemField(const std::string& name)
{
    return Detail::SystemFieldTable::Get().Find(name) != nullptr;
}

bool CustomField::GetCanIncludeInResults(const std::string& name)
{
    const Detail::SystemFieldEntry* entry = Detail::SystemFieldTable::Get().Find(name);
    return entry == nullptr || entry->id >= SYSSITE;
}

bool CustomField::GetCanBeMergedWithLexicon(const std::string& name)
{
    const Detail::SystemFieldEntry* entry = Detail::SystemFieldTable::Get().Find(name);
    return entry == nullptr || entry->canBeMergedWithLexicon;
}

void CustomField::GetCustomFieldNames(std::vector<std::string>& names)
{
    names.clear();
    for (const Detail::SystemFieldEntry& entry : Detail::SystemFieldTable::Get().Entries())
        names.push_back(entry.name);
}

void CustomField::GetAvailableCustomFieldsList(std::vector<CustomField>& fields)
{
    fields.reserve(fields.size() + SYSTEM_FIELD_COUNT);
    for (const Detail::SystemFieldEntry& entry : Detail::SystemFieldTable::Get().Entries()) {
        switch (entry.type) {
        case TYPE_STRING: fields.emplace_back(entry.name, entry.name, std::string(" ")); break;
        case TYPE_DOUBLE: fields.emplace_back(entry.name, entry.name, 0.0); break;
        case TYPE_DATE: fields.emplace_back(entry.name, entry.name, Vorsk::DateTime(0), std::string()); break;
        case TYPE_LONG: fields.emplace_back(entry.name, entry.name, std::int32_t{0}); break;
        default: fields.emplace_back(entry.name, entry.name, entry.type, std::string()); break;
        }
    }
}

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const CustomField& field)
{
    stream << field.m_FieldName << field.m_IdxFieldName << static_cast<const CustomFieldValue&>(field);
    return stream << field.m_DateFormat << field.m_State;
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, CustomField& field)
{
    stream >> field.m_FieldName >> field.m_IdxFieldName;
    stream >> static_cast<CustomFieldValue&>(field);
    return stream >> field.m_DateFormat >> field.m_State;
}

} // namespace Tolvan
