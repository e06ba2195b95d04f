#pragma once
// Builders shared by the conversion-configuration tests: a per-source record
// carrying every object it can point to, and stop-word lists.

#include <Converter/ConverterConfig.h>

#include <Tolvan/AddressFilter.h>
#include <Tolvan/AddressPattern.h>
#include <Tolvan/ExtensionMapping.h>
#include <Tolvan/ExtensionSettings.h>

#include <VorskLanguage/VorskStopWords.h>

#include <VorskXML/VorskXMLDefinition.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskTestSupport.h>

#include <cstdint>
#include <initializer_list>
#include <string>

namespace Tolvan::Testing {

using Bytes = Vorsk::Testing::LittleEndianBytes;

// A list of its own holding `words` (already folded).
inline VorskLanguage::StopWords OwnStopWords(std::initializer_list<std::u16string> words)
{
    Bytes form;
    form.U8(0).U32(static_cast<std::uint32_t>(words.size()));
    for (const std::u16string& word : words)
        form.Str(word);
    Vorsk::ByteStreamBuf buffer(form.Get());
    Vorsk::BinaryStream stream(buffer);
    VorskLanguage::StopWords list(false);
    stream >> list;
    return list;
}

// A record definition for "catalog/book" with a few standard and custom
// fields and a date format.
inline VorskXML::XMLDefinitionPtr BookDefinition()
{
    const VorskXML::XMLRecordDefinitionPtr book(new VorskXML::XMLRecordDefinition(false));
    book->UID(new VorskXML::XMLMetaFieldDefinition(u"%[@id]"));
    book->Title(new VorskXML::XMLMetaFieldDefinition(u"%[title]"));
    book->Body(new VorskXML::XMLMetaFieldDefinition(u"%[/]"));
    book->AddMetaField(u"author", new VorskXML::XMLMetaFieldDefinition(u"%[author] (%[author@born])"));
    book->DateTimeFormat("%Y-%m-%d");
    const VorskXML::XMLDefinitionPtr definition(new VorskXML::XMLDefinition(true));
    definition->AddRecordDefinition(u"catalog/book", book);
    return definition;
}

// ".pdf" and ".ps" retrieved with a script, "application/pdf" sharing their
// settings, ".tmp" ignored, and default settings that keep references
// and let the content type choose.
inline ExtensionMappingPtr DocumentTypes()
{
    const ExtensionMappingPtr mapping(new ExtensionMapping());
    VorskCOM::ScriptFile script;
    const ExtensionSettingsPtr pdf(new ExtensionSettings(ExtensionSettings::Retrieve,
                                                         ExtensionSettings::ReferenceOnError, false,
                                                         ZorvoConvertersNS::CONVERTER_TYPE_PDF, true, script));
    mapping->AddExtension(u".pdf", pdf);
    mapping->AddExtension(u".ps", u".pdf");
    mapping->AddContentType("application/pdf", u".pdf");
    mapping->AddExtension(u".tmp", new ExtensionSettings(ExtensionSettings::Ignore, ExtensionSettings::IgnoreOnError,
                                                         true, ZorvoConvertersNS::CONVERTER_TYPE_NONE, false,
                                                         script));
    mapping->DefaultExtensionSettings(new ExtensionSettings(ExtensionSettings::Reference,
                                                            ExtensionSettings::IgnoreOnError, true,
                                                            ZorvoConvertersNS::CONVERTER_TYPE_NONE, true, script));
    return mapping;
}

// Both pattern kinds in both lists: the "docs" tree of one host, without
// its drafts and without any URI naming a backup.
inline AddressFilterPtr DocsFilter()
{
    const AddressFilterPtr filter(new AddressFilter(false));
    filter->AddAddressPattern(AddressPattern::CreateAddressPattern(WILDCARD_PATTERN, u"http://intra/docs/*", false),
                              true);
    filter->AddAddressPattern(
        AddressPattern::CreateAddressPattern(REGEX_PATTERN, u"file:///srv/share/[a-z]+\\.txt", false), true);
    filter->AddAddressPattern(AddressPattern::CreateAddressPattern(WILDCARD_PATTERN, u"*/drafts/*", false), false);
    filter->AddAddressPattern(AddressPattern::CreateAddressPattern(REGEX_PATTERN, u".*\\.bak$", false), false);
    return filter;
}

// A record carrying an XML definition, an extension mapping and an address
// filter, with every plain member set.
inline ConverterConfigPtr FullRecord()
{
    const ConverterConfigPtr record(new ConverterConfig());
    record->XMLDefinition(BookDefinition());
    record->ExtMapping(DocumentTypes());
    record->AddrFilter(DocsFilter());
    record->StyleSheetFileName("/etc/kyto/styles/plain.xsl");
    record->StyleSheetIsMerged(true);
    record->MaxHTMLOutputSize(1 << 20);
    record->MaxTextOutputSize(256 * 1024);
    record->Timeout(120);
    return record;
}

} // namespace Tolvan::Testing
