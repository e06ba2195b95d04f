// The Maildir provider through the mail library: a Maildir++ tree built
// from the sample mails of Python's test suite (libpython3.11-testsuite).

#include <VorskMAPI/VorskFolder.h>
#include <VorskMAPI/VorskMessageStore.h>
#include <VorskMAPI/VorskSession.h>

#include <PlatformMAPI/MAPICodes.h>

#include <Platform/Utf8.h>

#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskCOMHelper/VorskStreamBuffers.h>
#include <VorskNetworkHelper/VorskInternetMessage.h>
#include <VorskNetworkHelper/VorskMIMESection.h>

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

namespace VorskMAPIMaildirTests {

const std::string SAMPLES = "/usr/lib/python3.11/test/test_email/data/";

std::string FileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The names of a message's attachments as the MIME classes give them, in
// text order: parts with a file name, and message/rfc822 parts.
void AttachmentNames(const Vorsk::SmartPtr<VorskNetwork::MIMEMessage::Section>& section,
                     std::vector<std::u16string>& names, std::u16string& body, bool& bodyFound)
{
    std::string type = section->ContentTypeStr();
    for (char& c : type)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (type.rfind("message/rfc822", 0) == 0 && section->HasContent()) {
        Vorsk::ByteStreamBuf content;
        section->GetContent(content, VorskNetwork::MIMEMessage::Section::RAW);
        Vorsk::ByteStreamBuf inner(content.Bytes());
        names.push_back(Platform::WidenUtf8(VorskNetwork::InternetMessage(inner).Subject()));
        return;
    }
    if (!section->IsMultipart() && section->HasContent()) {
        if (!section->Name().empty()) {
            names.push_back(Platform::WidenUtf8(section->Name()));
        } else if (!bodyFound && (type.empty() || type.rfind("text/plain", 0) == 0)) {
            Vorsk::ByteStreamBuf text;
            section->GetContent(text, VorskNetwork::MIMEMessage::Section::UNICODE_TEXT);
            body.assign(reinterpret_cast<const char16_t*>(text.Bytes().data()), text.Bytes().size() / 2);
            bodyFound = true;
        }
    }
    for (std::uint32_t index = section->GetNbSubSections(); index-- > 0;)
        AttachmentNames(section->GetSubSection(index), names, body, bodyFound);
}

class MaildirTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (access((SAMPLES + "msg_01.txt").c_str(), R_OK) != 0)
            GTEST_SKIP() << "libpython3.11-testsuite is not installed";
        root = scratch.File("Maildir");
        for (const std::string folder : {"", "/.Lists", "/.Lists.Debian", "/.Sent"})
            for (const char* sub : {"", "/cur", "/new", "/tmp"})
                ASSERT_EQ(mkdir((root + folder + sub).c_str(), 0700), 0);
        Place("", "1700000001.M1P1.host:2,S", "msg_01.txt");
        Place("", "1700000002.M2P2.host:2,", "msg_07.txt");
        Place("", "1700000003.M3P3.host:2,S", "msg_11.txt");
        Place("/.Lists.Debian", "1700000004.M4P4.host:2,", "msg_13.txt");
        Place("/.Sent", "1700000005.M5P5.host:2,S", "msg_04.txt");
        const std::string profiles = scratch.Create(
            "profiles.conf", "# test profiles\n[Mail]\ndefault = yes\nstore = Local mail | " + root + "\n");
        if (const char* old = std::getenv("KYTO_MAPI_PROFILES"))
            m_Old = old;
        setenv("KYTO_MAPI_PROFILES", profiles.c_str(), 1);
        session = VorskMAPI::SessionPtr(new VorskMAPI::Session(false));
        session->Logon(u"Mail");
        store = session->OpenDefaultMsgStore();
    }
    void TearDown() override
    {
        store.Reset();
        session.Reset();
        if (m_Old.empty())
            unsetenv("KYTO_MAPI_PROFILES");
        else
            setenv("KYTO_MAPI_PROFILES", m_Old.c_str(), 1);
    }
    void Place(const std::string& folder, const std::string& name, const std::string& sample)
    {
        std::ofstream(root + folder + "/cur/" + name, std::ios::binary) << FileText(SAMPLES + sample);
    }
    VorskMAPI::Folder Sub(const VorskMAPI::Folder& folder, const std::u16string& name)
    {
        return folder.OpenSubFolder(name);
    }
    std::vector<VorskMAPI::Message> Messages(const VorskMAPI::Folder& folder)
    {
        const std::atomic<bool> running{false};
        VorskMAPI::EntryIDVector ids;
        folder.GetMessages(running, ids);
        std::vector<VorskMAPI::Message> messages;
        for (const auto& id : ids)
            messages.push_back(folder.OpenMessage(*id));
        return messages;
    }

    Vorsk::Testing::ScratchDirectory scratch;
    std::string root;
    VorskMAPI::SessionPtr session;
    VorskMAPI::MessageStorePtr store;

