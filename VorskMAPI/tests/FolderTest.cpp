// Folders: listings, sub-folders by name, permission tables and the
// expansion of distribution lists.

#include "MailTestSupport.h"

#include <VorskMAPI/VorskFolder.h>
#include <VorskMAPI/VorskMessageStore.h>
#include <VorskMAPI/VorskSession.h>

#include <Platform/SecurityIdentifier.h>

namespace VorskMAPIFolderTests {

using namespace VorskMAPITesting;
using VorskMAPI::Folder;

VorskMAPI::EntryID IdentifierOf(const std::string& bytes) { return VorskMAPI::EntryID(IdSize(bytes), IdBytes(bytes)); }

std::string BytesOf(const VorskMAPI::EntryID& id)
{
    return std::string(reinterpret_cast<const char*>(id.GetEntryID()), id.Size());
}

class FolderTest : public LoggedOnTest {
protected:
    Folder FolderOf(const Mail::Folder& folder) { return opened->OpenDirectFolder(IdentifierOf(folder.EntryID())); }
    Mail::MailUser& User(const std::u16string& name, std::uint32_t uid)
    {
        Mail::MailUser& user = world->AddUser(name);
        const Platform::SidBytes sid = Platform::UserSid(uid);
        user.Set(Platform::PR_EMS_AB_ASSOC_NT_ACCOUNT, std::string(sid.begin(), sid.end()));
        return user;
    }

