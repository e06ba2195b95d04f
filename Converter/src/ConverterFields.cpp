// The fields step of a conversion pass: the document's system fields from
// its own properties and from what the conversion found, and its user
// fields from the metadata fields the conversion reported by name. Only the
// fields the document carries are filled (its crawler chose them); each
// user field is saved as it was before its first change, so that a fallback
// to indexing by reference can put it back.

#include <Converter/Converter.h>

#include "ConverterPassDates.h"

#include <Tolvan/CustomField.h>
#include <Tolvan/Document.h>

#include <ZorvoConverters/ZorvoDocumentInfo.h>
#include <ZorvoConverters/ZorvoOutputDevice.h>

#include <VorskNetworkHelper/VorskNetworkExceptions.h>
#include <VorskNetworkHelper/VorskURI.h>

#include <VorskCore/VorskNumberText.h>
#include <VorskCore/VorskVariant.h>

#include <VorskBase/VorskString.h>

#include <optional>

namespace Tolvan {

namespace {

using URI = VorskNetwork::URI;

// The port an address shows: none for the default port of ftp, http and
// https, none ever for the other schemes.
bool ShowsPort(const URI& address)
{
    switch (address.SchemeType()) {
    case URI::SCHEME_FTP:
        return address.Port() != 21;
    case URI::SCHEME_HTTP:
        return address.Port() != 80;
    case URI::SCHEME_HTTPS:
        return address.Port() != 443;
    default:
        return false;
    }
}

// "sysuri" and "syssite" from the document's address.
void SetAddressFields(Document& document)
{
    CustomField* uri = document.GetCustomField(CustomField::SYSURI);
    CustomField* site = document.GetCustomField(CustomField::SYSSITE);
    if (uri == nullptr && site == nullptr)
        return;
    const std::u16string& text = document.PrintableURI().empty() ? document.URI() : document.PrintableURI();
    try {
        const URI address(text, false, true);
        if (uri != nullptr) {
            std::u16string shown = address.Scheme() + u"://" + address.Server();
            if (ShowsPort(address))
                shown += u":" + Vorsk::NumberText::Decimal(address.Port());
            shown += address.Path();
            if (!address.Query().empty())
                shown += u"?" + address.Query();
            uri->SetValue(shown);
        }
        if (site != nullptr && !address.Server().empty())
            site->SetValue(address.Server());
    } catch (const VorskNetwork::NetworkInvalidURIException&) {
        if (uri != nullptr)
            uri->SetValue(text);
    }
}

void SetFlagWord(Document& document, CustomField::SYSTEM_FIELD_ID id, bool flag, const char16_t* word)
{
    if (!flag)
        return;
    if (CustomField* field = document.GetCustomField(id))
        field->SetValue(std::u16string(word));
}

bool IsText(const Vorsk::Variant& value)
{
    switch (value.GetType()) {
    case Vorsk::DataType::CHAR_PTR:
    case Vorsk::DataType::WCHAR_PTR:
    case Vorsk::DataType::STRING:
    case Vorsk::DataType::WSTRING:
        return true;
    default:
        return false;
    }
}

// A number field's reported value. A text must be a number as a whole
// (blanks around it aside): the variant's own conversion reads "none" as 0.
template <class Number>
Number ReportedNumber(const Vorsk::Variant& value, std::optional<Number> (*parse)(const std::u16string&),
                      Number (Vorsk::Variant::*convert)() const)
{
    if (!IsText(value))
        return (value.*convert)();
    std::u16string text = value.AsWString();
    Vorsk::StripLeadingBlanks(text);
    Vorsk::StripTrailingBlanks(text);
    const std::optional<Number> number = parse(text);
    if (!number)
        throw Vorsk::Variant::InvalidConversionException();
    return *number;
}

// Gives `field` the reported value in its own type; false when its type
// takes no value. A value that does not convert throws the variant's or
// the date's exception, leaving the field as it was.
bool SetReportedValue(CustomField& field, const Vorsk::Variant& value)
{
    switch (field.GetType()) {
    case CustomFieldValue::TYPE_STRING: {
        const std::string text = value.AsString();
        if (!text.empty())
            field.SetValue(text);
        return true;
    }
    case CustomFieldValue::TYPE_DOUBLE:
        field.SetValue(ReportedNumber<double>(value, &Vorsk::NumberText::ParseDouble, &Vorsk::Variant::AsDouble));
        return true;
    case CustomFieldValue::TYPE_DATE:
        field.SetValue(value.AsDateTime(field.GetDateFormatW()));
        return true;
    case CustomFieldValue::TYPE_LONG:
        field.SetValue(
            ReportedNumber<std::int32_t>(value, &Vorsk::NumberText::ParseInt32, &Vorsk::Variant::AsLong));
        return true;
    default:
        return false;
    }
}

// The user fields the conversion reported by name (names without regard
// to case).
void SetUserFields(Document& document, const ZorvoConvertersNS::DocumentInfo& information,
                   Converter::SavedFields& savedFields)
{
    for (const CustomField& listed : document.GetCustomFields()) {
        const std::string& name = listed.GetFieldName();
        if (CustomField::GetIsSystemField(name) || !information.FieldExists(name))
            continue;
        // The set orders by name alone, which no step here changes.
        CustomField& field = const_cast<CustomField&>(listed);
        const CustomField before = field;
        try {
            if (SetReportedValue(field, information.Field(name)))
                savedFields.emplace(name, before);
        } catch (const Vorsk::Variant::VariantException&) {
            field = before;
        } catch (const Vorsk::DateTimeInvalidException&) {
            field = before;
        }
    }
}

} // namespace

void Converter::AddCustomFields(Document& document, const ZorvoConvertersNS::OutputDevice& device,
                                SavedFields& savedFields) const
{
    const ZorvoConvertersNS::DocumentInfo& information = *device.GetDocumentInfo();

    SetAddressFields(document);
    if (ConverterPassDates::IsKnownDate(information.Date()))
        document.ModifiedDate(information.Date());
    if (CustomField* date = document.GetCustomField(CustomField::SYSDATE))
        date->SetValue(document.IndexModifiedDate() == Vorsk::DateTime::minimum ? document.ModifiedDate()
                                                                                 : document.IndexModifiedDate());
    if (CustomField* indexed = document.GetCustomField(CustomField::SYSINDEXEDDATE))
        indexed->SetValue(document.RetrievedDate());
    if (CustomField* size = document.GetCustomField(CustomField::SYSSIZE))
        size->SetValue(static_cast<std::int32_t>(document.OriginalSize()));
    SetFlagWord(document, CustomField::SYSISATTACHMENT, document.IsAttachment(), u"attachment");
    SetFlagWord(document, CustomField::SYSISREFERENCE, document.IsReference(), u"reference");
    SetFlagWord(document, CustomField::SYSISRECORD, document.IsRecord(), u"record");

    if (CustomField* title = document.GetCustomField(CustomField::SYSTITLE)) {
        if (!information.Title().empty()) {
            title->SetValue(information.Title());
        } else if (!document.Title().empty()) {
            title->SetValue(document.Title());
        } else if (const CustomField* fileName = document.GetCustomField(CustomField::SYSFILENAME);
                   fileName != nullptr && fileName->GetType() == CustomFieldValue::TYPE_STRING) {
            std::u16string name;
            fileName->GetValue(name);
            if (!name.empty()) {
                title->SetValue(name);
                document.Title(name);
            }
        }
    }
    if (CustomField* author = document.GetCustomField(CustomField::SYSAUTHOR); author != nullptr &&
                                                                                !information.Author().empty())
        author->SetValue(information.Author());
    if (CustomField* clickable = document.GetCustomField(CustomField::SYSCLICKABLEURI);
        clickable != nullptr && !information.URI().empty() && information.URI() != document.URI())
        clickable->SetValue(information.URI());
    if (CustomField* fileType = document.GetCustomField(CustomField::SYSFILETYPE)) {
        std::u16string extension;
        if (!information.FileType().empty()) {
            fileType->SetValue(information.FileType());
        } else if (const CustomField* field = document.GetCustomField(CustomField::SYSFILEEXTENSION)) {
            field->GetValue(extension);
            if (!extension.empty())
                fileType->SetValue(extension);
        }
    }
    if (CustomField* concepts = document.GetCustomField(CustomField::SYSCONCEPTS);
        concepts != nullptr && !information.Concepts().empty()) {
        std::u16string joined = information.Concepts().front();
        for (std::size_t i = 1; i < information.Concepts().size(); ++i)
            joined += u' ' + information.Concepts()[i];
        concepts->SetValue(joined);
    }
    if (CustomField* links = document.GetCustomField(CustomField::SYSLINKS);
        links != nullptr && !device.GetLinkS().empty()) {
        std::string held;
        links->GetValue(held);
        if (held.empty()) {
            std::u16string joined;
            for (const std::u16string& link : device.GetLinkS())
                joined += link + u'\n';
            links->SetValue(joined);
        }
    }
    SetUserFields(document, information, savedFields);
}

} // namespace Tolvan
