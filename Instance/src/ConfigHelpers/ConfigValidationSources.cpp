// Validating sources: starting addresses, address patterns, document types,
// fields and XML indexing.

#include <KytoInstance/ConfigHelpers.h>
#include <KytoInstance/KytoInstanceMessageIds.h>

#include "ConfigValidationSupport.h"

#include <VorskBase/VorskString.h>
#include <VorskCore/VorskDateTime.h>
#include <VorskNetworkHelper/VorskNetworkExceptions.h>
#include <VorskNetworkHelper/VorskURI.h>
#include <VorskXML/VorskXMLDefinition.h>

#include <algorithm>
#include <limits>
#include <locale>
#include <map>
#include <set>
#include <sstream>

namespace Tolvan {

namespace {

// A double as a C-locale stream writes it ("1.79769e+308").
std::u16string StreamText(double value)
{
    std::ostringstream stream;
    stream.imbue(std::locale::classic());
    stream << value;
    const std::string text = stream.str();
    return std::u16string(text.begin(), text.end());
}

// The texts of the values of a list section (Extension, ContentType), in
// name order; the values' names do not matter. Only the section's own
// values: a definition's template value is no item.
std::vector<std::u16string> ListItems(const VorskConfig::XMLConfig::Section& document, const std::u16string& list)
{
    std::vector<std::u16string> items;
    if (!document.SectionExists(list))
        return items;
    for (const auto& [name, value] : document.GetConstSection(list)->Values())
        items.push_back(value->AsWString());
    return items;
}

} // namespace

void ConfigHelpers::ValidateSources(const ConstSectionPtr& collection, const ConstSectionPtr& customConverters,
                                    bool skipNames, std::uint32_t mask, std::u16string& context)
{
    if (!ConfigValidation::Runs(mask, ConfigValidation::SOURCES) || !collection->SectionExists(SECTION_TYPE_SOURCES))
        return;
    const ConstSectionPtr sources = collection->GetConstSection(SECTION_TYPE_SOURCES);
    std::vector<std::u16string> ids;
    sources->EnumSections(ids, SECTION_TYPE_SOURCE);
    ConfigValidation::DisplayNames names;
    ConfigValidation::ItemIDs sourceIds;
    for (const std::u16string& id : ids) {
        const ConstSectionPtr source = sources->GetConstSection(id);
        context = FullPath(*source);
        const SourceType type = StringToSchemeType(source->GetConstValue(SCHEME_TYPE_NAME)->AsWString());
        sourceIds.Add(id);
        if (!skipNames && (mask == ConfigValidation::SOURCES || mask == ConfigValidation::ALL))
            names.Add(*source);
        ValidateStartingAddresses(source, mask, type, context);
        ValidateAddressPatterns(source, mask, context);
        ValidateExtensionMappings(source, customConverters, mask, context);
        ValidateFields(source, mask, context);
        ValidateXMLIndexing(source, mask, context);
    }
}

void ConfigHelpers::ValidateStartingAddresses(const ConstSectionPtr& source, std::uint32_t mask, SourceType type,
                                              std::u16string& context)
{
    if (!ConfigValidation::Runs(mask, ConfigValidation::STARTING_ADDRESSES))
        return;
    const ConstSectionPtr addresses = source->GetConstSection(SECTION_TYPE_STARTING_ADDRESSES);
    std::vector<std::u16string> ids;
    addresses->EnumSections(ids, SECTION_TYPE_STARTING_ADDRESS);
    if (ids.empty())
        ThrowInvalid(InstanceMsg::STARTING_ADDRESS_LIST_EMPTY, __LINE__);
    // Address text -> identifier, by UTF-16 units: an address comes right
    // before the addresses it begins.
    std::map<std::u16string, std::u16string> byText;
    for (const std::u16string& id : ids) {
        context = id;
        const std::u16string text = addresses->GetConstSection(id)->GetConstValue(ADDRESS_NAME)->AsWString();
        VorskNetwork::URI address;
        try {
            address = VorskNetwork::URI(text, false, true);
        } catch (const VorskNetwork::NetworkException&) {
            ThrowInvalid(InstanceMsg::INVALID_URI, __LINE__, text);
        }
        ValidateSourceScheme(type, address);
        if ((type == SOURCE_TYPE_WEB || type == SOURCE_TYPE_EXCHANGE) && address.Server().empty())
            ThrowInvalid(InstanceMsg::INVALID_URI, __LINE__, text);
        if (!byText.emplace(text, id).second)
            ThrowInvalid(InstanceMsg::STARTING_ADDRESS_ALREADY_PRESENT, __LINE__, text);
    }

    // A folder's crawl must not reach another starting address.
    if ((type != SOURCE_TYPE_FILES && type != SOURCE_TYPE_EXCHANGE) || byText.size() < 2)
        return;
    const std::uint32_t depth = source->GetConstValue(CRAWLING_DEPTH_NAME)->AsUInt();
    const bool recursive = source->GetConstValue(RECURSIVE_NAME)->AsBool();
    const char16_t slash = SECTION_SEPARATOR[0];
    for (auto a = byText.begin(); a != byText.end(); ++a) {
        const std::u16string& folder = a->first;
        if (folder.back() != slash)
            continue;
        for (auto b = std::next(a); b != byText.end(); ++b) {
            if (b->first.compare(0, folder.size(), folder) != 0)
                continue;
            const std::uint64_t distance =
                static_cast<std::uint64_t>(std::count(b->first.begin() + folder.size(), b->first.end(), slash)) + 1;
            const bool reached = recursive ? depth == 0 || distance <= depth : distance == 1;
            if (reached) {
                context = a->second;
                ThrowInvalid(InstanceMsg::STARTING_ADDRESS_CONFLICT, __LINE__, folder);
            }
        }
    }
}

void ConfigHelpers::ValidateAddressPatterns(const ConstSectionPtr& source, std::uint32_t mask,
                                            std::u16string& context)
{
    if (!ConfigValidation::Runs(mask, ConfigValidation::ADDRESS_PATTERNS))
        return;
    const ConstSectionPtr patterns = source->GetConstSection(SECTION_TYPE_ADDRESS_PATTERNS);
    context = FullPath(*patterns);
    std::vector<std::u16string> ids;
    patterns->EnumSections(ids, SECTION_TYPE_ADDRESS_PATTERN);
    std::set<std::u16string> expressions;
    bool allows = false;
    for (const std::u16string& id : ids) {
        const ConstSectionPtr pattern = patterns->GetConstSection(id);
        context = FullPath(*pattern);
        if (!pattern->ValueExists(ALLOWED_NAME, true))
            ThrowInvalid(InstanceMsg::ADDRESS_PATTERN_INVALID, __LINE__);
        allows = pattern->GetConstValue(ALLOWED_NAME)->AsBool() || allows;
        const std::u16string expression = pattern->GetConstValue(EXPRESSION_NAME)->AsWString();
        if (!expressions.insert(expression).second)
            ThrowInvalid(InstanceMsg::ADDRESS_PATTERN_ALREADY_PRESENT, __LINE__, expression);
    }
    if (!allows)
        ThrowInvalid(InstanceMsg::NO_ALLOWED_ADDRESS_PATTERN, __LINE__, source->UniqueID());
}

void ConfigHelpers::ValidateExtensionMappings(const ConstSectionPtr& source, const ConstSectionPtr& customConverters,
                                              std::uint32_t mask, std::u16string& context)
{
    if (!ConfigValidation::Runs(mask, ConfigValidation::EXTENSION_MAPPINGS) ||
        !source->SectionExists(SECTION_TYPE_DOCUMENT_TYPES))
        return;
    const ConstSectionPtr types = source->GetConstSection(SECTION_TYPE_DOCUMENT_TYPES);
    std::vector<std::u16string> ids;
    types->EnumSections(ids, SECTION_TYPE_DOCUMENT_TYPE);
    std::vector<std::u16string> converterIds;
    customConverters->EnumSections(converterIds, SECTION_TYPE_CUSTOMCONVERTER);
    // Lower-cased extension or content type -> lower-cased name of its type.
    std::map<std::u16string, std::u16string> extensions;
    std::map<std::u16string, std::u16string> contentTypes;
    bool hasEmpty = false;
    bool hasUnknown = false;
    bool hasExchange = false;
    for (const std::u16string& id : ids) {
        const ConstSectionPtr document = types->GetConstSection(id);
        context = FullPath(*document);
        const std::u16string written = document->GetConstValue(NAME)->AsWString();
        const std::u16string name = Vorsk::ToLower(written);

        if (document->GetConstValue(BIND_TO_CONVERTER_NAME)->AsWString() == CONVERTER_CUSTOM) {
            const std::u16string converter = document->GetConstValue(CUSTOM_CONVERTER)->AsWString();
            if (converter.empty())
                ThrowInvalid(InstanceMsg::CUSTOM_CONVERTER_MISSING, __LINE__, written);
            if (std::find(converterIds.begin(), converterIds.end(), converter) == converterIds.end())
                ThrowInvalid(InstanceMsg::CUSTOM_CONVERTER_UNKNOWN, __LINE__, converter, written);
        }

        const bool empty = name == EMPTY_EXTENSION_SETTINGS;
        const bool unknown = name == UNKNOWN_EXTENSION_SETTINGS;
        const bool exchange = name == EXCHANGE_ITEM_SETTINGS;
        if (empty || unknown || exchange) {
            bool& seen = empty ? hasEmpty : unknown ? hasUnknown : hasExchange;
            if (seen)
                ThrowInvalid(InstanceMsg::EXTENSION_ALREADY_MAPPED, __LINE__, exchange ? id : name);
            seen = true;
            if (!ListItems(*document, SECTION_TYPE_EXTENSION).empty() ||
                !ListItems(*document, SECTION_TYPE_CONTENT_TYPE).empty())
                ThrowInvalid(InstanceMsg::SPECIAL_TYPE_NOT_EMPTY, __LINE__);
            if (exchange && document->ValueExists(ACTION_NAME, true) &&
                document->GetConstValue(ACTION_NAME)->AsWString() == EXTENSION_ACTION_IGNORE)
                ThrowInvalid(InstanceMsg::EXCHANGE_ITEMS_IGNORED, __LINE__);
            continue;
        }

        for (const std::u16string& extension : ListItems(*document, SECTION_TYPE_EXTENSION)) {
            const std::u16string lower = Vorsk::ToLower(extension);
            const auto [at, added] = extensions.emplace(lower, name);
            if (!added)
                ThrowInvalid(InstanceMsg::EXTENSION_MAPPED_TWICE, __LINE__, extension, name, at->second);
            ValidateDocumentExtension(lower);
        }
        for (const std::u16string& contentType : ListItems(*document, SECTION_TYPE_CONTENT_TYPE)) {
            const auto [at, added] = contentTypes.emplace(Vorsk::ToLower(contentType), name);
            if (!added)
                ThrowInvalid(InstanceMsg::CONTENT_TYPE_ALREADY_MAPPED, __LINE__, contentType, name, at->second);
        }
    }
    context = FullPath(*types);
    if (!hasUnknown)
        ThrowInvalid(InstanceMsg::EXTENSION_DOES_NOT_EXIST, __LINE__, UNKNOWN_EXTENSION_SETTINGS);
    if (!hasEmpty)
        ThrowInvalid(InstanceMsg::EXTENSION_DOES_NOT_EXIST, __LINE__, EMPTY_EXTENSION_SETTINGS);
    if (!hasExchange)
        ThrowInvalid(InstanceMsg::EXTENSION_DOES_NOT_EXIST, __LINE__, EXCHANGE_ITEM_SETTINGS);
}

void ConfigHelpers::ValidateFields(const ConstSectionPtr& source, std::uint32_t mask, std::u16string& context)
{
    if (!ConfigValidation::Runs(mask, ConfigValidation::FIELDS) || !source->SectionExists(SECTION_TYPE_FIELDS))
        return;
    const ConstSectionPtr fields = source->GetConstSection(SECTION_TYPE_FIELDS);
    std::vector<std::u16string> ids;
    fields->EnumSections(ids, SECTION_TYPE_FIELD);
    ConfigValidation::DisplayNames names;
    for (const std::u16string& id : ids) {
        const ConstSectionPtr field = fields->GetConstSection(id);
        context = FullPath(*field);
        const std::u16string name = field->GetConstValue(NAME)->AsWString();
        CheckFieldName(name);
        names.Add(name);
        const CustomFieldValue::Type type = StringToFieldType(field->GetConstValue(TYPE_NAME)->AsWString());
        if (field->GetConstValue(MERGE_WITH_LEXICON_NAME)->AsBool() && type != CustomFieldValue::TYPE_STRING)
            ThrowInvalid(InstanceMsg::MERGED_FIELD_NOT_STRING, __LINE__);

        const XMLConfig::ConstValuePtr defaultValue = field->GetConstValue(DEFAULT_VALUE_NAME);
        if (defaultValue->IsEmpty())
            continue;
        switch (type) {
        case CustomFieldValue::TYPE_LONG:
            defaultValue->AsInt();
            break;
        case CustomFieldValue::TYPE_DOUBLE: {
            constexpr double lowest = std::numeric_limits<double>::lowest();
            constexpr double highest = std::numeric_limits<double>::max();
            const double number = defaultValue->AsDouble();
            if (!(number >= lowest && number <= highest))
                ThrowInvalid(InstanceMsg::VALUE_OUT_OF_RANGE, __LINE__, DEFAULT_VALUE_NAME, StreamText(lowest),
                             StreamText(highest));
            break;
        }
        case CustomFieldValue::TYPE_DATE:
            defaultValue->AsDateTime(field->GetConstValue(DATE_FORMAT_NAME)->AsString());
            break;
        default:
            break;
        }
    }
}

void ConfigHelpers::ValidateXMLIndexing(const ConstSectionPtr& source, std::uint32_t /*mask*/,
                                        std::u16string& context)
{
    if (!source->SectionExists(SECTION_TYPE_XML_INDEXING))
        return;
    // Settings without document definitions (only the switch set), or a
    // document definition without record definitions, define no record.
    const ConstSectionPtr indexing = source->GetConstSection(SECTION_TYPE_XML_INDEXING);
    if (!indexing->SectionExists(SECTION_TYPE_DOCUMENT_DEFINITIONS))
        return;
    const ConstSectionPtr documents = indexing->GetConstSection(SECTION_TYPE_DOCUMENT_DEFINITIONS);
    std::vector<std::u16string> documentIds;
    documents->EnumSections(documentIds, SECTION_TYPE_DOCUMENT_DEFINITION);
    std::set<std::u16string> recordPaths;
    const std::u16string* const formatted[] = {&XML_UID_NAME,  &XML_BODY_NAME, &XML_TITLE_NAME,
                                               &XML_URI_NAME,  &XML_DATE_NAME, &XML_EXCERPT_NAME};
    for (const std::u16string& documentId : documentIds) {
        const ConstSectionPtr document = documents->GetConstSection(documentId);
        if (!document->SectionExists(SECTION_TYPE_RECORD_DEFINITIONS))
            continue;
        const ConstSectionPtr records = document->GetConstSection(SECTION_TYPE_RECORD_DEFINITIONS);
        std::vector<std::u16string> recordIds;
        records->EnumSections(recordIds, SECTION_TYPE_RECORD_DEFINITION);
        for (const std::u16string& recordId : recordIds) {
            const ConstSectionPtr record = records->GetConstSection(recordId);
            const std::u16string path = record->GetConstValue(XML_ELEMENT_NAME)->AsWString();
            if (!VorskXML::XMLDefinition::RecordXMLPathIsValid(path)) {
                context = FullPath(*record);
                ThrowInvalid(InstanceMsg::INVALID_ROOT_XML_PATH, __LINE__);
            }
            if (!recordPaths.insert(path).second) {
                context = FullPath(*record);
                ThrowInvalid(InstanceMsg::RECORD_PATH_ALREADY_USED, __LINE__, path);
            }
            for (const std::u16string* name : formatted) {
                const std::u16string format = record->GetConstValue(*name)->AsWString();
                if (!format.empty() && !VorskXML::XMLMetaFieldDefinition::FormatStringIsValid(format)) {
                    context = FullPath(*record);
                    ThrowInvalid(InstanceMsg::INVALID_META_FIELD_ELEMENT, __LINE__, *name);
                }
            }
            if (!record->SectionExists(SECTION_TYPE_META_FIELDS))
                continue;
            const ConstSectionPtr metaFields = record->GetConstSection(SECTION_TYPE_META_FIELDS);
            std::vector<std::u16string> metaIds;
            metaFields->EnumSections(metaIds, SECTION_TYPE_META_FIELD);
            std::set<std::u16string, Vorsk::WNoCase> metaNames;
            for (const std::u16string& metaId : metaIds) {
                const ConstSectionPtr meta = metaFields->GetConstSection(metaId);
                const std::u16string name = meta->GetConstValue(XML_META_NAME_NAME)->AsWString();
                context = FullPath(*meta);
                if (name.empty())
                    ThrowInvalid(InstanceMsg::META_FIELD_NAME_EMPTY, __LINE__);
                if (!metaNames.insert(name).second)
                    ThrowInvalid(InstanceMsg::META_FIELD_NAME_ALREADY_USED, __LINE__, Vorsk::ToUpper(name));
                const std::u16string format = meta->GetConstValue(XML_META_VALUE_NAME)->AsWString();
                if (!format.empty() && !VorskXML::XMLMetaFieldDefinition::FormatStringIsValid(format))
                    ThrowInvalid(InstanceMsg::INVALID_META_FIELD_ELEMENT, __LINE__, name);
            }
        }
    }
}

} // namespace Tolvan
