// The readers of a source's sections: its address filter, its extension
// mapping (what to do with each kind of file) and its conversion settings.
//
// The readers only read; the configuration was validated before, so the
// errors they raise (a missing section, a refused keyword) end the caller's
// operation.

#include <KytoInstance/Instance.h>

#include <KytoInstance/ConfigHelpers.h>

#include <Converter/ConverterConfig.h>

#include <Tolvan/AddressFilter.h>
#include <Tolvan/AddressPattern.h>
#include <Tolvan/ExtensionMapping.h>
#include <Tolvan/ExtensionSettings.h>

#include <VorskBase/VorskString.h>
#include <VorskCOMHelper/VorskActiveScript.h>
#include <VorskXML/VorskXMLDefinition.h>

#include <string>
#include <utility>
#include <vector>

namespace Tolvan {

namespace {
namespace SourceReaders {

using Section = VorskConfig::XMLConfig::Section;
using ConstSectionPtr = VorskConfig::XMLConfig::ConstSectionPtr;

std::u16string Text(const Section& section, const std::u16string& name)
{
    return section.GetConstValue(name)->AsWString();
}

// Calls `visit` with each child of type `type` of the child `group` of
// `parent` (required), in the order of the identifiers.
template <class Visit>
void ForEachChild(const Section& parent, const std::u16string& group, const std::u16string& type, Visit&& visit)
{
    const ConstSectionPtr items = parent.GetConstSection(group);
    std::vector<std::u16string> ids;
    items->EnumSections(ids, type);
    for (const std::u16string& id : ids)
        visit(*items->GetConstSection(id));
}

// The same for a child `group` that `parent` may lack: none, no visit.
template <class Visit>
void ForEachOptionalChild(const Section& parent, const std::u16string& group, const std::u16string& type,
                          Visit&& visit)
{
    if (parent.SectionExists(group))
        ForEachChild(parent, group, type, std::forward<Visit>(visit));
}

// The items of a list section of a document type (Extension, ContentType),
// when it has one: its own values, whatever their names. A definition's
// template value is no item.
template <class Visit>
void ForEachListItem(const Section& documentType, const std::u16string& list, Visit&& visit)
{
    if (!documentType.SectionExists(list))
        return;
    for (const auto& [name, value] : documentType.GetConstSection(list)->Values())
        visit(*value);
}

// A configured extension as the crawlers look it up: lower-cased, after
// one leading dot.
std::u16string DottedExtension(const std::u16string& extension)
{
    const std::u16string lower = Vorsk::ToLower(extension);
    return !lower.empty() && lower.front() == u'.' ? lower : u"." + lower;
}

// The settings of one document type.
ExtensionSettingsPtr DocumentTypeSettings(const Section& documentType, const Section& customConverters,
                                          bool webSource)
{
    bool detect = false;
    ZorvoConvertersNS::CONVERTER_TYPE_ENUM type = ZorvoConvertersNS::CONVERTER_TYPE_NONE;
    ConfigHelpers::StringToConverterType(Text(documentType, ConfigHelpers::BIND_TO_CONVERTER_NAME), detect, type);

    // A custom converter's script, only for a type bound to "custom" and a
    // converter that exists; a file that cannot be read gives no code.
    VorskCOM::ScriptFile script;
    const std::u16string converter = Text(documentType, ConfigHelpers::CUSTOM_CONVERTER);
    if (!converter.empty() && type == ZorvoConvertersNS::CONVERTER_TYPE_CUSTOM &&
        customConverters.SectionExists(converter)) {
        const ConstSectionPtr custom = customConverters.GetConstSection(converter);
        script = VorskCOM::ScriptFile(Text(*custom, ConfigHelpers::CUSTOM_CONVERTER_SCRIPT_PATH),
                                      Text(*custom, ConfigHelpers::CUSTOM_CONVERTER_SCRIPT_LANGUAGE));
    }

    const ExtensionSettings::ActionEnum action =
        ConfigHelpers::StringToExtensionAction(Text(documentType, ConfigHelpers::ACTION_NAME));
    // Only a web server says what content type a document has.
    const bool useContentType =
        webSource && documentType.GetConstValue(ConfigHelpers::USE_CONTENT_TYPE_NAME)->AsBool();
    if (action == ExtensionSettings::Retrieve)
        return new ExtensionSettings(
            action,
            ConfigHelpers::StringToExtensionActionOnError(Text(documentType, ConfigHelpers::ACTION_ON_ERROR_NAME)),
            detect, type, useContentType, script);
    // A document that is not retrieved is not converted.
    return new ExtensionSettings(action, ExtensionSettings::NoActionOnError, false,
                                 ZorvoConvertersNS::CONVERTER_TYPE_NONE, useContentType, script);
}

// The meta-field definition of a non-empty format; null for an empty one.
VorskXML::XMLMetaFieldDefinitionPtr MetaField(const Section& record, const std::u16string& name)
{
    const std::u16string format = Text(record, name);
    return format.empty() ? VorskXML::XMLMetaFieldDefinitionPtr()
                          : VorskXML::XMLMetaFieldDefinitionPtr(new VorskXML::XMLMetaFieldDefinition(format));
}

// The record definition of one RecordDefinition section.
VorskXML::XMLRecordDefinitionPtr RecordDefinition(const Section& record)
{
    const VorskXML::XMLRecordDefinitionPtr definition(
        new VorskXML::XMLRecordDefinition(record.GetConstValue(ConfigHelpers::UNESCAPE_XML_ENTITIES_NAME)->AsBool()));
    definition->UID(MetaField(record, ConfigHelpers::XML_UID_NAME));
    definition->Body(MetaField(record, ConfigHelpers::XML_BODY_NAME));
    definition->Title(MetaField(record, ConfigHelpers::XML_TITLE_NAME));
    definition->URI(MetaField(record, ConfigHelpers::XML_URI_NAME));
    definition->Date(MetaField(record, ConfigHelpers::XML_DATE_NAME));
    definition->Excerpt(MetaField(record, ConfigHelpers::XML_EXCERPT_NAME));
    definition->DateTimeFormat(record.GetConstValue(ConfigHelpers::XML_DATE_FORMAT_NAME)->AsString());
    if (record.SectionExists(ConfigHelpers::SECTION_TYPE_META_FIELDS))
        ForEachChild(record, ConfigHelpers::SECTION_TYPE_META_FIELDS, ConfigHelpers::SECTION_TYPE_META_FIELD,
                     [&](const Section& field) {
                         if (const VorskXML::XMLMetaFieldDefinitionPtr meta =
                                 MetaField(field, ConfigHelpers::XML_META_VALUE_NAME))
                             definition->AddMetaField(Text(field, ConfigHelpers::XML_META_NAME_NAME), meta);
                     });
    return definition;
}

// The XML document definition of the source's "XMLIndexing": null when no
// record definition is configured (settings without document definitions,
// or document definitions without record definitions, included). A record
// path given twice keeps the later definition.
VorskXML::XMLDefinitionPtr XMLDefinition(const Section& indexing)
{
    const bool includeExternalEntities =
        indexing.GetConstValue(ConfigHelpers::INCLUDE_EXTERNAL_ENTITIES_NAME)->AsBool();
    VorskXML::XMLDefinitionPtr definition;
    ForEachOptionalChild(
        indexing, ConfigHelpers::SECTION_TYPE_DOCUMENT_DEFINITIONS, ConfigHelpers::SECTION_TYPE_DOCUMENT_DEFINITION,
        [&](const Section& document) {
            ForEachOptionalChild(document, ConfigHelpers::SECTION_TYPE_RECORD_DEFINITIONS,
                                 ConfigHelpers::SECTION_TYPE_RECORD_DEFINITION, [&](const Section& record) {
                                     if (!definition)
                                         definition = new VorskXML::XMLDefinition(includeExternalEntities);
                                     definition->AddRecordDefinition(Text(record, ConfigHelpers::XML_ELEMENT_NAME),
                                                                     RecordDefinition(record));
                                 });
        });
    return definition;
}

} // namespace SourceReaders
} // namespace

void Instance::GetSourceAddressFilter(const ConstSectionPtr& source, AddressFilter& filter) const
{
    SourceReaders::ForEachChild(
        *source, ConfigHelpers::SECTION_TYPE_ADDRESS_PATTERNS, ConfigHelpers::SECTION_TYPE_ADDRESS_PATTERN,
        [&](const VorskConfig::XMLConfig::Section& pattern) {
            const std::u16string expression = SourceReaders::Text(pattern, ConfigHelpers::EXPRESSION_NAME);
            const std::u16string type = SourceReaders::Text(pattern, ConfigHelpers::PATTERN_TYPE_NAME);
            const bool allowed = pattern.GetConstValue(ConfigHelpers::ALLOWED_NAME)->AsBool();
            // A type of neither kind makes no pattern, which the filter refuses.
            filter.AddAddressPattern(
                AddressPattern::CreateAddressPattern(ConfigHelpers::StringToAddressPatternType(type), expression,
                                                     filter.IsCaseSensitive()),
                allowed);
        });
}

Vorsk::SmartPtrToConst<ExtensionMapping> Instance::GetExtensionMapping(const ConstSectionPtr& source,
                                                                       const ConstSectionPtr& customConverters) const
{
    const ExtensionMappingPtr mapping(new ExtensionMapping);
    const bool webSource =
        ConfigHelpers::StringToSchemeType(SourceReaders::Text(*source, ConfigHelpers::SCHEME_TYPE_NAME)) ==
        ConfigHelpers::SOURCE_TYPE_WEB;
    SourceReaders::ForEachChild(
        *source, ConfigHelpers::SECTION_TYPE_DOCUMENT_TYPES, ConfigHelpers::SECTION_TYPE_DOCUMENT_TYPE,
        [&](const VorskConfig::XMLConfig::Section& documentType) {
            const ExtensionSettingsPtr settings =
                SourceReaders::DocumentTypeSettings(documentType, *customConverters, webSource);
            const std::u16string name = Vorsk::ToLower(SourceReaders::Text(documentType, ConfigHelpers::NAME));
            if (name == ConfigHelpers::EMPTY_EXTENSION_SETTINGS) {
                mapping->EmptyExtensionSettings(settings);
            } else if (name == ConfigHelpers::UNKNOWN_EXTENSION_SETTINGS) {
                mapping->DefaultExtensionSettings(settings);
            } else if (name == ConfigHelpers::EXCHANGE_ITEM_SETTINGS) {
                mapping->ExchangeSettings(settings);
            } else {
                // An extension or content type mapped already keeps its
                // settings. The crawlers and the converter look extensions
                // up with their leading dot, which a configured extension
                // may leave out.
                SourceReaders::ForEachListItem(documentType, ConfigHelpers::SECTION_TYPE_EXTENSION,
                                               [&](const VorskConfig::XMLConfig::Value& extension) {
                                                   mapping->AddExtension(
                                                       SourceReaders::DottedExtension(extension.AsWString()),
                                                       settings);
                                               });
                SourceReaders::ForEachListItem(documentType, ConfigHelpers::SECTION_TYPE_CONTENT_TYPE,
                                               [&](const VorskConfig::XMLConfig::Value& contentType) {
                                                   mapping->AddContentType(Vorsk::ToLower(contentType.AsString()),
                                                                           settings);
                                               });
            }
        });
    return mapping;
}

Vorsk::SmartPtr<ConverterConfig> Instance::GetConverterConfig(const ConstSectionPtr& source) const
{
    const ConverterConfigPtr config(new ConverterConfig);
    const AddressFilterPtr filter(new AddressFilter(source->GetConstValue(ConfigHelpers::CASE_SENSITIVE_NAME)->AsBool()));
    GetSourceAddressFilter(source, *filter);
    config->AddrFilter(filter);
    config->StyleSheetFileName(source->GetConstValue(ConfigHelpers::STYLE_SHEET_FILE_NAME)->AsString());
    config->StyleSheetIsMerged(source->GetConstValue(ConfigHelpers::STYLE_SHEET_IS_MERGED_NAME)->AsBool());
    config->MaxHTMLOutputSize(source->GetConstValue(ConfigHelpers::MAX_HTML_OUTPUT_SIZE_NAME)->AsUInt());
    config->MaxTextOutputSize(source->GetConstValue(ConfigHelpers::MAX_TEXT_OUTPUT_SIZE_NAME)->AsUInt());
    config->Timeout(source->GetConstValue(ConfigHelpers::CONVERSION_TIMEOUT_NAME)->AsUInt());
    if (source->SectionExists(ConfigHelpers::SECTION_TYPE_XML_INDEXING))
        if (const VorskXML::XMLDefinitionPtr definition =
                SourceReaders::XMLDefinition(*source->GetConstSection(ConfigHelpers::SECTION_TYPE_XML_INDEXING)))
            config->XMLDefinition(definition);
    return config;
}

} // namespace Tolvan
