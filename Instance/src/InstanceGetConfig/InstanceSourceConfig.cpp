// A configured source as the information source the crawlers engine takes:
// the settings every source has, those of its kind (web or file), its
// address filter, its custom fields and its extension mapping.
//
// The builder only reads; each call builds a new source. A value missing
// from its section and from the section's default section, a required
// child section that is missing, a text its read or keyword conversion
// refuses and a web starting address that is no URI raise out of it.

#include <KytoInstance/Instance.h>

#include <KytoInstance/ConfigHelpers.h>

#include <Crawlers/FileInformationSource.h>
#include <Crawlers/MAPIInformationSource.h>
#include <Crawlers/WebCrawlerInformationSource.h>
#include <CrawlersEngine/CompactInformationSource.h>
#include <CrawlersEngine/CrawlersFactoryCallInterface.h>

#include <Tolvan/AddressFilter.h>
#include <Tolvan/CustomField.h>
#include <Tolvan/ExtensionMapping.h>

#include <VorskBase/VorskString.h>
#include <VorskConfig/VorskXMLConfigFile.h>
#include <VorskCore/VorskDateTime.h>
#include <VorskCore/VorskNumberText.h>
#include <VorskNetworkHelper/VorskURI.h>

#include <Platform/Utf8.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Tolvan {

namespace {
namespace SourceConfig {

using Section = VorskConfig::XMLConfig::Section;
using StemmingType = VorskLanguage::Language::StemmingType;

bool Flag(const Section& section, const std::u16string& name)
{
    return section.GetConstValue(name)->AsBool();
}

std::u16string Text(const Section& section, const std::u16string& name)
{
    return section.GetConstValue(name)->AsWString();
}

// The settings that every kind of source reads the same way.
struct CommonSettings {
    bool SummarizeDocuments;
    bool BeautifyDocuments;
    bool FilterDuplicate;
    bool GenerateHTML;
    bool IndexMeta;
    StemmingType Stemming;
    SourcePriority Priority;
    std::uint32_t CrawlingDepth;
    bool Verbose;

