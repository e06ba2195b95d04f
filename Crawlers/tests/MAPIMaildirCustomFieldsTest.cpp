// Messages and folders served by the Maildir provider. Custom fields of the
// sample mails of Python's test suite (libpython3.11-testsuite): the
// standard properties equal what the mail header classes read, and a header
// field fills the source field of its name. Access rights of folders from
// their modes and POSIX access lists (setfacl, Debian acl).

#include "support/MAPICrawlerTestSupport.h"
#include "support/MAPIMaildirTestSupport.h"

#include <Crawlers/MAPICrawler.h>

#include <Tolvan/CustomField.h>
#include <Tolvan/Document.h>
#include <Platform/Utf8.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskSecurity/VorskSecurityIDCache.h>
#include <VorskNetworkHelper/VorskAddressList.h>
#include <VorskNetworkHelper/VorskInternetMessage.h>
#include <VorskNetworkHelper/VorskMIMESection.h>
#include <VorskNetworkHelper/VorskMailHeader.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace Tolvan {
namespace {

using MAPITesting::PythonMailSample;

// Serves a Maildir tree holding one sample as the store "Local mail".
class MaildirMessage {
public:
    MaildirMessage(const MAPITesting::ScratchDirectory& scratch, const std::string& sample) : m_Tree(scratch.Path())
    {
        m_Tree.AddMessage("Inbox", "1700000001.M1P1.host", PythonMailSample(sample));
        session = VorskMAPI::SessionPtr(new VorskMAPI::Session(false));
        session->Logon(u"Mail");
    }
    ~MaildirMessage() { session = VorskMAPI::SessionPtr(); }

    VorskMAPI::Message Open()
    {
        const VorskMAPI::Folder inbox =
            session->OpenDefaultMsgStore()->GetIPMRootFolder().OpenSubFolder(std::u16string(u"Inbox"));
        const std::atomic<bool> running{false};
        VorskMAPI::EntryIDVector ids;
        inbox.GetMessages(running, ids);
        EXPECT_EQ(ids.size(), 1u);
        return inbox.OpenMessage(*ids.at(0));
    }

    // The folder's rights, as a refresh of a source with index security sees them.
    SecurityAccess Rights()
    {
        const VorskMAPI::MessageStorePtr store = session->OpenDefaultMsgStore();
        const VorskMAPI::Folder inbox = store->GetIPMRootFolder().OpenSubFolder(std::u16string(u"Inbox"));
        const std::atomic<bool> running{false};
        SecurityAccess rights;
        MAPICrawler::GetFolderAccessRights(*store, inbox, running, rights);
        return rights;
    }