private:
    std::string m_Old;
};

TEST_F(MaildirTest, FoldersAndStore)
{
    std::u16string name;
    store->GetName(name);
    EXPECT_EQ(name, u"Local mail");
    EXPECT_FALSE(store->IsRTFSupported());
    EXPECT_FALSE(store->IsOffline());
    const VorskMAPI::Folder top = store->GetIPMRootFolder();
    const std::atomic<bool> running{false};
    VorskMAPI::EntryIDAndStringVector folders;
    top.GetSubFolders(running, folders);
    std::vector<std::u16string> names;
    for (const auto& folder : folders) {
        names.push_back(folder->second);
        EXPECT_TRUE(folder->first.LongTerm());
    }
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Inbox", u"Lists", u"Sent"}));
    Sub(Sub(top, u"Lists"), u"Debian").GetName(name);
    EXPECT_EQ(name, u"Debian");
    try {
        Sub(top, u"Debian");
        ADD_FAILURE();
    } catch (const VorskMAPI::MAPICOMException& error) {
        EXPECT_EQ(error.Error(), static_cast<Platform::HRESULT>(0x8004010F));
    }
    // The owner is the root directory's owner.
    const VorskSecurity::SecurityIDPtr owner = store->GetMailboxOwner();
    ASSERT_TRUE(owner);
    std::u16string sid;
    owner->AsString(sid);
    EXPECT_EQ(sid, u"S-1-22-1-" + Platform::WidenUtf8(std::to_string(getuid())));
}

TEST_F(MaildirTest, MessagesReadAsTheMIMEClassesReadThem)
{
    const VorskMAPI::Folder inbox = Sub(store->GetIPMRootFolder(), u"Inbox");
    const std::vector<VorskMAPI::Message> messages = Messages(inbox);
    ASSERT_EQ(messages.size(), 3u);
    const char* samples[] = {"msg_01.txt", "msg_07.txt", "msg_11.txt"};
    std::size_t attachments = 0;
    for (std::size_t index = 0; index < 3; ++index) {
        SCOPED_TRACE(samples[index]);
        Vorsk::ByteStreamBuf text(FileText(SAMPLES + samples[index]));
        const VorskNetwork::InternetMessage mail(text);
        const VorskMAPI::Message& message = messages[index];
        std::u16string value;
        message.GetSubject(value);
        EXPECT_EQ(value, Platform::WidenUtf8(mail.Subject()));
        message.GetSenderEmailAddress(value);
        EXPECT_EQ(value, Platform::WidenUtf8(mail.From().Address()));
        message.GetSenderAddrType(value);
        EXPECT_EQ(value, u"SMTP");
        message.GetMessageClass(value);
        EXPECT_EQ(value, u"IPM.Note");
        message.GetTo(value);
        std::u16string to;
        for (const auto& address : mail.To()) {
            const std::string& shown = address.Name().empty() ? address.Address() : address.Name();
            if (!shown.empty())
                to += (to.empty() ? u"" : u"; ") + Platform::WidenUtf8(shown);
        }
        EXPECT_EQ(value, to);
        EXPECT_NE(message.GetDeliveryTime(), Vorsk::DateTime::minimum);
        std::vector<std::u16string> expected;
        std::u16string body;
        bool bodyFound = false;
        AttachmentNames(mail.GetFirstSection(), expected, body, bodyFound);
        VorskMAPI::Message::AttachAttrVector list;
        message.GetAttachments(list);
        ASSERT_EQ(list.size(), expected.size());
        for (std::size_t at = 0; at < list.size(); ++at) {
            EXPECT_EQ(list[at]->name, expected[at]);
            EXPECT_NE(list[at]->type, VorskMAPI::Message::AttachmentOther);
        }
        attachments += list.size();
        if (bodyFound) {
            const std::unique_ptr<VorskCOM::IStreamBuffer> stream(message.TextBody());
            ASSERT_NE(stream, nullptr);
            std::string bytes;
            char block[512];
            for (std::uint32_t got; (got = stream->Get(block, sizeof block)) != 0;)
                bytes.append(block, got);
            EXPECT_EQ(bytes, std::string(reinterpret_cast<const char*>(body.data()), body.size() * 2));
        }
        EXPECT_EQ(message.RTFBody(), nullptr);
    }
    EXPECT_GE(attachments, 2u);
    // The embedded message of msg_11 opens, and its attached bytes read.
    const VorskMAPI::Message& outer = messages[2];
    VorskMAPI::Message::AttachAttrVector list;
    outer.GetAttachments(list);
    for (const auto& attachment : list) {
        if (attachment->type == VorskMAPI::Message::AttachmentEmbedded) {
            bool hidden = true;
            std::u16string subject;
            outer.OpenMessageAttachment(attachment->number, hidden).GetSubject(subject);
            EXPECT_FALSE(hidden);
            EXPECT_EQ(subject, attachment->name);
        }
    }
}