    CommonSettings(const Section& physicalIndex, const Section& source)
        : SummarizeDocuments(Flag(source, ConfigHelpers::SUMMARIZE_DOCUMENTS_NAME)),
          BeautifyDocuments(Flag(source, ConfigHelpers::BEAUTIFY_DOCUMENTS_NAME)),
          FilterDuplicate(Flag(source, ConfigHelpers::FILTER_DUPLICATES_NAME)),
          GenerateHTML(Flag(source, ConfigHelpers::GENERATE_HTML_NAME)),
          IndexMeta(Flag(source, ConfigHelpers::INDEX_META_NAME)),
          Stemming(ConfigHelpers::StringToStemmingType(Text(physicalIndex, ConfigHelpers::STEMMING_TYPE_NAME))),
          Priority(ConfigHelpers::StringToSourcePriority(Text(source, ConfigHelpers::SOURCE_PRIORITY_NAME))),
          CrawlingDepth(source.GetConstValue(ConfigHelpers::CRAWLING_DEPTH_NAME)->AsUInt()),
          Verbose(Flag(source, ConfigHelpers::VERBOSE_NAME))
    {
    }
};

// The "Address" of each StartingAddress, in the order of the identifiers.
InformationSource::URIList StartingAddresses(const Section& source)
{
    const ConfigHelpers::ConstSectionPtr addresses =
        source.GetConstSection(ConfigHelpers::SECTION_TYPE_STARTING_ADDRESSES);
    std::vector<std::u16string> ids;
    addresses->EnumSections(ids, ConfigHelpers::SECTION_TYPE_STARTING_ADDRESS);
    InformationSource::URIList list;
    list.reserve(ids.size());
    for (const std::u16string& id : ids)
        list.push_back(Text(*addresses->GetConstSection(id), ConfigHelpers::ADDRESS_NAME));
    return list;
}

// Address path to file path from the URIToFileMapping sections, the first
// of two equal paths (in the order of the identifiers) kept; for a source
// that is not case-sensitive both texts lower-cased, the path that comes
// first in exact order kept of two that differ only in letter case.
WebSourceSettings::URIToFileMap URIToFileMappings(const Section& source, bool caseSensitive)
{
    WebSourceSettings::URIToFileMap exact;
    if (!source.SectionExists(ConfigHelpers::SECTION_TYPE_URI_TO_FILE_MAPPINGS))
        return exact;
    const ConfigHelpers::ConstSectionPtr mappings =
        source.GetConstSection(ConfigHelpers::SECTION_TYPE_URI_TO_FILE_MAPPINGS);
    std::vector<std::u16string> ids;
    mappings->EnumSections(ids, ConfigHelpers::SECTION_TYPE_URI_TO_FILE_MAPPING);
    for (const std::u16string& id : ids) {
        const ConfigHelpers::ConstSectionPtr mapping = mappings->GetConstSection(id);
        const std::u16string filePath = Text(*mapping, ConfigHelpers::FILE_PATH_NAME);
        exact.emplace(Text(*mapping, ConfigHelpers::URI_PATH_NAME), filePath);
    }
    if (caseSensitive)
        return exact;
    WebSourceSettings::URIToFileMap lowered;
    for (const auto& [uriPath, filePath] : exact)
        lowered.emplace(Vorsk::ToLower(uriPath), Vorsk::ToLower(filePath));
    return lowered;
}

// The web settings of the source (starting addresses aside).
WebSourceSettings WebSettings(const Section& source, bool caseSensitive)
{
    WebSourceSettings settings;
    for (const std::u16string& page : ConfigHelpers::ReadList(Text(source, ConfigHelpers::DEFAULT_PAGES),
                                                              ConfigHelpers::SEPARATOR[0]))
        settings.DefaultPages.insert(page);
    // Seconds: a connection waits 10 to 60, a delay stays at most 60 (a
    // negative delay is kept as it is written).
    const std::int32_t timeout = source.GetConstValue(ConfigHelpers::CONNECTION_TIMEOUT_NAME)->AsInt();
    settings.ConnectionTimeout = static_cast<std::uint32_t>(timeout < 10 ? 10 : timeout > 60 ? 60 : timeout);
    // Seconds one document's download may take; 0 for the crawler's
    // default, a few times the connection time-out.
    settings.DownloadTimeout = source.GetConstValue(ConfigHelpers::DOWNLOAD_TIMEOUT_NAME)->AsUInt();
    const std::int32_t delay = source.GetConstValue(ConfigHelpers::DELAY_BETWEEN_DOWNLOAD_NAME)->AsInt();
    settings.DelayBetweenDownload = static_cast<std::uint32_t>(delay > 60 ? 60 : delay);
    settings.OutsideCrawling = Flag(source, ConfigHelpers::OUTSIDE_CRAWLING_NAME);
    settings.MaxPathDepth = source.GetConstValue(ConfigHelpers::MAX_PATH_DEPTH)->AsUInt();
    settings.MaxPathRepetition = source.GetConstValue(ConfigHelpers::MAX_PATH_REPETITION)->AsUInt();
    settings.Password = ConfigHelpers::EncryptedStringToString(Text(source, ConfigHelpers::PASSWORD_NAME));
    settings.ServerNameAlias = Text(source, ConfigHelpers::SERVER_NAME_ALIAS_NAME);
    settings.SupportedRobots = static_cast<std::uint32_t>(
        ConfigHelpers::StringToSupportedRobots(Text(source, ConfigHelpers::SUPPORT_ROBOTS_NAME)));
    settings.SupportQuery = Flag(source, ConfigHelpers::SUPPORT_QUERY_NAME);
    settings.UserName = Text(source, ConfigHelpers::USER_NAME);
    settings.URIToFileMappings = URIToFileMappings(source, caseSensitive);
    if (source.SectionExists(ConfigHelpers::SECTION_TYPE_FORM_AUTHENTICATION)) {
        const ConfigHelpers::ConstSectionPtr form =
            source.GetConstSection(ConfigHelpers::SECTION_TYPE_FORM_AUTHENTICATION);
        settings.FormAuthenticationData = Text(*form, ConfigHelpers::FORM_AUTHENTICATION_DATA);
        settings.FormAuthenticationURI = Text(*form, ConfigHelpers::FORM_AUTHENTICATION_URI);
    }
    return settings;
}

// The starting addresses of a web source that name a server, in order.
InformationSource::URIList AddressesWithServer(const InformationSource::URIList& addresses)
{
    InformationSource::URIList kept;
    for (const std::u16string& address : addresses)
        if (!VorskNetwork::URI(address, false, true).Server().empty())
            kept.push_back(address);
    return kept;
}

// A field name as the index keeps it: UTF-8 with the ASCII capitals lowered.
std::string IndexFieldName(const std::u16string& name)
{
    return Vorsk::ToLower(Platform::NarrowToUtf8(name));
}

// Adds the custom field of one Field section; a field that is neither
// merged, queried nor shown in results is skipped unread.
void AddCustomField(InformationSource& target, const Section& field)
{
    const std::string dateFormat = field.GetConstValue(ConfigHelpers::DATE_FORMAT_NAME)->AsString();
    std::uint8_t state = 0;
    if (Flag(field, ConfigHelpers::MERGE_WITH_LEXICON_NAME))
        state |= CustomField::STATE_MERGE_WITH_LEXICON;
    if (Flag(field, ConfigHelpers::INCLUDE_IN_QUERY_NAME))
        state |= CustomField::STATE_CREATE_CUSTOM_FIELD;
    if (Flag(field, ConfigHelpers::INCLUDE_IN_RESULTS_NAME))
        state |= CustomField::STATE_INCLUDE_IN_RESULTS;
    if (state == 0)
        return;
    const VorskConfig::XMLConfig::ConstValuePtr defaultValue = field.GetConstValue(ConfigHelpers::DEFAULT_VALUE_NAME);
    const bool hasDefault = !defaultValue->IsEmpty();
    if (!hasDefault)
        state |= CustomField::STATE_IS_EMPTY;

    const std::string indexName = IndexFieldName(Text(field, ConfigHelpers::NAME));
    std::u16string meta = Text(field, ConfigHelpers::META_NAME_NAME);
    Vorsk::StripLeadingBlanks(meta);
    Vorsk::StripTrailingBlanks(meta);
    const std::string name = meta.empty() ? indexName : Platform::NarrowToUtf8(meta);

    // The source keeps the first of two fields whose names differ only in
    // letter case.
    switch (ConfigHelpers::StringToFieldType(Text(field, ConfigHelpers::TYPE_NAME))) {
    case CustomFieldValue::TYPE_DOUBLE:
        target.AddCustomField(name, indexName, state, hasDefault ? defaultValue->AsDouble() : 0.0);
        break;
    case CustomFieldValue::TYPE_DATE:
        target.AddCustomField(name, indexName, state,
                              hasDefault ? defaultValue->AsDateTime(dateFormat) : Vorsk::DateTime::minimum,
                              dateFormat);
        break;
    case CustomFieldValue::TYPE_LONG:
        target.AddCustomField(name, indexName, state, hasDefault ? defaultValue->AsInt() : std::int32_t{0});
        break;
    default:
        target.AddCustomField(name, indexName, state, hasDefault ? defaultValue->AsString() : std::string());
        break;
    }
}

} // namespace SourceConfig
} // namespace

