// Messages: texts, dates, bodies, properties and attachments.

#include "MailTestSupport.h"

#include <VorskMAPI/VorskMessage.h>

#include <PlatformMAPI/CompressedRTF.h>

#include <VorskCOMHelper/VorskStreamBuffers.h>

#include <memory>

namespace VorskMAPIMessageTests {

using namespace VorskMAPITesting;
using VorskMAPI::Message;

// Everything a buffer holds, read to its end.
std::string ReadAll(VorskCOM::IStreamBuffer* buffer)
{
    const std::unique_ptr<VorskCOM::IStreamBuffer> owned(buffer);
    std::string bytes;
    char block[100];
    for (std::uint32_t got; (got = owned->Get(block, sizeof block)) != 0;)
        bytes.append(block, got);
    return bytes;
}

class MessageTest : public MailWorldTest {
protected:
    Message OpenMessage(Mail::Message& message) { return Message(Open<Platform::IMessage>(message, Platform::IID_IMessage)); }
};

TEST_F(MessageTest, TextsAndDates)
{
    Mail::Message& mail = store->Root().AddMessage();
    mail.Set(Platform::PR_SUBJECT_W, u"Hello");
    mail.Set(Platform::PR_DISPLAY_TO_W, u"Ann; Bob");
    mail.Set(Platform::PR_SENDER_NAME_A, std::string("Jos\xE9"));
    mail.Set(Platform::PR_MESSAGE_CLASS_W, u"IPM.Note");
    mail.Set(Platform::PR_MESSAGE_DELIVERY_TIME, Platform::FileTimeOfUnixSeconds(1234567890));
    const Message message = OpenMessage(mail);
    std::u16string text;
    message.GetSubject(text);
    EXPECT_EQ(text, u"Hello");
    message.GetTo(text);
    EXPECT_EQ(text, u"Ann; Bob");
    message.GetFrom(text);
    EXPECT_EQ(text, u"Jos\u00e9");
    message.GetCc(text);
    EXPECT_TRUE(text.empty());
    message.GetMessageClass(text);
    EXPECT_EQ(text, u"IPM.Note");
    EXPECT_EQ(message.GetDeliveryTime(), Vorsk::DateTime(1234567890));
    EXPECT_EQ(message.GetLastModificationTime(), Vorsk::DateTime::minimum);
    // The task's due date: a name never mapped reads as the minimum; a
    // mapped one reads its value.
    EXPECT_EQ(message.GetTaskDueDate(), Vorsk::DateTime::minimum);
    const std::uint16_t log = world->MapName(Platform::PSETID_Log, Platform::dispidLogStart);
    mail.Set(Platform::PROP_TAG(Platform::PT_SYSTIME, log), Platform::FileTimeOfUnixSeconds(86400));
    EXPECT_EQ(message.GetActivityStartDate(), Vorsk::DateTime(86400));

    std::int32_t codePage = 77;
    EXPECT_FALSE(message.GetCodePage(codePage));
    EXPECT_EQ(codePage, 77);
    mail.Set(Platform::PR_MESSAGE_CODEPAGE, std::int64_t{1252});
    EXPECT_TRUE(message.GetCodePage(codePage));
    EXPECT_EQ(codePage, 1252);

    VorskMAPI::EntryID parent;
    message.GetParentEntryID(parent);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(parent.GetEntryID()), parent.Size()), store->Root().EntryID());
}

TEST_F(MessageTest, BodiesByForm)
{
    Mail::Message& both = store->Root().AddMessage();
    both.Set(Platform::PR_BODY_W, u"wide \u00e9");
    EXPECT_EQ(ReadAll(OpenMessage(both).TextBody()), std::string("w\0i\0d\0e\0 \0\xE9\0", 12));
    // A provider that only serves the 8-bit form.
    both.eightBitOnly = true;
    EXPECT_EQ(ReadAll(OpenMessage(both).TextBody()), "wide \xE9");
    Mail::Message& none = store->Root().AddMessage();
    const Message bare = OpenMessage(none);
    EXPECT_EQ(bare.TextBody(), nullptr);
    EXPECT_EQ(bare.RTFBody(), nullptr);
}

TEST_F(MessageTest, RTFBodyIsDecompressed)
{
    Mail::Message& mail = store->Root().AddMessage();
    const std::string compressed(
        "\x2d\x00\x00\x00\x2b\x00\x00\x00\x4c\x5a\x46\x75\xf1\xc5\xc7\xa7\x03\x00\x0a\x00\x72\x63\x70\x67\x31\x32\x35"
        "\x42\x32\x0a\xf3\x20\x68\x65\x6c\x09\x00\x20\x62\x77\x05\xb0\x6c\x64\x7d\x0a\x80\x0f\xa0",
        49);
    mail.Set(Platform::PR_RTF_COMPRESSED, compressed);
    EXPECT_EQ(ReadAll(OpenMessage(mail).RTFBody()), "{\\rtf1\\ansi\\ansicpg1252\\pard hello world}\r\n");
    // Refused at wrap time: the platform's code.
    std::string wrong = compressed;
    wrong[8] = 'x';
    mail.Set(Platform::PR_RTF_COMPRESSED, wrong);
    try {
        delete OpenMessage(mail).RTFBody();
        ADD_FAILURE();
    } catch (const VorskMAPI::MAPICOMException& error) {
        EXPECT_EQ(error.Error(), Platform::MAPI_E_CORRUPT_DATA);
    }
}

