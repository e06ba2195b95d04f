// Message stores: names, owners, flags and the top folder.

#include "MailTestSupport.h"

#include <VorskMAPI/VorskMessageStore.h>
#include <VorskMAPI/VorskSession.h>

#include <Platform/SecurityIdentifier.h>

namespace VorskMAPIStoreTests {

using namespace VorskMAPITesting;

using MessageStoreTest = LoggedOnTest;

TEST_F(MessageStoreTest, NameThroughTheSessionsComparison)
{
    store->shortTermIDsInTables = true;
    std::u16string name = u"unchanged";
    opened->GetName(name);
    EXPECT_EQ(name, u"Mailbox");
    profile->stores.clear();
    name = u"unchanged";
    opened->GetName(name);
    EXPECT_EQ(name, u"unchanged");
    EXPECT_EQ(opened->GetSession(), session);
    std::u16string text;
    opened->GetEntryID(text);
    EXPECT_EQ(text.size(), 2 * store->EntryID().size());
}

TEST_F(MessageStoreTest, OwnerSupportMaskAndOfflineFlag)
{
    world->ClearCalls();
    EXPECT_FALSE(opened->GetMailboxOwner());
    EXPECT_EQ(world->CallCount("OpenAddressBook"), 0u);
    Mail::MailUser& owner = world->AddUser(u"Owner");
    const Platform::SidBytes sid = Platform::UserSid(60101);
    owner.Set(Platform::PR_EMS_AB_ASSOC_NT_ACCOUNT, std::string(sid.begin(), sid.end()));
    store->Set(Platform::PR_MAILBOX_OWNER_ENTRYID, owner.EntryID());
    const VorskSecurity::SecurityIDPtr account = opened->GetMailboxOwner();
    ASSERT_TRUE(account);
    std::u16string text;
    account->AsString(text);
    EXPECT_EQ(text, u"S-1-22-1-60101");

    EXPECT_FALSE(opened->IsRTFSupported());
    store->Set(Platform::PR_STORE_SUPPORT_MASK, std::int64_t{0x800});
    EXPECT_TRUE(opened->IsRTFSupported());
    EXPECT_FALSE(opened->IsOffline());
    store->Set(Platform::PR_STORE_OFFLINE, std::int64_t{1});
    EXPECT_TRUE(opened->IsOffline());
}

TEST_F(MessageStoreTest, TopFolderAndDirectOpens)
{
    Mail::Folder& inbox = store->Root().AddFolder(u"Inbox");
    Mail::Message& mail = inbox.AddMessage();
    mail.Set(Platform::PR_SUBJECT_W, u"Direct");
    VorskMAPI::EntryID top;
    opened->GetIPMRootFolder().GetEntryID(top);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(top.GetEntryID()), top.Size()), store->Root().EntryID());
    std::u16string subject;
    opened->OpenDirectMessage(VorskMAPI::EntryID(IdSize(mail.EntryID()), IdBytes(mail.EntryID()))).GetSubject(subject);
    EXPECT_EQ(subject, u"Direct");
    std::u16string name;
    opened->OpenDirectFolder(VorskMAPI::EntryID(IdSize(inbox.EntryID()), IdBytes(inbox.EntryID()))).GetName(name);
    EXPECT_EQ(name, u"Inbox");
    store->properties.Remove(Platform::PR_IPM_SUBTREE_ENTRYID);
    EXPECT_THROW(opened->GetIPMRootFolder(), VorskMAPI::MAPICOMException);
}

} // namespace VorskMAPIStoreTests
