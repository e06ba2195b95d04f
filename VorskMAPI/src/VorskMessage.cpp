#include <VorskMAPI/VorskMessage.h>

#include "VorskMAPIHolders.h"

#include <PlatformMAPI/MAPICodes.h>
#include <PlatformMAPI/MAPITags.h>

#include <VorskCOMHelper/VorskStreamBuffers.h>

namespace VorskMAPI {

namespace {

// The stream of a property, or null when the object cannot open it.
Vorsk::SmartPtr<Platform::IUnknown> OpenStreamProperty(Platform::IMAPIProp* object, std::uint32_t tag)
{
    Platform::IUnknown* opened = nullptr;
    if (Platform::FAILED(object->OpenProperty(tag, &Platform::IID_IStream, 0, 0, &opened)))
        return {};
    return Vorsk::SmartPtr<Platform::IUnknown>(opened, false);
}

VorskCOM::IStreamBuffer* NewStreamBuffer(Platform::IUnknown* object)
{
    return new VorskCOM::IStreamBuffer(QueryInterfaceOf<Platform::IStream>(object, Platform::IID_IStream));
}

} // namespace

Message::AttachmentType Message::TypeOfMethod(std::int64_t method)
{
    switch (method) {
    case Platform::ATTACH_BY_VALUE: return AttachmentByValue;
    case Platform::ATTACH_BY_REFERENCE:
    case Platform::ATTACH_BY_REF_RESOLVE:
    case Platform::ATTACH_BY_REF_ONLY: return AttachmentByReference;
    case Platform::ATTACH_EMBEDDED_MSG: return AttachmentEmbedded;
    default: return AttachmentOther;
    }
}

Message::Message(const Vorsk::SmartPtr<Platform::IMessage>& message) : m_Message(message) {}

Message::~Message() = default;

void Message::TextOf(std::uint32_t tag8, std::uint32_t tagUnicode, std::u16string& text) const
{
    MAPIUtils::GetStringProperty(m_Message.Get(), tag8, tagUnicode, text);
}

void Message::GetSubject(std::u16string& text) const { TextOf(Platform::PR_SUBJECT_A, Platform::PR_SUBJECT_W, text); }
void Message::GetTo(std::u16string& text) const { TextOf(Platform::PR_DISPLAY_TO_A, Platform::PR_DISPLAY_TO_W, text); }
void Message::GetCc(std::u16string& text) const { TextOf(Platform::PR_DISPLAY_CC_A, Platform::PR_DISPLAY_CC_W, text); }
void Message::GetBcc(std::u16string& text) const
{
    TextOf(Platform::PR_DISPLAY_BCC_A, Platform::PR_DISPLAY_BCC_W, text);
}
void Message::GetFrom(std::u16string& text) const
{
    TextOf(Platform::PR_SENDER_NAME_A, Platform::PR_SENDER_NAME_W, text);
}
void Message::GetConversationTopic(std::u16string& text) const
{
    TextOf(Platform::PR_CONVERSATION_TOPIC_A, Platform::PR_CONVERSATION_TOPIC_W, text);
}
void Message::GetMessageClass(std::u16string& text) const
{
    TextOf(Platform::PR_MESSAGE_CLASS_A, Platform::PR_MESSAGE_CLASS_W, text);
}
void Message::GetSenderEmailAddress(std::u16string& text) const
{
    TextOf(Platform::PR_SENDER_EMAIL_ADDRESS_A, Platform::PR_SENDER_EMAIL_ADDRESS_W, text);
}
void Message::GetSenderAddrType(std::u16string& text) const
{
    TextOf(Platform::PR_SENDER_ADDRTYPE_A, Platform::PR_SENDER_ADDRTYPE_W, text);
}

Vorsk::DateTime Message::DateOf(std::uint32_t tag) const
{
    MAPIUtils::PropValue value;
    MAPIUtils::GetPropW(m_Message.Get(), tag, 0, value);
    return MAPIUtils::MakeDateFromSPropValue(value[0]);
}

Vorsk::DateTime Message::NamedDateOf(const Platform::GUID& propertySet, std::int32_t id) const
{
    // Nothing is mapped here: an unmapped name reads as an error value.
    std::uint32_t tag = 0;
    MAPIUtils::GetIDFromNamedProp(m_Message.Get(), propertySet, id, 0, tag);
    return DateOf(tag);
}

Vorsk::DateTime Message::GetLastModificationTime() const { return DateOf(Platform::PR_LAST_MODIFICATION_TIME); }
Vorsk::DateTime Message::GetDeliveryTime() const { return DateOf(Platform::PR_MESSAGE_DELIVERY_TIME); }
Vorsk::DateTime Message::GetAppointmentStartDate() const { return DateOf(Platform::PR_START_DATE); }
Vorsk::DateTime Message::GetActivityStartDate() const
{
    return NamedDateOf(Platform::PSETID_Log, Platform::dispidLogStart);
}
Vorsk::DateTime Message::GetTaskDueDate() const { return NamedDateOf(Platform::PSETID_Task, Platform::dispidTaskDueDate); }

bool Message::GetCodePage(std::int32_t& codePage) const
{
    MAPIUtils::PropValue value;
    if (MAPIUtils::GetPropW(m_Message.Get(), Platform::PR_MESSAGE_CODEPAGE, 0, value) ==
            Platform::MAPI_W_ERRORS_RETURNED ||
        Platform::PROP_TYPE(value[0].ulPropTag) != Platform::PT_LONG)
        return false;
    codePage = value[0].Value.l;
    return true;
}

void Message::GetEntryID(EntryID& entryId) const
{
    MAPIUtils::GetEntryIDProperty(m_Message.Get(), Platform::PR_ENTRYID, entryId);
}

void Message::GetEntryID(std::u16string& text) const
{
    EntryID entryId;
    GetEntryID(entryId);
    entryId.AsString(text);
}

void Message::GetParentEntryID(EntryID& entryId) const
{
    MAPIUtils::GetEntryIDProperty(m_Message.Get(), Platform::PR_PARENT_ENTRYID, entryId);
}

void Message::GetPropList(Vorsk::FastVector<std::uint32_t>& tags) const { MAPIUtils::GetPropList(m_Message.Get(), tags); }

void Message::GetProps(const MAPIUtils::PropTagArray& tags, std::vector<PropertyPtr>& properties) const
{
    try {
        MAPIUtils::GetProps(m_Message.Get(), tags, Platform::MAPI_UNICODE, properties);
    } catch (const MAPICOMException& error) {
        if (error.Error() != Platform::MAPI_E_BAD_CHARWIDTH)
            throw;
        MAPIUtils::GetProps(m_Message.Get(), tags, 0, properties);
    }
}

void Message::GetNamedProps(const MAPIUtils::PropTagArray& tags, std::vector<NamedPropertyPtr>& names) const
{
    MAPIUtils::GetNamedPropsFromIDs(m_Message.Get(), tags, nullptr, 0, names);
}

VorskCOM::IStreamBuffer* Message::TextBody() const
{
    Vorsk::SmartPtr<Platform::IUnknown> body = OpenStreamProperty(m_Message.Get(), Platform::PR_BODY_W);
    if (!body)
        body = OpenStreamProperty(m_Message.Get(), Platform::PR_BODY_A);
    return body ? NewStreamBuffer(body.Get()) : nullptr;
}

VorskCOM::IStreamBuffer* Message::RTFBody() const
{
    const Vorsk::SmartPtr<Platform::IUnknown> compressed =
        OpenStreamProperty(m_Message.Get(), Platform::PR_RTF_COMPRESSED);
    if (!compressed)
        return nullptr;
    const auto stream = QueryInterfaceOf<Platform::IStream>(compressed.Get(), Platform::IID_IStream);
    Platform::IStream* decompressed = nullptr;
    CheckMAPI(Detail::MAPI().WrapCompressedRTFStream(stream.Get(), 0, &decompressed));
    return new VorskCOM::IStreamBuffer(Vorsk::SmartPtr<Platform::IStream>(decompressed, false));
}

void Message::GetAttachments(AttachAttrVector& attachments) const
{
    Platform::IMAPITable* opened = nullptr;
    bool unicode = true;
    Platform::HRESULT result = m_Message->GetAttachmentTable(Platform::MAPI_UNICODE, &opened);
    if (result == Platform::MAPI_E_BAD_CHARWIDTH) {
        unicode = false;
        result = m_Message->GetAttachmentTable(0, &opened);
    }
    CheckMAPI(result);
    const TablePtr table(opened, false);
    const MAPIUtils::PropTagArray columns(
        6, unicode ? Platform::PR_DISPLAY_NAME_W : Platform::PR_DISPLAY_NAME_A,
        unicode ? Platform::PR_ATTACH_LONG_FILENAME_W : Platform::PR_ATTACH_LONG_FILENAME_A,
        unicode ? Platform::PR_ATTACH_FILENAME_W : Platform::PR_ATTACH_FILENAME_A, Platform::PR_RECORD_KEY,
        Platform::PR_ATTACH_NUM, Platform::PR_ATTACH_METHOD);
    std::uint32_t count = 0;
    CheckMAPI(table->GetRowCount(0, &count));
    if (count == 0)
        return;
    CheckMAPI(table->SetColumns(columns.GetPtr(), 0));
    CheckMAPI(table->SeekRow(Platform::BOOKMARK_BEGINNING, 0, nullptr));
    attachments.reserve(attachments.size() + std::min<std::uint32_t>(count, 4096));
    std::uint32_t left = count;
    while (left != 0) {
        Detail::MAPIRows rows;
        CheckMAPI(table->QueryRows(static_cast<std::int32_t>(std::min<std::uint32_t>(left, 0x7FFFFFFF)), 0,
                                   rows.Receive()));
        if (rows.Count() == 0)
            break;
        for (std::uint32_t index = 0; index < rows.Count(); ++index) {
            const Platform::SRow& row = rows.Row(index);
            if (row.cValues < 6)
                continue;
            Vorsk::SmartPtr<AttachAttr> record(new AttachAttr());
            for (std::uint32_t name = 0; name < 3; ++name) {
                if (Platform::PROP_TYPE(row.lpProps[name].ulPropTag) != Platform::PT_ERROR) {
                    record->name = MAPIUtils::TextOf(row.lpProps[name]);
                    break;
                }
            }
            record->recordKey.SetRecordKey(row.lpProps[3]);
            if (Platform::PROP_TYPE(row.lpProps[4].ulPropTag) == Platform::PT_LONG)
                record->number = static_cast<std::uint32_t>(row.lpProps[4].Value.l);
            record->type = Platform::PROP_TYPE(row.lpProps[5].ulPropTag) == Platform::PT_LONG
                               ? TypeOfMethod(row.lpProps[5].Value.l)
                               : AttachmentOther;
            attachments.push_back(record);
        }
        left -= std::min(left, rows.Count());
    }
}

Vorsk::SmartPtr<Platform::IAttach> Message::OpenAttachment(std::uint32_t number) const
{
    Platform::IAttach* attachment = nullptr;
    CheckMAPI(m_Message->OpenAttach(number, nullptr, Platform::MAPI_BEST_ACCESS, &attachment));
    return Vorsk::SmartPtr<Platform::IAttach>(attachment, false);
}

Message::AttachmentType Message::GetAttachmentType(std::uint32_t number) const
{
    const auto attachment = OpenAttachment(number);
    MAPIUtils::PropValue value;
    MAPIUtils::GetPropW(attachment.Get(), Platform::PR_ATTACH_METHOD, 0, value);
    return Platform::PROP_TYPE(value[0].ulPropTag) == Platform::PT_LONG ? TypeOfMethod(value[0].Value.l)
                                                                         : AttachmentOther;
}

VorskCOM::IStreamBuffer* Message::OpenBinaryAttachment(std::uint32_t number) const
{
    const auto attachment = OpenAttachment(number);
    Platform::IUnknown* opened = nullptr;
    CheckMAPI(attachment->OpenProperty(Platform::PR_ATTACH_DATA_BIN, &Platform::IID_IStream, 0, 0, &opened));
    const Vorsk::SmartPtr<Platform::IUnknown> data(opened, false);
    return NewStreamBuffer(data.Get());
}

void Message::OpenPathAttachment(std::uint32_t number, std::u16string& path) const
{
    const auto attachment = OpenAttachment(number);
    MAPIUtils::GetStringProperty(attachment.Get(), Platform::PR_ATTACH_LONG_PATHNAME_A,
                                 Platform::PR_ATTACH_LONG_PATHNAME_W, path);
    if (path.empty())
        MAPIUtils::GetStringProperty(attachment.Get(), Platform::PR_ATTACH_PATHNAME_A, Platform::PR_ATTACH_PATHNAME_W,
                                     path);
}

Message Message::OpenMessageAttachment(std::uint32_t number, bool& hidden) const
{
    const auto attachment = OpenAttachment(number);
    Platform::IUnknown* opened = nullptr;
    CheckMAPI(attachment->OpenProperty(Platform::PR_ATTACH_DATA_OBJ, &Platform::IID_IMessage, 0, 0, &opened));
    const Vorsk::SmartPtr<Platform::IUnknown> object(opened, false);
    Message embedded(QueryInterfaceOf<Platform::IMessage>(object.Get(), Platform::IID_IMessage));
    MAPIUtils::PropValue value;
    MAPIUtils::GetPropW(attachment.Get(), Platform::PR_ATTACHMENT_HIDDEN, 0, value);
    hidden = Platform::PROP_TYPE(value[0].ulPropTag) == Platform::PT_BOOLEAN && value[0].Value.b != 0;
    return embedded;
}

} // namespace VorskMAPI