Vorsk::SmartPtr<InformationSource> Instance::GetSourceConfig(
    const ConstSectionPtr& physicalIndex, const ConstSectionPtr& collection, const ConstSectionPtr& source,
    const Vorsk::SmartPtrToConst<ExtensionMapping>& mapping) const
{
    using namespace SourceConfig;
    const Section& sourceValues = *source;
    const InformationSource::URIList addresses = StartingAddresses(sourceValues);
    const std::u16string name = Text(sourceValues, ConfigHelpers::NAME);
    const std::u16string collectionName = Text(*collection, ConfigHelpers::NAME);
    const bool caseSensitive = Flag(sourceValues, ConfigHelpers::CASE_SENSITIVE_NAME);
    const ConfigHelpers::SourceType kind =
        ConfigHelpers::StringToSchemeType(Text(sourceValues, ConfigHelpers::SCHEME_TYPE_NAME));
    const std::uint16_t sourceID = ConfigHelpers::ItemID(source->UniqueID());
    const std::uint16_t collectionID = ConfigHelpers::ItemID(collection->UniqueID());
    const std::uint16_t physicalIndexID = ConfigHelpers::ItemID(physicalIndex->UniqueID());

    Vorsk::SmartPtr<InformationSource> built;
    if (kind == ConfigHelpers::SOURCE_TYPE_FILES || kind == ConfigHelpers::SOURCE_TYPE_EXCHANGE) {
        const CommonSettings common(*physicalIndex, sourceValues);
        const bool indexSecurity = Flag(sourceValues, ConfigHelpers::INDEX_SECURITY_NAME);
        const bool recursive = Flag(sourceValues, ConfigHelpers::RECURSIVE_NAME);
        if (kind == ConfigHelpers::SOURCE_TYPE_FILES) {
            const bool useIndexContent = Flag(sourceValues, ConfigHelpers::USE_INDEX_CONTENT_PROPERTY_NAME);
            const bool indexHidden = Flag(sourceValues, ConfigHelpers::INDEX_HIDDEN_FILES_NAME);
            const bool preserveAccess = Flag(sourceValues, ConfigHelpers::PRESERVE_LAST_ACCESS_DATE_NAME);
            built = new FileInformationSource(
                sourceID, name, addresses, collectionID, physicalIndexID, collectionName, common.SummarizeDocuments,
                common.BeautifyDocuments, common.FilterDuplicate, caseSensitive, common.GenerateHTML,
                common.IndexMeta, indexSecurity, recursive, common.Stemming, common.Priority, common.CrawlingDepth,
                useIndexContent, indexHidden, preserveAccess, common.Verbose);
        } else {
            built = new MAPIInformationSource(
                sourceID, name, addresses, collectionID, physicalIndexID, collectionName, common.SummarizeDocuments,
                common.BeautifyDocuments, common.FilterDuplicate, caseSensitive, common.GenerateHTML,
                common.IndexMeta, indexSecurity, recursive, common.Stemming, common.Priority, common.CrawlingDepth,
                common.Verbose);
        }
    } else if (kind == ConfigHelpers::SOURCE_TYPE_WEB) {
        const WebSourceSettings settings = WebSettings(sourceValues, caseSensitive);
        const CommonSettings common(*physicalIndex, sourceValues);
        // A web source neither indexes access rights nor stops at a folder.
        const CompactInformationSource part(
            sourceID, name, {}, collectionID, physicalIndexID, collectionName,
            CrawlersFactoryCallInterface::WEB_CRAWLER, common.SummarizeDocuments, common.BeautifyDocuments,
            common.FilterDuplicate, caseSensitive, common.GenerateHTML, common.IndexMeta, false, common.Stemming,
            common.Priority, common.CrawlingDepth, true, common.Verbose);
        built = new WebCrawlerInformationSource(part, settings);
        built->StartingURIs(AddressesWithServer(addresses));
    } else {
        return {};
    }

    // The filter follows "CaseSensitive", also for a mail-store source.
    AddressFilter filter(caseSensitive);
    GetSourceAddressFilter(source, filter);
    built->SetAddressFilter(filter);

    const ConstSectionPtr fields = source->GetConstSection(ConfigHelpers::SECTION_TYPE_FIELDS);
    std::vector<std::u16string> ids;
    fields->EnumSections(ids, ConfigHelpers::SECTION_TYPE_FIELD);
    for (const std::u16string& id : ids)
        AddCustomField(*built, *fields->GetConstSection(id));

    built->SetExtensionMapping(mapping);
    return built;
}

