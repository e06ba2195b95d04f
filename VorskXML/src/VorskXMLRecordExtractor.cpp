/*
 * Turns the SAX events of a parse into records. The extractor follows the path of the open
 * elements; when the definition knows that path, it takes a builder and feeds it text and
 * attributes under paths relative to the record's element. The builder offers each piece to its
 * field builders, which collect it under the element names of their definitions, and when the
 * element ends the finished record goes to the exporter. While a record is open the document path
 * stands still and only the record path changes, so records do not nest.
 */
#include <VorskXML/VorskXMLRecordExtractor.h>

#include "VorskRecordPathCounts.h"

#include <VorskXML/VorskEntities.h>

#include <VorskCharset/VorskConvert.h>

#include <VorskCore/VorskCoreExceptions.h>
#include <VorskCore/VorskNumberText.h>

#include <algorithm>

namespace VorskXML {

namespace ExtractorDetail {

// Removes the last step of a path: up to its last '/', or all of it.
void CutLastStep(std::u16string& path)
{
    // "a/b" becomes "a"; a single step such as "a" has no '/' before it and leaves an empty path.
    const std::size_t slash = path.rfind(u'/');
    path.erase(slash == std::u16string::npos ? 0 : slash);
}

void AppendStep(std::u16string& path, const std::u16string& step)
{
    if (!path.empty())
        path += u'/';
    path += step;
}

// Joins a piece of text to a value, with a space between them unless one
// has a space at the joint.
void AddPiece(std::u16string& value, const std::u16string& text)
{
    // Only a plain space counts at the joint: "ab" and "cd" give "ab cd", and a value ending in a
    // line break still gets a space.
    if (!value.empty() && value.back() != u' ' && !text.empty() && text.front() != u' ')
        value += u' ';
    value += text;
}

// Whether text found at `path` belongs to the element name `name`.
bool Matches(const std::u16string& name, const std::u16string& path)
{
    // Attribute names are looked up whole in SetElement, so element text must not reach them.
    if (name.find(u'@') != std::u16string::npos)
        return false;
    // The name "/" takes the text of every element in the record.
    if (name == u"/" || name == path)
        return true;
    // An element also takes the text of its descendants. Testing for '/' lets "a/b" take "a/b/c"
    // but not "a/bc", and the size test has to come first to keep the index in range.
    return path.size() > name.size() && path[name.size()] == u'/' && path.compare(0, name.size(), name) == 0;
}

MetaFieldBuilderPtr MakeBuilder(const XMLMetaFieldDefinitionPtr& definition)
{
    // A field without a definition gets a null builder, which the callers test for.
    return definition ? MetaFieldBuilderPtr(new MetaFieldBuilder(*definition)) : MetaFieldBuilderPtr();
}

std::u16string FinalValueOf(const MetaFieldBuilderPtr& builder)
{
    std::u16string value;
    if (builder)
        builder->FinalValue(value);
    return value;
}

} // namespace ExtractorDetail

namespace ED = ExtractorDetail;

XMLRecordExportInterface::~XMLRecordExportInterface() = default;

// ---- MetaFieldBuilder --------------------------------------------------------------------

MetaFieldBuilder::MetaFieldBuilder(const XMLMetaFieldDefinition& definition) : m_Definition(definition)
{
    // The keys are fixed here: SetElement only adds to their values and Clear only empties them.
    std::vector<std::u16string> names;
    definition.ExtractElements(names);
    for (const std::u16string& name : names)
        m_Values.try_emplace(name);
}

MetaFieldBuilder::~MetaFieldBuilder() = default;

void MetaFieldBuilder::SetElement(const std::u16string& path, const std::u16string& text)
{
    if (m_Values.empty())
        return;
    // An attribute path feeds just the name equal to it; neither "/" nor the name of an enclosing
    // element collects it.
    if (!path.empty() && path.find(u'@') != std::u16string::npos) {
        const auto found = m_Values.find(path);
        if (found != m_Values.end())
            ED::AddPiece(found->second, text);
        return;
    }
    for (auto& [name, value] : m_Values) {
        if (ED::Matches(name, path))
            ED::AddPiece(value, text);
    }
}

void MetaFieldBuilder::FinalValue(std::u16string& result) const { m_Definition.CreateFinalValue(m_Values, result); }

void MetaFieldBuilder::Clear()
{
    for (auto& [name, value] : m_Values)
        value.clear();
}

// ---- RecordBuilder -------------------------------------------------------------------------

RecordBuilder::RecordBuilder(const XMLRecordDefinition& definition)
    : m_UnescapeXMLEntities(definition.UnescapeXMLEntities()), m_UID(ED::MakeBuilder(definition.UID())),
      m_Body(ED::MakeBuilder(definition.Body())), m_Title(ED::MakeBuilder(definition.Title())),
      m_URI(ED::MakeBuilder(definition.URI())), m_Date(ED::MakeBuilder(definition.Date())),
      m_Excerpt(ED::MakeBuilder(definition.Excerpt())), m_DateTimeFormat(definition.DateTimeFormat())
{
    // Gathered over all the fields, so that Takes can answer for the record as a whole.
    std::vector<std::u16string> names;
    for (const XMLMetaFieldDefinitionPtr* field : {&definition.UID(), &definition.Body(), &definition.Title(),
                                                   &definition.URI(), &definition.Date(), &definition.Excerpt()}) {
        if (*field)
            (*field)->ExtractElements(names);
    }
    for (auto field = definition.MetaFieldBegin(); field != definition.MetaFieldEnd(); ++field) {
        // Skipping null definitions here is what lets the loops over m_MetaFields use their
        // builders without a test.
        if (field->second) {
            m_MetaFields.emplace(field->first, ED::MakeBuilder(field->second));
            field->second->ExtractElements(names);
        }
    }
    // Two fields that use the same attribute leave its path here twice, which does the binary
    // search no harm.
    for (std::u16string& name : names) {
        if (name.find(u'@') != std::u16string::npos)
            m_AttributePaths.push_back(std::move(name));
    }
    // Takes searches by halves and needs this order.
    std::sort(m_AttributePaths.begin(), m_AttributePaths.end());
}

// Lets the extractor pass over an attribute no field uses without fetching its value.
bool RecordBuilder::Takes(const std::u16string& attributePath) const
{
    return std::binary_search(m_AttributePaths.begin(), m_AttributePaths.end(), attributePath);
}

RecordBuilder::~RecordBuilder() = default;

void RecordBuilder::SetElement(const std::u16string& path, const std::u16string& text)
{
    // Only a text with an '&' can change when unescaped.
    const bool unescape = m_UnescapeXMLEntities && text.find(u'&') != std::u16string::npos;
    std::u16string unescaped;
    if (unescape)
        Entities::Unescape(text, unescaped, false, false);
    const std::u16string& piece = unescape ? unescaped : text;
    // One path may feed several fields, so every builder is offered the piece and picks by its own
    // names.
    for (const MetaFieldBuilderPtr* builder : {&m_UID, &m_Body, &m_Title, &m_URI, &m_Date, &m_Excerpt}) {
        if (*builder)
            (*builder)->SetElement(path, piece);
    }
    for (auto& [name, builder] : m_MetaFields)
        builder->SetElement(path, piece);
}

void RecordBuilder::Clear()
{
    for (const MetaFieldBuilderPtr* builder : {&m_UID, &m_Body, &m_Title, &m_URI, &m_Date, &m_Excerpt}) {
        if (*builder)
            (*builder)->Clear();
    }
    for (auto& [name, builder] : m_MetaFields)
        builder->Clear();
}

// Without a UID definition the result is left untouched, so the caller has to pass in an empty
// string.
void RecordBuilder::UID(std::u16string& result) const
{
    if (m_UID)
        m_UID->FinalValue(result);
}

RecordPtr RecordBuilder::CreateRecord(const std::u16string& documentName, const std::u16string& recordPath,
                                      std::uint32_t size) const
{
    // The minimum date stands for a missing date as well as for one that does not fit the format;
    // neither stops the record.
    Vorsk::DateTime date = Vorsk::DateTime::minimum;
    const std::u16string dateText = ED::FinalValueOf(m_Date);
    if (!dateText.empty()) {
        std::string narrow;
        VorskCharset::Conv::Convert(Vorsk::CHARSET_UCS2LE, Vorsk::CHARSET_CP1252, dateText, narrow);
        try {
            date = Vorsk::DateTime(narrow, m_DateTimeFormat);
        } catch (const Vorsk::DateTimeInvalidException&) {
            date = Vorsk::DateTime::minimum;
        }
    }
    RecordPtr record(new Record(documentName, recordPath, size, ED::FinalValueOf(m_Body), ED::FinalValueOf(m_Title),
                                ED::FinalValueOf(m_URI), date, ED::FinalValueOf(m_Excerpt)));
    for (const auto& [name, builder] : m_MetaFields) {
        const std::u16string value = ED::FinalValueOf(builder);
        // Empty fields are left out of the record rather than stored as empty values.
        if (!value.empty())
            record->SetField(name, value);
    }
    return record;
}

// ---- SAXXMLRecordExtractor ----------------------------------------------------------------

SAXXMLRecordExtractor::SAXXMLRecordExtractor(const XMLDefinition& definition, XMLRecordExportInterface& exporter,
                                             const std::u16string& documentName, const bool& stop)
    : m_Definition(definition), m_Exporter(exporter), m_DocumentName(documentName), m_Stop(stop),
      m_PathCounts(std::make_unique<Detail::RecordPathCounts>())
{
}

SAXXMLRecordExtractor::~SAXXMLRecordExtractor() = default;

bool SAXXMLRecordExtractor::StartDocument() { return !m_Stop; }

bool SAXXMLRecordExtractor::EndDocument() { return !m_Stop; }

bool SAXXMLRecordExtractor::Characters(const std::u16string& text)
{
    // Text is gathered until the next tag, because the reader may deliver one run in several calls
    // and AddPiece would put a space between them.
    if (m_Record)
        m_PendingText += text;
    // Counts UTF-16 units over the record's element and everything inside it, markup and attribute
    // values excluded.
    m_CharacterCount += static_cast<std::uint32_t>(text.size());
    return !m_Stop;
}

// Leaves m_PendingText filled; both callers empty it before they return.
void SAXXMLRecordExtractor::FlushText()
{
    if (m_Record && !m_PendingText.empty())
        m_Record->SetElement(m_RecordPath, m_PendingText);
}

bool SAXXMLRecordExtractor::StartElement(const std::u16string&, const std::u16string&,
                                         const std::u16string& qualifiedName, const Attributes& attributes)
{
    // Has to run before the path grows, since the waiting text belongs to the enclosing element.
    FlushText();
    if (!m_Record) {
        ED::AppendStep(m_DocumentPath, qualifiedName);
        if (const XMLRecordDefinitionPtr definition = m_Definition.GetRecordDefinition(m_DocumentPath)) {
            m_Record = BuilderFor(definition);
            // Drops what was counted before the record, so its size starts at zero.
            m_CharacterCount = 0;
        }
    } else {
        ED::AppendStep(m_RecordPath, qualifiedName);
    }
    // This also runs for the element that opened the record. Its path is empty, so its attribute
    // id is "@id", while that of a child b is "b@id".
    if (m_Record) {
        const std::int32_t count = attributes.Length();
        for (std::int32_t i = 0; i < count; ++i) {
            attributes.QualifiedName(i, m_AttributeName);
            m_AttributePath = m_RecordPath;
            m_AttributePath += u'@';
            m_AttributePath += m_AttributeName;
            if (!m_Record->Takes(m_AttributePath))
                continue;
            attributes.Value(i, m_AttributeValue);
            if (!m_AttributeValue.empty())
                m_Record->SetElement(m_AttributePath, m_AttributeValue);
        }
    }
    m_PendingText.clear();
    return !m_Stop;
}

RecordBuilderPtr SAXXMLRecordExtractor::BuilderFor(const XMLRecordDefinitionPtr& definition)
{
    // Each definition gets one builder for all its records. As records do not nest, it is free
    // again by the time the next one starts, and needs only to be emptied.
    for (const auto& [served, builder] : m_Builders) {
        if (served == definition) {
            builder->Clear();
            return builder;
        }
    }
    m_Builders.emplace_back(definition, RecordBuilderPtr(new RecordBuilder(*definition)));
    return m_Builders.back().second;
}

std::u16string SAXXMLRecordExtractor::RecordPath()
{
    std::u16string uid;
    m_Record->UID(uid);
    std::u16string path;
    // The 16 spare units cover two pairs of brackets and the ten digits a 32-bit count can reach.
    path.reserve(m_DocumentPath.size() + uid.size() + 16);
    path = m_DocumentPath;
    if (!uid.empty()) {
        path += u'[';
        path += uid;
        path += u']';
    }
    // The count tells records with equal paths apart: at a count of 2, "a/b[7]" becomes
    // "a/b[7][2]".
    const std::uint32_t count = m_PathCounts->Add(path);
    if (count > 1) {
        path += u'[';
        path += Vorsk::NumberText::Decimal(count);
        path += u']';
    }
    return path;
}

bool SAXXMLRecordExtractor::EndElement(const std::u16string&, const std::u16string&, const std::u16string&)
{
    if (m_Record) {
        FlushText();
        // An empty record path means the element now ending is the one that opened the record.
        if (m_RecordPath.empty()) {
            // The path and the record both read from the builder, so they have to be made before
            // m_Record is let go.
            RecordPtr record = m_Record->CreateRecord(m_DocumentName, RecordPath(), m_CharacterCount);
            m_Record.Reset();
            m_Exporter.ExportRecord(record);
        } else {
            ED::CutLastStep(m_RecordPath);
        }
    }
    // Tested anew because the record may just have been closed above; its element's step then
    // leaves the document path in this same call.
    if (!m_Record)
        ED::CutLastStep(m_DocumentPath);
    m_PendingText.clear();
    return !m_Stop;
}

} // namespace VorskXML