    struct Rights {
        VorskMAPI::EntryIDVector users, lists;
        Vorsk::FastVector<std::uint32_t> userRights, listRights;
        std::uint32_t defaultRights = 1, anonymousRights = 1, ownRights = 1;
    };
    Rights RightsOf(const Mail::Folder& folder)
    {
        Rights rights;
        rights.users.push_back(VorskMAPI::EntryIDPtr(new VorskMAPI::EntryID()));
        FolderOf(folder).GetAccessRights(rights.users, rights.lists, rights.userRights, rights.listRights,
                                         rights.defaultRights, rights.anonymousRights, rights.ownRights,
                                         session->OpenAddressBook());
        return rights;
    }
};

TEST_F(FolderTest, StoreWithoutPermissions)
{
    Mail::Folder& inbox = store->Root().AddFolder(u"Inbox");
    inbox.Set(Platform::PR_RIGHTS, std::int64_t{0x7FB});
    const Rights rights = RightsOf(inbox);
    EXPECT_TRUE(rights.users.empty());
    EXPECT_TRUE(rights.lists.empty());
    EXPECT_EQ(rights.defaultRights, 2043u);
    EXPECT_EQ(rights.anonymousRights, 2048u);
    EXPECT_EQ(rights.ownRights, 2048u);
}

TEST_F(FolderTest, PermissionTables)
{
    Mail::Folder& inbox = store->Root().AddFolder(u"Inbox");
    inbox.permissions = std::vector<Mail::PermissionRow>{{0, {}, 0x401}, {-1, {}, 0}};
    Rights rights = RightsOf(inbox);
    EXPECT_EQ(rights.defaultRights, 0x401u);
    EXPECT_EQ(rights.anonymousRights, 0u);
    EXPECT_EQ(rights.ownRights, 2048u);
    EXPECT_TRUE(rights.users.empty());

    Mail::MailUser& ann = User(u"Ann", 60201);
    Mail::MailUser& bob = User(u"Bob", 60202);
    Mail::DistList& team = world->AddDistList(u"Team");
    inbox.Set(Platform::PR_RIGHTS, std::int64_t{0x401});
    inbox.permissions = std::vector<Mail::PermissionRow>{
        {0, {}, 0}, {7, ann.EntryID(), 0x403}, {8, team.EntryID(), 0x401}, {9, bob.EntryID(), 0x7FB}};
    rights = RightsOf(inbox);
    EXPECT_EQ(rights.anonymousRights, 2048u);
    EXPECT_EQ(rights.defaultRights, 0u);
    EXPECT_EQ(rights.ownRights, 0x401u);
    ASSERT_EQ(rights.users.size(), 2u);
    ASSERT_EQ(rights.userRights.size(), 2u);
    EXPECT_EQ(BytesOf(*rights.users[0]), ann.EntryID());
    EXPECT_EQ(rights.userRights[0], 0x403u);
    EXPECT_EQ(BytesOf(*rights.users[1]), bob.EntryID());
    EXPECT_EQ(rights.userRights[1], 0x7FBu);
    ASSERT_EQ(rights.lists.size(), 1u);
    EXPECT_EQ(rights.listRights[0], 0x401u);

    // A member the address book cannot open fails the whole call.
    world->RemoveFromAddressBook(bob);
    EXPECT_THROW(RightsOf(inbox), VorskMAPI::MAPICOMException);
}

TEST_F(FolderTest, ListingsUseTheLongTermColumnWhenOffered)
{
    Mail::Folder& inbox = store->Root().AddFolder(u"Inbox");
    Mail::Message& mail = inbox.AddMessage();
    store->shortTermIDsInTables = true;
    const std::atomic<bool> running{false};
    VorskMAPI::EntryIDVector messages;
    FolderOf(inbox).GetMessages(running, messages);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(BytesOf(*messages[0]), mail.ShortTermEntryID());
    EXPECT_FALSE(messages[0]->LongTerm());

    store->longTermColumn = true;
    FolderOf(inbox).GetMessages(running, messages);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(BytesOf(*messages[1]), mail.EntryID());
    EXPECT_TRUE(messages[1]->LongTerm());
    VorskMAPI::EntryIDVector folders;
    FolderOf(store->Root()).GetSubFolders(running, folders);
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(BytesOf(*folders[0]), inbox.EntryID());
    VorskMAPI::EntryIDAndStringVector named;
    FolderOf(store->Root()).GetSubFolders(running, named);
    ASSERT_EQ(named.size(), 1u);
    EXPECT_EQ(named[0]->second, u"Inbox");
    // The listed identifier opens the message.
    std::u16string subject = u"x";
    FolderOf(inbox).OpenMessage(*messages[0]).GetSubject(subject);
    EXPECT_TRUE(subject.empty());
}

TEST_F(FolderTest, SubFoldersByNameAndStoppedListings)
{
    Mail::Folder& inbox = store->Root().AddFolder(u"Inbox");
    inbox.AddFolder(u"Deep");
    for (int index = 0; index < 10; ++index)
        inbox.AddMessage();
    const Folder top = FolderOf(store->Root());
    std::u16string name;
    top.OpenSubFolder(std::u16string(u"inbox")).GetName(name);
    EXPECT_EQ(name, u"Inbox");
    try {
        top.OpenSubFolder(std::u16string(u"Deep"));
        ADD_FAILURE();
    } catch (const VorskMAPI::MAPICOMException& error) {
        EXPECT_EQ(error.Error(), static_cast<Platform::HRESULT>(0x8004010F));
    }
    const std::atomic<bool> stopped{true};
    VorskMAPI::EntryIDVector messages;
    world->ClearCalls();
    FolderOf(inbox).GetMessages(stopped, messages);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(world->CallCount("QueryRows"), 0u);
    VorskMAPI::EntryID parent;
    FolderOf(inbox).GetParentEntryID(parent);
    EXPECT_EQ(BytesOf(parent), store->Root().EntryID());
    EXPECT_EQ(FolderOf(inbox).GetLastModificationTime(), Vorsk::DateTime::minimum);
}

TEST_F(FolderTest, ListsThatContainEachOtherExpandOnce)
{
    Mail::MailUser& a = User(u"A", 60301);
    Mail::MailUser& b = User(u"B", 60302);
    Mail::MailUser& c = User(u"C", 60303);
    Mail::MailUser& contact = world->AddUser(u"Contact");
    Mail::DistList& first = world->AddDistList(u"First");
    Mail::DistList& second = world->AddDistList(u"Second");
    Mail::DistList& third = world->AddDistList(u"Third");
    // Each names the next, the last names the first by its short-term form.
    first.members = {a.EntryID(), second.EntryID(), contact.EntryID()};
    second.members = {b.EntryID(), third.EntryID(), a.EntryID()};
    third.members = {c.EntryID(), first.ShortTermEntryID(), second.EntryID()};
    const VorskMAPI::AddressBook book = session->OpenAddressBook();
    VorskMAPI::SecurityIDSet accounts;
    Folder::GetSecurityIDsFromDistList(accounts, book.GetDistributionList(IdentifierOf(first.EntryID())).Get(),
                                       book.Get(), session.Get());
    std::vector<std::u16string> texts;
    for (const auto& account : accounts) {
        std::u16string text;
        account->AsString(text);
        texts.push_back(text);
    }
    EXPECT_EQ(texts, (std::vector<std::u16string>{u"S-1-22-1-60301", u"S-1-22-1-60302", u"S-1-22-1-60303"}));
}

} // namespace VorskMAPIFolderTests
