// The mail properties that a mail source's custom fields take their values
// from: the standard properties of the custom field table, and named
// properties known by a string name.

#include <Crawlers/MAPICrawler.h>

#include <VorskBase/VorskString.h>
#include <VorskCharset/VorskConvert.h>
#include <VorskCore/VorskDateTime.h>
#include <VorskMAPI/VorskMAPIProperty.h>
#include <VorskMAPI/VorskMAPIUtils.h>

#include <algorithm>
#include <limits>

namespace Tolvan {

namespace {

// Named properties have identifiers 0x8000 to 0xFFFE.
bool IsNamedPropertyTag(std::uint32_t tag)
{
    const std::uint32_t id = tag >> 16;
    return id >= 0x8000 && id <= 0xFFFE;
}

// ASCII letters lowered, other bytes kept.
std::string LowerASCII(std::string text)
{
    for (char& byte : text) {
        if (byte >= 'A' && byte <= 'Z')
            byte = static_cast<char>(byte - 'A' + 'a');
    }
    return text;
}

// The system times a date field can hold, as seconds since 1970 UTC.
constexpr std::int64_t EARLIEST_FIELD_TIME = 0;
constexpr std::int64_t LATEST_FIELD_TIME = 2147397247;
// 100-ns units from 1601-01-01 to 1970-01-01.
constexpr std::int64_t FILETIME_1970 = 116444736000000000;

// A FILETIME as seconds since 1970 UTC, clamped to the date limits.
std::int32_t ClampedFieldTime(const Platform::FILETIME& time)
{
    const std::uint64_t units = (std::uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    if (units < std::uint64_t(FILETIME_1970))
        return EARLIEST_FIELD_TIME;
    const std::int64_t seconds = static_cast<std::int64_t>((units - FILETIME_1970) / 10000000);
    return static_cast<std::int32_t>(std::clamp(seconds, EARLIEST_FIELD_TIME, LATEST_FIELD_TIME));
}

template <class Values>
std::u16string JoinedWide(const Values& property)
{
    std::u16string joined;
    for (std::size_t index = 0; index < property.Size(); ++index) {
        if (index != 0)
            joined += u' ';
        joined += property.Value(index);
    }
    return joined;
}

template <class Values>
std::string JoinedNarrow(const Values& property)
{
    std::string joined;
    for (std::size_t index = 0; index < property.Size(); ++index) {
        if (index != 0)
            joined += ' ';
        joined += property.Value(index);
    }
    return joined;
}

} // namespace

const MAPICrawler::CustomFieldTable& MAPICrawler::GetCustomFieldTable()
{
    static const CustomFieldTable TABLE = {
        {"pr_received_by_addrtype", 0x0075},
        {"pr_received_by_email_address", 0x0076},
        {"pr_received_by_name", 0x0040},
        {"pr_alternate_recipient_allowed", 0x0002},
        {"pr_attach_extension", 0x3703},
        {"pr_attach_filename", 0x3704},
        {"pr_attach_long_filename", 0x3707},
        {"pr_attach_long_pathname", 0x370D},
        {"pr_attach_mime_tag", 0x370E},
        {"pr_attach_pathname", 0x3708},
        {"pr_attach_size", 0x0E20},
        {"pr_attach_transport_name", 0x370C},
        {"pr_hasattach", 0x0E1B},
        {"pr_auto_forward_comment", 0x0004},
        {"pr_auto_forwarded", 0x0005},
        {"pr_content_identifier", 0x0008},
        {"pr_content_length", 0x0009},
        {"pr_content_return_requested", 0x000A},
        {"pr_conversation_topic", 0x0070},
        {"pr_conversion_prohibited", 0x3A03},
        {"pr_conversion_with_loss_prohibited", 0x000D},
        {"pr_explicit_conversion", 0x0C01},
        {"pr_implicit_conversion_prohibited", 0x0016},
        {"pr_importance", 0x0017},
        {"pr_original_sensitivity", 0x002E},
        {"pr_priority", 0x0026},
        {"pr_security", 0x0034},
        {"pr_sensitivity", 0x0036},
        {"pr_access", 0x0FF4},
        {"pr_access_level", 0x0FF7},
        {"pr_comment", 0x3004},
        {"pr_object_type", 0x0FFE},
        {"pr_acknowledgement_mode", 0x0001},
        {"pr_correlate", 0x0E0C},
        {"pr_delete_after_submit", 0x0E01},
        {"pr_disclosure_of_recipients", 0x0012},
        {"pr_incomplete_copy", 0x0035},
        {"pr_languages", 0x002F},
        {"pr_message_class", 0x001A},
        {"pr_message_flags", 0x0E07},
        {"pr_message_size", 0x0E08},
        {"pr_msg_status", 0x0E17},
        {"pr_orig_message_class", 0x004B},
        {"pr_recipient_reassignment_prohibited", 0x002B},
        {"pr_reply_recipient_names", 0x0050},
        {"pr_reply_requested", 0x0C17},
        {"pr_transport_message_headers", 0x007D},
        {"pr_body_crc", 0x0E1C},
        {"pr_original_author_addrtype", 0x0079},
        {"pr_original_author_name", 0x004D},
        {"pr_original_sent_representing_addrtype", 0x0068},
        {"pr_original_sent_representing_name", 0x005D},
        {"pr_original_sender_addrtype", 0x0066},
        {"pr_original_sender_name", 0x005A},
        {"pr_originally_intended_recip_addrtype", 0x007B},
        {"pr_originally_intended_recipient_name", 0x0020},
        {"pr_originator_delivery_report_requested", 0x0023},
        {"pr_originator_non_delivery_report_requested", 0x0C08},
        {"pr_physical_delivery_bureau_fax_delivery", 0x0C0A},
        {"pr_physical_delivery_mode", 0x0C0B},
        {"pr_physical_delivery_report_request", 0x0C0C},
        {"pr_physical_forwarding_address_requested", 0x0C0E},
        {"pr_physical_forwarding_prohibited", 0x0C0F},
        {"pr_registered_mail_type", 0x0C16},
        {"pr_proof_of_delivery_requested", 0x0C12},
        {"pr_proof_of_submission_requested", 0x0028},
        {"pr_display_bcc", 0x0E02},
        {"pr_display_cc", 0x0E03},
        {"pr_display_to", 0x0E04},
        {"pr_original_display_bcc", 0x0072},
        {"pr_original_display_cc", 0x0073},
        {"pr_original_display_to", 0x0074},
        {"pr_remote_progress", 0x3E0B},
        {"pr_remote_progress_text", 0x3E0C},
        {"pr_remote_validate_ok", 0x3E0D},
        {"pr_delivery_point", 0x0C07},
        {"pr_discard_reason", 0x0011},
        {"pr_discrete_values", 0x0E0E},
        {"pr_ipm_return_requested", 0x0C02},
        {"pr_ndr_diag_code", 0x0C05},
        {"pr_ndr_reason_code", 0x0C04},
        {"pr_non_receipt_notification_requested", 0x0C06},
        {"pr_non_receipt_reason", 0x003E},
        {"pr_read_receipt_requested", 0x0029},
        {"pr_report_text", 0x1001},
        {"pr_returned_ipm", 0x0033},
        {"pr_supplementary_info", 0x0C1B},
        {"pr_type_of_mts_user", 0x0C1C},
        {"pr_report_name", 0x003A},
        {"pr_rcvd_representing_addrtype", 0x0077},
        {"pr_rcvd_representing_name", 0x0044},
        {"pr_sent_representing_addrtype", 0x0064},
        {"pr_sent_representing_email_address", 0x0065},
        {"pr_sent_representing_name", 0x0042},
        {"pr_rtf_in_sync", 0x0E1F},
        {"pr_send_rich_info", 0x3A40},
        {"pr_end_date", 0x0061},
        {"pr_owner_appt_id", 0x0062},
        {"pr_response_requested", 0x0063},
        {"pr_start_date", 0x0060},
        {"pr_sender_addrtype", 0x0C1E},
        {"pr_sender_name", 0x0C1A},
        {"pr_normalized_subject", 0x0E1D},
        {"pr_subject_prefix", 0x003D},
        {"pr_subject", 0x0037},
        {"pr_mhs_common_name", 0x3A0F},
        {"pr_client_submit_time", 0x0039},
        {"pr_creation_time", 0x3007},
        {"pr_deferred_delivery_time", 0x000F},
        {"pr_deliver_time", 0x0010},
        {"pr_expiry_time", 0x0015},
        {"pr_last_modification_time", 0x3008},
        {"pr_latest_delivery_time", 0x0019},
        {"pr_message_delivery_time", 0x0E06},
        {"pr_original_delivery_time", 0x0055},
        {"pr_original_submit_time", 0x004E},
        {"pr_provider_submit_time", 0x0048},
        {"pr_receipt_time", 0x002A},
        {"pr_reply_time", 0x0030},
        {"pr_report_time", 0x0032},
        {"pr_arrival_time", 0x665F},
        {"pr_creator_name", 0x3FF8},
        {"pr_deferred_send_number", 0x3FEB},
        {"pr_deferred_send_time", 0x3FEF},
        {"pr_deferred_send_units", 0x3FEC},
        {"pr_excess_storage_used", 0x3FF6},
        {"pr_expiry_number", 0x3FED},
        {"pr_expiry_units", 0x3FEE},
        {"pr_gw_admin_operations", 0x6658},
        {"pr_has_named_properties", 0x664A},
        {"pr_last_modifier_name", 0x3FFA},
        {"pr_message_locale_id", 0x3FF1},
        {"pr_originator_addr", 0x665C},
        {"pr_originator_addrtype", 0x665D},
        {"pr_originator_name", 0x665B},
        {"pr_recipient_number", 0x6662},
        {"pr_replica_server", 0x6644},
        {"pr_report_destination_name", 0x6664},
        {"pr_storage_quota_limit", 0x3FF5},
        {"pr_svr_generating_quota_msg", 0x3FF7},
    };
    return TABLE;
}

void MAPICrawler::GetSourceCustomFields(const InformationSource& source, CustomFieldTags& tags,
                                        CustomFieldNames& names)
{
    tags.clear();
    names.clear();
    const CustomFieldTable& table = GetCustomFieldTable();
    for (const CustomField& field : source.GetCustomFields()) {
        if (CustomField::GetIsSystemField(field.GetFieldName()))
            continue;
        const std::string lower = LowerASCII(field.GetFieldName());
        const auto row = table.find(lower);
        if (row != table.end())
            tags.emplace(row->second, field.GetFieldName());
        else
            names.insert(lower);
    }
}

void MAPICrawler::SetDocumentCustomFields(const VorskMAPI::Message& message, const CustomFieldTags& tags,
                                          const CustomFieldNames& names, Document& document)
{
    if (tags.empty() && names.empty())
        return;
    Vorsk::FastVector<std::uint32_t> list;
    VorskMAPI::CheckMAPI(VorskMAPI::MAPIUtils::GetPropList(message.Get().Get(), list));
    std::sort(list.begin(), list.end());

    std::size_t namedRun = list.size();
    Vorsk::FastVector<std::uint32_t> read;
    std::vector<std::string> fields;
    if (!tags.empty()) {
        for (std::size_t index = 0; index < list.size(); ++index) {
            const std::uint32_t tag = list[index];
            if (IsNamedPropertyTag(tag)) {
                namedRun = std::min(namedRun, index);
                continue;
            }
            const auto field = tags.find(tag >> 16);
            if (field != tags.end()) {
                read.push_back(tag);
                fields.push_back(field->second);
            }
        }
        if (!read.empty())
            MAPIPropertiesToCustomFields(message, read, fields, document);
    } else {
        const auto first = std::lower_bound(list.begin(), list.end(), 0x80000000u);
        if (first != list.end() && IsNamedPropertyTag(*first))
            namedRun = static_cast<std::size_t>(first - list.begin());
    }
    if (names.empty() || namedRun == list.size())
        return;

    std::size_t runEnd = namedRun;
    while (runEnd < list.size() && IsNamedPropertyTag(list[runEnd]))
        ++runEnd;
    const VorskMAPI::MAPIUtils::PropTagArray run(list.data() + namedRun, list.data() + runEnd);
    std::vector<VorskMAPI::NamedPropertyPtr> named;
    VorskMAPI::CheckMAPI(VorskMAPI::MAPIUtils::GetNamedPropsFromIDs(message.Get().Get(), run, nullptr, 0, named));
    read.clear();
    fields.clear();
    for (std::size_t index = 0; index < named.size() && index < run.Size(); ++index) {
        if (named[index]->GetPropertyType() != VorskMAPI::NamedProperty::NameString)
            continue;
        std::string name;
        VorskCharset::Conv::Convert(1201, 65001,
                              static_cast<const VorskMAPI::NamedPropertyString&>(*named[index]).GetPropertyName(), name);
        Vorsk::StripLeadingBlanks(name);
        Vorsk::StripTrailingBlanks(name);
        const auto field = names.find(LowerASCII(name));
        if (field != names.end()) {
            read.push_back(run[index]);
            fields.push_back(*field);
        }
    }
    if (!read.empty())
        MAPIPropertiesToCustomFields(message, read, fields, document);
}

void MAPICrawler::MAPIPropertiesToCustomFields(const VorskMAPI::Message& message,
                                               const Vorsk::FastVector<std::uint32_t>& tags,
                                               const std::vector<std::string>& names, Document& document)
{
    using VorskMAPI::Property;
    std::vector<VorskMAPI::PropertyPtr> properties;
    message.GetProps(VorskMAPI::MAPIUtils::PropTagArray(tags.data(), tags.data() + tags.size()), properties);
    std::int32_t codePage = 0;
    bool codePageKnown = false;
    for (std::size_t index = 0; index < properties.size() && index < names.size(); ++index) {
        CustomField* field = document.GetCustomField(names[index]);
        if (field == nullptr)
            continue;
        const Property& property = *properties[index];
        const std::uint8_t type = field->GetType();
        switch (property.Type()) {
        case Property::TypeShort: {
            const auto& values = static_cast<const VorskMAPI::PropertyShort&>(property);
            if (type == CustomFieldValue::TYPE_LONG && values.Size() > 0)
                field->SetValue(static_cast<std::int32_t>(values.Value(0)));
            break;
        }
        case Property::TypeLong: {
            const auto& values = static_cast<const VorskMAPI::PropertyLong&>(property);
            if (type == CustomFieldValue::TYPE_LONG && values.Size() > 0)
                field->SetValue(values.Value(0));
            break;
        }
        case Property::TypeBoolean: {
            const auto& values = static_cast<const VorskMAPI::PropertyBoolean&>(property);
            if (type == CustomFieldValue::TYPE_LONG && values.Size() > 0)
                field->SetValue(static_cast<std::int32_t>(values.Value(0)));
            break;
        }
        case Property::TypeLongLong: {
            const auto& values = static_cast<const VorskMAPI::PropertyLongLong&>(property);
            if (type == CustomFieldValue::TYPE_LONG && values.Size() > 0)
                field->SetValue(static_cast<std::int32_t>(
                    std::clamp<std::int64_t>(values.Value(0).QuadPart, std::numeric_limits<std::int32_t>::min(),
                                             std::numeric_limits<std::int32_t>::max())));
            break;
        }
        case Property::TypeFloat: {
            const auto& values = static_cast<const VorskMAPI::PropertyFloat&>(property);
            if (type == CustomFieldValue::TYPE_DOUBLE && values.Size() > 0)
                field->SetValue(static_cast<double>(values.Value(0)));
            break;
        }
        case Property::TypeDouble: {
            const auto& values = static_cast<const VorskMAPI::PropertyDouble&>(property);
            if (type == CustomFieldValue::TYPE_DOUBLE && values.Size() > 0)
                field->SetValue(values.Value(0));
            break;
        }
        case Property::TypeApptime: {
            const auto& values = static_cast<const VorskMAPI::PropertyApptime&>(property);
            if (type == CustomFieldValue::TYPE_DATE && values.Size() > 0) {
                try {
                    field->SetValue(Vorsk::DateTime(values.Value(0)));
                } catch (const Vorsk::DateTimeInvalidException&) {
                    // A date the field cannot hold leaves it as it was.
                }
            }
            break;
        }
        case Property::TypeSystime: {
            const auto& values = static_cast<const VorskMAPI::PropertySystime&>(property);
            if (type == CustomFieldValue::TYPE_DATE && values.Size() > 0)
                field->SetValue(Vorsk::DateTime(ClampedFieldTime(values.Value(0))));
            break;
        }
        case Property::TypeString: {
            const auto& values = static_cast<const VorskMAPI::PropertyString&>(property);
            if (type != CustomFieldValue::TYPE_STRING || values.Size() == 0)
                break;
            const std::string joined = JoinedNarrow(values);
            if (joined.empty())
                break;
            if (!codePageKnown) {
                codePageKnown = true;
                if (!message.GetCodePage(codePage))
                    codePage = 1252;
            }
            if (codePage == 65001) {
                field->SetValue(joined);
            } else {
                std::string text;
                VorskCharset::Conv::Convert(codePage, 65001, joined, text);
                field->SetValue(text);
            }
            break;
        }
        case Property::TypeWString: {
            const auto& values = static_cast<const VorskMAPI::PropertyWString&>(property);
            if (type != CustomFieldValue::TYPE_STRING || values.Size() == 0)
                break;
            const std::u16string joined = JoinedWide(values);
            if (joined.empty())
                break;
            std::string text;
            VorskCharset::Conv::Convert(1201, 65001, joined, text);
            field->SetValue(text);
            break;
        }
        default:
            // Binary values, errors and other types are never written.
            break;
        }
    }
}

} // namespace Tolvan
