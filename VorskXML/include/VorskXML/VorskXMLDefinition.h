#pragma once
// Record definitions: how an XML document is cut into records and how the
// fields of each record are made.
//
// An XMLDefinition maps record XML paths (the qualified names of the
// elements from the document element down to the record element, joined
// by '/': "catalog/book") to XMLRecordDefinitions. A record definition
// gives the recipe of the six standard fields (UID, Body, Title, URI, Date,
// Excerpt; each may be absent) and of named custom fields, the format the
// Date text is parsed with, and whether collected text is unescaped.
//
// A field's recipe, an XMLMetaFieldDefinition, is a format: literal text
// with element references "%[name]". The name refers to text inside the
// record element: "" its direct text, "/" all of its text, "a/b" the text
// of that element and of everything inside it, "@id" or "a@id" an
// attribute. "%[" without a closing "]" is literal text.
//
// Setters check nothing; RecordXMLPathIsValid and FormatStringIsValid are
// for callers that build definitions from user input. Definitions are
// counted and hold counted references to their parts.
//
// Binary forms (no version field): a meta field is its format (wide
// string); a record definition its unescape flag (byte), for each standard
// field in the order above a presence byte and, when present, its format,
// the custom field count (u32) and (name, format) pairs in name order, and
// the date-time format (narrow string); a definition set its external-
// entities flag (byte), the record definition count (u32) and (path,
// record definition) pairs in path order. Readers add to what the object
// holds, allocate only as bytes arrive, and end a short stream with the
// stream's end-of-data exception.

#include <VorskXML/VorskXMLExport.h>

#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskBase/VorskRefCount.h>
#include <VorskBase/VorskSmartPtr.h>

#include <map>
#include <string>
#include <vector>

namespace VorskXML {

class VORSKXML_EXPORT XMLMetaFieldDefinition : public Vorsk::RefCounted {
public:
    static const std::u16string REFERENCE_OPENER;     // "%["
    static const std::u16string REFERENCE_CLOSER;     // "]"
    static const std::u16string FORBIDDEN_CHARACTERS; // backslash, '<', '>', space

    using Values = std::map<std::u16string, std::u16string>;

    explicit XMLMetaFieldDefinition(const std::u16string& format) : m_Format(format) {}

    const std::u16string& Format() const { return m_Format; }

    // Appends the element names of the references, in order, duplicates
    // kept.
    void ExtractElements(std::vector<std::u16string>& names) const { ExtractElements(m_Format, names); }
    // True when every reference names "/", "", or a path without a leading
    // '/' and without forbidden characters.
    static bool FormatStringIsValid(const std::u16string& format);

    // The format with every reference to a name of `values` replaced by its
    // text, names taken in order, each searched from the start again (so a
    // text inserted for one name may hold a reference a later name
    // replaces). The result never grows beyond the format's length plus the
    // lengths of all the values: a replacement that would pass that bound
    // is not made, so collected text cannot amplify itself. References to
    // other names stay.
    void CreateFinalValue(const Values& values, std::u16string& result) const;

private:
    friend VORSKXML_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream,
                                                           XMLMetaFieldDefinition& definition);

    static void ExtractElements(const std::u16string& format, std::vector<std::u16string>& names);

    std::u16string m_Format;
};

using XMLMetaFieldDefinitionPtr = Vorsk::SmartPtr<XMLMetaFieldDefinition>;

class VORSKXML_EXPORT XMLRecordDefinition : public Vorsk::RefCounted {
public:
    // Ordered by UTF-16 code units.
    using MetaFields = std::map<std::u16string, XMLMetaFieldDefinitionPtr>;

    explicit XMLRecordDefinition(bool unescapeXMLEntities = true) : m_UnescapeXMLEntities(unescapeXMLEntities) {}

    bool UnescapeXMLEntities() const { return m_UnescapeXMLEntities; }

