// Mail item addresses: message steps of the name form, identifier steps,
// and name-form starting addresses opened with both their addresses.

#include "support/MAPICrawlerTestSupport.h"

#include "CrawlersEngineFakes.h"

#include <Crawlers/CrawlerException.h>
#include <Crawlers/MAPIAddress.h>
#include <Crawlers/MAPICrawler.h>

#include <PlatformMAPI/MAPICodes.h>
#include <PlatformMAPI/MAPIDefs.h>
#include <PlatformMAPI/MAPITags.h>

#include <gtest/gtest.h>

#include <string>

namespace Tolvan {
namespace {

using Bytes = std::string;

// Checks how addresses of mail folders and messages are built and opened, in a name form made of
// folder names and subjects and in an identifier form made of entry identifiers. The fixture logs
// a session on to the in-memory store and builds a crawler. Message names and addresses come from
// that crawler, while identifier steps and folder opening go through the functions of MAPIAddress.
// Identifiers given here as bytes are expected as literal text, and those of the store and its
// root are turned into text by StepOf.
class MAPIAddressTest : public MAPITesting::MailWorldFixture {
protected:
    void SetUp() override
    {
        // The length must be given: the literal starts with a zero byte, so without it the
        // identifier would be an empty string. Its six bytes appear below as the step
        // 00000000cd02.
        inbox = &store->Root().AddFolder(u"Inbox", Bytes("\0\0\0\0\xCD\x02", 6));
        session = LoggedOnSession();
        MAPITesting::SettingsStream settings(MAPITesting::SettingsBytes(u"Test", scratch.Directory()));
        crawler = MAPICrawlerPtr(new MAPICrawler(&dispatcher, *settings, log, log, 500));
    }

    // The message of the Inbox with that identifier, opened.
    VorskMAPI::Message OpenMessage(const Bytes& id)
    {
        return OpenFolder(session, u"Inbox")
            ->OpenMessage(VorskMAPI::EntryID(static_cast<std::uint32_t>(id.size()),
                                             reinterpret_cast<const Platform::ENTRYID*>(id.data())));
    }

    // Gives the identifier's text as the mail library writes it, with no lowering. The store and
    // root steps built from it are compared with addresses opened with either value of the last
    // argument, so their text must read the same in both cases.
    static std::u16string StepOf(const Bytes& id)
    {
        std::u16string text;
        VorskMAPI::EntryID(static_cast<std::uint32_t>(id.size()), reinterpret_cast<const Platform::ENTRYID*>(id.data()))
            .AsString(text);
        return text;
    }
    std::u16string StoreStep() const { return StepOf(store->EntryID()); }
    std::u16string RootStep() const { return StepOf(store->Root().EntryID()); }