    VorskMAPI::SessionPtr session;

private:
    MAPITesting::MaildirTree m_Tree;
};

TEST(MAPIMaildirCustomFieldsTest, SampleMailsFillTheirFields)
{
    if (!MAPITesting::PythonMailSamplesInstalled())
        GTEST_SKIP() << "libpython3.11-testsuite is not installed";
    for (const std::string sample : {"msg_01.txt", "msg_02.txt", "msg_04.txt", "msg_16.txt"}) {
        SCOPED_TRACE(sample);
        const MAPITesting::ScratchDirectory scratch;
        MaildirMessage maildir(scratch, sample);

        const MAPIInformationSourcePtr source = MAPITesting::MailSource({u"mapi://Local mail"});
        Document document;
        for (const char* name : {"pr_subject", "pr_sender_name", "X-Mailer"}) {
            source->AddCustomField(name, name, CustomField::STATE_IS_EMPTY, std::string());
            document.AddCustomField(CustomField(name, name, std::string(), CustomField::STATE_IS_EMPTY));
        }
        document.AddCustomField(CustomField("pr_message_delivery_time", "pr_message_delivery_time",
                                            Vorsk::DateTime(std::int32_t{0}), std::string(),
                                            CustomField::STATE_IS_EMPTY));
        source->AddCustomField("pr_message_delivery_time", "pr_message_delivery_time", CustomField::STATE_IS_EMPTY,
                               Vorsk::DateTime(std::int32_t{0}), std::string());
        MAPICrawler::CustomFieldTags tags;
        MAPICrawler::CustomFieldNames names;
        MAPICrawler::GetSourceCustomFields(*source, tags, names);
        MAPICrawler::SetDocumentCustomFields(maildir.Open(), tags, names, document);

        // What the MIME classes read of the same mail.
        const std::string text = PythonMailSample(sample);
        Vorsk::ByteStreamBuf buffer(text);
        const VorskNetwork::InternetMessage mail(buffer);
        const VorskNetwork::MailHeader::Fields header = VorskNetwork::MailHeader::ReadFields(text);
        std::string value;
        document.GetCustomField("pr_subject")->GetValue(value);
        EXPECT_EQ(value, mail.Subject());
        // The first mailbox of From as the address-list reader gives it (a
        // comment after the address is not a display name).
        const auto from = VorskNetwork::ParseAddressList(header.at("from"));
        ASSERT_FALSE(from.empty());
        document.GetCustomField("pr_sender_name")->GetValue(value);
        EXPECT_EQ(value, from.front().Name().empty() ? from.front().Address() : from.front().Name());
        Vorsk::DateTime delivered;
        document.GetCustomField("pr_message_delivery_time")->GetValue(delivered);
        const std::optional<std::int64_t> date = VorskNetwork::MailHeader::ParseDate(mail.Date());
        ASSERT_TRUE(date.has_value());
        EXPECT_EQ(delivered.UTCTime(), *date);
        const CustomField& mailer = *document.GetCustomField("x-mailer");
        const auto found = header.find("x-mailer");
        if (found == header.end()) {
            EXPECT_TRUE(mailer.IsEmpty());
        } else {
            mailer.GetValue(value);
            EXPECT_EQ(value, found->second);
        }
    }
}

VorskSecurity::NetworkID UserIdentity(std::uint32_t uid)
{
    return VorskSecurity::NetworkID(
        VorskSecurity::SecurityIDCache::CreateSecurityIDFromSIDAsString(u"S-1-22-1-" + Platform::WidenUtf8(std::to_string(uid))),
        u"");
}

TEST(MAPIMaildirAccessRightsTest, ModesAndAccessListsGiveTheFolderRights)
{
    if (std::system("command -v setfacl > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "setfacl (Debian acl) is not installed";
    const MAPITesting::ScratchDirectory scratch;
    const std::string root = scratch.Directory() + "Maildir";
    {
        MaildirMessage maildir(scratch, "msg_01.txt");
        // Mode 0700: the owner alone may read; the anonymous member is denied.
        ::chmod(root.c_str(), 0700);
        SecurityAccess rights = maildir.Rights();
        EXPECT_EQ(rights.Allowed, SecurityAccess::IdentitySet{UserIdentity(::getuid())});
        EXPECT_EQ(rights.Denied, SecurityAccess::IdentitySet{MAPICrawler::AnonymousLogonNetworkID()});
    }
    {
        // Others may read: everyone. A named user (daemon) may read; another
        // (bin) is listed without read and so is not a member.
        ::chmod(root.c_str(), 0705);
        ASSERT_EQ(std::system(("setfacl -m u:1:r-x,u:2:--- '" + root + "'").c_str()), 0);
        MaildirMessage maildir(scratch, "msg_01.txt");
        SecurityAccess rights = maildir.Rights();
        EXPECT_EQ(rights.Allowed, (SecurityAccess::IdentitySet{UserIdentity(::getuid()), UserIdentity(1),
                                                                MAPICrawler::EveryoneNetworkID()}));
        EXPECT_EQ(rights.Allowed.count(UserIdentity(2)), 0u);
    }
}

} // namespace
} // namespace Tolvan
