/*
 * Holds the templates that turn a record's XML values into text, together with the binary form of
 * whole definition sets. A meta field is a format string with references such as `%[name]`:
 * ExtractElements lists the names, FormatStringIsValid checks them, and CreateFinalValue puts
 * values in their place. Records map names to meta fields, and a definition set maps paths to
 * records. The stream operators nest the same way, and each reader must take values in exactly the
 * order in which its writer put them.
 */
#include <VorskXML/VorskXMLDefinition.h>

#include <VorskBase/VorskBinaryStream.h>

namespace VorskXML {

const std::u16string XMLMetaFieldDefinition::REFERENCE_OPENER = u"%[";
const std::u16string XMLMetaFieldDefinition::REFERENCE_CLOSER = u"]";
const std::u16string XMLMetaFieldDefinition::FORBIDDEN_CHARACTERS = u"\\<> ";

namespace DefinitionDetail {

// The initial format of meta fields made while reading: always replaced.
const std::u16string PLACEHOLDER_FORMAT = u" ";

// An empty name and a lone slash are accepted before the other tests. Otherwise a name may hold
// slashes but not begin with one: `a/b` passes, `/b` and `a b` do not.
bool IsValidElementName(const std::u16string& name)
{
    if (name == u"/" || name.empty())
        return true;
    if (name[0] == u'/')
        return false;
    return name.find_first_of(XMLMetaFieldDefinition::FORBIDDEN_CHARACTERS) == std::u16string::npos;
}

// Reads one optional meta field: a presence byte, then its format.
void ReadOptional(Vorsk::BinaryStream& stream, XMLMetaFieldDefinitionPtr& field)
{
    bool present = false;
    stream >> present;
    if (!present) {
        field.Reset();
        return;
    }
    // A fresh object is read into, rather than the one `field` points to, because copies of that
    // pointer may still share the old one.
    field = new XMLMetaFieldDefinition(PLACEHOLDER_FORMAT);
    stream >> *field;
}

void WriteOptional(Vorsk::BinaryStream& stream, const XMLMetaFieldDefinitionPtr& field)
{
    stream << !field.IsNull();
    if (field)
        stream << *field;
}

} // namespace DefinitionDetail

// ---- Meta fields -----------------------------------------------------------------------

void XMLMetaFieldDefinition::ExtractElements(const std::u16string& format, std::vector<std::u16string>& names)
{
    // Names are appended in order of appearance, repeats included. `%[a]-%[b/c]` yields `a` and
    // `b/c`; `%[]` yields an empty name, and an opener that is never closed ends the search.
    std::size_t position = format.find(REFERENCE_OPENER);
    while (position != std::u16string::npos) {
        const std::size_t start = position + REFERENCE_OPENER.size();
        if (start >= format.size())
            return;
        const std::size_t close = format.find(REFERENCE_CLOSER, start);
        if (close == std::u16string::npos)
            return;
        names.push_back(format.substr(start, close - start));
        // The rest of the format, counted from the closer, must have room for that closer and
        // another opener, 1 + 2 characters; anything shorter holds no further reference.
        if (format.size() - close < REFERENCE_CLOSER.size() + REFERENCE_OPENER.size())
            return;
        position = format.find(REFERENCE_OPENER, close + 1);
    }
}

bool XMLMetaFieldDefinition::FormatStringIsValid(const std::u16string& format)
{
    std::vector<std::u16string> names;
    ExtractElements(format, names);
    for (const std::u16string& name : names) {
        if (!DefinitionDetail::IsValidElementName(name))
            return false;
    }
    return true;
}

// Values are applied one after the other to the same result, so a text inserted for one name may
// bring in references that a later name fills. References that no value matches stay in the result
// as written.
void XMLMetaFieldDefinition::CreateFinalValue(const Values& values, std::u16string& result) const
{
    // The result may not outgrow the format plus one copy of each text, which keeps texts that
    // refer to other names from multiplying. With format `%[a]%[a]%[a]` and ten characters for
    // `a`, the bound is 12 + 10 = 22: the first replacement gives 18, the next would give 24, so
    // the other two references stay.
    std::size_t bound = m_Format.size();
    for (const auto& [name, text] : values)
        bound += text.size();
    result = m_Format;
    std::u16string replaced;
    for (const auto& entry : values) {
        // A plain reference rather than a structured binding: the lambda below captures it.
        const auto& name = entry.first;
        const auto& text = entry.second;
        // The next reference to `name` ("%[" name "]") at or after `from`.
        const std::size_t referenceSize = REFERENCE_OPENER.size() + name.size() + REFERENCE_CLOSER.size();
        const auto next = [&](std::size_t from) {
            for (std::size_t at = result.find(REFERENCE_OPENER, from); at != std::u16string::npos;
                 at = result.find(REFERENCE_OPENER, at + 1)) {
                const std::size_t inner = at + REFERENCE_OPENER.size();
                // The closer is compared only once the name has matched, which proves that its
                // start lies within the string; compare throws for a start past the end.
                if (result.compare(inner, name.size(), name) == 0 &&
                    result.compare(inner + name.size(), REFERENCE_CLOSER.size(), REFERENCE_CLOSER) == 0)
                    return at;
            }
            return std::u16string::npos;
        };
        std::size_t found = next(0);
        if (found == std::u16string::npos)
            continue;
        // One pass per name: the text inserted for an occurrence is not
        // searched for the same name again, only for the names after it.
        replaced.clear();
        std::size_t size = result.size();
        std::size_t copied = 0;
        for (; found != std::u16string::npos; found = next(found + referenceSize)) {
            // A skipped reference is not lost: `copied` stays put, so the next append carries it
            // over with the text around it.
            if (size - referenceSize + text.size() > bound)
                continue;
            replaced.append(result, copied, found - copied);
            replaced += text;
            copied = found + referenceSize;
            size = size - referenceSize + text.size();
        }
        replaced.append(result, copied, std::u16string::npos);
        result.swap(replaced);
    }
}

// ---- Record definitions and definition sets ------------------------------------------------

void XMLRecordDefinition::AddMetaField(const std::u16string& name, const XMLMetaFieldDefinitionPtr& definition)
{
    m_MetaFields[name] = definition;
}

void XMLDefinition::AddRecordDefinition(const std::u16string& path, const XMLRecordDefinitionPtr& definition)
{
    m_RecordDefinitions[path] = definition;
}

XMLRecordDefinitionPtr XMLDefinition::GetRecordDefinition(const std::u16string& path) const
{
    const auto found = m_RecordDefinitions.find(path);
    return found != m_RecordDefinitions.end() ? found->second : XMLRecordDefinitionPtr();
}

// Stricter than the names inside a format: the empty path and any leading slash are refused, so
// `a/b` passes and `/` does not.
bool XMLDefinition::RecordXMLPathIsValid(const std::u16string& path)
{
    return !path.empty() && path[0] != u'/' &&
           path.find_first_of(XMLMetaFieldDefinition::FORBIDDEN_CHARACTERS) == std::u16string::npos;
}

// ---- Binary forms --------------------------------------------------------------------------

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const XMLMetaFieldDefinition& definition)
{
    return stream << definition.Format();
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, XMLMetaFieldDefinition& definition)
{
    return stream >> definition.m_Format;
}

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const XMLRecordDefinition& definition)
{
    stream << definition.UnescapeXMLEntities();
    for (const XMLMetaFieldDefinitionPtr* field : {&definition.UID(), &definition.Body(), &definition.Title(),
                                                   &definition.URI(), &definition.Date(), &definition.Excerpt()})
        DefinitionDetail::WriteOptional(stream, *field);
    // The count comes ahead of the pairs because the reader has no other way to tell where the
    // custom fields end and the date format begins.
    stream << static_cast<std::uint32_t>(std::distance(definition.MetaFieldBegin(), definition.MetaFieldEnd()));
    for (auto field = definition.MetaFieldBegin(); field != definition.MetaFieldEnd(); ++field) {
        // A null custom field travels as an empty format.
        stream << field->first << (field->second ? field->second->Format() : std::u16string());
    }
    return stream << definition.DateTimeFormat();
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, XMLRecordDefinition& definition)
{
    stream >> definition.m_UnescapeXMLEntities;
    for (XMLMetaFieldDefinitionPtr* field : {&definition.m_UID, &definition.m_Body, &definition.m_Title,
                                             &definition.m_URI, &definition.m_Date, &definition.m_Excerpt})
        DefinitionDetail::ReadOptional(stream, *field);
    std::uint32_t count = 0;
    stream >> count;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::u16string name;
        stream >> name;
        const XMLMetaFieldDefinitionPtr field(new XMLMetaFieldDefinition(DefinitionDetail::PLACEHOLDER_FORMAT));
        stream >> *field;
        definition.AddMetaField(name, field);
    }
    return stream >> definition.m_DateTimeFormat;
}

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const XMLDefinition& definition)
{
    stream << definition.IncludeExternalEntities()
           << static_cast<std::uint32_t>(definition.GetRecordDefinitions().size());
    for (const auto& [path, record] : definition.GetRecordDefinitions()) {
        // A null record definition travels as an empty one.
        stream << path;
        if (record)
            stream << *record;
        else
            stream << XMLRecordDefinition();
    }
    return stream;
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, XMLDefinition& definition)
{
    stream >> definition.m_IncludeExternalEntities;
    std::uint32_t count = 0;
    stream >> count;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::u16string path;
        stream >> path;
        // Each path gets a record object of its own, so an entry that was null when written is an
        // empty but non-null record after reading.
        const XMLRecordDefinitionPtr record(new XMLRecordDefinition(true));
        stream >> *record;
        definition.AddRecordDefinition(path, record);
    }
    return stream;
}

} // namespace VorskXML