Vorsk::SmartPtr<InformationSource> Instance::GetSourceConfig(const ConstSectionPtr& physicalIndex,
                                                             const ConstSectionPtr& collection,
                                                             const ConstSectionPtr& source,
                                                             const ConstSectionPtr& customConverters) const
{
    return GetSourceConfig(physicalIndex, collection, source, GetExtensionMapping(source, customConverters));
}

Vorsk::SmartPtr<InformationSource> Instance::GetSourceConfig(std::uint16_t physicalIndexId,
                                                             std::uint16_t collectionId,
                                                             std::uint16_t sourceId) const
{
    const ConstSectionPtr customConverters = GetCustomConvertersSection(GlobalSection());
    // A physical index without collections, or a collection without
    // sources, holds no such source either.
    const ConstSectionPtr source =
        ConfigHelpers::FindSourceSection(*m_Config, SourceKey(physicalIndexId, collectionId, sourceId));
    if (!source)
        return {};
    const ConstSectionPtr physicalIndex = m_Config->GetConstSection(ConfigHelpers::PhysicalIndexPath(physicalIndexId));
    const ConstSectionPtr collection = physicalIndex->GetConstSection(ConfigHelpers::SECTION_TYPE_COLLECTIONS)
                                           ->GetConstSection(Vorsk::NumberText::Decimal(collectionId));
    return GetSourceConfig(physicalIndex, collection, source, customConverters);
}

} // namespace Tolvan
