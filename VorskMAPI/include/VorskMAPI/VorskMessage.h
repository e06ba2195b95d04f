#pragma once
// One opened message of a store, with its texts, dates, bodies,
// properties and attachments.
//
// Texts are read Unicode first, then in their 8-bit form converted from
// Windows-1252, and are empty when absent; missing dates are
// DateTime::minimum. The body buffers are new objects that the caller
// owns and deletes (none when the message has no such body): the plain
// body is UTF-16 when the store keeps it so, else 8-bit text in the
// message's code page; the RTF body is the decompressed RTF.

#include <VorskMAPI/VorskMAPIExport.h>
#include <VorskMAPI/VorskEntryID.h>
#include <VorskMAPI/VorskMAPIProperty.h>
#include <VorskMAPI/VorskMAPIUtils.h>

#include <PlatformMAPI/MAPIInterfaces.h>

#include <VorskBase/VorskRefCount.h>
#include <VorskBase/VorskSmartPtr.h>
#include <VorskBase/VorskVector.h>
#include <VorskCore/VorskDateTime.h>

#include <cstdint>
#include <string>
#include <vector>

namespace VorskCOM {
class IStreamBuffer;
}

namespace VorskMAPI {

class VORSKMAPI_EXPORT Message : public Vorsk::RefCounted {
public:
    // The kind of an attachment, from its method.
    enum AttachmentType : std::int32_t {
        AttachmentByValue = 0,      // ATTACH_BY_VALUE
        AttachmentByReference = 1,  // ATTACH_BY_REFERENCE, ATTACH_BY_REF_RESOLVE, ATTACH_BY_REF_ONLY
        AttachmentEmbedded = 2,     // ATTACH_EMBEDDED_MSG
        AttachmentOther = 3,        // anything else, or no method
    };
    static AttachmentType TypeOfMethod(std::int64_t method);

    // One row of the attachment list.
    struct AttachAttr : public Vorsk::RefCounted {
        AttachAttr() = default;
        // The display name, else the long file name, else the short one.
        std::u16string name;
        RecordKey recordKey;
        std::uint32_t number = 0;
        AttachmentType type = AttachmentOther;
    };
    using AttachAttrVector = Vorsk::RefCountVector<AttachAttr>;

    explicit Message(const Vorsk::SmartPtr<Platform::IMessage>& message);
    Message(const Message&) = default;
    Message& operator=(const Message&) = default;
    ~Message() override;

    void GetSubject(std::u16string& text) const;
    void GetTo(std::u16string& text) const;
    void GetCc(std::u16string& text) const;
    void GetBcc(std::u16string& text) const;
    void GetFrom(std::u16string& text) const;
    void GetConversationTopic(std::u16string& text) const;
    void GetMessageClass(std::u16string& text) const;
    void GetSenderEmailAddress(std::u16string& text) const;
    void GetSenderAddrType(std::u16string& text) const;

    Vorsk::DateTime GetLastModificationTime() const;
    Vorsk::DateTime GetDeliveryTime() const;
    Vorsk::DateTime GetAppointmentStartDate() const;
    // The journal entry's start (named property 0x8706 of PSETID_Log).
    Vorsk::DateTime GetActivityStartDate() const;
    // The task's due date (named property 0x8105 of PSETID_Task).
    Vorsk::DateTime GetTaskDueDate() const;

    // False, with `codePage` untouched, when the message has none.
    bool GetCodePage(std::int32_t& codePage) const;
    void GetEntryID(EntryID& entryId) const;
    void GetEntryID(std::u16string& text) const;
    void GetParentEntryID(EntryID& entryId) const;
    void GetPropList(Vorsk::FastVector<std::uint32_t>& tags) const;
    void GetProps(const MAPIUtils::PropTagArray& tags, std::vector<PropertyPtr>& properties) const;
    void GetNamedProps(const MAPIUtils::PropTagArray& tags, std::vector<NamedPropertyPtr>& names) const;

    VorskCOM::IStreamBuffer* TextBody() const;
    VorskCOM::IStreamBuffer* RTFBody() const;

    // Appends one record per attachment.
    void GetAttachments(AttachAttrVector& attachments) const;
    AttachmentType GetAttachmentType(std::uint32_t number) const;
    // The attached bytes, as a new buffer the caller owns.
    VorskCOM::IStreamBuffer* OpenBinaryAttachment(std::uint32_t number) const;
    // The path the attachment refers to: the long form, else the short one.
    void OpenPathAttachment(std::uint32_t number, std::u16string& path) const;
    // The embedded message; `hidden` tells whether the attachment is hidden.
    Message OpenMessageAttachment(std::uint32_t number, bool& hidden) const;

    const Vorsk::SmartPtr<Platform::IMessage>& Get() const { return m_Message; }

private:
    Vorsk::SmartPtr<Platform::IAttach> OpenAttachment(std::uint32_t number) const;
    Vorsk::DateTime DateOf(std::uint32_t tag) const;
    Vorsk::DateTime NamedDateOf(const Platform::GUID& propertySet, std::int32_t id) const;
    void TextOf(std::uint32_t tag8, std::uint32_t tagUnicode, std::u16string& text) const;

    Vorsk::SmartPtr<Platform::IMessage> m_Message;
};

} // namespace VorskMAPI