    // Order matters: members are destroyed in reverse, so the crawler goes before the log, the
    // dispatcher whose address it was given and the directory named in its settings. The
    // dispatcher in turn is built on the journal above it.
    MAPITesting::ScratchDirectory scratch;
    Testing::Journal journal;
    Testing::FakeDispatcher dispatcher{journal};
    Vorsk::SmartPtr<MAPITesting::RecordingLog> log{new MAPITesting::RecordingLog()};
    MAPICrawlerPtr crawler;
    MAPITesting::Mail::Folder* inbox = nullptr;
    VorskMAPI::SessionPtr session;
};

TEST_F(MAPIAddressTest, MessageStepsAreSubjectsCutTo255Units)
{
    // Five cases: no subject at all, one over the limit (300), one exactly at it (255), and two
    // messages that share a subject but not an identifier.
    inbox->AddMessage(Bytes("\0\x01", 2));
    inbox->AddMessage(Bytes("\0\x02", 2)).Set(Platform::PR_SUBJECT_W, std::u16string(300, u'x'));
    inbox->AddMessage(Bytes("\0\x03", 2)).Set(Platform::PR_SUBJECT_W, std::u16string(255, u'y'));
    inbox->AddMessage(Bytes("\0\x04", 2)).Set(Platform::PR_SUBJECT_W, u"Same/sub?ject");
    inbox->AddMessage(Bytes("\0\x05", 2)).Set(Platform::PR_SUBJECT_W, u"Same/sub?ject");

    EXPECT_EQ(crawler->MessageName(OpenMessage(Bytes("\0\x01", 2))), u"no subject");
    EXPECT_EQ(crawler->MakeMessageURI(OpenMessage(Bytes("\0\x01", 2)), u"mapi://Mailbox/Inbox"),
              u"mapi://Mailbox/Inbox/no subject");
    // The name keeps all 300 units; the cut to 255 happens only when the address is made from it.
    EXPECT_EQ(crawler->MessageName(OpenMessage(Bytes("\0\x02", 2))).size(), 300u);
    EXPECT_EQ(crawler->MakeMessageURI(OpenMessage(Bytes("\0\x02", 2)), u"mapi://M"),
              u"mapi://M/" + std::u16string(255, u'x'));
    // The boundary: a subject of exactly 255 units passes uncut.
    EXPECT_EQ(crawler->MakeMessageURI(OpenMessage(Bytes("\0\x03", 2)), u"mapi://M"),
              u"mapi://M/" + std::u16string(255, u'y'));
    EXPECT_EQ(MAPICrawler::MessageURI(u"short"), u"short");

    // One subject, one name-form address (nothing escaped); two identifier steps.
    const VorskMAPI::Message fourth = OpenMessage(Bytes("\0\x04", 2));
    const VorskMAPI::Message fifth = OpenMessage(Bytes("\0\x05", 2));
    // The subject's own slash stays in the address, so the last step of a name-form address can't
    // be found by splitting at "/".
    EXPECT_EQ(crawler->MakeMessageURI(fourth, u"mapi://M"), u"mapi://M/Same/sub?ject");
    EXPECT_EQ(crawler->MakeMessageURI(fourth, u"mapi://M"), crawler->MakeMessageURI(fifth, u"mapi://M"));
    VorskMAPI::EntryID fourthID(2, reinterpret_cast<const Platform::ENTRYID*>("\0\x04"));
    VorskMAPI::EntryID fifthID(2, reinterpret_cast<const Platform::ENTRYID*>("\0\x05"));
    // The identifiers differ in their last byte alone, which is enough to keep two messages of one
    // subject apart in the identifier form.
    EXPECT_NE(MAPIAddress::IdentifierStep(fourthID, true), MAPIAddress::IdentifierStep(fifthID, true));
}

TEST_F(MAPIAddressTest, StepsOfIdentifiersAndRecordKeys)
{
    // Four bytes, 00 AB CD 01, give two hexadecimal digits each. The letters among them are what
    // lowering can change.
    const VorskMAPI::EntryID entryId(4, reinterpret_cast<const Platform::ENTRYID*>("\0\xAB\xcd\x01"));
    std::u16string text;
    entryId.AsString(text);
    EXPECT_EQ(MAPIAddress::IdentifierStep(entryId, true), text);
    // Not case-sensitive: the text lowered one code unit at a time.
    EXPECT_EQ(MAPIAddress::IdentifierStep(entryId, false), u"00abcd01");

    // Attachment steps keep the record key's text, whatever the source's case rule.
    Platform::MailModel::Message& message = inbox->AddMessage(Bytes("\0\x09", 2));
    // The record key is set on the attachment itself and read back through the opened message, so
    // the step is made from the key the library delivers. AttachmentStep takes no case argument.
    message.AddAttachment(Platform::ATTACH_BY_VALUE).properties.Set(Platform::PR_RECORD_KEY, Bytes("\xAB\x0C", 2));
    VorskMAPI::Message::AttachAttrVector attachments;
    OpenMessage(Bytes("\0\x09", 2)).GetAttachments(attachments);
    // Stops the test here if the list is empty, since the first element is used next.
    ASSERT_EQ(attachments.size(), 1u);
    std::u16string keyText;
    attachments[0]->recordKey.AsString(keyText);
    EXPECT_EQ(MAPIAddress::AttachmentStep(attachments[0]->recordKey), keyText);
}

TEST_F(MAPIAddressTest, NameFormAddressesOpenTheirFolders)
{
    inbox->AddFolder(u"Deep", Bytes("\0\0\0\0\xEF\x03", 6));
    const MAPIFolderAddress deep = MAPIAddress::OpenFolder(session, u"mapi://Mailbox/Inbox/Deep", false);
    EXPECT_EQ(deep.nameURI, u"mapi://Mailbox/Inbox/Deep");
    // The identifier form has a step for the root folder that the name form lacks: Mailbox, Inbox
    // and Deep are three pieces, but store, root, Inbox and Deep are four steps.
    EXPECT_EQ(deep.identifierURI, u"mapi://" + StoreStep() + u"/" + RootStep() + u"/00000000cd02/00000000ef03");
    EXPECT_EQ(deep.steps, (std::vector<std::u16string>{StoreStep(), RootStep(), u"00000000cd02", u"00000000ef03"}));
    std::u16string name;
    deep.folder->GetName(name);
    EXPECT_EQ(name, u"Deep");

    // Repeated "/" count as one.
    const MAPIFolderAddress doubled = MAPIAddress::OpenFolder(session, u"mapi:////Mailbox//Inbox//Deep/", false);
    EXPECT_EQ(doubled.identifierURI, deep.identifierURI);
    // The name address is rebuilt from its pieces, not copied from the input: the doubled slashes
    // and the final one are gone.
    EXPECT_EQ(doubled.nameURI, deep.nameURI);

    // The store alone names its IPM root folder.
    const MAPIFolderAddress root = MAPIAddress::OpenFolder(session, u"mapi://Mailbox", true);
    EXPECT_EQ(root.identifierURI, u"mapi://" + StoreStep() + u"/" + RootStep());
    EXPECT_EQ(root.nameURI, u"mapi://Mailbox");

    // No store piece: refused, naming the address.
    for (const std::u16string& address : {std::u16string(u"mapi://"), std::u16string(u""), std::u16string(u"//")}) {
        try {
            MAPIAddress::OpenFolder(session, address, true);
            ADD_FAILURE() << "no error";
        } catch (const MAPICrawlerException& error) {
            EXPECT_EQ(error.What(), u"Not found: " + (address.empty() ? std::u16string(u"\"\"") : address));
        }
    }
    // A folder the store does not have: the mail library's error.
    try {
        // The store piece is valid here, so the failure comes from looking up the folder and
        // arrives as another exception type than the refusals above.
        MAPIAddress::OpenFolder(session, u"mapi://Mailbox/Nowhere", true);
        ADD_FAILURE() << "no error";
    } catch (const VorskMAPI::MAPICOMException& error) {
        EXPECT_EQ(error.Error(), Platform::MAPI_E_NOT_FOUND);
    }
}

} // namespace
} // namespace Tolvan
