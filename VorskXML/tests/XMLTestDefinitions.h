#pragma once
// Record definitions for tests and benchmarks, header-only so that the
// tests of the libraries above the XML library can share it.

#include <VorskXML/VorskXMLDefinition.h>

#include <string>
#include <utility>
#include <vector>

namespace VorskXMLTesting {

// (field, format) pairs. Fields are named "UID", "Body", "Title", "URI",
// "Date", "Excerpt", or "custom:" and a custom name.
using DefinitionFields = std::vector<std::pair<std::u16string, std::u16string>>;

// A definition set of one record path.
inline Vorsk::SmartPtr<VorskXML::XMLDefinition> RecordDefinition(const std::u16string& path,
                                                                  const DefinitionFields& fields,
                                                                  bool unescape = true,
                                                                  const std::string& dateFormat = std::string(),
                                                                  bool includeExternalEntities = false)
{
    Vorsk::SmartPtr<VorskXML::XMLRecordDefinition> record(new VorskXML::XMLRecordDefinition(unescape));
    for (const auto& [name, format] : fields) {
        const Vorsk::SmartPtr<VorskXML::XMLMetaFieldDefinition> field(new VorskXML::XMLMetaFieldDefinition(format));
        if (name == u"UID")
            record->UID(field);
        else if (name == u"Body")
            record->Body(field);
        else if (name == u"Title")
            record->Title(field);
        else if (name == u"URI")
            record->URI(field);
        else if (name == u"Date")
            record->Date(field);
        else if (name == u"Excerpt")
            record->Excerpt(field);
        else if (name.rfind(u"custom:", 0) == 0)
            record->AddMetaField(name.substr(7), field);
    }
    record->DateTimeFormat(dateFormat);
    Vorsk::SmartPtr<VorskXML::XMLDefinition> definition(new VorskXML::XMLDefinition(includeExternalEntities));
    definition->AddRecordDefinition(path, record);
    return definition;
}

} // namespace VorskXMLTesting