    // A null definition removes the field.
    void UID(const XMLMetaFieldDefinitionPtr& definition) { m_UID = definition; }
    const XMLMetaFieldDefinitionPtr& UID() const { return m_UID; }
    void Body(const XMLMetaFieldDefinitionPtr& definition) { m_Body = definition; }
    const XMLMetaFieldDefinitionPtr& Body() const { return m_Body; }
    void Title(const XMLMetaFieldDefinitionPtr& definition) { m_Title = definition; }
    const XMLMetaFieldDefinitionPtr& Title() const { return m_Title; }
    void URI(const XMLMetaFieldDefinitionPtr& definition) { m_URI = definition; }
    const XMLMetaFieldDefinitionPtr& URI() const { return m_URI; }
    void Date(const XMLMetaFieldDefinitionPtr& definition) { m_Date = definition; }
    const XMLMetaFieldDefinitionPtr& Date() const { return m_Date; }
    void Excerpt(const XMLMetaFieldDefinitionPtr& definition) { m_Excerpt = definition; }
    const XMLMetaFieldDefinitionPtr& Excerpt() const { return m_Excerpt; }

    // Sets the custom field of that name, replacing an earlier one.
    void AddMetaField(const std::u16string& name, const XMLMetaFieldDefinitionPtr& definition);
    MetaFields::const_iterator MetaFieldBegin() const { return m_MetaFields.begin(); }
    MetaFields::const_iterator MetaFieldEnd() const { return m_MetaFields.end(); }

    // The format the Date text is parsed with; empty: free-form dates.
    void DateTimeFormat(const std::string& format) { m_DateTimeFormat = format; }
    const std::string& DateTimeFormat() const { return m_DateTimeFormat; }

private:
    friend VORSKXML_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream,
                                                           XMLRecordDefinition& definition);

    bool m_UnescapeXMLEntities;
    XMLMetaFieldDefinitionPtr m_UID;
    XMLMetaFieldDefinitionPtr m_Body;
    XMLMetaFieldDefinitionPtr m_Title;
    XMLMetaFieldDefinitionPtr m_URI;
    XMLMetaFieldDefinitionPtr m_Date;
    XMLMetaFieldDefinitionPtr m_Excerpt;
    MetaFields m_MetaFields;
    std::string m_DateTimeFormat;
};

using XMLRecordDefinitionPtr = Vorsk::SmartPtr<XMLRecordDefinition>;

class VORSKXML_EXPORT XMLDefinition : public Vorsk::RefCounted {
public:
    using RecordDefinitions = std::map<std::u16string, XMLRecordDefinitionPtr>;

    explicit XMLDefinition(bool includeExternalEntities) : m_IncludeExternalEntities(includeExternalEntities) {}

    // The parse flag that lets the document read its external entities.
    bool IncludeExternalEntities() const { return m_IncludeExternalEntities; }

    // Sets the definition of that path, replacing an earlier one.
    void AddRecordDefinition(const std::u16string& path, const XMLRecordDefinitionPtr& definition);
    // The definition stored under exactly that path; null when none.
    XMLRecordDefinitionPtr GetRecordDefinition(const std::u16string& path) const;
    const RecordDefinitions& GetRecordDefinitions() const { return m_RecordDefinitions; }

    // Not empty, no leading '/', none of the forbidden characters.
    static bool RecordXMLPathIsValid(const std::u16string& path);

private:
    friend VORSKXML_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, XMLDefinition& definition);

    bool m_IncludeExternalEntities;
    RecordDefinitions m_RecordDefinitions;
};

using XMLDefinitionPtr = Vorsk::SmartPtr<XMLDefinition>;

VORSKXML_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const XMLMetaFieldDefinition& definition);
VORSKXML_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, XMLMetaFieldDefinition& definition);
VORSKXML_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const XMLRecordDefinition& definition);
VORSKXML_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, XMLRecordDefinition& definition);
VORSKXML_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const XMLDefinition& definition);
VORSKXML_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, XMLDefinition& definition);

} // namespace VorskXML
