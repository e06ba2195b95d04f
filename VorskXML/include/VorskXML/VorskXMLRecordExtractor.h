#pragma once
// Record extraction: cuts one XML document into records by an
// XMLDefinition, handing each record to an export interface as soon as its
// element ends.
//
// The caller builds a SAXXMLRecordExtractor over the definition set, its
// export interface, the document's name and a stop flag, and runs
// Parser::Parse with it and the set's IncludeExternalEntities. An element
// whose path from the document element is a record XML path opens a
// record; everything inside it (its text, its children's text and the
// attributes named by the fields) is collected until its end tag, when the
// record is built and exported. Inside an open record no other record
// opens. Once the stop flag is set every callback still does its work and
// then asks the parser to stop; a record still open then is not exported.
// An extractor serves one document: the occurrence numbers of the record
// paths start afresh with each extractor.

#include <VorskXML/VorskSAXInterface.h>
#include <VorskXML/VorskXMLDefinition.h>
#include <VorskXML/VorskXMLRecord.h>

#include <VorskBase/VorskRefCount.h>
#include <VorskBase/VorskSmartPtr.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace VorskXML {

namespace Detail {
class RecordPathCounts;
}

// Receives each finished record.
class XMLRecordExportInterface {
public:
    XMLRecordExportInterface() = default;
    XMLRecordExportInterface(const XMLRecordExportInterface&) = default;
    XMLRecordExportInterface& operator=(const XMLRecordExportInterface&) = default;
    virtual ~XMLRecordExportInterface();

    virtual bool ExportRecord(RecordPtr& record) = 0;
};

// Collects the text of one field: one value per element name its format
// refers to. The definition must outlive the builder.
class MetaFieldBuilder : public Vorsk::RefCounted {
public:
    explicit MetaFieldBuilder(const XMLMetaFieldDefinition& definition);
    ~MetaFieldBuilder() override;

    // Adds `text`, found at `path` inside the record element ("" for the
    // record element itself, "a/b" for an element, "a@x" for an attribute),
    // to every value whose name matches: an attribute path only the name
    // equal to it; any other path the name "/", the name equal to the path
    // and the names of its ancestors. A space separates two pieces unless
    // one of them has a space at the joint.
    void SetElement(const std::u16string& path, const std::u16string& text);
    // The definition's format with the collected values put in.
    void FinalValue(std::u16string& result) const;
    // Empties every value, for the next record of the same definition.
    void Clear();

private:
    const XMLMetaFieldDefinition& m_Definition;
    XMLMetaFieldDefinition::Values m_Values;
};

using MetaFieldBuilderPtr = Vorsk::SmartPtr<MetaFieldBuilder>;

// Collects the fields of one record and builds it. The definition must
// outlive the builder.
class RecordBuilder : public Vorsk::RefCounted {
public:
    explicit RecordBuilder(const XMLRecordDefinition& definition);
    ~RecordBuilder() override;

    // Unescapes the text when the definition asks so, then gives it to
    // every field's builder.
    void SetElement(const std::u16string& path, const std::u16string& text);
    // Forgets what was collected, for the next record of the same
    // definition.
    void Clear();
    // Whether a field refers to the attribute path ("a@x", "@x"): the
    // text of any other attribute is dropped by SetElement.
    bool Takes(const std::u16string& attributePath) const;
    // The UID field's value; `result` untouched when there is no UID field.
    void UID(std::u16string& result) const;
    // The record: the standard fields (empty where not defined), the date
    // parsed from the Date field's text (converted to Windows-1252) with the
    // definition's format, DateTime::minimum when it does not parse, and
    // the custom fields whose value is not empty.
    RecordPtr CreateRecord(const std::u16string& documentName, const std::u16string& recordPath,
                           std::uint32_t size) const;

private:
    bool m_UnescapeXMLEntities;
    MetaFieldBuilderPtr m_UID;
    MetaFieldBuilderPtr m_Body;
    MetaFieldBuilderPtr m_Title;
    MetaFieldBuilderPtr m_URI;
    MetaFieldBuilderPtr m_Date;
    MetaFieldBuilderPtr m_Excerpt;
    std::map<std::u16string, MetaFieldBuilderPtr> m_MetaFields;
    std::string m_DateTimeFormat;
    // The attribute paths the fields refer to, sorted.
    std::vector<std::u16string> m_AttributePaths;
};

using RecordBuilderPtr = Vorsk::SmartPtr<RecordBuilder>;

// The SAX handler of an extraction. The definition set, the export
// interface, the document name and the stop flag must outlive it.
//
// A record's path is its element's path, then "[" UID "]" when its UID
// field is not empty, then "[n]" for the n-th record (n from 2) with the
// same path so far. OriginalSize counts the UTF-16 units of character data
// inside the record element.
class SAXXMLRecordExtractor : public SAXInterface {
public:
    SAXXMLRecordExtractor(const XMLDefinition& definition, XMLRecordExportInterface& exporter,
                          const std::u16string& documentName, const bool& stop);
    ~SAXXMLRecordExtractor() override;

    bool StartDocument() override;
    bool EndDocument() override;
    bool StartElement(const std::u16string& namespaceURI, const std::u16string& localName,
                      const std::u16string& qualifiedName, const Attributes& attributes) override;
    bool EndElement(const std::u16string& namespaceURI, const std::u16string& localName,
                    const std::u16string& qualifiedName) override;
    bool Characters(const std::u16string& text) override;

private:
    void FlushText();
    std::u16string RecordPath();
    // The builder of a record of `definition`, emptied: one per definition,
    // kept from record to record.
    RecordBuilderPtr BuilderFor(const XMLRecordDefinitionPtr& definition);

    const XMLDefinition& m_Definition;
    XMLRecordExportInterface& m_Exporter;
    const std::u16string& m_DocumentName;
    const bool& m_Stop;
    std::u16string m_DocumentPath;
    std::u16string m_RecordPath;
    RecordBuilderPtr m_Record;
    // The builders so far, beside the definitions they serve (held, so that
    // a definition replaced in the set meanwhile never meets a stranger's
    // builder).
    std::vector<std::pair<XMLRecordDefinitionPtr, RecordBuilderPtr>> m_Builders;
    // Records exported so far under each path (before its number).
    std::unique_ptr<Detail::RecordPathCounts> m_PathCounts;
    std::u16string m_PendingText;
    std::uint32_t m_CharacterCount = 0;
    std::u16string m_AttributeName;
    std::u16string m_AttributeValue;
    std::u16string m_AttributePath;
};

} // namespace VorskXML
