#pragma once
// One indexed source as the instance configures it: where it stands in the
// index, the crawler that serves it, where crawling starts, which URIs
// belong to it, how its documents are processed, the custom fields they
// get and how file types are handled. Each crawler kind derives its own
// source class, which writes its own settings with Data.
//
// Sources are counted objects shared between the instance, the engine and
// the crawlers; the count is atomic, the other members have no lock.
// Copies share the address filter's patterns, the source-information
// record and the extension mapping.

#include <CrawlersEngine/CrawlersEngineExport.h>
#include <CrawlersEngine/SourceInfoDB.h>

#include <Tolvan/AddressFilter.h>
#include <Tolvan/AddressPattern.h>
#include <Tolvan/CustomField.h>
#include <Tolvan/Document.h>
#include <Tolvan/ExtensionMapping.h>
#include <Tolvan/ExtensionSettings.h>
#include <Tolvan/SourceKey.h>
#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskBase/VorskSmartPtr.h>
#include <VorskCore/VorskDateTime.h>
#include <VorskLanguage/VorskLanguage.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Tolvan {

// Crawling priority of a source.
enum SourcePriority : std::int32_t {
    PRIORITY_LOWEST = 1,
    PRIORITY_BELOW_NORMAL = 2,
    PRIORITY_NORMAL = 4,
    PRIORITY_ABOVE_NORMAL = 8,
    PRIORITY_HIGHEST = 16,
};

class CRAWLERSENGINE_EXPORT InformationSource : public Vorsk::RefCounted {
public:
    using URIList = std::vector<std::u16string>;

    // The starting URIs are sorted (by UTF-16 code unit); the address filter
    // starts empty with the source's case rule.
    InformationSource(std::uint16_t id, const std::u16string& name, const URIList& startingURIs,
                      std::uint16_t linkedCollectionID, std::uint16_t physicalIndexID,
                      const std::u16string& linkedCollectionName, const std::string& crawlerID,
                      bool summarizeDocuments, bool beautifyDocuments, bool filterDuplicate, bool caseSensitive,
                      bool generateHTML, bool indexMeta, bool indexSecurity,
                      VorskLanguage::Language::StemmingType stemmingType, SourcePriority priority,
                      std::uint32_t crawlingDepth, bool recursive, bool verbose);
    // Every field but the count; the filter's patterns, the record and the
    // mapping are shared.
    InformationSource(const InformationSource& other);
    InformationSource& operator=(const InformationSource& other);
    ~InformationSource() override;

    // The list; an empty one, or more than one for a news (nntp) source,
    // raises WrongNbStartingURIsException.
    virtual const URIList& StartingURIs() const;
    // Each derived source writes its own settings.
    virtual void Data(Vorsk::BinaryStream& stream) const = 0;

    // Replaces the list as given (unsorted).
    void StartingURIs(const URIList& uris) { m_StartingURIs = uris; }

    SourceKey GetSourceKey() const { return SourceKey(m_PhysicalIndexID, m_LinkedCollectionID, m_ID); }
    std::uint16_t ID() const { return m_ID; }
    std::uint16_t LinkedCollectionID() const { return m_LinkedCollectionID; }
    std::uint16_t GetPhysicalIndexID() const { return m_PhysicalIndexID; }
    const std::u16string& LinkedCollectionName() const { return m_LinkedCollectionName; }
    const std::u16string& Name() const { return m_Name; }
    const std::string& CrawlerID() const { return m_CrawlerID; }

    SourcePriority Priority() const { return m_Priority; }
    void Priority(SourcePriority priority) { m_Priority = priority; }
    std::uint32_t CrawlingDepth() const { return m_CrawlingDepth; }
    void CrawlingDepth(std::uint32_t depth) { m_CrawlingDepth = depth; }
    bool Recursive() const { return m_Recursive; }
    void Recursive(bool value) { m_Recursive = value; }
    bool Verbose() const { return m_Verbose; }
    void Verbose(bool value) { m_Verbose = value; }
    bool SummarizeDocuments() const { return m_SummarizeDocuments; }
    void SummarizeDocuments(bool value) { m_SummarizeDocuments = value; }
    bool BeautifyDocuments() const { return m_BeautifyDocuments; }
    void BeautifyDocuments(bool value) { m_BeautifyDocuments = value; }
    bool FilterDuplicate() const { return m_FilterDuplicate; }
    void FilterDuplicate(bool value) { m_FilterDuplicate = value; }
    bool GenerateHTML() const { return m_GenerateHTML; }
    void GenerateHTML(bool value) { m_GenerateHTML = value; }
    bool IndexMeta() const { return m_IndexMeta; }
    void IndexMeta(bool value) { m_IndexMeta = value; }
    VorskLanguage::Language::StemmingType StemmingType() const { return m_StemmingType; }
    void StemmingType(VorskLanguage::Language::StemmingType type) { m_StemmingType = type; }
    bool IndexSecurity() const { return m_IndexSecurity; }
    bool CaseSensitive() const { return m_CaseSensitive; }

