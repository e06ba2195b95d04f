// The attachments step of a conversion pass: every document the conversion
// met inside the one it converted (an archive's members, embedded files)
// becomes a document of its own in the parent's attachment buffer, with
// settings decided here, the parent's identity, rights and fields, and its
// own file name. The command dispatcher later makes one attachment command
// of each.
//
// Settings of an attachment document:
//   bound to a converter   retrieve, by reference on error, that converter
//   not bound              from the source's extension mapping for the
//                          extension of the last segment of its address:
//                          retrieve keeps the extension's action on error
//                          and its converter (none when it detects one);
//                          ignore drops it; any other action (no action
//                          without a mapping) stands alone
// and never the content type nor a script. Unbound documents whose name the
// source's address filter refuses are dropped too.
//
// Addresses: the conversion names attachments after the name it was given
// (the parent's printable address when it has one), "?" and their own part;
// an attachment is addressed below the parent's own address, so that it goes
// with the parent and stands for no other document of the source. One named
// after any other address keeps it: the command spool refuses it (and logs
// it) when it comes to index it.

#include <Converter/Converter.h>

#include "ConverterPassDates.h"

#include <Converter/ConverterConfig.h>

#include <Tolvan/AddressFilter.h>
#include <Tolvan/AttachmentAddress.h>
#include <Tolvan/CustomField.h>
#include <Tolvan/Document.h>
#include <Tolvan/ExtensionMapping.h>
#include <Tolvan/ExtensionSettings.h>

#include <ZorvoConverters/ZorvoDocument.h>
#include <ZorvoConverters/ZorvoOutputDevice.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskBinaryStreamBuf.h>
#include <VorskBase/VorskString.h>

namespace Tolvan {

namespace {

using Settings = ExtensionSettings;

// The text after the last "." of the last segment of `name` (after its
// last "/"), or empty: "docs.v1/readme" has none.
std::u16string LastExtension(const std::u16string& name)
{
    const std::size_t slash = name.rfind(u'/');
    const std::size_t segment = slash == std::u16string::npos ? 0 : slash + 1;
    const std::size_t dot = name.rfind(u'.');
    if (dot == std::u16string::npos || dot < segment)
        return std::u16string();
    return name.substr(dot + 1);
}

// The settings of an unbound attached document; an Ignore action drops it.
Settings UnboundSettings(const ConverterConfig* source, const std::u16string& uri)
{
    const VorskCOM::ScriptFile noScript;
    if (source == nullptr || source->ExtMapping().IsNull())
        return Settings(Settings::NoAction, Settings::NoActionOnError, false, ZorvoConvertersNS::CONVERTER_TYPE_NONE,
                        false, noScript);
    // The mapping's keys carry their dot, as the crawlers look them up.
    const std::u16string extension = LastExtension(uri);
    const ExtensionSettingsPtr found =
        source->ExtMapping()->GetExtensionSettings(extension.empty() ? extension : u"." + Vorsk::ToLower(extension));
    if (found->Action() == Settings::Retrieve)
        return Settings(Settings::Retrieve, found->ActionOnError(), found->DetectConverter(),
                        found->DetectConverter() ? ZorvoConvertersNS::CONVERTER_TYPE_NONE : found->ConverterType(),
                        false, noScript);
    return Settings(found->Action(), Settings::NoActionOnError, false, ZorvoConvertersNS::CONVERTER_TYPE_NONE, false,
                    noScript);
}

// "sysfilename" and "sysfileextension" of an attachment document: set when
// the parent gave it the field, added otherwise.
void SetFileNameFields(Document& attachment, const std::u16string& fileName)
{
    if (CustomField* field = attachment.GetCustomField(CustomField::SYSFILENAME)) {
        field->SetValue(fileName);
    } else {
        const std::string& name = CustomField::GetCustomFieldName(CustomField::SYSFILENAME);
        CustomField added(name, name, fileName);
        added.SetState(0);
        attachment.AddCustomField(added);
    }
    const std::u16string extension = LastExtension(fileName);
    if (extension.empty())
        return;
    if (CustomField* field = attachment.GetCustomField(CustomField::SYSFILEEXTENSION))
        field->SetValue(extension);
    else
        attachment.AddCustomField(CustomField(CustomField::SYSFILEEXTENSION, extension));
}

// The address of an attachment the conversion named `named`: below the
// parent's own address when it is named below the name the conversion was
// given (`converted`), else as it was named.
std::u16string AttachmentURI(const Document& parent, const std::u16string& converted, const std::u16string& named)
{
    if (converted != parent.URI() && !AttachmentAddress::IsOf(parent.URI(), named) &&
        AttachmentAddress::IsOf(converted, named))
        return parent.URI() + named.substr(converted.size());
    return named;
}

} // namespace

void Converter::ExtractAttachments(Document& document, const ZorvoConvertersNS::OutputDevice& device,
                                   bool summarize) const
{
    Vorsk::BinaryStream writer(document.AttachmentBuffer());
    const ConverterConfigPtr source = m_Config.GetConverterConfig(document.GetSourceKey());
    ZorvoConvertersNS::Document attached(Document::GetTemporaryPath());
    const std::u16string& parentName = document.PrintableURI();
    const std::u16string& converted = parentName.empty() ? document.URI() : parentName;
    while (device.GetNextAttachment(attached)) {
        const std::u16string uri = AttachmentURI(document, converted, attached.URI());
        const std::u16string printable = parentName.empty() ? std::u16string() : parentName + u"?" + attached.FileName();
        Settings settings;
        if (attached.IsBoundToConverter()) {
            settings = Settings(Settings::Retrieve, Settings::ReferenceOnError, false, attached.BoundConverter(), false,
                                VorskCOM::ScriptFile());
        } else {
            settings = UnboundSettings(source.Get(), uri);
            if (settings.Action() == Settings::Ignore)
                continue;
            const std::u16string& tested = printable.empty() ? uri : printable;
            if (source && source->AddrFilter() && !source->AddrFilter()->IsURIAllowed(tested))
                continue;
        }
        const Vorsk::DateTime date = ConverterPassDates::IsKnownDate(attached.LastModificationDate())
                                         ? attached.LastModificationDate()
                                         : document.ModifiedDate();

        Document attachment(uri, attached.FileName(), date, true);
        attachment.SetSourceKey(document.GetSourceKey());
        attachment.FilterDuplicate(document.FilterDuplicate());
        attachment.StemmingType(document.StemmingType());
        attachment.CaseSensitive(document.CaseSensitive());
        attachment.RetrievedDate(document.RetrievedDate());
        attachment.DocumentSecurity(document.DocumentSecurity());
        attachment.GenerateHTML(document.GenerateHTML());
        attachment.IsAttachment(true);
        attachment.OriginalSize(attached.OriginalSize());
        attachment.PrintableURI(printable);
        if (settings.Action() == Settings::Reference)
            attachment.IsReference(true);
        attachment.SetExtensionSettings(settings);
        if (settings.ConverterType() == ZorvoConvertersNS::CONVERTER_TYPE_RECORD)
            attachment.IsRecord(true);
        attachment.Summarize(summarize);
        for (const CustomField& field : document.GetCustomFields())
            attachment.AddCustomField(field);
        if (!attached.FileName().empty())
            SetFileNameFields(attachment, attached.FileName());

        Vorsk::BinaryStreamBuf& data = attached.CmpDocumentData();
        data.SeekG(0);
        data.Copy(attachment.DocumentData(), 0xFFFFFFFFu);
        attachment.DocumentData().ClearEnd();
        writer << attachment;
    }
    document.AttachmentBuffer().ClearEnd();
}

} // namespace Tolvan