TEST_F(MaildirTest, IdentifiersSurviveAFlagChange)
{
    const VorskMAPI::Folder inbox = Sub(store->GetIPMRootFolder(), u"Inbox");
    const std::atomic<bool> running{false};
    VorskMAPI::EntryIDVector ids;
    inbox.GetMessages(running, ids);
    ASSERT_EQ(ids.size(), 3u);
    std::u16string text;
    ids[1]->AsString(text);
    ASSERT_EQ(rename((root + "/cur/1700000002.M2P2.host:2,").c_str(), (root + "/cur/1700000002.M2P2.host:2,RS").c_str()),
              0);
    // A new session sees the renamed file under the same identifier, and
    // the stored text form opens it.
    const VorskMAPI::SessionPtr later(new VorskMAPI::Session(false));
    later->Logon(u"Mail");
    const VorskMAPI::MessageStorePtr again = later->OpenDefaultMsgStore();
    std::u16string subject;
    again->OpenDirectMessage(VorskMAPI::EntryID(text)).GetSubject(subject);
    Vorsk::ByteStreamBuf sample(FileText(SAMPLES + "msg_07.txt"));
    EXPECT_EQ(subject, Platform::WidenUtf8(VorskNetwork::InternetMessage(sample).Subject()));
    VorskMAPI::EntryIDVector relisted;
    Sub(again->GetIPMRootFolder(), u"Inbox").GetMessages(running, relisted);
    ASSERT_EQ(relisted.size(), 3u);
    std::u16string relistedText;
    relisted[1]->AsString(relistedText);
    EXPECT_EQ(relistedText, text);
}

TEST_F(MaildirTest, PermissionRowsFollowModesAndAccessLists)
{
    const VorskMAPI::AddressBook book = session->OpenAddressBook();
    struct Rights {
        VorskMAPI::EntryIDVector users, lists;
        Vorsk::FastVector<std::uint32_t> userRights, listRights;
        std::uint32_t defaultRights = 0, anonymousRights = 0, ownRights = 0;
    };
    const auto rightsOf = [&](const std::u16string& name) {
        Rights rights;
        Sub(store->GetIPMRootFolder(), name)
            .GetAccessRights(rights.users, rights.lists, rights.userRights, rights.listRights, rights.defaultRights,
                             rights.anonymousRights, rights.ownRights, book);
        return rights;
    };
    Rights sent = rightsOf(u"Sent");
    // 0700: the owner alone.
    EXPECT_EQ(sent.defaultRights, 0u);
    EXPECT_EQ(sent.anonymousRights, 0u);
    EXPECT_EQ(sent.ownRights, 0x401u);
    ASSERT_EQ(sent.users.size(), 1u);
    EXPECT_EQ(sent.userRights[0], 0x401u);
    VorskSecurity::SecurityIDList accounts;
    book.GetSecurityIDsForUsers(sent.users, accounts);
    ASSERT_TRUE(accounts[0]);
    std::u16string sid;
    accounts[0]->AsString(sid);
    EXPECT_EQ(sid, u"S-1-22-1-" + Platform::WidenUtf8(std::to_string(getuid())));
    EXPECT_TRUE(sent.lists.empty());

    // 0755: the owning group and everybody read too.
    ASSERT_EQ(chmod((root + "/.Sent").c_str(), 0755), 0);
    sent = rightsOf(u"Sent");
    EXPECT_EQ(sent.defaultRights, 0x401u);
    EXPECT_EQ(sent.lists.size(), 1u);

    // A named user of an access list.
    if (std::system("command -v setfacl >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "setfacl is not installed";
    ASSERT_EQ(chmod((root + "/.Sent").c_str(), 0700), 0);
    ASSERT_EQ(std::system(("setfacl -m u:nobody:r-x,m::r-x '" + root + "/.Sent'").c_str()), 0);
    sent = rightsOf(u"Sent");
    EXPECT_EQ(sent.defaultRights, 0u);
    ASSERT_EQ(sent.users.size(), 2u);
    book.GetSecurityIDsForUsers(sent.users, accounts);
    ASSERT_TRUE(accounts[1]);
    accounts[1]->AsString(sid);
    EXPECT_EQ(sid, u"S-1-22-1-65534");
}

} // namespace VorskMAPIMaildirTests
