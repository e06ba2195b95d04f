/*
 * Writes one configuration section to a binary stream and fills a section from such a stream. Both
 * operators go through the same fields in the same order, so a change to one needs its twin in the
 * other. Children travel as id and type alone, while values carry their text and, if they have
 * one, their validation rule.
 */
#include <VorskConfig/VorskXMLConfigStream.h>

#include <VorskBase/VorskBinaryStream.h>

namespace VorskConfig {

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const XMLConfig::Section& section)
{
    stream << section.IsSequence() << section.IsValueSequence() << section.UniqueID() << section.Path()
           << section.DefaultPath() << section.Type() << section.InternalID()
           << static_cast<std::uint32_t>(section.Subsections().size());
    for (const auto& [id, child] : section.Subsections())
        stream << id << child->Type();
    std::vector<std::u16string> names;
    section.EnumValues(names);
    stream << static_cast<std::uint32_t>(names.size());
    for (const std::u16string& name : names) {
        const XMLConfig::ConstValuePtr value = section.GetConstValue(name);
        // The flag tells the reader whether a serialized rule follows; when it is false, the next
        // value's name comes straight after it.
        stream << name << value->AsWString() << !value->ValidationRule().IsNull();
        if (value->ValidationRule())
            value->ValidationRule()->Serialize(stream);
    }
    return stream;
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, XMLConfig::Section& section)
{
    stream >> section.m_IsSequence >> section.m_IsValueSequence >> section.m_UniqueID >> section.m_Path >>
        section.m_DefaultPath >> section.m_Type >> section.m_InternalID;

    std::uint32_t count = 0;
    stream >> count;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::u16string id;
        std::u16string childType;
        stream >> id >> childType;
        // Only id and type were streamed for a child, so its own contents are not restored here.
        section.CreateSection(id, childType);
    }
    stream >> count;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::u16string name;
        std::u16string text;
        bool hasRule = false;
        stream >> name >> text;
        const XMLConfig::ValuePtr value = section.CreateValue(name, text);
        stream >> hasRule;
        if (!hasRule)
            continue;
        std::u16string dataType;
        stream >> dataType;
        // The data type leads the serialized rule and selects the object that reads the rest, so
        // it must be consumed before UnSerialize.
        const XMLConfig::RulePtr rule = VorskXML::XMLValidationRule::CreateDefault(dataType);
        if (!rule)
            throw XMLConfig::InvalidConfigException(u"Unknown validation rule type: " + dataType);
        rule->UnSerialize(stream);
        value->ValidationRule(rule);
    }
    return stream;
}

} // namespace VorskConfig