TEST_F(MessageTest, AttachmentsAndTheirKinds)
{
    Mail::Message& mail = store->Root().AddMessage();
    Mail::Attachment& byValue = mail.AddAttachment(Platform::ATTACH_BY_VALUE);
    byValue.properties.Set(Platform::PR_DISPLAY_NAME_W, u"Shown");
    byValue.properties.Set(Platform::PR_ATTACH_LONG_FILENAME_W, u"long.txt");
    byValue.properties.Set(Platform::PR_RECORD_KEY, std::string("\x01\x02", 2));
    byValue.properties.Set(Platform::PR_ATTACH_DATA_BIN, std::string("attached bytes"));
    Mail::Attachment& longName = mail.AddAttachment(Platform::ATTACH_BY_REFERENCE);
    longName.properties.Set(Platform::PR_ATTACH_LONG_FILENAME_W, u"report.pdf");
    longName.properties.Set(Platform::PR_ATTACH_PATHNAME_W, u"/srv/REPORT~1.PDF");
    Mail::Attachment& shortName = mail.AddAttachment(Platform::ATTACH_BY_REF_RESOLVE);
    shortName.properties.Set(Platform::PR_ATTACH_FILENAME_A, std::string("SHORT.TXT"));
    Mail::Attachment& unnamed = mail.AddAttachment(Platform::ATTACH_BY_REF_ONLY);
    Mail::Attachment& embedded = mail.AddAttachment(Platform::ATTACH_EMBEDDED_MSG);
    embedded.properties.Set(Platform::PR_ATTACHMENT_HIDDEN, std::int64_t{1});
    embedded.embedded = std::make_unique<Mail::Message>(*world, *store, nullptr);
    embedded.embedded->Set(Platform::PR_SUBJECT_W, u"Inner");
    mail.AddAttachment(Platform::ATTACH_OLE);
    (void)unnamed;

    const Message message = OpenMessage(mail);
    Message::AttachAttrVector list{Vorsk::SmartPtr<Message::AttachAttr>(new Message::AttachAttr())};
    message.GetAttachments(list);
    ASSERT_EQ(list.size(), 7u);
    EXPECT_EQ(list[0]->name, u"");
    const std::u16string names[] = {u"Shown", u"report.pdf", u"SHORT.TXT", u"", u"", u""};
    const Message::AttachmentType types[] = {Message::AttachmentByValue,     Message::AttachmentByReference,
                                             Message::AttachmentByReference, Message::AttachmentByReference,
                                             Message::AttachmentEmbedded,    Message::AttachmentOther};
    for (std::size_t index = 0; index < 6; ++index) {
        EXPECT_EQ(list[index + 1]->name, names[index]) << index;
        EXPECT_EQ(list[index + 1]->type, types[index]) << index;
        EXPECT_EQ(list[index + 1]->number, index);
        EXPECT_EQ(message.GetAttachmentType(static_cast<std::uint32_t>(index)), types[index]);
    }
    std::u16string key;
    list[1]->recordKey.AsString(key);
    EXPECT_EQ(key, u"0102");
    EXPECT_EQ(ReadAll(message.OpenBinaryAttachment(0)), "attached bytes");
    std::u16string path;
    message.OpenPathAttachment(1, path);
    EXPECT_EQ(path, u"/srv/REPORT~1.PDF");
    bool hidden = false;
    const Message inner = message.OpenMessageAttachment(4, hidden);
    EXPECT_TRUE(hidden);
    std::u16string subject;
    inner.GetSubject(subject);
    EXPECT_EQ(subject, u"Inner");
    EXPECT_THROW(message.OpenBinaryAttachment(1), VorskMAPI::MAPICOMException);
    EXPECT_THROW(message.GetAttachmentType(99), VorskMAPI::MAPICOMException);
    EXPECT_EQ(Message::TypeOfMethod(0), Message::AttachmentOther);
}

TEST_F(MessageTest, PropertiesFallBackFromUnicode)
{
    Mail::Message& mail = store->Root().AddMessage();
    mail.Set(Platform::PR_SUBJECT_W, u"S");
    mail.refuseUnicode = true;
    const Message message = OpenMessage(mail);
    std::vector<VorskMAPI::PropertyPtr> properties;
    message.GetProps(VorskMAPI::MAPIUtils::PropTagArray(1, Platform::PR_SUBJECT_A), properties);
    ASSERT_EQ(properties.size(), 1u);
    EXPECT_EQ(dynamic_cast<const VorskMAPI::PropertyString&>(*properties[0]).Value(0), "S");
    EXPECT_EQ(world->Calls("GetProps"), (std::vector<std::uint32_t>{Platform::MAPI_UNICODE, 0}));
    Vorsk::FastVector<std::uint32_t> tags;
    message.GetPropList(tags);
    EXPECT_NE(std::find(tags.begin(), tags.end(), Platform::PR_SUBJECT_A), tags.end());
}

} // namespace VorskMAPIMessageTests