    // Custom fields given to every document; a field whose name equals one
    // held (without regard to case) is not added. The state bits are
    // normalised (CustomField::ValidateState).
    void AddCustomField(const std::string& fieldName, const std::string& indexFieldName, std::uint8_t state,
                        const std::string& value);
    void AddCustomField(const std::string& fieldName, const std::string& indexFieldName, std::uint8_t state,
                        std::int32_t value);
    void AddCustomField(const std::string& fieldName, const std::string& indexFieldName, std::uint8_t state,
                        double value);
    void AddCustomField(const std::string& fieldName, const std::string& indexFieldName, std::uint8_t state,
                        const Vorsk::DateTime& value, const std::string& dateFormat);
    void RemoveCustomField(const std::string& fieldName);
    const CustomFieldSet& GetCustomFields() const { return m_CustomFields; }

    // Appends a pattern (1 regular expression, 2 wildcard) made with the
    // source's case rule to the allowed or the denied list; a pattern the
    // factory refuses raises its error and changes nothing.
    void AddAddressPattern(const std::u16string& pattern, ADDRESS_PATTERN_TYPE type, bool allowed);
    const AddressFilter& GetAddressFilter() const { return m_AddressFilter; }
    void SetAddressFilter(const AddressFilter& filter);
    bool IsURIAllowed(const std::u16string& uri) const { return m_AddressFilter.IsURIAllowed(uri); }
    bool IsURIAllowedNoCaseValidation(const std::u16string& uri) const
    {
        return m_AddressFilter.IsURIAllowedNoCaseValidation(uri);
    }
    bool IsURIExcluded(const std::u16string& uri) const { return m_AddressFilter.IsURIExcluded(uri); }
    bool IsURIExcludedNoCaseValidation(const std::u16string& uri) const
    {
        return m_AddressFilter.IsURIExcludedNoCaseValidation(uri);
    }

    // The source's status record in the source-information database; empty
    // until the crawlers engine sets it.
    const SourceInfoDB::SourceInfoRecordPtr& GetSourceInfo() const { return m_SourceInfo; }
    void SetSourceInfo(const SourceInfoDB::SourceInfoRecordPtr& record) { m_SourceInfo = record; }

    // File-type rules. Without a mapping the lookups give empty settings
    // and the filling forms leave their target alone.
    const ExtensionMappingConstPtr& GetExtensionMapping() const { return m_ExtensionMapping; }
    void SetExtensionMapping(const ExtensionMappingConstPtr& mapping) { m_ExtensionMapping = mapping; }
    void GetExtensionSettings(const std::u16string& extension, ExtensionSettings& out) const;
    Vorsk::SmartPtrToConst<ExtensionSettings> GetExtensionSettings(const std::u16string& extension) const;
    Vorsk::SmartPtrToConst<ExtensionSettings> GetExtensionSettings(const std::u16string& extension,
                                                                   const std::string& contentType) const;
    void GetExchangeSettings(ExtensionSettings& out) const;

    // Stamps a document the source's crawler built: its source key, its
    // processing flags (GenerateContextualExcerpt always set), the source's
    // custom fields (a document field of the same name stays), the
    // collection, source, file name and extension system fields it holds,
    // and the stemming type.
    void SetupDocument(Document& document, const std::u16string& fileName) const;

private:
    void AddField(CustomField field);

    std::uint16_t m_LinkedCollectionID;
    std::uint16_t m_PhysicalIndexID;
    std::u16string m_LinkedCollectionName;
    std::uint16_t m_ID;
    std::u16string m_Name;
    URIList m_StartingURIs;
    std::string m_CrawlerID;
    bool m_SummarizeDocuments;
    bool m_BeautifyDocuments;
    bool m_FilterDuplicate;
    bool m_CaseSensitive;
    bool m_GenerateHTML;
    bool m_IndexMeta;
    bool m_IndexSecurity;
    bool m_Recursive;
    bool m_Verbose;
    AddressFilter m_AddressFilter;
    CustomFieldSet m_CustomFields;
    VorskLanguage::Language::StemmingType m_StemmingType;
    SourcePriority m_Priority;
    std::uint32_t m_CrawlingDepth;
    SourceInfoDB::SourceInfoRecordPtr m_SourceInfo;
    ExtensionMappingConstPtr m_ExtensionMapping;
};

using InformationSourcePtr = Vorsk::SmartPtr<InformationSource>;

} // namespace Tolvan
