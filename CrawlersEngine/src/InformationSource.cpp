/*
 * Holds the settings of one source to crawl and puts them onto the documents found in it. The
 * constructor takes the plain options; custom fields and address patterns are added afterwards,
 * and extension settings are looked up through a mapping that may be absent. SetupDocument then
 * carries IDs, options and fields over to a document. Copies of a source share its address
 * patterns and extension mapping.
 */
#include <CrawlersEngine/InformationSource.h>

#include <CrawlersEngine/CrawlersEngineException.h>

#include <VorskNetworkHelper/VorskURI.h>

#include <algorithm>

namespace Tolvan {

namespace {

// `target` takes the case rule and the very patterns of `source`.
void ShareFilter(AddressFilter& target, const AddressFilter& source)
{
    // Starts from an empty filter, so the patterns target had are dropped. For that reason target
    // and source have to be different objects; operator= sees to it by returning early on
    // self-assignment.
    target = AddressFilter(source.IsCaseSensitive());
    for (const AddressPatternConstPtr& pattern : source.AllowedAddressPattern())
        target.AddAddressPattern(pattern, true);
    for (const AddressPatternConstPtr& pattern : source.DeniedAddressPattern())
        target.AddAddressPattern(pattern, false);
}

} // namespace

InformationSource::InformationSource(std::uint16_t id, const std::u16string& name, const URIList& startingURIs,
                                     std::uint16_t linkedCollectionID, std::uint16_t physicalIndexID,
                                     const std::u16string& linkedCollectionName, const std::string& crawlerID,
                                     bool summarizeDocuments, bool beautifyDocuments, bool filterDuplicate,
                                     bool caseSensitive, bool generateHTML, bool indexMeta, bool indexSecurity,
                                     VorskLanguage::Language::StemmingType stemmingType, SourcePriority priority,
                                     std::uint32_t crawlingDepth, bool recursive, bool verbose)
    : m_LinkedCollectionID(linkedCollectionID), m_PhysicalIndexID(physicalIndexID),
      m_LinkedCollectionName(linkedCollectionName), m_ID(id), m_Name(name), m_StartingURIs(startingURIs),
      m_CrawlerID(crawlerID), m_SummarizeDocuments(summarizeDocuments), m_BeautifyDocuments(beautifyDocuments),
      m_FilterDuplicate(filterDuplicate), m_CaseSensitive(caseSensitive), m_GenerateHTML(generateHTML),
      m_IndexMeta(indexMeta), m_IndexSecurity(indexSecurity), m_Recursive(recursive), m_Verbose(verbose),
      m_AddressFilter(caseSensitive), m_StemmingType(stemmingType), m_Priority(priority),
      m_CrawlingDepth(crawlingDepth)
{
    // After sorting, front() is the lowest URI and not the first one given: b, a is kept as a, b.
    // StartingURIs tests that entry.
    std::sort(m_StartingURIs.begin(), m_StartingURIs.end());
}

InformationSource::InformationSource(const InformationSource& other)
    : Vorsk::RefCounted(other), m_LinkedCollectionID(other.m_LinkedCollectionID),
      m_PhysicalIndexID(other.m_PhysicalIndexID), m_LinkedCollectionName(other.m_LinkedCollectionName),
      m_ID(other.m_ID), m_Name(other.m_Name), m_StartingURIs(other.m_StartingURIs), m_CrawlerID(other.m_CrawlerID),
      m_SummarizeDocuments(other.m_SummarizeDocuments), m_BeautifyDocuments(other.m_BeautifyDocuments),
      m_FilterDuplicate(other.m_FilterDuplicate), m_CaseSensitive(other.m_CaseSensitive),
      m_GenerateHTML(other.m_GenerateHTML), m_IndexMeta(other.m_IndexMeta), m_IndexSecurity(other.m_IndexSecurity),
      m_Recursive(other.m_Recursive), m_Verbose(other.m_Verbose), m_AddressFilter(other.m_CaseSensitive),
      m_CustomFields(other.m_CustomFields), m_StemmingType(other.m_StemmingType), m_Priority(other.m_Priority),
      m_CrawlingDepth(other.m_CrawlingDepth), m_SourceInfo(other.m_SourceInfo),
      m_ExtensionMapping(other.m_ExtensionMapping)
{
    // Replaces the empty filter made above. The case rule comes from the other filter, which after
    // SetAddressFilter may differ from m_CaseSensitive.
    ShareFilter(m_AddressFilter, other.m_AddressFilter);
}

// The reference count in the base class is left alone: it belongs to this object's holders, which
// assignment does not change. Members are copied one by one, so a new member needs a line here and
// one in the copy constructor.
InformationSource& InformationSource::operator=(const InformationSource& other)
{
    if (&other == this)
        return *this;
    m_LinkedCollectionID = other.m_LinkedCollectionID;
    m_PhysicalIndexID = other.m_PhysicalIndexID;
    m_LinkedCollectionName = other.m_LinkedCollectionName;
    m_ID = other.m_ID;
    m_Name = other.m_Name;
    m_StartingURIs = other.m_StartingURIs;
    m_CrawlerID = other.m_CrawlerID;
    m_SummarizeDocuments = other.m_SummarizeDocuments;
    m_BeautifyDocuments = other.m_BeautifyDocuments;
    m_FilterDuplicate = other.m_FilterDuplicate;
    m_CaseSensitive = other.m_CaseSensitive;
    m_GenerateHTML = other.m_GenerateHTML;
    m_IndexMeta = other.m_IndexMeta;
    m_IndexSecurity = other.m_IndexSecurity;
    m_Recursive = other.m_Recursive;
    m_Verbose = other.m_Verbose;
    ShareFilter(m_AddressFilter, other.m_AddressFilter);
    m_CustomFields = other.m_CustomFields;
    m_StemmingType = other.m_StemmingType;
    m_Priority = other.m_Priority;
    m_CrawlingDepth = other.m_CrawlingDepth;
    m_SourceInfo = other.m_SourceInfo;
    m_ExtensionMapping = other.m_ExtensionMapping;
    return *this;
}

InformationSource::~InformationSource() = default;

// A single starting URI passes whatever its scheme, NNTP included. Several pass unless the lowest
// in sort order is an NNTP one. An empty list throws, so the caller may read front() of the result
// without a test.
const InformationSource::URIList& InformationSource::StartingURIs() const
{
    if (m_StartingURIs.empty())
        throw WrongNbStartingURIsException();
    // Only the scheme matters here: a first entry that is no valid URI is
    // the crawler's to report.
    if (m_StartingURIs.size() > 1 &&
        VorskNetwork::URI::GetSchemeType(m_StartingURIs.front()) == VorskNetwork::URI::SCHEME_NNTP)
        throw WrongNbStartingURIsException();
    return m_StartingURIs;
}

// The field's constructor has normalised its state bits (the include-in-
// results bit of the system fields cleared).
void InformationSource::AddField(CustomField field)
{
    m_CustomFields.insert(std::move(field));
}

// The overloads differ in the type of value, which selects the matching CustomField constructor;
// state moves to the last argument there.
void InformationSource::AddCustomField(const std::string& fieldName, const std::string& indexFieldName,
                                       std::uint8_t state, const std::string& value)
{
    AddField(CustomField(fieldName, indexFieldName, value, state));
}

void InformationSource::AddCustomField(const std::string& fieldName, const std::string& indexFieldName,
                                       std::uint8_t state, std::int32_t value)
{
    AddField(CustomField(fieldName, indexFieldName, value, state));
}

void InformationSource::AddCustomField(const std::string& fieldName, const std::string& indexFieldName,
                                       std::uint8_t state, double value)
{
    AddField(CustomField(fieldName, indexFieldName, value, state));
}

void InformationSource::AddCustomField(const std::string& fieldName, const std::string& indexFieldName,
                                       std::uint8_t state, const Vorsk::DateTime& value,
                                       const std::string& dateFormat)
{
    // A date also carries its format, which goes between the value and the state.
    AddField(CustomField(fieldName, indexFieldName, value, dateFormat, state));
}

void InformationSource::RemoveCustomField(const std::string& fieldName)
{
    // The search is by field name alone; a name that is not there changes nothing.
    const auto found = m_CustomFields.find(fieldName);
    if (found != m_CustomFields.end())
        m_CustomFields.erase(found);
}

void InformationSource::AddAddressPattern(const std::u16string& pattern, ADDRESS_PATTERN_TYPE type, bool allowed)
{
    // The pattern takes the source's own case rule, even when SetAddressFilter has put in a filter
    // with another one.
    m_AddressFilter.AddAddressPattern(AddressPattern::CreateAddressPattern(type, pattern, m_CaseSensitive), allowed);
}

void InformationSource::SetAddressFilter(const AddressFilter& filter)
{
    // Replaces the present patterns, including those from AddAddressPattern, and shares the new
    // ones with filter.
    ShareFilter(m_AddressFilter, filter);
}

// Without a mapping or a match, out stays as the caller filled it, so defaults go in before the
// call.
void InformationSource::GetExtensionSettings(const std::u16string& extension, ExtensionSettings& out) const
{
    if (m_ExtensionMapping.IsNull())
        return;
    if (const ExtensionSettingsPtr settings = m_ExtensionMapping->GetExtensionSettings(extension))
        out = *settings;
}

// Hands out a pointer instead of filling a copy. It is null when the source has no mapping, so
// test it before use.
Vorsk::SmartPtrToConst<ExtensionSettings> InformationSource::GetExtensionSettings(const std::u16string& extension) const
{
    if (m_ExtensionMapping.IsNull())
        return {};
    return m_ExtensionMapping->GetExtensionSettings(extension);
}

Vorsk::SmartPtrToConst<ExtensionSettings> InformationSource::GetExtensionSettings(const std::u16string& extension,
                                                                                  const std::string& contentType) const
{
    if (m_ExtensionMapping.IsNull())
        return {};
    return m_ExtensionMapping->GetExtensionSettings(extension, contentType);
}

// Leaves out untouched when there is no mapping or it has no exchange settings.
void InformationSource::GetExchangeSettings(ExtensionSettings& out) const
{
    if (m_ExtensionMapping.IsNull())
        return;
    if (const ExtensionSettingsPtr settings = m_ExtensionMapping->ExchangeSettings())
        out = *settings;
}

void InformationSource::SetupDocument(Document& document, const std::u16string& fileName) const
{
    // These three numbers are the parts of the source key by which CrawlersEngine routes a
    // document to its crawler.
    document.SetCollectionID(m_LinkedCollectionID);
    document.SetSourceID(m_ID);
    document.SetPhysicalIndexID(m_PhysicalIndexID);

    document.Summarize(m_SummarizeDocuments);
    // Excerpts are switched on whatever the source's options say.
    document.GenerateContextualExcerpt(true);
    document.Beautify(m_BeautifyDocuments);
    document.FilterDuplicate(m_FilterDuplicate);
    document.CaseSensitive(m_CaseSensitive);
    document.GenerateHTML(m_GenerateHTML);
    document.IndexMeta(m_IndexMeta);

    // The fields go in before the lookups below, so that system fields among them can be found and
    // given their values. A lookup that returns null means the document lacks the field, and its
    // value is skipped.
    for (const CustomField& field : m_CustomFields)
        document.AddCustomField(field);

    if (CustomField* collection = document.GetCustomField(CustomField::SYSCOLLECTION))
        collection->SetValue(m_LinkedCollectionName);
    if (CustomField* source = document.GetCustomField(CustomField::SYSSOURCE))
        source->SetValue(m_Name);

    if (!fileName.empty()) {
        if (CustomField* name = document.GetCustomField(CustomField::SYSFILENAME))
            name->SetValue(fileName);
        // The extension is what follows the last dot: report.tar.gz gives gz. A name with no dot,
        // or with nothing after its last dot, leaves the extension field as it was.
        const std::size_t dot = fileName.rfind(u'.');
        if (dot != std::u16string::npos && dot + 1 < fileName.size()) {
            if (CustomField* extension = document.GetCustomField(CustomField::SYSFILEEXTENSION))
                extension->SetValue(fileName.substr(dot + 1));
        }
    }

    document.StemmingType(m_StemmingType);
}

} // namespace Tolvan
